// The data folder's files: the folder made, a file written whole.
#include "game/DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// All of text into the open file, through short writes and interruptions; false with errno set.
bool writeAll(const FileSystemCalls& calls, int file, const std::string& text)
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

} // namespace

FileSystemCalls systemFileCalls() { return {::write, ::fsync, std::rename}; }

std::string systemError() { return std::strerror(errno); }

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

FileWrite writeFileWhole(const std::string& folder, const std::string& path, const std::string& text,
                         const FileSystemCalls& calls, bool (*beforeRename)(const std::string& temporaryPath))
{
    // The new content in a file of its own beside the old, on the disk before it takes the name.
    std::string temporary = path + ".new-XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return FileWrite::FAILED;
    fchmod(file, 0644);
    const bool written = writeAll(calls, file, text) && calls.fsync(file) == 0;
    int error = errno;
    ::close(file);
    if (!written) {
        ::unlink(temporary.c_str());
        errno = error;
        return FileWrite::FAILED;
    }
    if (beforeRename && !beforeRename(temporary))
        return FileWrite::STOPPED;
    if (calls.rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return FileWrite::FAILED;
    }
    // The rename itself on the disk.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        calls.fsync(directory);
        ::close(directory);
    }
    return FileWrite::WRITTEN;
}
