// Record file: the day's record kept in the user's data folder ($XDG_DATA_HOME/vordelk/, or
// ~/.local/share/vordelk/) as record.txt. Read once when opened; written whenever a finished
// day breaks a record, atomically: a new file beside it is written, flushed to the disk and
// renamed over the old one, so a crash leaves the old record or the new one whole. Two runs
// at once take turns (a lock on the folder): each reads the file again before its save and
// keeps the better of both records. What a save cut short left behind goes at the next open. A file that
// cannot be read or understood is reported in one ERROR line and moved aside under a name of
// its own (never overwritten); the run starts with no record. A data folder that cannot be
// made or written is reported in one ERROR line, and the run keeps no records.
// Owns no handles: every file is closed before a call returns.
#pragma once

#include <string>

#include <sys/types.h>

#include "game/DataFolder.h"
#include "game/DayRecord.h"

class RecordFile {
public:
    // The folder the game keeps its record in: $XDG_DATA_HOME/vordelk when that is an absolute
    // path, otherwise $HOME/.local/share/vordelk; empty when neither is known.
    static std::string defaultFolder();

    // Keeps nothing until opened.
    RecordFile() = default;
    // Makes the folder if need be and reads the record in it (see above).
    void open(const std::string& folder);

    // Whether records are kept this run (an open, writable folder).
    bool keeping() const { return usable; }
    const DayRecord& record() const { return best; }
    std::string path() const { return folder + "/record.txt"; }

    // A finished day: updates the record, writes it when a record fell, and remembers what
    // fell for the end screen. A day is kept once (until startDay); nothing happens while no
    // records are kept.
    RecordUpdate keepDay(const DayResult& day);
    // What the last kept day broke, until the next day starts (startDay forgets it).
    const RecordUpdate& lastUpdate() const { return broken; }
    void startDay()
    {
        broken = RecordUpdate();
        dayKept = false;
    }

    // Tests only: runs between writing the new file and renaming it over the old one; a hook
    // that returns false stands for a crash there (the rename does not happen).
    bool (*beforeRename)(const std::string& temporaryPath) = nullptr;

    // The calls a record's save goes through, in the order it makes them: the new file's
    // writes, its flush to the disk, its rename over the old record, the folder's flush (which
    // puts the rename itself on the disk). The system's own; a test puts its own in to see the
    // order, or to make one of them fail.
    using SystemCalls = FileSystemCalls;
    static SystemCalls systemCalls();
    SystemCalls calls = systemCalls();

private:
    bool save();
    // The record in the file, into record; false when there is none or it went aside.
    bool readRecord(DayRecord& record);
    // The same, leaving a damaged file where it is: false with what is wrong in damage ("" when
    // there is no file).
    bool readStored(DayRecord& record, std::string& damage);
    void moveAside(const std::string& reason);

    std::string folder;
    bool usable = false;
    DayRecord best;
    RecordUpdate broken;
    bool dayKept = false;   // the running day's end is in the record
};
