// The game's own files in the player's data folder (the record, the first run's marker): making
// the folder, and writing a file whole, so that a crash or a power loss leaves the old file or the
// new one, never a part. Plain system calls, no GL; every file is closed before a call returns.
#pragma once

#include <string>

#include <sys/types.h>

// The calls a save goes through, in the order it makes them: write, flush the file, rename it
// into place, flush the folder. Tests replace them to watch that order.
struct FileSystemCalls {
    ssize_t (*write)(int file, const void* data, size_t size);
    int (*fsync)(int file);
    int (*rename)(const char* from, const char* to);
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
