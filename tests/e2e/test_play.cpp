// The built game played through the keyboard at its full 1280 x 768 on the software driver
// (which the test's game process always uses) at a fixed render scale (adaptive quality off),
// where a frame takes a quarter of a second or more: the world keeps wall time, so a skunk
// walking for 1.5 s has gone 12 units, out of its cave's area, where a world of one 1/60 s step
// a frame would have carried it about one. What the player sees is read off the window: the
// display's "player hidden: " line.
#include <algorithm>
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
    const std::string id = game.windowId();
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

// The game's frame on this machine now, from F10's answers: each comes at the next event poll,
// one a frame, so the time between a press and its answer is about one to two frames.
double measuredFrameSeconds(GameProcess& game)
{
    std::vector<double> gaps;
    for (int i = 0; i < 3; ++i) {
        const int before = game.outputCount(GameProcess::FRAME_ANSWER);
        const auto start = std::chrono::steady_clock::now();
        game.key("F10");
        while (game.outputCount(GameProcess::FRAME_ANSWER) == before && game.running()
               && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gaps.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(gaps.begin(), gaps.end());
    return gaps[1];
}

} // namespace

TEST(Play, WalkingFromTheCaveCoversTheWallTimeWalked)
{
    if (!requireDisplay()) return;
    GameProcess game({std::to_string(WIDTH), std::to_string(HEIGHT), "0"});
    ASSERT_TRUE(game.waitForOutput("GLSL ", 60.0)) << game.errors();
    ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();

    // A fixed render scale: adaptive quality off (F12), the full scale from then on, so that
    // the frames take as long on every run as the software driver takes for the full picture.
    ASSERT_TRUE(game.key("F12"));
    ASSERT_TRUE(game.waitForOutput("ADAPTIVE QUALITY DISABLED", 30.0)) << game.output();
    const double frame = measuredFrameSeconds(game);

    // The skunk starts in its cave, hidden: the reader sees the 1 it must tell from a 0.
    const Picture start = captureBand(game, "e2e-play-start");
    ASSERT_EQ(start.width, BAND_WIDTH);
    EXPECT_EQ(hiddenDigit(start), '1');

    // A new day from the clock's 0, and W held for 1.5 s of wall time from there: 12 units at
    // the walking speed of 8 units a second, far out of the cave's area (the skunk is hidden
    // within 4 units of the cave's centre).
    ASSERT_TRUE(game.key("BackSpace"));
    ASSERT_TRUE(game.waitForOutput("GAME RESTARTED", 30.0)) << game.output();
    double walked = 1.5;
    ASSERT_TRUE(game.holdKey("w", walked));
    ASSERT_TRUE(game.waitForFrames(2, 60.0));

    Picture band = captureBand(game, "e2e-play-after-walking");
    ASSERT_EQ(band.width, BAND_WIDTH);
    char digit = hiddenDigit(band);
    if (digit == '1') {
        // The world is scattered anew on every start, and a bush where the walk ends (6 units
        // across) hides the skunk too: one more second of walking takes it through.
        std::printf("hidden after 1.5 s: walking on for a second\n");
        ASSERT_TRUE(game.holdKey("w", 1.0));
        walked += 1.0;
        ASSERT_TRUE(game.waitForFrames(2, 60.0));
        band = captureBand(game, "e2e-play-after-walking-on");
        digit = hiddenDigit(band);
    }
    // A world that took one 1/60 s step a frame would have carried the skunk this far.
    const double oneStepDistance = 8.0 * (walked / frame + 1.0) / 60.0;
    std::printf("frames of %.0f ms at the full scale; W held %.1f s: a world keeping wall time walks %.0f units, one "
                "of a step a frame %.1f\n",
                frame * 1000.0, walked, 8.0 * walked, oneStepDistance);
    EXPECT_EQ(digit, '0') << "the skunk is still in its cave's area after " << walked
                          << " s of walking (see e2e-play-after-walking.png)";

    EXPECT_EQ(game.quit(60.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
