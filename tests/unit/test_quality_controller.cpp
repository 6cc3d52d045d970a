// Adaptive quality's controller without GL: sequences of frame times, each made by a model of
// a machine (how long a frame takes at a clock time, a scale and a sample count), and the
// levels it settles on and the changes it makes on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/QualityController.h"

namespace {

// A machine: the frame time in seconds at clock time t (seconds since start), a scale and the
// samples per pixel.
using Machine = std::function<double(double t, float scale, int samples)>;

// A frame that costs `fixed` whatever the picture, plus `perPixel` at the full scale with one
// sample, shrinking with the pixel count (the square of the scale); each sample beyond the
// first adds `perSample` of the per-pixel part.
Machine machine(double fixed, double perPixel, double perSample = 0.0)
{
    return [=](double, float scale, int samples) {
        return fixed + perPixel * scale * scale * (1.0 + perSample * (samples - 1));
    };
}

struct Change {
    double time;   // clock time of the frame that caused it
    float scale;   // the level after it
    int samples;
};

// Runs the controller on a machine for a number of seconds from a restart; while hidden(t)
// holds, the window is minimised: a frame takes a quarter of a second and is not fed.
std::vector<Change> run(const Machine& frameTime, double seconds, QualityController& controller,
                        const std::function<bool(double)>& hidden = nullptr)
{
    std::vector<Change> changes;
    controller.restart();
    for (double t = 0.0; t < seconds;) {
        if (hidden && hidden(t)) {
            t += 0.25;
            controller.windowHidden();
            continue;
        }
        const double frame = frameTime(t, controller.scale(), controller.samples());
        t += frame;
        if (controller.addFrame(frame))
            changes.push_back({t, controller.scale(), controller.samples()});
    }
    return changes;
}

std::string describe(const std::vector<Change>& changes)
{
    std::string text;
    for (const Change& change : changes)
        text += std::to_string(std::lround(change.scale * 100.0f)) + "%/" + std::to_string(change.samples) + "x at "
                + std::to_string(change.time) + " s; ";
    return text.empty() ? "no change" : text;
}

int changesAfter(const std::vector<Change>& changes, double time)
{
    int count = 0;
    for (const Change& change : changes)
        count += change.time >= time ? 1 : 0;
    return count;
}

struct Case {
    const char* name;
    Machine frameTime;
    double seconds;
    float scale;         // the level at the end
    int samples;
    int mostChanges;     // over the whole run
    int mostInLastMinute;   // changes in the run's last 60 s (once settled)
};

// The frame at scale s: the cases' comments quote it in milliseconds.
const std::vector<Case> CASES = {
    // 10 ms a frame: nothing to gain, the picture stays full.
    {"SteadyFast", machine(0.010, 0.0), 60.0, 1.0f, 4, 0, 0},
    // 5 + 20 ms, samples costing a quarter of the pixels' work each: 40 ms at 4x, 30 ms at 2x.
    // Half the samples bring the frame home at the full scale.
    {"SamplesBound", machine(0.005, 0.020, 0.25), 90.0, 1.0f, 2, 1, 0},
    // 3 + 25 ms, each sample beyond the first costing the pixels' work again: 103 ms at 4x,
    // over twice the target, which half the samples (53 ms) could not bring home: none at
    // once (28 ms).
    {"FarOverGivesUpEverySample", machine(0.003, 0.025, 1.0), 90.0, 1.0f, 1, 1, 0},
    // 2 + 35 ms, samples costing 5 % each: 42.3 ms at 4x, 38.8 at 2x, 37 with none (a gain of
    // under 5 %, still a gain); 85 % with none takes 27.3 ms. Samples first, then the scale:
    // its first step, made before any model, goes two steps (71 %), and the model brings it
    // back up one.
    {"SamplesThenOneStep", machine(0.002, 0.035, 0.05), 90.0, 0.85f, 1, 4, 0},
    // Pixel bound, 5 + 150 ms, samples free: giving them up is taken back, and only 35 % (23 ms)
    // holds 1/30 s.
    {"PixelBound", machine(0.005, 0.150), 90.0, 0.35f, 4, 8, 0},
    // 5 + 55 ms whatever the samples (the driver's samples are free): giving them up does not
    // pay and is taken back; the scale comes down with 4x to 71 % (32.7 ms, under 1/30 s).
    {"SamplesForNothing", machine(0.005, 0.055), 120.0, 0.71f, 4, 8, 2},
    // Two cores as measured: 54 + 84 ms, samples costing 2 % each, out of reach at every scale
    // (64 ms at 35 % with none): it settles on the largest scale within a quarter of that (50 %:
    // 75 ms; 60 % takes 84), not on the smallest.
    {"OutOfReach", machine(0.054, 0.084, 0.02), 120.0, 0.5f, 1, 8, 0},
    // 60 ms whatever the scale and samples (bound by the CPU or by vertex work): each step
    // down gains nothing, is taken back, and is tried again only after ever longer bans.
    {"SlowWhateverTheScale", machine(0.060, 0.0), 180.0, 1.0f, 4, 14, 4},
    // 16 ms frames with one of half a second: a single frame is never judged alone.
    {"SingleSlowFrame", [](double t, float, int) { return t > 3.0 && t < 3.02 ? 0.5 : 0.016; }, 30.0, 1.0f, 4, 0, 0},
    // Loading shaders and textures makes the first second slow: not judged.
    {"SlowStartUpSecond", [](double t, float, int) { return t < 1.0 ? 0.3 : 0.016; }, 30.0, 1.0f, 4, 0, 0},
    // 200 ms at full scale for 12 s, then a machine that does everything in 10 ms: down, then
    // back up to the full quality.
    {"SlowThenFastMachine",
     [](double t, float scale, int samples) { return t < 12.0 ? 0.003 + 0.2 * scale * scale * (0.9 + 0.1 * samples) : 0.010; },
     150.0, 1.0f, 4, 16, 0},
    // A scene whose fixed work comes and goes (12 ms for 8 s, 19 ms for 4 s, over and over),
    // 40 ms per pixel: 71 % holds 1/30 s only in the light part (32.2 ms; 39.2 in the heavy
    // one), 60 % in the light one and within the spread in the heavy one (26.4 and 33.4 ms, a
    // third of a per cent over), 50 % in both (22 and 29). Stepping up in every light part and
    // down in every heavy one would change the scale ten times a minute; once settled it keeps
    // 60 %, whose heavy seconds are the spread it measures, and changes at most twice a minute.
    {"PumpingScene",
     [](double t, float scale, int) { return (std::fmod(t, 12.0) < 8.0 ? 0.012 : 0.019) + 0.040 * scale * scale; },
     240.0, 0.6f, 4, 20, 2},
};

} // namespace

