// The game's own files in the player's data folder (the record, the first run's marker): making
// the folder, and writing a file whole, so that a crash or a power loss leaves the old file or the
// new one, never a part. Plain system calls, no GL; every file is closed before a call returns.
#pragma once

#include <string>

#include <sys/types.h>
#include <unistd.h>

// The calls a save goes through, in the order it makes them: write, flush the file, rename it
// into place, flush the folder; and the read of a file. Tests replace them to watch that order
// or to interrupt a read.
struct FileSystemCalls {
    ssize_t (*write)(int file, const void* data, size_t size);
    int (*fsync)(int file);
    int (*rename)(const char* from, const char* to);
    ssize_t (*read)(int file, void* data, size_t size) = ::read;
};
FileSystemCalls systemFileCalls();   // the system's own

// The text of errno, for an ERROR line.
std::string systemError();

// Makes a folder and any missing parents (as mkdir -p); false with errno set when it cannot.
bool makeFolders(const std::string& path);

// How a whole-file write ended.
enum class FileWrite { WRITTEN, FAILED, STOPPED };

// Writes text to a new file beside path (in folder, so the rename stays on one file system),
// flushes it to the disk, renames it over path and flushes the folder. FAILED with errno set and
// nothing left behind when a step fails; STOPPED when beforeRename (tests: a crash between the
// write and the rename) returned false, the new file left where it is.
FileWrite writeFileWhole(const std::string& folder, const std::string& path, const std::string& text,
                         const FileSystemCalls& calls, bool (*beforeRename)(const std::string& temporaryPath) = nullptr);

// Reads a whole file of at most maxSize bytes into text; a read interrupted by a signal is
// tried again. False with errno set when it cannot be read (EFBIG when it is larger).
bool readFileWhole(const std::string& path, std::string& text, const FileSystemCalls& calls, size_t maxSize = 65536);

// Moves a file that cannot be used aside, under a name of its own beside it (path +
// ".damaged-" + the date and time, and "-2", "-3"... when taken): never over another file.
// Returns the new name, or "" with errno set when it could not be moved.
std::string moveFileAside(const std::string& path);

// Removes what a save that never reached its rename left of path (its temporary files,
// path + ".new-*"). Call it while holding the folder's lock, so no other run's save is cut.
void removeStaleTemporaries(const std::string& path);

// The folder held for one run at a time while it reads, merges and saves (flock on the folder
// itself, so no lock file is left behind); let go when the object goes. A folder that cannot be
// locked is not held, and the save goes on as before.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return locked; }

private:
    int descriptor = -1;
    bool locked = false;
};
