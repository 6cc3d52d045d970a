// Where screenshots go and what they are called: the pictures folder, else the data folder's
// screenshots/, and a name by the local date and time that no file has yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "GLTestContext.h"
#include "GameProcess.h"
#include "app/Screenshot.h"

namespace {

// An environment variable set (or, with null, unset) for one scope, then put back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name(name)
    {
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (had)
            kept = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { had ? setenv(name, kept.c_str(), 1) : unsetenv(name); }

private:
    const char* name;
    bool had = false;
    std::string kept;
};

} // namespace

TEST(Screenshots, ThePicturesFolderElseTheDataFolder)
{
    struct Case {
        const char* pictures;   // null: unset
        const char* dataHome;
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/pics", "/data", "/home/me", "/pics/vordelk"},
        {nullptr, "/data", "/home/me", "/data/vordelk/screenshots"},
        {"", "/data", "/home/me", "/data/vordelk/screenshots"},
        {"relative/pics", nullptr, "/home/me", "/home/me/.local/share/vordelk/screenshots"},
        {nullptr, "relative", "/home/me", "/home/me/.local/share/vordelk/screenshots"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedVariable pictures("XDG_PICTURES_DIR", c.pictures);
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(screenshotFolder(), c.folder) << (c.pictures ? c.pictures : "(unset)");
    }
}

TEST(Screenshots, NamedByTheDateAndTimeAndNeverOverAnotherFile)
{
    const std::string folder = binaryPath("unit-screenshot-names");
    runCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 3;
    time.tm_sec = 9;
    const std::string first = folder + "/vordelk-2026-01-05_07-03-09.png";
    EXPECT_EQ(freeScreenshotPath(folder, time), first);
    // Two more in the same second.
    std::ofstream(first) << "taken";
    EXPECT_EQ(freeScreenshotPath(folder, time), folder + "/vordelk-2026-01-05_07-03-09-2.png");
    std::ofstream(folder + "/vordelk-2026-01-05_07-03-09-2.png") << "taken";
    EXPECT_EQ(freeScreenshotPath(folder, time), folder + "/vordelk-2026-01-05_07-03-09-3.png");
    // The next second starts its own name again.
    time.tm_sec = 10;
    EXPECT_EQ(freeScreenshotPath(folder, time), folder + "/vordelk-2026-01-05_07-03-10.png");
    runCommand("rm -rf '" + folder + "'");
}