TEST(QualityController, MachineModelsSettleOnTheExpectedLevelWithoutPumping)
{
    for (const Case& c : CASES) {
        QualityController controller;
        const std::vector<Change> changes = run(c.frameTime, c.seconds, controller);
        EXPECT_EQ(controller.scale(), c.scale) << c.name << ": " << describe(changes);
        EXPECT_EQ(controller.samples(), c.samples) << c.name << ": " << describe(changes);
        EXPECT_LE(static_cast<int>(changes.size()), c.mostChanges) << c.name << ": " << describe(changes);
        EXPECT_LE(changesAfter(changes, c.seconds - 60.0), c.mostInLastMinute) << c.name << ": " << describe(changes);

        // The first second left out and the next one judged; each change judged on a whole
        // second of frames at the level before it; samples given up before the scale.
        double previous = QualityController::WINDOW;
        for (const Change& change : changes) {
            EXPECT_GE(change.time - previous, QualityController::WINDOW - 1e-9) << c.name << ": " << describe(changes);
            previous = change.time;
        }
        if (!changes.empty()) {
            EXPECT_EQ(changes.front().scale, 1.0f) << c.name << ": " << describe(changes);
        }
    }
}

// A machine on which every step down is undone (60 ms whatever the scale and the samples): a
// change back within the undo window bans the step it undoes, and each ban is longer than the
// one before, so the spells of changes grow ever further apart.
TEST(QualityController, AStepUndoneWaitsLongerEachTime)
{
    QualityController controller;
    const std::vector<Change> changes = run(machine(0.060, 0.0), 500.0, controller);
    // Spells: changes within the undo window of the one before; the first after settling.
    std::vector<double> spells;
    double last = -1e9;
    for (const Change& change : changes) {
        if (change.time > 20.0 && change.time - last > QualityController::UNDO_WINDOW)
            spells.push_back(change.time);
        last = change.time;
    }
    ASSERT_GE(spells.size(), 3u) << describe(changes);
    for (size_t i = 1; i < spells.size(); ++i)
        EXPECT_GE(spells[i] - spells[i - 1], QualityController::BAN_SECONDS) << describe(changes);
    for (size_t i = 2; i < spells.size(); ++i)
        EXPECT_GT(spells[i] - spells[i - 1], spells[i - 1] - spells[i - 2]) << describe(changes);
}

