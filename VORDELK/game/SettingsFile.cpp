// Settings file: finding the config folder, reading the settings, moving a damaged file aside
// and writing them whole.
#include "game/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "game/DataFolder.h"
#include "globals.h"

// Picks the config folder, loads settings from it and saves them back when they change. open comes
// first: it sets folder and usable, and save refuses while usable is false. Both maintain kept,
// the baseline save compares against. With XDG_CONFIG_HOME=/cfg the folder is /cfg/vordelk; a
// relative value falls through to HOME, and an empty result makes open keep nothing.
std::string SettingsFile::defaultFolder()
{
    // The XDG base directories: a relative XDG_CONFIG_HOME is to be ignored.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return std::string(configHome) + "/vordelk";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/vordelk";
    return "";
}

void SettingsFile::open(const std::string& folder_, Settings& settings)
{
    folder = folder_;
    usable = false;
    // The caller's values become the baseline, so with no file on disk, saving them unchanged
    // writes nothing.
    kept = settings;
    if (folder.empty()) {
        std::cerr << "ERROR in SettingsFile: no config folder (neither XDG_CONFIG_HOME nor HOME is set), settings are "
                     "not kept" << std::endl;
        return;
    }
    if (!makeFolders(folder) || access(folder.c_str(), W_OK | X_OK) != 0) {
        std::cerr << "ERROR in SettingsFile: config folder " << folder << " cannot be made or written ("
                  << systemError() << "), settings are not kept" << std::endl;
        return;
    }
    usable = true;

    const FolderLock lock(folder);
    const std::string file = path();
    removeStaleTemporaries(file);
    struct stat info;
    // Only ENOENT counts as no file; other lstat failures go on to the read. lstat does not follow
    // links, so a dangling link is not taken for a missing file.
    if (lstat(file.c_str(), &info) != 0 && errno == ENOENT)
        return;   // no file yet: the defaults

    std::string text;
    std::string damage;
    std::vector<std::string> ignored;
    if (!readFileWhole(file, text, calls))
        damage = "cannot be read (" + systemError() + ")";
    else if (!parseSettings(text, settings, ignored))
        damage = "is damaged";
    if (damage.empty()) {
        for (const std::string& line : ignored)
            std::cerr << "SETTINGS: " << file << " " << line << std::endl;
        // Ignored lines stay in the file until a setting changes, since kept now equals what was
        // parsed.
        kept = settings;
        return;
    }
    // Moved aside, never written over: the next save starts a new file from the defaults.
    const std::string aside = moveFileAside(file);
    if (!aside.empty()) {
        std::cerr << "ERROR in SettingsFile: " << file << " " << damage << ", moved aside to " << aside
                  << ", starting from the default settings" << std::endl;
        return;
    }
    std::cerr << "ERROR in SettingsFile: " << file << " " << damage << " and cannot be moved aside ("
              << systemError() << "), starting from the default settings, which are not kept" << std::endl;
    // The damaged file is still in place; clearing usable makes save return before it could
    // replace it.
    usable = false;
}

bool SettingsFile::save(const Settings& settings)
{
    if (!usable)
        return false;
    if (settings == kept)
        return true;
    const FolderLock lock(folder);
    const FileWrite result = writeFileWhole(folder, path(), formatSettings(settings), calls, beforeRename);
    if (result == FileWrite::FAILED)
        std::cerr << "ERROR in SettingsFile: cannot write " << path() << " (" << systemError() << ")" << std::endl;
    // A result other than FAILED or WRITTEN also returns false, without an ERROR line. kept stays
    // as it was, so the next save tries again.
    if (result != FileWrite::WRITTEN)
        return false;
    kept = settings;
    return true;
}
