// First run: the marker's test and its atomic writing (temporary file, fsync, rename, fsync of
// the folder).
#include "game/FirstRun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string systemError() { return std::strerror(errno); }

// Makes a folder and any missing parents (as mkdir -p); false with errno set when it cannot.
bool makeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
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

// Writes the marker's text to a new file beside it and renames that into place; false with
// errno set (and nothing left behind) when it cannot.
bool writeMarker(const std::string& folder, const std::string& marker)
{
    std::string temporary = marker + ".new-XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return false;
    fchmod(file, 0644);
    const std::string text = "VORDELK has run here before. Remove this file to see the first run's key line again.\n";
    size_t done = 0;
    bool written = true;
    while (written && done < text.size()) {
        const ssize_t count = ::write(file, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            done += static_cast<size_t>(count);
    }
    written = written && ::fsync(file) == 0;
    int error = errno;
    ::close(file);
    if (written && ::rename(temporary.c_str(), marker.c_str()) == 0) {
        const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0) {
            ::fsync(directory);
            ::close(directory);
        }
        return true;
    }
    if (written)
        error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

} // namespace

bool markFirstRun(const std::string& folder)
{
    if (folder.empty()) {
        std::cerr << "ERROR in FirstRun: no data folder (neither XDG_DATA_HOME nor HOME is set), every run counts as the first"
                  << std::endl;
        return true;
    }
    if (!makeFolders(folder)) {
        std::cerr << "ERROR in FirstRun: data folder " << folder << " cannot be made (" << systemError()
                  << "), every run counts as the first" << std::endl;
        return true;
    }
    // Anything under the marker's name, even a folder, says the game ran here before.
    const std::string marker = folder + "/" + FIRST_RUN_MARKER;
    struct stat info;
    if (lstat(marker.c_str(), &info) == 0)
        return false;
    if (!writeMarker(folder, marker))
        std::cerr << "ERROR in FirstRun: cannot write " << marker << " (" << systemError()
                  << "), the next run counts as the first again" << std::endl;
    return true;
}