// The fitted cost model: with two scales seen it predicts a + b * scale^2 of the machine, and
// where that is under the target it lands on the largest scale that holds it with room.
TEST(QualityController, CostModelPredictsTheMachineAndLandsOnTheLargestScaleThatHolds)
{
    QualityController controller;
    // 8 + 50 ms (no samples cost): 85 % takes 44.1 ms, 71 % 33.2 ms, just under 1/30 s.
    run(machine(0.008, 0.050), 30.0, controller);
    double predicted = 0.0;
    ASSERT_TRUE(controller.predict(1.0f, predicted));
    EXPECT_NEAR(predicted, 0.058, 0.002);
    ASSERT_TRUE(controller.predict(0.5f, predicted));
    EXPECT_NEAR(predicted, 0.0205, 0.002);
    EXPECT_EQ(controller.scale(), 0.71f);

    // Nothing to fit from a fresh start.
    controller.restart();
    EXPECT_FALSE(controller.predict(0.5f, predicted));
}

// A minimised spell: the frames while the window is hidden (a quarter of a second each, as the
// game waits for events) are not fed, and the frames just after it comes back, which hold the
// wait, are left out: the scale stays where it was.
TEST(QualityController, AMinimisedSpellChangesNothing)
{
    QualityController controller;
    const Machine steady = machine(0.005, 0.055, 0.25);
    const std::vector<Change> settled = run(steady, 40.0, controller);
    const float scale = controller.scale();
    const int samples = controller.samples();

    // The same machine, minimised from 40 to 60 s; and the first frame after it coming back
    // with the whole wait in it.
    bool firstBack = true;
    const Machine backWithTheWait = [&](double t, float s, int n) {
        if (t > 60.0 && firstBack) {
            firstBack = false;
            return 2.0;
        }
        return steady(t, s, n);
    };
    const std::vector<Change> spell = run(backWithTheWait, 100.0, controller,
                                          [](double t) { return t > 40.0 && t < 60.0; });
    EXPECT_EQ(controller.scale(), scale) << describe(spell);
    EXPECT_EQ(controller.samples(), samples) << describe(spell);
    EXPECT_EQ(changesAfter(spell, 40.0), 0) << describe(spell);

    // Held right after the window comes back: RESUME_FRAMES frames of a second each change nothing.
    controller.windowHidden();
    for (int i = 0; i < QualityController::RESUME_FRAMES; ++i)
        EXPECT_FALSE(controller.addFrame(1.0));
    EXPECT_EQ(controller.median(), 0.0);
    EXPECT_EQ(controller.scale(), scale);
    (void)settled;
}

// A driver that has no 2x (it gives 4 when asked for 2): the samples go from 4 straight to
// none, and that is remembered across a restart.
TEST(QualityController, ASampleCountTheDriverLacksIsPassedOver)
{
    QualityController controller;
    controller.passOverSamples(2);
    // 5 + 20 ms, each sample a quarter more: 40 ms at 4x, 25 ms with none.
    const std::vector<Change> changes = run(machine(0.005, 0.020, 0.25), 30.0, controller);
    ASSERT_EQ(changes.size(), 1u) << describe(changes);
    EXPECT_EQ(changes[0].samples, 1);
    EXPECT_EQ(changes[0].scale, 1.0f);
}

TEST(QualityController, RestartForgetsWhatWasLearntAndStartsAtFullQuality)
{
    QualityController controller;
    run(machine(0.005, 0.150), 30.0, controller);
    ASSERT_LT(controller.scale(), 1.0f);

    controller.restart();
    EXPECT_EQ(controller.scale(), 1.0f);
    EXPECT_EQ(controller.samples(), 4);
    EXPECT_EQ(controller.median(), 0.0);
    // Frames four times too slow: the first second after the restart is left out, the second
    // fills the window, a second more of slow frames, and the samples go, all at once.
    double clock = 0.0;
    while (!controller.addFrame(0.14)) {
        clock += 0.14;
        ASSERT_LT(clock, 5.0);
    }
    EXPECT_GT(clock, 2.0 * QualityController::WINDOW + QualityController::SLOW_HOLD - 0.3);
    EXPECT_LT(clock, 2.0 * QualityController::WINDOW + QualityController::SLOW_HOLD + 0.3);
    EXPECT_EQ(controller.scale(), 1.0f);
    EXPECT_EQ(controller.samples(), 1);
}

