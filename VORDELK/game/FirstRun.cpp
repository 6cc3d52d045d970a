// First run: the marker's test, and its writing whole through the data folder's own save.
#include "game/FirstRun.h"

#include <iostream>

#include <sys/stat.h>

#include "game/DataFolder.h"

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
    const std::string text = "VORDELK has run here before. Remove this file to see the first run's key line again.\n";
    if (writeFileWhole(folder, marker, text, systemFileCalls()) != FileWrite::WRITTEN)
        std::cerr << "ERROR in FirstRun: cannot write " << marker << " (" << systemError()
                  << "), the next run counts as the first again" << std::endl;
    return true;
}
