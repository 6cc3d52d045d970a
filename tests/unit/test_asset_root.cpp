// The search for the folder that holds the game's data, over a table of scratch trees: the data
// under the working directory's parent, beside the executable as built, in the installed layout,
// named by VORDELK_DATA_DIR, and nowhere; which place wins, the files the loaders then open, and
// the one ERROR line when no place holds the data.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "scene/AssetRoot.h"

namespace fs = std::filesystem;

namespace {

const char* const INSTALLED = "../share/games/vordelk";   // the default layout, games/ to share/games/vordelk/

// A scratch tree under the build directory, removed afterwards.
class AssetRootTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root = binaryPath("scratch-asset-root-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string at(const std::string& relative) const { return relative.empty() ? "" : root + "/" + relative; }
    void folder(const std::string& relative) const { fs::create_directories(at(relative)); }
    // A whole set of the game's data: data/ with the font in it and VORDELK/shaders/ with a shader.
    void data(const std::string& relative) const
    {
        folder(relative + "/data/fonts");
        folder(relative + "/VORDELK/shaders");
        std::ofstream(at(relative + "/data/fonts/cliff.ttf")) << relative;
        std::ofstream(at(relative + "/VORDELK/shaders/text.vert")) << relative;
    }
    std::string readFrom(const std::string& workingDirectory, const std::string& path) const
    {
        const fs::path file = fs::path(path).is_absolute() ? fs::path(path) : fs::path(workingDirectory) / path;
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text;
    }

    std::string root;
};

struct SearchCase {
    const char* name;
    std::vector<std::string> dataAt;    // folders that get a whole set of data
    std::vector<std::string> halfAt;    // folders with data/ only (no VORDELK/shaders/)
    std::string workingDirectory;       // relative to the tree (made)
    std::string variable;               // VORDELK_DATA_DIR: "" unset; relative names stay relative
    std::string executable;             // relative to the tree ("" unknown)
    std::string chosen;                 // the folder that should win, relative to the tree; "" none
    bool asWritten;                     // chosen through the working directory
};

TEST_F(AssetRootTree, TheFirstPlaceThatHoldsTheDataWinsAndTheLoadersOpenUnderIt)
{
    const SearchCase cases[] = {
        {"started from build/ in the checkout", {"src"}, {}, "src/build", "", "opt/bin/vordelk", "src", true},
        {"the build tree beside the executable", {"src"}, {}, "home", "", "src/build/vordelk", "src", false},
        {"the installed layout", {"usr/share/games/vordelk"}, {}, "home", "", "usr/games/vordelk",
         "usr/share/games/vordelk", false},
        {"an install moved under another root", {"unpacked/usr/share/games/vordelk"}, {}, "home", "",
         "unpacked/usr/games/vordelk", "unpacked/usr/share/games/vordelk", false},
        {"named by the variable", {"mine"}, {}, "home", "@/mine", "usr/games/vordelk", "mine", false},
        {"named relative to the working directory", {"mine"}, {}, "home", "../mine", "usr/games/vordelk", "mine",
         false},
        {"the variable before the executable's places", {"mine", "usr/share/games/vordelk"}, {}, "home", "@/mine",
         "usr/games/vordelk", "mine", false},
        {"the working directory before the variable", {"src", "mine"}, {}, "src/build", "@/mine",
         "usr/games/vordelk", "src", true},
        {"the build tree before the installed layout", {"usr", "usr/share/games/vordelk"}, {}, "home", "",
         "usr/games/vordelk", "usr", false},
        {"a variable without the data is passed over", {"usr/share/games/vordelk"}, {}, "home", "@/empty",
         "usr/games/vordelk", "usr/share/games/vordelk", false},
        {"half the data is no data", {"usr/share/games/vordelk"}, {"src"}, "src/build", "", "usr/games/vordelk",
         "usr/share/games/vordelk", false},
        {"nowhere", {}, {"src"}, "src/build", "@/empty", "usr/games/vordelk", "", false},
        {"nowhere and no executable known", {}, {}, "home", "", "", "", false},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        for (const std::string& place : c.dataAt)
            data(place);
        for (const std::string& place : c.halfAt)
            folder(place + "/data/models");
        folder(c.workingDirectory);
        folder("empty");
        if (!c.executable.empty())
            folder(fs::path(c.executable).parent_path().string());

        AssetRootSearch search;
        search.workingDirectory = at(c.workingDirectory);
        search.namedFolder = c.variable.rfind("@/", 0) == 0 ? at(c.variable.substr(2)) : c.variable;
        search.executable = at(c.executable);
        search.installedFromExecutable = INSTALLED;
        const AssetRoot found = findAssetRoot(search);

        if (c.chosen.empty()) {
            EXPECT_FALSE(found.found) << found.folder;
            continue;
        }
        ASSERT_TRUE(found.found) << assetRootError(found);
        EXPECT_EQ(found.folder, fs::path(at(c.chosen)).lexically_normal().string());
        EXPECT_EQ(found.asWritten, c.asWritten);
        // The loaders' paths then reach the chosen set of files: the font and a shader of it.
        const std::string under = found.asWritten ? std::string() : found.folder;
        for (const char* path : {"../data/fonts/cliff.ttf", "../VORDELK/shaders/text.vert"})
            EXPECT_EQ(readFrom(search.workingDirectory, resolveAssetPath(under, path)), c.chosen) << path;
    }
}

// Nowhere: one line beginning with ERROR, naming every place in the order looked at, and what
// to do about it.
TEST_F(AssetRootTree, NowhereIsOneErrorLineNamingEveryPlaceLookedAt)
{
    folder("home/work");
    folder("empty");
    folder("opt/games");
    AssetRootSearch search;
    search.workingDirectory = at("home/work");
    search.namedFolder = at("empty");
    search.executable = at("opt/games/vordelk");
    search.installedFromExecutable = INSTALLED;
    const AssetRoot found = findAssetRoot(search);
    ASSERT_FALSE(found.found);

    const std::string line = assetRootError(found);
    EXPECT_EQ(line.rfind("ERROR", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find("VORDELK_DATA_DIR"), std::string::npos) << line;
    size_t last = 0;
    for (const std::string& place : {at("home"), at("empty"), at("opt"), at("opt/share/games/vordelk")}) {
        const size_t where = line.find(place + " (", last);
        EXPECT_NE(where, std::string::npos) << place << " not named in order in: " << line;
        if (where != std::string::npos)
            last = where + 1;
    }

    // An unset variable and an unknown executable are said as such.
    search.namedFolder.clear();
    search.executable.clear();
    const std::string unknown = assetRootError(findAssetRoot(search));
    EXPECT_NE(unknown.find("VORDELK_DATA_DIR (not set)"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("executable's folder (unknown)"), std::string::npos) << unknown;
}

TEST(AssetPath, OnlyTheGamesRelativePathsMoveUnderTheFolder)
{
    struct Case {
        const char* folder;
        const char* path;
        const char* opened;
    };
    const Case cases[] = {
        {"", "../data/fonts/cliff.ttf", "../data/fonts/cliff.ttf"},
        {"/usr/share/games/vordelk", "../data/fonts/cliff.ttf", "/usr/share/games/vordelk/data/fonts/cliff.ttf"},
        {"/opt/v", "../VORDELK/shaders/text.vert", "/opt/v/VORDELK/shaders/text.vert"},
        {"/opt/v", "../data/sounds", "/opt/v/data/sounds"},
        // A model's texture is named from the model's own (already moved) folder: moved once only.
        {"/opt/v", "/opt/v/data/models/skunk/skunk.png", "/opt/v/data/models/skunk/skunk.png"},
        {"/opt/v", "fixtures/box.obj", "fixtures/box.obj"},
        {"/opt/v", "..data", "..data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveAssetPath(c.folder, c.path), c.opened) << c.folder << " " << c.path;
}

}
