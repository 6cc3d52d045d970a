// Adaptive quality in the built game at its default 1280 x 768 on the software driver (which
// the test's game process always uses, whatever the machine's graphics): the HUD soon shows a render scale below 100 %, F12 prints its lines, and the scale
// line goes while adaptive quality is off and comes back when it is on again. The HUD is read
// from screenshots of the window, against the lines as the game's text renderer draws them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"
#include "app/HUD.h"
#include "render/TextRenderer.h"

namespace {

const int WIDTH = 1280;
const int HEIGHT = 768;
const char* const SCALE_LINES[] = {"render scale: 85%", "render scale: 71%", "render scale: 60%",
                                   "render scale: 50%", "render scale: 42%", "render scale: 35%"};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Where a HUD line covers its pixels fully: drawn by the game's text renderer, laid out for
// the game's window, white on black; the pixels that come out white (top row first, as in a
// screenshot).
std::vector<int> fullyCoveredPixels(const std::string& text)
{
    std::vector<int> covered;
    if (!requireGL())
        return covered;
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    {
        TextRenderer renderer("../data/fonts/cliff.ttf", WIDTH, HEIGHT);
        HudState state;
        state.renderScale = 0.5f;
        for (const HudLine& line : hudLines(state, 1.0 / 60.0))
            if (line.text.rfind("render scale: ", 0) == 0)
                renderer.renderText(text, line.x, line.y, line.scale, line.colour);
    }
    const Pixels pixels = readFramebuffer(WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            if (pixels.at(x, y, 0) >= 250)
                covered.push_back((HEIGHT - 1 - y) * WIDTH + x);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    return covered;
}

// The game's window as RGB pixels, top row first; empty when it could not be taken. Written
// as a plain PPM: a compressed PNG of the window takes ImageMagick seconds on a loaded machine.
std::vector<unsigned char> screenshot(GameProcess& game)
{
    std::vector<unsigned char> rgb;
    const std::string id = game.windowId();
    const std::string path = binaryPath("e2e-adaptive.ppm");
    if (id.empty() || runCommand("import -window " + id + " -depth 8 " + path + " >/dev/null 2>&1") != 0)
        return rgb;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return rgb;
    int width = 0, height = 0, maximum = 0;
    if (std::fscanf(file, "P6 %d %d %d", &width, &height, &maximum) == 3 && width == WIDTH && height == HEIGHT
        && maximum == 255 && std::fgetc(file) != EOF) {
        rgb.resize(static_cast<size_t>(WIDTH) * HEIGHT * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), file) != rgb.size())
            rgb.clear();
    }
    std::fclose(file);
    return rgb;
}

// What the window shows where the scale line goes: the line (with its text), no line, or
// neither clearly (a screenshot taken while the window was being drawn).
struct Reading {
    bool taken = false;
    bool shown = false;
    bool absent = false;
    std::string text;
    double score = 0.0;   // share of the best line's fully covered pixels that are white
};

class ScaleLineReader {
public:
    ScaleLineReader()
    {
        for (const char* text : SCALE_LINES)
            masks.push_back(fullyCoveredPixels(text));
    }
    bool ready() const
    {
        return std::all_of(masks.begin(), masks.end(), [](const std::vector<int>& m) { return m.size() > 100; });
    }
    Reading read(GameProcess& game) const
    {
        Reading reading;
        const std::vector<unsigned char> rgb = screenshot(game);
        if (rgb.empty())
            return reading;
        reading.taken = true;
        for (size_t i = 0; i < masks.size(); ++i) {
            int white = 0;
            for (int pixel : masks[i]) {
                const unsigned char* p = &rgb[static_cast<size_t>(pixel) * 3];
                white += p[0] >= 230 && p[1] >= 230 && p[2] >= 230;
            }
            const double score = static_cast<double>(white) / static_cast<double>(masks[i].size());
            if (score > reading.score) {
                reading.score = score;
                reading.text = SCALE_LINES[i];
            }
        }
        reading.shown = reading.score >= 0.9;
        reading.absent = reading.score < 0.5;
        return reading;
    }

private:
    std::vector<std::vector<int>> masks;
};

