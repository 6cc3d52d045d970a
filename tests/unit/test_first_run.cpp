// The first run's marker in scratch folders (never the user's own data folder): the first run
// finds none and leaves one, written whole, every later run finds it; a folder that cannot be
// made or written gives one ERROR line and the run counts as a first.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "game/FirstRun.h"

namespace {

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A fresh scratch folder under the build directory, removed with its contents afterwards.
class FirstRunTest : public testing::Test {
protected:
    FirstRunTest()
        : scratch(binaryPath("scratch-first-run-" + std::to_string(getpid()) + "-"
                             + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        removeScratch();
        mkdir(scratch.c_str(), 0755);
        folder = scratch + "/share/vordelk";
    }
    ~FirstRunTest() override { removeScratch(); }
    void removeScratch() const
    {
        std::system(("chmod -R u+rwx '" + scratch + "' 2>/dev/null; rm -rf '" + scratch + "'").c_str());
    }
    // markFirstRun on a folder, and what it wrote to standard error.
    bool markCapturingErrors(const std::string& where, std::string& errors) const
    {
        testing::internal::CaptureStderr();
        const bool first = markFirstRun(where);
        errors = testing::internal::GetCapturedStderr();
        return first;
    }
    std::string scratch;
    std::string folder;
};

} // namespace

TEST_F(FirstRunTest, TheFirstRunLeavesTheMarkerAndEveryLaterRunFindsIt)
{
    std::string errors;
    EXPECT_TRUE(markCapturingErrors(folder, errors)) << "no marker yet: the first run";
    EXPECT_EQ(errors, "");
    // The folder and its parents made; the marker whole under its name, nothing else beside it
    // (no temporary file left over from the atomic write).
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{FIRST_RUN_MARKER});
    const std::string marker = folder + "/" + FIRST_RUN_MARKER;
    const std::string text = readFile(marker);
    EXPECT_NE(text.find("VORDELK"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');

    for (int run = 2; run <= 3; ++run) {
        EXPECT_FALSE(markCapturingErrors(folder, errors)) << "run " << run;
        EXPECT_EQ(errors, "") << "run " << run;
        EXPECT_EQ(readFile(marker), text) << "run " << run << " left the marker as it was";
        EXPECT_EQ(entriesOf(folder), std::vector<std::string>{FIRST_RUN_MARKER});
    }

    // The marker removed by hand: the next run is a first run again.
    ASSERT_EQ(unlink(marker.c_str()), 0);
    EXPECT_TRUE(markCapturingErrors(folder, errors));
    EXPECT_FALSE(markCapturingErrors(folder, errors));
}

TEST_F(FirstRunTest, AnythingUnderTheMarkersNameMeansTheGameRanBefore)
{
    struct Case { const char* name; void (*make)(const std::string& path); };
    const Case cases[] = {
        {"an empty file", [](const std::string& path) { std::ofstream(path).close(); }},
        {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0755); }},
        {"a dangling link", [](const std::string& path) { (void)symlink("/no/such/target", path.c_str()); }},
    };
    for (const Case& c : cases) {
        removeScratch();
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        c.make(folder + "/" + FIRST_RUN_MARKER);
        std::string errors;
        EXPECT_FALSE(markCapturingErrors(folder, errors)) << c.name;
        EXPECT_EQ(errors, "") << c.name;
        EXPECT_EQ(entriesOf(folder), std::vector<std::string>{FIRST_RUN_MARKER}) << c.name;
    }
}

TEST_F(FirstRunTest, AFolderThatCannotBeMadeOrWrittenGivesOneLineAndCountsAsTheFirstRun)
{
    // A regular file where a folder should be; a folder in a file system nobody writes in; no
    // folder at all; and, for a user other than root, read-only folders.
    std::ofstream(scratch + "/plain-file") << "not a folder\n";
    struct Case { std::string where; const char* says; };
    std::vector<Case> cases = {
        {scratch + "/plain-file/vordelk", "cannot be made"},
        {"/proc/vordelk-no-such-folder/vordelk", "cannot be made"},
        {"", "no data folder"},
    };
    if (geteuid() != 0) {
        mkdir((scratch + "/read-only").c_str(), 0555);
        cases.push_back({scratch + "/read-only/vordelk", "cannot be made"});
        mkdir((scratch + "/read-only-data").c_str(), 0555);
        cases.push_back({scratch + "/read-only-data", "cannot write"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string errors;
        EXPECT_TRUE(markCapturingErrors(c.where, errors)) << "the key line is shown when nothing can be known";
        EXPECT_EQ(errorLineCount(errors), 1) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.rfind("ERROR in FirstRun: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        if (!c.where.empty()) {
            EXPECT_NE(errors.find(c.where), std::string::npos) << "names the place: " << errors;
        }
    }
    if (geteuid() != 0) {
        EXPECT_TRUE(entriesOf(scratch + "/read-only-data").empty()) << "nothing half-written left behind";
    }
}
