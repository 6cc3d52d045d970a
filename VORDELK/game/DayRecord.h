// The day's record: the best days kept between runs (the fastest win, the most carrots a day
// ended with), how a finished day updates it, and the small text file it is kept in:
//
//     VORDELK day record
//     fastest win: 41.27 s      (or "fastest win: none" before the first win)
//     most carrots: 12
//
// Plain values and text, no file access (RecordFile reads and writes the file).
#pragma once

#include <string>

#include "game/GameEvents.h"

struct DayRecord {
    bool hasWin = false;
    double fastestWin = 0.0;   // game-clock seconds from dawn to the win; only when hasWin
    int mostCarrots = 0;       // the highest carrot count a day has ended with
    bool operator==(const DayRecord& other) const;
};

// How a day ended: won, eaten or starved, at what time of day, with how many carrots eaten.
struct DayResult {
    GameEndCause cause = GameEndCause::NONE;
    double time = 0.0;   // game-clock seconds
    int carrots = 0;
};

// Which records a day broke.
struct RecordUpdate {
    bool fastestWin = false;
    bool mostCarrots = false;
    bool any() const { return fastestWin || mostCarrots; }
};

// Keeps the better of the record and the day: a win faster than the fastest (or the first
// win), more carrots than ever. A loss can only break the carrot record. A win's time is
// judged and kept at the precision the file keeps (hundredths of a second): a win as fast as
// the stored one, to the hundredth, is no new record.
double storedSeconds(double seconds);
RecordUpdate updateRecord(DayRecord& record, const DayResult& day);

// The file's text, and back; parseRecord fails (false, record untouched) on anything that is
// not exactly such a text: a missing or unknown line, a malformed or negative number.
// The better of two records, field by field (two runs' records merged).
DayRecord betterRecord(const DayRecord& a, const DayRecord& b);

std::string formatRecord(const DayRecord& record);
bool parseRecord(const std::string& text, DayRecord& record);

// The end screen's words: "record: fastest win 41.3 s, most carrots 12" and, after a day that
// broke a record, "NEW RECORD: fastest win!" and the like (empty when none was broken).
std::string recordLine(const DayRecord& record);
std::string newRecordLine(const RecordUpdate& update);
