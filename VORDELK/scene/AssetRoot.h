// The assets' root: the one folder that holds data/ (models, images, font, sounds) and
// VORDELK/shaders/, under which the game's fixed relative paths ("../data/...",
// "../VORDELK/shaders/...") resolve. Found once at start, before the window opens, so the game
// runs from any working directory; every loader takes its path through assetPath. No GL, and
// nothing is opened but folders looked at.
#pragma once

#include <string>
#include <vector>

// What the search looks at. The game fills it from its own process (processAssetSearch); the
// tests fill it with scratch trees.
struct AssetRootSearch {
    std::string workingDirectory;          // absolute: the paths resolve as written when its parent holds the data
    std::string namedFolder;               // VORDELK_DATA_DIR's value; empty when unset
    std::string executable;                // the game's own file (/proc/self/exe); empty when unknown
    std::string installedFromExecutable;   // the installed data's folder relative to the executable's folder
};

// One place the search looked at, in the order it looked.
struct AssetPlace {
    std::string folder;   // absolute and without "..", as a player would look it up; empty when unknown
    std::string what;     // which rule gave it, e.g. "the working directory's parent"
};

struct AssetRoot {
    bool found = false;
    bool asWritten = false;   // found from the working directory: the paths stay as they are written
    std::string folder;       // the folder that holds data/ and VORDELK/shaders/ (absolute), when found
    std::vector<AssetPlace> looked;   // every place tried, the chosen one last
};

// Whether folder holds the game's data: a data/ and a VORDELK/shaders/ folder in it.
bool holdsAssets(const std::string& folder);

// Tries, in this order, and takes the first place that holds the data: the working directory's
// parent (the paths as written, as the game was always started from build/); the folder named
// by VORDELK_DATA_DIR; the executable's own folder's parent (the build tree's layout: build/vordelk
// beside data/ and VORDELK/); the installed layout relative to the executable (from
// games/vordelk to share/games/vordelk). Nothing absolute is built in, so a moved or unpacked
// install still finds its data.
AssetRoot findAssetRoot(const AssetRootSearch& search);

// The one ERROR line for a search that found nothing, naming every place it looked.
std::string assetRootError(const AssetRoot& root);

// This process's inputs: its working directory, VORDELK_DATA_DIR, /proc/self/exe and the install
// layout this build was configured with.
AssetRootSearch processAssetSearch();

// Searches with this process's inputs and makes the result the base of assetPath. False, after
// printing the ERROR line to standard error, when no place holds the data.
bool useAssetRoot();

// A path as the game names it ("../data/fonts/cliff.ttf") turned into the file to open, under
// folder: folder + "/data/fonts/cliff.ttf". An empty folder, or a path that does not start with
// "../", is left as it is.
std::string resolveAssetPath(const std::string& folder, const std::string& path);
// The same under the folder useAssetRoot chose (assetFolder); unchanged before it, when the
// data was found from the working directory, and in tests that load from build/.
std::string assetPath(const std::string& path);
