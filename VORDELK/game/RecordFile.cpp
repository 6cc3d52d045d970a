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

namespace {

// The whole file; false with errno set when it cannot be read.
bool readWhole(const std::string& path, std::string& text)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count < 0) {
            const int error = errno;
            ::close(file);
            errno = error;
            return false;
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
        if (text.size() > 65536) {   // a record is a few dozen bytes
            ::close(file);
            errno = EFBIG;
            return false;
        }
    }
    ::close(file);
    return true;
}

std::string timeStamp()
{
    char text[32] = "unknown-time";
    const std::time_t now = std::time(nullptr);
    std::tm local;
    if (localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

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

    // No file yet: no day has been kept. A file that cannot be read or understood goes aside.
    const std::string file = path();
    struct stat info;
    if (lstat(file.c_str(), &info) != 0 && errno == ENOENT)
        return;
    std::string text;
    if (!readWhole(file, text)) {
        moveAside("cannot be read (" + systemError() + ")");
        return;
    }
    if (!parseRecord(text, best))
        moveAside(text.empty() ? "is empty" : "is damaged");
}

void RecordFile::moveAside(const std::string& reason)
{
    // A name of its own beside it: a hard link to a name that does not exist yet (a link never
    // replaces a file), then the old name goes. Where no link can be made (a folder in the
    // file's place), a rename to a name just seen free. A file that cannot be moved would be
    // written over by the next record: then no records are kept this run.
    const std::string file = path();
    const std::string stem = file + ".damaged-" + timeStamp();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string aside = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        struct stat info;
        if (lstat(aside.c_str(), &info) == 0)
            continue;
        bool moved = false;
        if (::link(file.c_str(), aside.c_str()) == 0) {
            moved = ::unlink(file.c_str()) == 0;
        } else if (errno == EEXIST) {
            continue;
        } else {
            moved = ::rename(file.c_str(), aside.c_str()) == 0;
        }
        if (moved) {
            std::cerr << "ERROR in RecordFile: " << file << " " << reason << ", moved aside to " << aside
                      << ", starting with no record" << std::endl;
            return;
        }
        break;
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
    DayRecord updated = best;
    broken = updateRecord(updated, day);
    if (broken.any()) {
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
