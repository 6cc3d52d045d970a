// Adaptive quality's controller without GL: sequences of frame times, each made by a model of
// a machine (how long a frame takes at a clock time and a scale), and the steps it takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/QualityController.h"

namespace {

// A machine: the frame time in seconds at clock time t (seconds since start) and a scale.
using Machine = std::function<double(double t, float scale)>;

// A frame that costs `fixed` whatever the picture, plus `perPixel` at the full scale,
// shrinking with the pixel count (the square of the scale).
Machine machine(double fixed, double perPixel)
{
    return [=](double, float scale) { return fixed + perPixel * scale * scale; };
}

struct Change {
    double time;   // clock time of the frame that caused it
    float scale;   // the scale after it
};

// Runs the controller on a machine for a number of seconds from a restart.
std::vector<Change> run(const Machine& frameTime, double seconds, QualityController& controller)
{
    std::vector<Change> changes;
    controller.restart();
    for (double t = 0.0; t < seconds;) {
        const double frame = frameTime(t, controller.scale());
        t += frame;
        if (controller.addFrame(frame))
            changes.push_back({t, controller.scale()});
    }
    return changes;
}

std::string describe(const std::vector<Change>& changes)
{
    std::string text;
    for (const Change& change : changes)
        text += std::to_string(change.scale) + " at " + std::to_string(change.time) + " s; ";
    return text.empty() ? "no change" : text;
}

struct Case {
    const char* name;
    Machine frameTime;
    double seconds;
    std::vector<float> scales;   // the scale after each change, in order
};

const std::vector<Case> CASES = {
    // 10 ms a frame: nothing to gain, the picture stays full.
    {"SteadyFast", machine(0.010, 0.0), 30.0, {}},
    // Pixel bound, 5 + 150 ms at full scale: 89 ms at 0.75, 42.5 ms at 0.5, 23 ms at 0.35.
    {"SteadySlow", machine(0.005, 0.150), 30.0, {0.75f, 0.5f, 0.35f}},
    // 16 ms frames with one of half a second: a single frame is never judged alone.
    {"SingleSlowFrame",
     [](double t, float) { return t > 3.0 && t < 3.02 ? 0.5 : 0.016; }, 20.0, {}},
    // Loading shaders and textures makes the first second slow: not judged.
    {"SlowStartUpSecond", [](double t, float) { return t < 1.0 ? 0.3 : 0.016; }, 20.0, {}},
    // 200 ms at full scale for 12 s, then a machine that does everything in 10 ms: down to
    // the lowest step, then back up one step at a time.
    {"SlowThenFastMachine",
     [](double t, float scale) { return t < 12.0 ? 0.2 * scale * scale + 0.003 : 0.010; }, 40.0,
     {0.75f, 0.5f, 0.35f, 0.5f, 0.75f, 1.0f}},
    // 100 ms even at the lowest step: it stays there, with no step back up.
    {"SlowerThanTheLowestStep", machine(0.100, 0.200), 30.0, {0.75f, 0.5f, 0.35f}},
    // 60 ms whatever the scale (bound by the CPU or by vertex work): one step down that gains
    // nothing is taken back, and the picture stays full while that is banned (10 s); then the
    // step is tried once more, taken back, and banned twice as long.
    {"SlowWhateverTheScale", machine(0.060, 0.0), 30.0, {0.75f, 1.0f, 0.75f, 1.0f}},
    // Fast at 0.5 (20 ms), slow at 0.75 (36 ms): one step up finds that out and steps back;
    // it is tried again only after bans of 10 s, then 20 s, instead of going back and forth.
    {"StepUpThatIsTooMuch", machine(0.0072, 0.0512), 60.0, {0.75f, 0.5f, 0.75f, 0.5f, 0.75f, 0.5f, 0.75f, 0.5f}},
    // 36 ms at full scale, 22.4 ms at 0.75: between the thresholds after one step, so it
    // stays there.
    {"BetweenTheThresholds", machine(0.005, 0.031), 30.0, {0.75f}},
};

} // namespace

TEST(QualityController, FrameTimeSequencesGiveTheExpectedStepsAndNoneInsideTheHysteresis)
{
    for (const Case& c : CASES) {
        QualityController controller;
        const std::vector<Change> changes = run(c.frameTime, c.seconds, controller);
        std::vector<float> scales;
        for (const Change& change : changes)
            scales.push_back(change.scale);
        EXPECT_EQ(scales, c.scales) << c.name << ": " << describe(changes);

        // The first second left out and the next one judged; each change judged on a whole
        // second of frames at the scale before it; a step up only after two seconds under
        // 1/45 s, unless it takes back the step down just before it.
        double previous = QualityController::WINDOW;
        float previousScale = 1.0f;
        float scaleBeforeThat = 1.0f;
        for (const Change& change : changes) {
            EXPECT_GE(change.time - previous, QualityController::WINDOW) << c.name << ": " << describe(changes);
            const bool takenBack = change.scale == scaleBeforeThat && previousScale < scaleBeforeThat;
            if (change.scale > previousScale && !takenBack) {
                EXPECT_GE(change.time - previous, QualityController::WINDOW + QualityController::FAST_HOLD - 0.05)
                    << c.name << ": " << describe(changes);
            }
            previous = change.time;
            scaleBeforeThat = previousScale;
            previousScale = change.scale;
        }
    }
}

