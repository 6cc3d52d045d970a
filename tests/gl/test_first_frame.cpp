// A day on the screen from its first frame: the day's clock, and with it the sun's and the
// eagle's steps, start once the day's first frame has been swapped, however long start-up and
// that frame took to draw, on the first day and after a restart; and a day restarted while
// paused shows the sky it begins with at once. The seeded world on the hidden test window, its
// game clock stepped through the clock seam: a frame "takes" time by moving that clock on while
// it draws, as a software driver's first frame does with its seconds of compiling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "SkyPixels.h"
#include "TestWorld.h"
#include "app/Frame.h"
#include "app/Input.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Camera.h"
#include "scene/Light.h"

namespace {

const double FRAME = 1.0 / 60.0;
const double SLOW = 3.0;   // seconds: a start-up's tail, or a first frame on a slow software driver

// The frame clock as the game's own loop keeps it: each day starts once it is on the screen.
FrameClock gameClock;

// The day as the frame's swap found it: what the player's first sight of it shows.
struct AtSwap {
    long steps = -1;
    double dayTime = -1.0;      // seconds of the day played
    float sunTime = -1.0f;      // the sun's time in its phase
    float eagleTime = -1.0f;    // the eagle's circling time
};

AtSwap seenAtSwap;
double drawingSeconds = 0.0;   // how long the frame being run takes to draw

void atFramePass(const char* pass)
{
    if (pass == nullptr || std::strcmp(pass, "swap") != 0)
        return;
    worldClock += drawingSeconds;
    seenAtSwap = {dayClock.steps(), dayClock.time(), light->phaseTime, eagle->circleTimer};
}

// One frame of the game that takes `seconds` on the clock to draw; what its swap showed.
AtSwap frameTaking(double seconds)
{
    drawingSeconds = seconds;
    seenAtSwap = AtSwap();
    framePassHook = atFramePass;
    runFrame(gameClock);
    framePassHook = nullptr;
    return seenAtSwap;
}

// One frame, `seconds` on the clock after the last one, drawn at once.
AtSwap frameAfter(double seconds)
{
    worldClock += seconds;
    return frameTaking(0.0);
}

// The first day as the game starts it, right after init: the rest of start-up takes SLOW
// seconds on the clock, then the first frame SLOW more to draw, then the next comes a step later.
struct FirstDay {
    AtSwap firstFrame;
    double clockAfterFirstFrame = -1.0;
    AtSwap nextFrame;
};
FirstDay firstDay;

bool world()
{
    return testWorld(SeededWorldOptions(), [] {
        gameClock.dayStartsWhenShown = true;
        worldClock += SLOW;
        firstDay.firstFrame = frameTaking(SLOW);
        firstDay.clockAfterFirstFrame = worldClock;
        firstDay.nextFrame = frameAfter(FRAME);
    });
}

class FirstFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
    }
    void TearDown() override
    {
        frameDrawFilter = nullptr;
        framePassHook = nullptr;
        heldKeys.clear();
        if (paused)
            commandPrints(GLFW_KEY_P);
    }
};

// The day's first frame reaches the screen with nothing of the day played, and the day's
// clock starts from its swap: the next frame, a step later, plays that one step.
void expectDayStartsAtTheSwap(const AtSwap& first, double clockAfterFirst, const AtSwap& next)
{
    EXPECT_EQ(first.steps, 0) << "the first frame shown played time already";
    EXPECT_EQ(first.dayTime, 0.0);
    EXPECT_EQ(first.sunTime, 0.0f) << "the sun moved before it was seen";
    EXPECT_EQ(first.eagleTime, 0.0f) << "the eagle's wait ran before it was seen";
    EXPECT_EQ(clockAfterFirst, 0.0) << "the clock does not start at the first frame's swap";
    EXPECT_EQ(next.steps, 1) << "the frame after the first did not play one step";
    EXPECT_NEAR(next.dayTime, FRAME, 1e-9);
    EXPECT_NEAR(next.sunTime, FRAME, 1e-6);
    EXPECT_NEAR(next.eagleTime, FRAME, 1e-6);
}

TEST_F(FirstFrame, TheFirstDayStartsWhenItsFirstFrameIsShown)
{
    expectDayStartsAtTheSwap(firstDay.firstFrame, firstDay.clockAfterFirstFrame, firstDay.nextFrame);
}

