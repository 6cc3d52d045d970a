// The player's settings through the built game on the test display, with real keys: a damaged
// settings file costs one ERROR line and is kept aside; P shows the options over the paused game
// (their title read off the window); Left on the first line turns the master volume down, in the
// file at once; the next run starts with it (Left there takes it one step further).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {

const int WIDTH = 800;
const int HEIGHT = 600;

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Pixels of the options' title colour (1, 0.85, 0.3) in the band where the title stands at
// 800 x 600: its baseline 55 pixels under the top, 400 pixels in. -1 when no picture was had.
int titlePixels(const GameProcess& game, const std::string& name)
{
    const std::string id = game.windowId();
    const std::string path = testOutputPath(name + ".png");
    if (id.empty() || runCommand("import -window " + id + " -crop 240x40+390+15 +repage " + path + " >/dev/null 2>&1") != 0)
        return -1;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!loaded)
        return -1;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    int count = 0;
    for (unsigned y = 0; y < FreeImage_GetHeight(image); ++y) {
        const BYTE* row = FreeImage_GetScanLine(image, y);
        for (unsigned x = 0; x < FreeImage_GetWidth(image); ++x) {
            const BYTE* p = row + 3 * x;   // blue, green, red
            if (p[FI_RGBA_RED] >= 235 && p[FI_RGBA_GREEN] >= 200 && p[FI_RGBA_GREEN] <= 235 && p[FI_RGBA_BLUE] >= 50
                && p[FI_RGBA_BLUE] <= 105)
                ++count;
        }
    }
    FreeImage_Unload(image);
    return count;
}

// Waits until the file holds text; false when it did not within the time.
bool waitForFileText(const std::string& path, const std::string& text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (readFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace

TEST(SettingsInTheGame, ADamagedFileIsKeptAsideTheOptionsChangeTheFileAndTheNextRunStartsWithIt)
{
    const std::string config = binaryPath("e2e-settings-" + std::to_string(getpid()) + ".config");
    runCommand("rm -rf '" + config + "' && mkdir -p '" + config + "/vordelk'");
    const std::string path = config + "/vordelk/settings.ini";
    const std::string damaged = std::string("\x89PNG\r\n\x1a\nnot settings\n", 21);
    std::ofstream(path, std::ios::binary) << damaged;
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + config};
    const std::vector<std::string> window = {std::to_string(WIDTH), std::to_string(HEIGHT), "0"};

    {
        GameProcess game(window, environment);
        ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();
        const KeyRepeat noRepeat = KeyRepeat::off();
        // One ERROR line naming the file; the file kept aside as it was; the defaults run.
        EXPECT_EQ(errorLineCount(game.errors()), 1) << game.errors();
        EXPECT_NE(game.errors().find(path), std::string::npos) << game.errors();
        const std::vector<std::string> aside = folderEntries(config + "/vordelk", "settings.ini.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(config + "/vordelk/" + aside[0]), damaged);

        // No options over the running game; P shows them.
        EXPECT_LT(titlePixels(game, "settings-running"), 20);
        ASSERT_TRUE(game.key("p"));
        ASSERT_TRUE(game.waitForOutput("GAME PAUSED\n", 30.0)) << game.output();
        ASSERT_TRUE(game.waitForFrames(3, 30.0));
        EXPECT_GT(titlePixels(game, "settings-paused"), 150);

        // Left on the first line, the master volume: 90 % in the file at once.
        ASSERT_TRUE(game.key("Left"));
        EXPECT_TRUE(waitForFileText(path, "master volume = 90\n", 30.0)) << readFile(path);
        // Resumed, the options go.
        ASSERT_TRUE(game.key("p"));
        ASSERT_TRUE(game.waitForOutput("GAME RESUMED\n", 30.0)) << game.output();
        ASSERT_TRUE(game.waitForFrames(3, 30.0));
        EXPECT_LT(titlePixels(game, "settings-resumed"), 20);
        EXPECT_EQ(game.quit(60.0), 0);
    }

    // The next run starts at 90 %: one step down is 80 %.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    {
        GameProcess game(window, environment);
        ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();
        const KeyRepeat noRepeat = KeyRepeat::off();
        EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
        ASSERT_TRUE(game.key("p"));
        ASSERT_TRUE(game.waitForOutput("GAME PAUSED\n", 30.0)) << game.output();
        ASSERT_TRUE(game.key("Left"));
        EXPECT_TRUE(waitForFileText(path, "master volume = 80\n", 30.0)) << readFile(path);
        EXPECT_EQ(game.quit(60.0), 0);
        EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
    }
    runCommand("rm -rf '" + config + "'");
}
