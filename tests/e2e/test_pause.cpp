// The pause of the built game on the test display: P holds the day (its clock on the display
// stands still for seconds, then runs again after a second P), and losing the window's focus
// pauses it too, until P. The display's "day time: " line (hundredths of a second) is read off
// the window.
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {

const int WIDTH = 800;
const int HEIGHT = 600;
// The band of the display's "day time: " line: its baseline lies 420 pixels above the window's
// bottom, 25 pixels in, the next line's (the drawn surface count) 440. The band reaches from
// 2 pixels under that baseline to 6 under its own, so no other line's glyphs are in it. Only the
// band is taken: a whole picture takes seconds. The same picture over seconds means the day's
// clock moved less than a hundredth of a second.
const int BAND_TOP = HEIGHT - 420 - 18;
const int BAND_WIDTH = 400;
const int BAND_HEIGHT = 24;

// The clock line's band: 1 where the display's white text is, 0 elsewhere; empty on failure.
std::vector<unsigned char> clockBand(const GameProcess& game, const std::string& name)
{
    std::vector<unsigned char> rgb;
    const std::string id = game.windowId();
    const std::string path = testOutputPath(name + ".png");
    const std::string crop = std::to_string(BAND_WIDTH) + "x" + std::to_string(BAND_HEIGHT) + "+0+" + std::to_string(BAND_TOP);
    if (id.empty() || runCommand("import -window " + id + " -crop " + crop + " +repage " + path + " >/dev/null 2>&1") != 0)
        return rgb;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!loaded) return rgb;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    const unsigned height = FreeImage_GetHeight(image);
    const unsigned width = FreeImage_GetWidth(image);
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(image, y);
        for (unsigned x = 0; x < width; ++x) {
            const BYTE* p = row + 3 * x;
            rgb.push_back(p[0] >= 240 && p[1] >= 240 && p[2] >= 240 ? 1 : 0);
        }
    }
    FreeImage_Unload(image);
    return rgb;
}

// Waits until the clock line differs from before (the day runs); false when it did not
// within the time.
bool clockMoves(const GameProcess& game, const std::vector<unsigned char>& before, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (clockBand(game, "pause-running") != before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Waits until the game's console lines, without the render scale's (adaptive quality steps
// whenever the frame times say so), contain text; false when they did not within the time.
bool waitForCommandLines(const GameProcess& game, const std::string& text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        std::istringstream output(game.output());
        std::string commands;
        for (std::string line; std::getline(output, line);)
            if (line.rfind("RENDER SCALE: ", 0) != 0) commands += line + "\n";
        if (commands.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

TEST(Pause, PHoldsTheDaysClockAndLosingFocusPausesUntilP)
{
    GameProcess game({std::to_string(WIDTH), std::to_string(HEIGHT), "0"});
    ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();
    const KeyRepeat noRepeat = KeyRepeat::off();
    // The picture behind the band stands still while paused only at one render scale: adaptive
    // quality, which follows the frame times, is switched off (the full scale).
    ASSERT_TRUE(game.key("F12"));
    ASSERT_TRUE(game.waitForOutput("ADAPTIVE QUALITY DISABLED\n", 30.0)) << game.output();

    // P: the day holds. Its clock line shows the same picture over three seconds.
    ASSERT_TRUE(game.key("p"));
    ASSERT_TRUE(game.waitForOutput("GAME PAUSED\n", 30.0)) << game.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // a frame drawn while paused
    const std::vector<unsigned char> pausedAt = clockBand(game, "pause-held");
    ASSERT_FALSE(pausedAt.empty());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(clockBand(game, "pause-held-later"), pausedAt) << "the clock moved while paused";

    // P again: the day goes on, and the clock line changes within a few seconds.
    ASSERT_TRUE(game.key("p"));
    ASSERT_TRUE(game.waitForOutput("GAME RESUMED\n", 30.0)) << game.output();
    EXPECT_TRUE(clockMoves(game, pausedAt, 20.0)) << "the clock stood after P";

    // The focus to the display's root window: the game pauses by itself; P resumes.
    std::string root;
    runCommand("xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p' > " + binaryPath("pause.root"));
    if (FILE* file = std::fopen(binaryPath("pause.root").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, file)) root = line;
        std::fclose(file);
    }
    while (!root.empty() && (root.back() == '\n' || root.back() == ' ')) root.pop_back();
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(runCommand("xdotool windowfocus " + root + " >/dev/null 2>&1"), 0);
    ASSERT_TRUE(waitForCommandLines(game, "GAME PAUSED\nGAME RESUMED\nGAME PAUSED\n", 30.0)) << game.output();
    ASSERT_TRUE(game.key("p"));
    EXPECT_TRUE(waitForCommandLines(game, "GAME PAUSED\nGAME RESUMED\nGAME PAUSED\nGAME RESUMED\n", 30.0)) << game.output();

    EXPECT_EQ(game.quit(60.0), 0);
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
