// The built game played through the keyboard at its full 1280 x 768 on the software driver,
// where a frame takes a quarter of a second or more: the world keeps wall time, so a skunk
// walking for three seconds has left its cave. What the player sees is read off the window:
// the display's "player hidden: " line.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {

const int WIDTH = 1280;
const int HEIGHT = 768;

// The display's "player hidden: " line: white text whose baseline lies 540 pixels above the
// window's bottom, from 25 pixels in. Only the band around it is taken from the window: a
// whole 1280 x 768 picture takes seconds to write on a busy machine, and the game clock (and
// the eagle) run on meanwhile.
const int BASELINE = HEIGHT - 540;   // rows from the window's top
const int BAND_LEFT = 0;
const int BAND_TOP = BASELINE - 30;
const int BAND_WIDTH = 420;
const int BAND_HEIGHT = 60;

// Part of the window as the display shows it, one RGB triple per pixel, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // x, y: window pixels inside the band.
    bool white(int x, int y) const
    {
        const unsigned char* p = &rgb[3 * (static_cast<size_t>(y - BAND_TOP) * width + (x - BAND_LEFT))];
        return p[0] >= 240 && p[1] >= 240 && p[2] >= 240;
    }
};

// Takes the band of the game's window through the display (ImageMagick's import); empty on
// failure.
Picture captureBand(const GameProcess& game, const std::string& name)
{
    Picture picture;
    const std::string idFile = binaryPath(name + ".wid");
    runCommand("xdotool search --onlyvisible --pid " + std::to_string(game.pid)
               + " --name VORDELK 2>/dev/null | head -n 1 > " + idFile);
    std::string id;
    if (FILE* file = std::fopen(idFile.c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, file)) id = line;
        std::fclose(file);
    }
    std::remove(idFile.c_str());
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    const std::string path = testOutputPath(name + ".png");
    const std::string crop = std::to_string(BAND_WIDTH) + "x" + std::to_string(BAND_HEIGHT) + "+"
        + std::to_string(BAND_LEFT) + "+" + std::to_string(BAND_TOP);
    const std::string command = "import -window " + id + " -crop " + crop + " +repage " + path + " >/dev/null 2>&1";
    if (id.empty() || runCommand(command) != 0) return picture;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!loaded) return picture;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    picture.width = static_cast<int>(FreeImage_GetWidth(image));
    picture.height = static_cast<int>(FreeImage_GetHeight(image));
    picture.rgb.resize(3 * static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(image, picture.height - 1 - y);   // FreeImage keeps rows bottom up
        for (int x = 0; x < picture.width; ++x) {
            unsigned char* p = &picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x)];
            p[0] = row[3 * x + FI_RGBA_RED];
            p[1] = row[3 * x + FI_RGBA_GREEN];
            p[2] = row[3 * x + FI_RGBA_BLUE];
        }
    }
    FreeImage_Unload(image);
    return picture;
}

// Reads the digit of the display's "player hidden: " line. The line's words are the runs of
// columns holding white pixels, split by gaps of 6 or more columns (a space; letters stand
// closer): "player", "hidden:" and the digit. A 0 is a ring, so some of its rows cross white twice; no
// row of a 1 does. Returns '0', '1', or '?' when the line is not there to read.
char hiddenDigit(const Picture& picture)
{
    if (picture.width != BAND_WIDTH || picture.height != BAND_HEIGHT) return '?';
    const int top = BASELINE - 14;
    const int bottom = BASELINE + 2;
    const int left = 20;
    const int right = BAND_LEFT + BAND_WIDTH;
    std::vector<std::pair<int, int>> words;   // first and last column
    int gap = 1000;
    for (int x = left; x < right; ++x) {
        bool inked = false;
        for (int y = top; y <= bottom && !inked; ++y) inked = picture.white(x, y);
        if (!inked) {
            ++gap;
            continue;
        }
        if (gap >= 6) words.push_back({x, x});
        words.back().second = x;
        gap = 0;
    }
    if (words.size() < 3) return '?';
    int ringRows = 0;
    for (int y = top; y <= bottom; ++y) {
        int crossings = 0;
        for (int x = words[2].first; x <= words[2].second; ++x)
            crossings += picture.white(x, y) && !picture.white(x - 1, y) ? 1 : 0;
        ringRows += crossings >= 2 ? 1 : 0;
    }
    const int width = words[2].second - words[2].first + 1;
    if (width > 14) return '?';   // not a single glyph
    return ringRows >= 3 ? '0' : '1';
}

int occurrences(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// Waits until the frame loop has taken `frames` more turns, so that the window shows a frame
// made after the last key event: F10 changes nothing but prints its line in the frame that
// sees the press.
bool waitForFrames(GameProcess& game, int frames, double timeoutSeconds)
{
    const std::string line = "DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (int frame = 0; frame < frames; ++frame) {
        const int before = occurrences(game.output(), line);
        while (occurrences(game.output(), line) == before) {
            if (!game.running() || std::chrono::steady_clock::now() > deadline) return false;
            game.holdKey("F10", 0.3);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    return true;
}

} // namespace

TEST(Play, HoldingWForThreeSecondsFromTheStartLeavesTheCave)
{
    if (!requireDisplay()) return;
    GameProcess game({std::to_string(WIDTH), std::to_string(HEIGHT), "0"});
    ASSERT_TRUE(game.waitForOutput("GLSL ", 60.0)) << game.errors();
    ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();

    // The skunk starts in its cave, hidden: the reader sees the 1 it must tell from a 0.
    const Picture start = captureBand(game, "e2e-play-start");
    ASSERT_EQ(start.width, BAND_WIDTH);
    EXPECT_EQ(hiddenDigit(start), '1');

    // A new day from the clock's 0, and W held for three seconds of wall time from there.
    ASSERT_TRUE(game.key("BackSpace"));
    ASSERT_TRUE(game.waitForOutput("GAME RESTARTED", 30.0)) << game.output();
    ASSERT_TRUE(game.holdKey("w", 3.0));
    ASSERT_TRUE(waitForFrames(game, 2, 60.0));

    Picture walked = captureBand(game, "e2e-play-after-three-seconds");
    ASSERT_EQ(walked.width, BAND_WIDTH);
    char digit = hiddenDigit(walked);
    if (digit == '1') {
        // The world is scattered anew on every start, and a bush where the walk ends hides the
        // skunk too; and a machine busy with other work may make frames longer than half a
        // second, of which the world keeps half a second. Walking on for a second and at least
        // three more frames takes the skunk through any bush (6 units across), while a skunk
        // kept to one 1/60 s step a frame would still stand in the cave's area (4 units round
        // its start): at 4 frames a second it goes 2 units in 4 seconds.
        std::printf("hidden after three seconds: walking on\n");
        ASSERT_TRUE(game.keyDown("w"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const bool framesRan = waitForFrames(game, 3, 60.0);
        ASSERT_TRUE(game.keyUp("w"));
        ASSERT_TRUE(framesRan);
        ASSERT_TRUE(waitForFrames(game, 2, 60.0));
        walked = captureBand(game, "e2e-play-after-walking-on");
        digit = hiddenDigit(walked);
    }
    EXPECT_EQ(digit, '0') << "the skunk is still in its cave (see e2e-play-after-three-seconds.png)";

    EXPECT_EQ(game.quit(60.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
