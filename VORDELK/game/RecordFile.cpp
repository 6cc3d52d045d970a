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

#include "globals.h"

namespace {

std::string systemError() { return std::strerror(errno); }

// Makes a folder and any missing parents (as mkdir -p); false with errno set when it cannot.
bool makeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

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

bool writeWhole(const RecordFile::SystemCalls& calls, int file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = calls.write(file, text.data() + done, text.size() - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

void syncFolder(const RecordFile::SystemCalls& calls, const std::string& folder)
{
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        calls.fsync(directory);
        ::close(directory);
    }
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
    return SystemCalls{::write, ::fsync, std::rename};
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
    // The new record in a file of its own in the same folder (so the rename stays within one
    // file system), on the disk before it takes the record's name.
    std::string temporary = path() + ".new-XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0) {
        std::cerr << "ERROR in RecordFile: cannot write " << path() << " (" << systemError() << ")" << std::endl;
        return false;
    }
    fchmod(file, 0644);
    const bool written = writeWhole(calls, file, formatRecord(best)) && calls.fsync(file) == 0;
    const std::string error = systemError();
    ::close(file);
    if (!written) {
        ::unlink(temporary.c_str());
        std::cerr << "ERROR in RecordFile: cannot write " << path() << " (" << error << ")" << std::endl;
        return false;
    }
    if (beforeRename && !beforeRename(temporary))
        return false;
    if (calls.rename(temporary.c_str(), path().c_str()) != 0) {
        const std::string renameError = systemError();
        ::unlink(temporary.c_str());
        std::cerr << "ERROR in RecordFile: cannot write " << path() << " (" << renameError << ")" << std::endl;
        return false;
    }
    // The rename itself on the disk.
    syncFolder(calls, folder);
    return true;
}

// The record of this run, opened by main (declared with the other globals in globals.h).
RecordFile recordFile;