// A restart starts its day the same way, whatever the frame it comes in on costs, while the
// game runs or while it is paused (the day then waits for P from its first frame on).
TEST_F(FirstFrame, ARestartsDayStartsWhenItsFirstFrameIsShown)
{
    struct Case {
        const char* name;
        bool paused;
        double firstFrameSeconds;   // how long the restart's first frame takes to draw
    };
    const Case cases[] = {
        {"a slow frame", false, SLOW},
        {"a quick frame", false, FRAME / 4.0},
        {"a slow frame while paused", true, SLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some of a day played.
        frameAfter(0.5);
        ASSERT_GT(frameAfter(0.5).steps, 0);
        ASSERT_FALSE(gameOver);
        if (c.paused) {
            ASSERT_EQ(commandPrints(GLFW_KEY_P), "GAME PAUSED\n");
        }
        ASSERT_EQ(commandPrints(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
        // The rest of the frame the restart came in (the sound) before the next begins.
        worldClock += 0.01;
        const AtSwap first = frameTaking(c.firstFrameSeconds);
        const double clockAfterFirst = worldClock;
        if (c.paused) {
            EXPECT_EQ(frameAfter(SLOW).steps, 0) << "a paused day played";
            ASSERT_EQ(commandPrints(GLFW_KEY_P), "GAME RESUMED\n");
        }
        expectDayStartsAtTheSwap(first, clockAfterFirst, frameAfter(FRAME));
    }
}

bool drawNoFrame() { return false; }

// The sky of the frame, in its upper right (away from the HUD's "PAUSED" and carrot counter), from a row up:
// how many pixels there are not that sky (its colours along each one's ray), within two levels
// of 255 per channel.
int pixelsNotOfSky(const Pixels& pixels, const SkyColours& colours, int fromRow = 70)
{
    int wrong = 0;
    for (int y = fromRow; y < pixels.height - 4; ++y)
        for (int x = pixels.width * 5 / 8; x < pixels.width - 4; ++x)
            wrong += showsTheSky(pixels, x, y, colours) ? 0 : 1;
    return wrong;
}

// Restarted while paused at dusk: the frame drawn next shows the new day's sky, the grey before
// dawn that the day then plays on from, not the old day's sky nor another colour until P.
TEST_F(FirstFrame, ARestartWhilePausedShowsTheNewDaysSkyAtOnce)
{
    ASSERT_EQ(commandPrints(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
    showDebugInfo = false;
    cameraMode = 1;
    // The day to dusk (the skunk waits in its cave, out of the eagle's reach), its frames not drawn.
    frameDrawFilter = drawNoFrame;
    while (dayClock.time() < 48.0 && !gameOver)
        frameAfter(0.5);
    frameDrawFilter = nullptr;
    ASSERT_FALSE(gameOver);
    ASSERT_EQ(light->phase, 2) << "not the evening";

    // The free camera high over the world, looking up into the open sky.
    const glm::vec3 eye(0.0f, 80.0f, 0.0f);
    camera->setModelMatrix(glm::inverse(glm::lookAt(eye, eye + glm::vec3(0.6f, 1.0f, 0.2f), glm::vec3(0.0f, 1.0f, 0.0f))));
    frameAfter(FRAME);
    const Pixels dusk = readFramebuffer(windowWidth, windowHeight);
    EXPECT_TRUE(writePng(testOutputPath("first_frame/dusk.png"), dusk));
    const SkyColours duskSky = skyColoursAt(light->dayFraction());
    // The night the new day begins with (a new light's time of day).
    const SkyColours newDaysSky = skyColoursAt(0.75f);
    ASSERT_EQ(pixelsNotOfSky(dusk, duskSky), 0) << "the view is not all sky";
    ASSERT_GT(glm::distance(duskSky.horizon, newDaysSky.horizon), 0.3f) << "dusk's sky is the new day's already";

    // Paused, restarted, one frame.
    ASSERT_EQ(commandPrints(GLFW_KEY_P), "GAME PAUSED\n");
    ASSERT_EQ(commandPrints(GLFW_KEY_BACKSPACE), "GAME RESTARTED\n");
    frameAfter(FRAME);
    const Pixels restarted = readFramebuffer(windowWidth, windowHeight);
    EXPECT_TRUE(writePng(testOutputPath("first_frame/restarted_while_paused.png"), restarted));
    EXPECT_EQ(light->position(), lightStartPosition) << "the sun is not at its start";
    // The options over the paused picture leave the band above their title.
    EXPECT_EQ(pixelsNotOfSky(restarted, newDaysSky, restarted.height - 26), 0) << "the sky is not the new day's";

    // P: the day goes on from that sky, without a jump of colour.
    ASSERT_EQ(commandPrints(GLFW_KEY_P), "GAME RESUMED\n");
    frameAfter(FRAME);
    ASSERT_EQ(dayClock.steps(), 1);
    const Pixels resumed = readFramebuffer(windowWidth, windowHeight);
    EXPECT_EQ(pixelsNotOfSky(resumed, newDaysSky), 0) << "the sky changed once the day went on";
    cameraMode = 0;
    showDebugInfo = true;
}

}  // namespace
