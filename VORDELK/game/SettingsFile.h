// Settings file: the player's settings kept in their config folder ($XDG_CONFIG_HOME/vordelk/,
// or ~/.config/vordelk/) as settings.ini, read at start and written whole the moment a setting
// changes, through the data folder's one atomic writer (a new file beside it, flushed, renamed
// over the old one, the folder flushed), one run at a time (the folder's lock). An unknown key or
// a value out of range is left out with one line naming it; a file that cannot be read or
// understood gives one ERROR line, goes aside under a name of its own (never overwritten) and
// the run starts from the defaults; a folder that cannot be made or written gives one ERROR
// line and the run plays on without keeping its settings. Owns no handles.
#pragma once

#include <string>

#include "game/DataFolder.h"
#include "game/Settings.h"

class SettingsFile {
public:
    // $XDG_CONFIG_HOME/vordelk when that is an absolute path, otherwise $HOME/.config/vordelk;
    // empty when neither is known.
    static std::string defaultFolder();

    // Keeps nothing until opened.
    SettingsFile() = default;
    // Makes the folder if need be and reads the file in it over settings (the defaults where
    // there is no file or it went aside).
    void open(const std::string& folder, Settings& settings);

    bool keeping() const { return usable; }
    std::string path() const { return folder + "/settings.ini"; }

    // Writes settings when they differ from what was last read or written; false when they
    // could not be written (said in an ERROR line) or nothing is kept this run.
    bool save(const Settings& settings);

    // Tests only: runs between writing the new file and renaming it (false: a crash there).
    bool (*beforeRename)(const std::string& temporaryPath) = nullptr;
    FileSystemCalls calls = systemFileCalls();

private:
    std::string folder;
    bool usable = false;
    Settings kept;   // what the file holds
};