// A pixel-bound machine whose load changes just while the first step of scale is judged:
// another program takes the machine for that second, the step seems to gain nothing and is
// taken back. The ban lapses, and the scale comes down after all.
TEST(QualityController, StepTakenBackUnderAPassingLoadIsTriedAgainAndTheScaleRecovers)
{
    QualityController controller;
    double busyFrom = -1.0;   // clock time the first step of scale was taken
    const Machine machineWithABusySecond = [&](double t, float scale, int) {
        if (busyFrom < 0.0 && scale < 1.0f)
            busyFrom = t;
        const bool busy = busyFrom >= 0.0 && t >= busyFrom && t < busyFrom + 1.2;
        return (busy ? 0.4 : 0.005) + 0.150 * scale * scale;
    };
    const std::vector<Change> changes = run(machineWithABusySecond, 90.0, controller);
    // The samples first (free on this machine: taken back), then the scale.
    size_t firstScale = 0;
    while (firstScale < changes.size() && changes[firstScale].scale == 1.0f)
        ++firstScale;
    ASSERT_LT(firstScale + 2, changes.size()) << describe(changes);
    EXPECT_LT(changes[firstScale].scale, 1.0f) << describe(changes);
    EXPECT_EQ(changes[firstScale + 1].scale, 1.0f) << "the busy second made the step look useless: " << describe(changes);
    size_t again = firstScale + 2;
    while (again < changes.size() && changes[again].scale == 1.0f)
        ++again;
    ASSERT_LT(again, changes.size()) << describe(changes);
    EXPECT_GE(changes[again].time - changes[firstScale + 1].time, QualityController::BAN_SECONDS) << describe(changes);
    EXPECT_EQ(controller.scale(), 0.35f) << describe(changes);
}

