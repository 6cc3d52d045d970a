// Record file: finding the data folder, reading the record, moving a damaged file aside and
// writing the record atomically (temporary file, fsync, rename, fsync of the folder).
#include "game/RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/DataFolder.h"
#include "globals.h"


RecordFile::SystemCalls RecordFile::systemCalls()
{
    return systemFileCalls();
}

std::string RecordFile::defaultFolder()
{
    // The XDG base directories: a relative XDG_DATA_HOME is to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/vordelk";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/vordelk";
    return "";
}

void RecordFile::open(const std::string& folder_)
{
    folder = folder_;
    usable = false;
    best = DayRecord();
    startDay();

    // A folder we can make and write in, or no records this run.
    if (folder.empty()) {
        std::cerr << "ERROR in RecordFile: no data folder (neither XDG_DATA_HOME nor HOME is set), records are not kept"
                  << std::endl;
        return;
    }
    if (!makeFolders(folder) || access(folder.c_str(), W_OK | X_OK) != 0) {
        std::cerr << "ERROR in RecordFile: data folder " << folder << " cannot be made or written (" << systemError()
                  << "), records are not kept" << std::endl;
        return;
    }
    usable = true;

    // One run at a time in the folder: what a save cut short left is removed, and the
    // record read.
    const FolderLock lock(folder);
    removeStaleTemporaries(path());
    readRecord(best);
}

bool RecordFile::readRecord(DayRecord& record)
{
    std::string damage;
    if (readStored(record, damage))
        return true;
    if (!damage.empty())
        moveAside(damage);
    return false;
}

bool RecordFile::readStored(DayRecord& record, std::string& damage)
{
    // No file yet: no day has been kept. What is wrong with a file that cannot be read or
    // understood goes into damage.
    damage.clear();
    const std::string file = path();
    struct stat info;
    if (lstat(file.c_str(), &info) != 0 && errno == ENOENT)
        return false;
    std::string text;
    if (!readFileWhole(file, text, calls)) {
        damage = "cannot be read (" + systemError() + ")";
        return false;
    }
    if (!parseRecord(text, record)) {
        damage = text.empty() ? "is empty" : "is damaged";
        return false;
    }
    return true;
}

void RecordFile::moveAside(const std::string& reason)
{
    // A name of its own beside it (never over another file). A file that cannot be moved
    // would be written over by the next record: then no records are kept this run.
    const std::string file = path();
    const std::string aside = moveFileAside(file);
    if (!aside.empty()) {
        std::cerr << "ERROR in RecordFile: " << file << " " << reason << ", moved aside to " << aside
                  << ", starting with no record" << std::endl;
        return;
    }
    std::cerr << "ERROR in RecordFile: " << file << " " << reason << " and cannot be moved aside (" << systemError()
              << "), records are not kept" << std::endl;
    usable = false;
}

RecordUpdate RecordFile::keepDay(const DayResult& day)
{
    if (!usable || dayKept)
        return broken;
    dayKept = true;
    // Another run in the same folder may have kept a day since this one read the record: under
    // the folder's lock the file is read again and the better of both kept, so that neither
    // run's record is lost, and the day is judged against that.
    const FolderLock lock(folder);
    DayRecord stored;
    std::string damage;
    if (readStored(stored, damage))
        best = betterRecord(best, stored);
    DayRecord updated = best;
    broken = updateRecord(updated, day);
    if (broken.any()) {
        // A file damaged since the start goes aside before the new record takes its name (a
        // file that cannot be moved is not written over); left alone while nothing is written.
        if (!damage.empty()) {
            moveAside(damage);
            if (!usable)
                return broken;
        }
        best = updated;
        save();
    }
    return broken;
}

bool RecordFile::save()
{
    // The new record written whole beside the old and renamed over it: a crash leaves one of
    // the two. A crash the tests stand in for before the rename says nothing.
    const FileWrite result = writeFileWhole(folder, path(), formatRecord(best), calls, beforeRename);
    if (result == FileWrite::FAILED)
        std::cerr << "ERROR in RecordFile: cannot write " << path() << " (" << systemError() << ")" << std::endl;
    return result == FileWrite::WRITTEN;
}

// The record of this run, opened by main (declared with the other globals in globals.h).
RecordFile recordFile;
