// The day's fixed step: how many 1/60 s steps frames of every length take, the remainder
// carried between frames, the half-second cap, the game time the steps make, and where the
// frame stands between two steps.
#include <gtest/gtest.h>

#include <cmath>

#include "game/FixedStep.h"

namespace {

// A frame rate held for many frames: the steps taken must add up to the frames' time, 60 a
// second of it (what is left over waits in the remainder, and each case's time is whole
// steps), every frame takes the steps its time calls for and no more than the cap, and a frame
// of exactly 1/60 s takes exactly one.
struct RateCase {
    const char* name;
    double frameTime;    // seconds
    int frames;
    double gameTime;     // seconds the steps should make
    long steps;          // the steps that makes, at 60 a second
};

TEST(FixedStep, StepsAddUpToTheFramesTimeAtEveryRate)
{
    const double step = FixedStep::STEP;
    const RateCase cases[] = {
        {"240 fps", 1.0 / 240.0, 2400, 10.0, 600},
        {"144 fps", 1.0 / 144.0, 1440, 10.0, 600},
        {"60 fps", 1.0 / 60.0, 600, 10.0, 600},
        {"59 fps", 1.0 / 59.0, 590, 10.0, 600},
        {"20 fps", 1.0 / 20.0, 200, 10.0, 600},
        {"7 fps", 1.0 / 7.0, 70, 10.0, 600},
        {"4 fps", 0.25, 40, 10.0, 600},
        {"2 fps: at the cap", 0.5, 20, 10.0, 600},
        {"a 2 s stall each frame: half a second of each played", 2.0, 5, 2.5, 150},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedStep clock;
        long total = 0;
        for (int i = 0; i < c.frames; ++i) {
            const int due = clock.addFrame(c.frameTime);
            EXPECT_GE(due, 0);
            EXPECT_LE(due, FixedStep::MAX_STEPS);
            EXPECT_LE(due, static_cast<int>(std::ceil(c.frameTime / step)));
            if (c.frameTime == step) {
                EXPECT_EQ(due, 1) << "frame " << i;
            }
            for (int k = 0; k < due; ++k) clock.stepTaken();
            total += due;
        }
        EXPECT_EQ(clock.steps(), total);
        EXPECT_NEAR(clock.time(), c.gameTime, step);
        EXPECT_EQ(total, c.steps);
        EXPECT_NEAR(clock.time(), c.gameTime, 1e-9);
    }
}

TEST(FixedStep, AClockReadWithRoundingStillStepsOncePerSixtiethOfASecond)
{
    // Frame times as a frame loop computes them from a clock counting up in 1/60 s: the
    // differences are a few ulps either side of a step.
    FixedStep clock;
    double last = 0.0;
    double now = 0.0;
    for (int i = 0; i < 3600; ++i) {
        now += 1.0 / 60.0;
        ASSERT_EQ(clock.addFrame(now - last), 1) << "frame " << i;
        last = now;
    }
}

TEST(FixedStep, TheRemainderCarriesOverAndSaysWhereTheFrameStands)
{
    FixedStep clock;
    const double step = FixedStep::STEP;
    EXPECT_EQ(clock.addFrame(0.4 * step), 0);
    EXPECT_NEAR(clock.betweenSteps(), 0.4f, 1e-6f);
    EXPECT_EQ(clock.addFrame(0.4 * step), 0);
    EXPECT_NEAR(clock.betweenSteps(), 0.8f, 1e-6f);
    EXPECT_EQ(clock.addFrame(0.4 * step), 1);   // 1.2 steps: one now, 0.2 carried
    EXPECT_NEAR(clock.betweenSteps(), 0.2f, 1e-6f);
    EXPECT_EQ(clock.addFrame(2.9 * step), 3);
    EXPECT_NEAR(clock.betweenSteps(), 0.1f, 1e-5f);
    // A negative frame (a clock set back) counts as none.
    EXPECT_EQ(clock.addFrame(-1.0), 0);
    EXPECT_NEAR(clock.betweenSteps(), 0.1f, 1e-5f);
}

TEST(FixedStep, AStallBeyondHalfASecondIsDroppedNotCarried)
{
    FixedStep clock;
    EXPECT_EQ(clock.addFrame(3.0), FixedStep::MAX_STEPS);
    EXPECT_EQ(clock.betweenSteps(), 0.0f);
    EXPECT_EQ(clock.addFrame(FixedStep::STEP), 1);   // the next frame owes nothing from the stall
}

// Half a second is the most one frame plays: a frame of up to half a second and the part of a
// step more takes its thirty steps and carries what is left as any frame does; a frame with a
// whole step more than that is a stall, and what lies past the thirty steps is dropped.
TEST(FixedStep, HalfASecondIsTheMostAFramePlays)
{
    const double step = FixedStep::STEP;
    struct Case {
        const char* name;
        double frameTime;   // seconds
        int due;
        float between;      // where the frame stands after it
    };
    const Case cases[] = {
        {"half a step short of half a second", 0.5 - 0.5 * step, 29, 0.5f},
        {"half a second", 0.5, 30, 0.0f},
        {"half a second and a quarter of a step", 0.5 + 0.25 * step, 30, 0.25f},
        {"half a second and three quarters of a step", 0.5 + 0.75 * step, 30, 0.75f},
        {"half a second and a step: a stall", 0.5 + step, 30, 0.0f},
        {"half a second and a step and a half: a stall", 0.5 + 1.5 * step, 30, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedStep clock;
        EXPECT_EQ(clock.addFrame(c.frameTime), c.due);
        EXPECT_NEAR(clock.betweenSteps(), c.between, 1e-5f);
        // The next frame of a step: the carried part and the step, never the stall's surplus.
        EXPECT_EQ(clock.addFrame(step), 1);
        EXPECT_NEAR(clock.betweenSteps(), c.between, 1e-5f);
    }
}

TEST(FixedStep, AGameEndedPartWayDropsTheRestAndANewDayStartsFromNothing)
{
    FixedStep clock;
    EXPECT_EQ(clock.addFrame(0.1 + 0.5 * FixedStep::STEP), 6);
    clock.stepTaken();
    clock.stepTaken();
    clock.dropPending();
    EXPECT_EQ(clock.steps(), 2);
    EXPECT_EQ(clock.betweenSteps(), 0.0f);
    EXPECT_EQ(clock.addFrame(0.5 * FixedStep::STEP), 0);   // nothing was carried
    clock.restart();
    EXPECT_EQ(clock.steps(), 0);
    EXPECT_EQ(clock.time(), 0.0);
    EXPECT_EQ(clock.betweenSteps(), 0.0f);
}

} // namespace
