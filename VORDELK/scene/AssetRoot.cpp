// The search for the folder that holds the game's data, and the paths the loaders open under it.
#include "scene/AssetRoot.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "globals.h"

namespace fs = std::filesystem;

// The installed data's folder relative to the executable's, set by the build from its install
// layout (games/ and share/games/vordelk/ by default).
#ifndef VORDELK_INSTALLED_ASSETS
#define VORDELK_INSTALLED_ASSETS "../share/games/vordelk"
#endif

namespace {
// A folder as a player would type it: absolute, without "." or "..", without a trailing slash.
std::string shownFolder(const fs::path& folder)
{
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}
}

bool holdsAssets(const std::string& folder)
{
    return !folder.empty() && isFolder(fs::path(folder) / "data") && isFolder(fs::path(folder) / "VORDELK" / "shaders");
}

AssetRoot findAssetRoot(const AssetRootSearch& search)
{
    AssetRoot root;
    // A place found: the first that holds the data ends the search.
    auto tryPlace = [&root](const fs::path& folder, const std::string& what) {
        root.looked.push_back({shownFolder(folder), what});
        // The folder as the kernel resolves it (".." after a symbolic link goes where the link
        // points), as the loaders' own opens will; only the shown name is tidied.
        if (!holdsAssets(folder.string()))
            return false;
        root.found = true;
        root.folder = root.looked.back().folder;
        return true;
    };

    // The working directory's parent: the paths as written, as from build/ in the checkout.
    if (search.workingDirectory.empty()) {
        root.looked.push_back({"", "the working directory (unknown)"});
    } else if (tryPlace(fs::path(search.workingDirectory) / "..", "the working directory's parent")) {
        root.asWritten = true;
        return root;
    }

    // The folder the player named; a relative name is taken from the working directory.
    if (search.namedFolder.empty()) {
        root.looked.push_back({"", "VORDELK_DATA_DIR (not set)"});
    } else {
        const fs::path named = fs::path(search.namedFolder).is_absolute() || search.workingDirectory.empty()
                                   ? fs::path(search.namedFolder)
                                   : fs::path(search.workingDirectory) / search.namedFolder;
        if (tryPlace(named, "VORDELK_DATA_DIR"))
            return root;
    }

    // Beside the executable: the build tree's layout, then the installed one.
    if (search.executable.empty()) {
        root.looked.push_back({"", "the executable's folder (unknown)"});
        return root;
    }
    const fs::path executableFolder = fs::path(search.executable).parent_path();
    if (tryPlace(executableFolder / "..", "the build tree beside the executable"))
        return root;
    if (!search.installedFromExecutable.empty()
        && tryPlace(executableFolder / search.installedFromExecutable, "the installed layout beside the executable"))
        return root;
    return root;
}

std::string assetRootError(const AssetRoot& root)
{
    std::string line = "ERROR: no game data (data/ and VORDELK/shaders/) found; looked in ";
    for (size_t i = 0; i < root.looked.size(); ++i) {
        const AssetPlace& place = root.looked[i];
        if (i > 0)
            line += ", ";
        line += place.folder.empty() ? place.what : place.folder + " (" + place.what + ")";
    }
    return line + "; set VORDELK_DATA_DIR to the folder that holds them";
}

AssetRootSearch processAssetSearch()
{
    AssetRootSearch search;
    std::error_code error;
    const fs::path workingDirectory = fs::current_path(error);
    if (!error)
        search.workingDirectory = workingDirectory.string();
    if (const char* named = std::getenv("VORDELK_DATA_DIR"))
        search.namedFolder = named;
    // The kernel's own name for the running file, with every symbolic link resolved: a link to
    // the game elsewhere still finds the data beside the real file.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        search.executable = executable.string();
    search.installedFromExecutable = VORDELK_INSTALLED_ASSETS;
    return search;
}

bool useAssetRoot()
{
    const AssetRoot root = findAssetRoot(processAssetSearch());
    if (!root.found) {
        std::cerr << assetRootError(root) << std::endl;
        return false;
    }
    // From the working directory the paths stay as written, and so do the lines that name them.
    assetFolder = root.asWritten ? std::string() : root.folder;
    return true;
}

std::string resolveAssetPath(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.compare(0, 3, "../") != 0)
        return path;
    return folder + "/" + path.substr(3);
}

std::string assetPath(const std::string& path) { return resolveAssetPath(assetFolder, path); }