TEST(QualityController, RestartForgetsWhatWasLearntAndStartsAtFullScale)
{
    QualityController controller;
    // A frame bound elsewhere: the step down is taken back and never tried again.
    const std::vector<Change> first = run(machine(0.060, 0.0), 10.0, controller);
    ASSERT_EQ(first.size(), 2u) << describe(first);
    EXPECT_EQ(controller.scale(), 1.0f);

    // After a restart the same machine, now pixel bound, may step down again.
    const std::vector<Change> second = run(machine(0.005, 0.150), 10.0, controller);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().scale, 0.75f);
    EXPECT_LT(controller.scale(), 0.75f);

    controller.restart();
    EXPECT_EQ(controller.step(), 0);
    EXPECT_EQ(controller.scale(), 1.0f);
    EXPECT_EQ(controller.median(), 0.0);
    // Frames twice too slow: the first second after the restart is left out, the second
    // fills the window, and the first judgement steps down.
    double clock = 0.0;
    while (!controller.addFrame(0.07)) {
        clock += 0.07;
        ASSERT_LT(clock, 3.0);
    }
    EXPECT_GT(clock, 2.0 * QualityController::WINDOW);
    EXPECT_LT(clock, 2.0 * QualityController::WINDOW + 0.15);
    EXPECT_EQ(controller.scale(), 0.75f);
}

// A pixel-bound machine (5 + 150 ms at the full scale) whose load changes just while the first
// step down is judged: another program takes the machine for that second, the step seems to
// gain nothing and is taken back. The ban lapses, and the scale comes down after all.
TEST(QualityController, StepTakenBackUnderAPassingLoadIsTriedAgainAndTheScaleRecovers)
{
    QualityController controller;
    double busyFrom = -1.0;   // clock time the first step down was taken
    const Machine machineWithABusySecond = [&](double t, float scale) {
        if (busyFrom < 0.0 && scale < 1.0f)
            busyFrom = t;
        const bool busy = busyFrom >= 0.0 && t >= busyFrom && t < busyFrom + 1.2;
        return (busy ? 0.4 : 0.005) + 0.150 * scale * scale;
    };
    const std::vector<Change> changes = run(machineWithABusySecond, 40.0, controller);
    ASSERT_GE(changes.size(), 3u) << describe(changes);
    EXPECT_EQ(changes[0].scale, 0.75f) << describe(changes);
    EXPECT_EQ(changes[1].scale, 1.0f) << "the busy second made the step look useless: " << describe(changes);
    // Tried again once the ban has run (10 s), and down to where the frame is under 1/30 s.
    EXPECT_GE(changes[2].time - changes[1].time, QualityController::BAN_SECONDS) << describe(changes);
    EXPECT_LT(changes[2].time - changes[1].time, QualityController::BAN_SECONDS + 2.0 * QualityController::WINDOW)
        << describe(changes);
    EXPECT_EQ(controller.scale(), 0.35f) << describe(changes);
}

// A restart of the game, a resize and F12 (holdJudgement, holdJudgement, restart) each lift a
// ban at once: the step is judged again after the next second, not after the ban's time.
TEST(QualityController, HoldingJudgementLiftsTheBans)
{
    QualityController controller;
    const std::vector<Change> banned = run(machine(0.060, 0.0), 4.0, controller);
    ASSERT_EQ(banned.size(), 2u) << describe(banned);
    ASSERT_EQ(controller.scale(), 1.0f);

    // The same 60 ms frames: banned, the step down would wait 10 s; held, it comes within the
    // second left out and the second judged.
    controller.holdJudgement();
    double clock = 0.0;
    while (!controller.addFrame(0.060)) {
        clock += 0.060;
        ASSERT_LT(clock, 3.0) << "the ban outlived the restart";
    }
    EXPECT_EQ(controller.scale(), 0.75f);
}

TEST(QualityController, MedianOfTheLastSecondIgnoresOneLongFrame)
{
    QualityController controller;
    controller.restart();
    for (int i = 0; i < 130; ++i)   // the first second is left out
        controller.addFrame(0.01);
    controller.addFrame(0.9);
    EXPECT_DOUBLE_EQ(controller.median(), 0.01);
    // Frames older than the last second leave the window: 2 s of 20 ms frames.
    for (int i = 0; i < 100; ++i)
        controller.addFrame(0.02);
    EXPECT_DOUBLE_EQ(controller.median(), 0.02);
}
