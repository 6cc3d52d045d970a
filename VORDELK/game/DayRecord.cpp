// The day's record: updating it with a finished day, and its text form.
#include "game/DayRecord.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "game/TextFields.h"

namespace {
// formatRecord writes these three strings and parseRecord demands them exactly, trailing spaces
// included, so changing one makes records already saved unreadable.
const char* const HEADER = "VORDELK day record";
const char* const WIN_KEY = "fastest win: ";
const char* const CARROTS_KEY = "most carrots: ";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A whole decimal number, nothing before or after it.
bool parseSeconds(const std::string& text, double& value)
{
    // strtod would skip leading blanks and take a sign, "inf" or "nan"; asking for a digit first
    // turns all of these away, and empty text too.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0]))))
        return false;
    // strtod sets errno on a range error but never clears it, so an old error would otherwise fail
    // a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

std::string seconds(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace

bool DayRecord::operator==(const DayRecord& other) const
{
    // Without a win on either side, fastestWin means nothing and is not compared.
    return hasWin == other.hasWin && (!hasWin || fastestWin == other.fastestWin) && mostCarrots == other.mostCarrots;
}

double storedSeconds(double seconds)
{
    return std::round(seconds * 100.0) / 100.0;
}

RecordUpdate updateRecord(DayRecord& record, const DayResult& day)
{
    RecordUpdate update;
    // In whole hundredths, as the file keeps it: 41.274 s after a stored 41.27 s is as fast.
    const double time = storedSeconds(day.time);
    // The first win always counts; after that only a strictly smaller time does, so an equal one
    // is no new record.
    if (day.cause == GameEndCause::WON && (!record.hasWin || time < storedSeconds(record.fastestWin))) {
        record.hasWin = true;
        record.fastestWin = time;
        update.fastestWin = true;
    }
    // The cause is not asked here: a day that ended in a loss can still set the carrot record.
    if (day.carrots > record.mostCarrots) {
        record.mostCarrots = day.carrots;
        update.mostCarrots = true;
    }
    return update;
}

DayRecord betterRecord(const DayRecord& a, const DayRecord& b)
{
    // Each field is merged on its own, so the result may join one record's win with the other's
    // carrots.
    DayRecord better = a;
    if (b.hasWin && (!a.hasWin || b.fastestWin < a.fastestWin)) {
        better.hasWin = true;
        better.fastestWin = b.fastestWin;
    }
    better.mostCarrots = std::max(a.mostCarrots, b.mostCarrots);
    return better;
}

std::string formatRecord(const DayRecord& record)
{
    std::string text = std::string(HEADER) + "\n";
    text += std::string(WIN_KEY) + (record.hasWin ? seconds(record.fastestWin, 2) + " s" : "none") + "\n";
    text += std::string(CARROTS_KEY) + std::to_string(record.mostCarrots) + "\n";
    return text;
}

bool parseRecord(const std::string& text, DayRecord& record)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    if (lines.size() != 3 || lines[0] != HEADER || !startsWith(lines[1], WIN_KEY) || !startsWith(lines[2], CARROTS_KEY))
        return false;

    // Filled apart from the caller's record, which stays untouched when any line is refused.
    DayRecord read;
    const std::string win = lines[1].substr(std::string(WIN_KEY).size());
    if (win != "none") {
        // The size test must come first: on shorter text size() - 2 would wrap round and compare
        // would throw. The shortest text accepted is like "9 s".
        if (win.size() < 3 || win.compare(win.size() - 2, 2, " s") != 0
            || !parseSeconds(win.substr(0, win.size() - 2), read.fastestWin))
            return false;
        read.hasWin = true;
    }
    if (!parseCount(lines[2].substr(std::string(CARROTS_KEY).size()), read.mostCarrots))
        return false;
    record = read;
    return true;
}

std::string recordLine(const DayRecord& record)
{
    // One decimal for display, against two in the file: 41.27 shows as 41.3.
    return "record: " + (record.hasWin ? "fastest win " + seconds(record.fastestWin, 1) + " s" : std::string("no win yet"))
        + ", most carrots " + std::to_string(record.mostCarrots);
}

std::string newRecordLine(const RecordUpdate& update)
{
    if (update.fastestWin && update.mostCarrots)
        return "NEW RECORDS: fastest win and most carrots!";
    if (update.fastestWin)
        return "NEW RECORD: fastest win!";
    if (update.mostCarrots)
        return "NEW RECORD: most carrots!";
    return "";
}