// Screenshots until the line shows (or, with shown false, is gone) or the time is up.
Reading waitForScaleLine(GameProcess& game, const ScaleLineReader& reader, bool shown, double seconds)
{
    const Clock::time_point start = Clock::now();
    Reading last;
    while (game.running() && secondsSince(start) < seconds) {
        last = reader.read(game);
        if (last.taken && (shown ? last.shown : last.absent))
            return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
}

// The game's frame on this machine now, from F10's answers: each comes at the next event poll,
// one a frame, so the time between two answers to two presses is about one to two frames.
double measuredFrameSeconds(GameProcess& game)
{
    const std::string line = "DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED\n";
    auto answers = [&] {
        const std::string out = game.output();
        size_t count = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++count;
        return count;
    };
    std::vector<double> gaps;
    for (int i = 0; i < 3; ++i) {
        const size_t before = answers();
        const Clock::time_point start = Clock::now();
        game.key("F10");
        while (answers() == before && secondsSince(start) < 30.0 && game.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gaps.push_back(secondsSince(start));
    }
    std::sort(gaps.begin(), gaps.end());
    return gaps[1];
}

} // namespace

TEST(AdaptiveQuality, TheScaleDropsSoonAndF12SwitchesItOffAndOn)
{
    const ScaleLineReader reader;
    ASSERT_TRUE(reader.ready()) << "the HUD's scale lines could not be drawn for comparison";

    // The software driver on one thread: on a machine of many cores its frames at this size
    // could come close enough to 1/30 s that giving up the samples alone holds it, and the
    // scale, whose drop this test looks for, would rightly stay.
    GameProcess game({std::to_string(WIDTH), std::to_string(HEIGHT), "0"}, {"LP_NUM_THREADS=1"});
    ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();
    const Clock::time_point framesRun = Clock::now();

    // Frames here take 50-300 ms, above 1/30 s: the first second is left out, the next one
    // (at least three frames) judged, a second more of slow frames gives up the samples, the
    // second after that judges it, and the next frame shows the lower scale. Within 6 s; on a
    // machine loaded so that a frame takes longer than half a second (a sanitizer build, other
    // work), within four seconds and ten frames, which that sequence fits in.
    const double frame = measuredFrameSeconds(game);
    const double allowed = std::max(6.0, 4.0 + 10.0 * frame);
    const Reading dropped = waitForScaleLine(game, reader, true, allowed - secondsSince(framesRun));
    const double droppedAfter = secondsSince(framesRun);
    std::printf("a frame of about %.0f ms; \"%s\" (%.0f %% of its pixels) %.1f s after the frames began (allowed %.1f s)\n",
                frame * 1000.0, dropped.text.c_str(), dropped.score * 100.0, droppedAfter, allowed);
    EXPECT_TRUE(dropped.shown) << "no render scale line within " << allowed << " s; best match \"" << dropped.text
                               << "\" at " << dropped.score * 100.0 << " %";
    // The console says so too, in the scale the HUD shows.
    if (dropped.shown) {
        const std::string scaleLine = "RENDER SCALE: " + dropped.text.substr(std::string("render scale: ").size()) + "\n";
        EXPECT_NE(game.output().find(scaleLine), std::string::npos) << game.output();
    }

    // F12: off, the full scale at once, and no scale line for as long as it stays off.
    const size_t printed = game.output().size();
    ASSERT_TRUE(game.key("F12"));
    ASSERT_TRUE(game.waitForOutput("ADAPTIVE QUALITY DISABLED\n", 30.0)) << game.output().substr(printed);
    const Reading gone = waitForScaleLine(game, reader, false, 10.0);
    EXPECT_TRUE(gone.absent) << "\"" << gone.text << "\" still shown at " << gone.score * 100.0 << " %";
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const Reading later = reader.read(game);
        EXPECT_FALSE(later.shown) << "\"" << later.text << "\" while adaptive quality is off";
    }

    // F12 again: on, judged afresh, and the scale drops again.
    ASSERT_TRUE(game.key("F12"));
    ASSERT_TRUE(game.waitForOutput("ADAPTIVE QUALITY ENABLED\n", 30.0)) << game.output().substr(printed);
    const Reading again = waitForScaleLine(game, reader, true, allowed + 2.0);
    EXPECT_TRUE(again.shown) << "best match \"" << again.text << "\" at " << again.score * 100.0 << " %";
    EXPECT_EQ(game.output().substr(printed).find("ERROR"), std::string::npos);

    game.holdKey("Escape", 1.0);
    EXPECT_EQ(game.quit(60.0), 0) << game.errors();
    EXPECT_EQ(game.errors(), "");
}
