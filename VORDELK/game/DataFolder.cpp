// The data folder's files: the folder made, a file written whole.
#include "game/DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

FileSystemCalls systemFileCalls() { return {::write, ::fsync, std::rename, ::read}; }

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

bool readFileWhole(const std::string& path, std::string& text, const FileSystemCalls& calls, size_t maxSize)
{
    int file;
    do
        file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (file < 0 && errno == EINTR);
    if (file < 0)
        return false;
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t count = calls.read(file, buffer, sizeof buffer);
        if (count < 0) {
            // A signal came before any byte did: nothing is wrong with the file.
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(file);
            errno = error;
            return false;
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
        if (text.size() > maxSize) {
            ::close(file);
            errno = EFBIG;
            return false;
        }
    }
    ::close(file);
    return true;
}

namespace {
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

std::string moveFileAside(const std::string& path)
{
    // A hard link to a name that does not exist yet (a link never replaces a file), then the
    // old name goes. Where no link can be made (a folder in the file's place), a rename to a
    // name just seen free.
    const std::string stem = path + ".damaged-" + timeStamp();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string aside = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        struct stat info;
        if (lstat(aside.c_str(), &info) == 0)
            continue;
        bool moved = false;
        if (::link(path.c_str(), aside.c_str()) == 0) {
            moved = ::unlink(path.c_str()) == 0;
        } else if (errno == EEXIST) {
            continue;
        } else {
            moved = ::rename(path.c_str(), aside.c_str()) == 0;
        }
        if (moved)
            return aside;
        break;
    }
    return "";
}

void removeStaleTemporaries(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".new-";
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // Only the names mkstemp makes: the prefix and six characters.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink((folder + "/" + name).c_str());
    }
    closedir(directory);
}

FolderLock::FolderLock(const std::string& folder)
{
    descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    int result;
    do
        result = flock(descriptor, LOCK_EX);
    while (result != 0 && errno == EINTR);
    locked = result == 0;
}

FolderLock::~FolderLock()
{
    if (descriptor >= 0)
        ::close(descriptor);   // lets the lock go
}