// A restart of the game and a resize (holdJudgement) lift a ban at once: the step is judged
// again after the next second, not after the ban's time.
TEST(QualityController, HoldingJudgementLiftsTheBans)
{
    QualityController controller;
    const std::vector<Change> banned = run(machine(0.060, 0.0), 8.0, controller);
    ASSERT_GE(banned.size(), 2u) << describe(banned);
    ASSERT_EQ(controller.samples(), 4);

    controller.holdJudgement();
    double clock = 0.0;
    while (!controller.addFrame(0.060)) {
        clock += 0.060;
        ASSERT_LT(clock, 4.0) << "the ban outlived the hold";
    }
    EXPECT_EQ(controller.samples(), 2);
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

namespace {

// A machine whose frames spread as a real one's do: each frame off by a seeded random factor
// (a spread of `perFrame`, about 17 % on the software driver), and the whole frame drifting
// with the view and the other programs by a factor that moves smoothly from second to second
// (its one-second medians about `perSecond` apart, 10 %). The drift is a function of the
// time, so a machine that changes at some time keeps the same drift across it.
Machine noisy(const Machine& steady, unsigned seed, double perFrame = 0.17, double perSecond = 0.10)
{
    auto random = std::make_shared<std::mt19937>(seed);
    auto drift = std::make_shared<std::vector<double>>();
    return [=](double t, float scale, int samples) {
        std::normal_distribution<double> normal(0.0, 1.0);
        const size_t second = static_cast<size_t>(t);
        while (drift->size() < second + 2)
            drift->push_back(perSecond * std::clamp(normal(*random), -2.5, 2.5));
        const double along = t - static_cast<double>(second);
        const double slow = (1.0 - along) * (*drift)[second] + along * (*drift)[second + 1];
        const double frame = perFrame * std::clamp(normal(*random), -3.0, 3.0);
        return steady(t, scale, samples) * std::exp(slow + frame);
    };
}

// The machine `before` until `at` seconds, `after` from then on.
Machine changingAt(double at, const Machine& before, const Machine& after)
{
    return [=](double t, float scale, int samples) { return t < at ? before(t, scale, samples) : after(t, scale, samples); };
}

struct NoisyCase {
    const char* name;
    Machine steady;            // the machine without its noise
    float lowest, highest;     // the scales it may settle on (the noise decides which)
    int samples;               // the samples it settles with
};

// The machines of the noisy cases, the frame quoted in milliseconds at scale s.
const std::vector<NoisyCase> NOISY_CASES = {
    // Two cores: 30 + 40 s^2 ms with none, the 4 samples two and a half times the pixels' work
    // (130 ms at the full scale). 1/30 s is out of reach (34.9 ms at 35 %); 50 % (40 ms) is
    // within a quarter of that, 60 % (44.4 ms) just beyond. The cost of a pixel is measured
    // from seconds that stray by a tenth, and a step costs about that: it settles within a
    // step of 50 %.
    {"TwoCores", machine(0.030, 0.040, 0.5), 0.42f, 0.6f, 1},
    // Ten cores: 12 + 30 s^2 ms with none: 71 % takes 27.1 ms, 85 % 33.7.
    {"TenCores", machine(0.012, 0.030, 0.5), 0.6f, 0.71f, 1},
    // A fast machine: 4 + 5 s^2 ms, the samples as dear as the pixels each (24 ms at 4x):
    // the full picture, never a change.
    {"FastKeepsTheSamples", machine(0.004, 0.005, 1.0), 1.0f, 1.0f, 4},
};

} // namespace

// A steady scene on a machine whose frames spread: the controller settles, and once settled
// changes at most twice in a minute, for every seed of the noise.
TEST(QualityController, ANoisySteadyMachineSettlesAndStays)
{
    for (const NoisyCase& c : NOISY_CASES) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            QualityController controller;
            const std::vector<Change> changes = run(noisy(c.steady, seed), 100.0, controller);
            const std::string what = std::string(c.name) + " seed " + std::to_string(seed) + ": " + describe(changes);
            EXPECT_LE(changesAfter(changes, 40.0), 2) << what;
            EXPECT_GE(controller.scale(), c.lowest) << what;
            EXPECT_LE(controller.scale(), c.highest) << what;
            EXPECT_EQ(controller.samples(), c.samples) << what;
            if (c.samples == 4) {
                EXPECT_TRUE(changes.empty()) << what;
            }
        }
    }
}

namespace {
// The scale the controller held just before `time`: the last change before it, or the full one.
float scaleBefore(const std::vector<Change>& changes, double time)
{
    float scale = 1.0f;
    for (const Change& change : changes)
        if (change.time < time)
            scale = change.scale;
    return scale;
}
} // namespace

// A scene that lastingly slows (the fixed work two and a half times what it was, as the camera
// comes to the trees) steps down within a few seconds, however noisy; one that lastingly
// speeds up (another program leaves the machine: everything takes half as long) steps up.
TEST(QualityController, ALastingChangeOfTheSceneStillMovesTheScale)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        {
            QualityController controller;
            const Machine slowing = noisy(changingAt(40.0, machine(0.012, 0.030, 0.5), machine(0.030, 0.030, 0.5)), seed);
            const std::vector<Change> changes = run(slowing, 80.0, controller);
            const std::string what = "slowing, seed " + std::to_string(seed) + ": " + describe(changes);
            const float before = scaleBefore(changes, 40.0);
            size_t first = 0;
            while (first < changes.size() && changes[first].time < 40.0)
                ++first;
            ASSERT_LT(first, changes.size()) << what;
            EXPECT_LT(changes[first].scale, before) << what;
            EXPECT_LT(changes[first].time, 40.0 + 6.0) << what;
            EXPECT_LT(controller.scale(), before) << what;
        }
        {
            QualityController controller;
            const Machine speeding = noisy(changingAt(40.0, machine(0.030, 0.040, 0.5), machine(0.015, 0.020, 0.5)), seed);
            const std::vector<Change> changes = run(speeding, 160.0, controller);
            const std::string what = "speeding up, seed " + std::to_string(seed) + ": " + describe(changes);
            const float before = scaleBefore(changes, 40.0);
            // 15 + 20 s^2 ms: 85 % (29.5 ms) holds 1/30 s with room.
            EXPECT_GT(controller.scale(), before) << what;
            EXPECT_GE(controller.scale(), 0.71f) << what;
        }
    }
}
