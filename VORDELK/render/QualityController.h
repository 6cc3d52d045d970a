// Adaptive quality: picks the scale at which the 3D passes draw, and the samples per pixel of
// their target, from the recent frame times, so that a slow OpenGL driver still gets a playable
// frame and a fast one keeps the full picture. Plain arithmetic on frame times: no GL, fed once
// a frame by the frame loop.
//
// It gives up samples before resolution (4, 2, then 1 at the full scale), unless giving them up
// did not make the frame faster; then the scale comes down, to the largest scale that a cost
// model fitted from the frames it has seen (a + b * scale^2) says holds 1/30 s. Where no scale
// would, it takes the largest whose frame is within a few per cent of the smallest scale's: a
// sharper picture for nearly the same frame. A change needs the frame past its threshold for a
// while; it goes down at most two scales and up one at a time; and a change that was taken back,
// or a scale left for being slow, is not tried again for a while, longer each time. Once a level
// has held a while it is settled: it judges longer windows, and a change must clear the spread
// it has measured between one-second medians, so that a steady but noisy scene keeps its scale.
#pragma once

#include <deque>
#include <vector>

class QualityController {
public:
    static constexpr int SCALE_COUNT = 7;
    static constexpr float SCALES[SCALE_COUNT] = {1.0f, 0.85f, 0.71f, 0.6f, 0.5f, 0.42f, 0.35f};
    static constexpr int SAMPLE_CHOICES = 3;
    static constexpr int SAMPLES[SAMPLE_CHOICES] = {4, 2, 1};   // samples per pixel; 1: none
    static constexpr double TARGET_FRAME = 1.0 / 30.0;   // seconds: a median above it is slow
    // A scale chosen from the cost model is one predicted to take at most this share of
    // TARGET_FRAME, so that the frame's own spread does not carry it over the threshold.
    static constexpr double AIM = 0.9;
    // Without a cost model (one scale seen so far), a median below this steps up.
    static constexpr double FAST_FRAME = 1.0 / 45.0;
    static constexpr double WINDOW = 1.0;              // seconds of frames whose median is judged
    static constexpr int MIN_FRAMES = 3;               // frames the window holds at least
    // Seconds of judged frames a wish to step down (slow) or up must last before it is done.
    // A step down right after a step down that did not bring the frame home needs no hold:
    // the frame has been slow since before that step.
    static constexpr double SLOW_HOLD = 1.0;
    static constexpr double FAST_HOLD = 3.0;
    // A step down must bring the median under this share of the one before, or it is taken back.
    static constexpr double REQUIRED_GAIN = 0.98;
    // Where no scale holds TARGET_FRAME: the largest scale predicted within this factor of the
    // smallest allowed scale's frame.
    static constexpr double OUT_OF_REACH_SLACK = 1.25;
    // A change taken back bans its direction beyond the level it came back to for this many
    // seconds of frames, twice as long each time it is taken back again, up to LONGEST_BAN.
    static constexpr double BAN_SECONDS = 30.0;
    static constexpr double LONGEST_BAN = 480.0;
    // A change back to the level the last change came from within this many seconds of
    // frames undoes it (and bans its direction, as above).
    static constexpr double UNDO_WINDOW = 20.0;
    // Frames left out after the window was hidden or minimised (their times hold the wait).
    static constexpr int RESUME_FRAMES = 5;
    // Settled: the controller has kept one level for this many seconds of judged frames. From
    // then on, until a restart or a hold of judgement, it judges the median of the last
    // LONG_WINDOW seconds at the level (at least WINDOW of them), and a change must clear the
    // noise it has measured (spread()): a step down needs that median past its threshold by half
    // the spread for SETTLED_SLOW_HOLD; a step up, a full long window and a predicted frame
    // that holds its threshold with the whole spread to spare, for SETTLED_FAST_HOLD; a change
    // is judged on REVIEW_WINDOW seconds of frames after it; and a change undone waits
    // SETTLED_BAN_SECONDS at first, doubling as before.
    static constexpr double SETTLE_SECONDS = 6.0;
    static constexpr double LONG_WINDOW = 4.0;
    static constexpr double SETTLED_SLOW_HOLD = 2.0;
    static constexpr double SETTLED_FAST_HOLD = 6.0;
    static constexpr double REVIEW_WINDOW = 2.0;
    static constexpr double SETTLED_BAN_SECONDS = 60.0;
    // The spread of the one-second medians: three quarters of them lie within this share of
    // their level's median (the last SPREAD_SECONDS of them, over the levels they were at),
    // never taken as less than MIN_SPREAD nor more than MAX_SPREAD.
    static constexpr int SPREAD_SECONDS = 40;
    static constexpr double MIN_SPREAD = 0.03;
    static constexpr double MAX_SPREAD = 0.25;

    // Back to the full quality with everything learnt forgotten; the frames of the next second
    // are left out (start-up, adaptive quality switched on).
    void restart();
    // Keeps the level, forgets the bans and the costs seen, and leaves out the frames of the
    // next second (a restart of the game, whose first frames are no measure of the ones after;
    // a resize of the window, which changes what every level costs).
    void holdJudgement();
    // The window is minimised or hidden this frame (or waits for events): it draws nothing, and
    // its frame times say nothing. The frames since the last change start again, and the first
    // RESUME_FRAMES frames after it comes back are left out.
    void windowHidden();
    // The driver gives more samples than `samples` when asked for it (a software rasteriser
    // that knows only 1 and 4): that choice is passed over. Kept across restarts.
    void passOverSamples(int samples);
    // One frame's time in seconds. Returns true when the scale or the samples changed with it.
    bool addFrame(double frameTime);

    float scale() const { return SCALES[scaleIndex]; }
    int samples() const { return SAMPLES[sampleIndex]; }
    int scaleStep() const { return scaleIndex; }
    int sampleStep() const { return sampleIndex; }
    // Median of the frames of the last second at this level (0 while there are none).
    double median() const;
    // Whether the controller has settled (see SETTLE_SECONDS), and the spread of the
    // one-second medians it has measured (a share of the median; MIN_SPREAD before any).
    bool settled() const { return isSettled; }
    double spread() const { return measuredSpread; }
    // The cost model's frame at a scale for the current samples (seconds); false without one
    // (fewer than two scales seen at these samples).
    bool predict(float atScale, double& frame) const;

private:
    // A direction of change banned past a limit until a time of the judged clock.
    struct Ban {
        int limit = -1;          // the last allowed index in the banned direction; -1: no ban
        double until = 0.0;
        double next = BAN_SECONDS;   // length of the next ban
    };
    bool allowsBelow(const Ban& ban, int index) const;   // index allowed by a floor ban
    bool allowsAbove(const Ban& ban, int index) const;   // index allowed by a ceiling ban
    void banAt(Ban& ban, int limit);

    void startWindow();   // the window empty, the holds 0
    void changeTo(int scaleStep, int sampleStep);
    bool fit(double& fixed, double& perPixel) const;   // the cost model for the current samples
    // The cost model's scale for the current samples (or -1). A larger scale than the current
    // one must hold its threshold by `upMargin` (a share of it); the current one is kept
    // while it is within `keepMargin` past it.
    int chosenScale(double upMargin, double keepMargin) const;
    // The levels seen moved with the current one, and forgotten when they disagree with it.
    void forgetWhatDisagrees(double current);
    double levelClock = 0.0;   // the judged clock when this level was taken (or judgement held)

    double ignoredTime = WINDOW;   // seconds of frames still to leave out after a (re)start
    int ignoredFrames = 0;         // frames still to leave out after the window came back
    std::deque<double> frames;     // seconds; frames since the last change, at most the last LONG_WINDOW
    double windowTime = 0.0;       // their sum
    double windowMedian(double seconds) const;   // median of the last `seconds` of them

    // The noise: the one-second medians at the level since it was taken (one each second of
    // judged frames), and the deviations of earlier levels' medians from their level's median.
    bool isSettled = false;
    double measuredSpread = MIN_SPREAD;
    double bandSpread = MIN_SPREAD;   // the widest spread measured since settling
    double secondTime = 0.0;        // seconds of judged frames since the last one-second median
    std::vector<double> seconds;    // the one-second medians at this level
    std::deque<double> deviations;  // |log(median / level's median)| of earlier levels' seconds
    void addSecond(double secondMedian);
    void closeLevel();              // the level's seconds to the deviations, before a change
    void measureSpread();
    double clock = 0.0;            // seconds of judged frames since the restart
    int scaleIndex = 0;
    int sampleIndex = 0;
    bool passedOver[SAMPLE_CHOICES] = {};   // sample choices the driver does not have
    int nextSamplesDown(int from) const;    // the next choice with fewer samples the driver has
    // The last judged median at each level (0: not seen), the cost model's points.
    double seen[SAMPLE_CHOICES][SCALE_COUNT] = {};

    // Per scale: the frame was slow there and the scale stepped down from it; no step up to it
    // (or above it) while that lasts, longer each time.
    Ban slowAt[SCALE_COUNT];
    int highestAllowedScale() const;   // the largest scale (smallest index) a step up may take
    Ban scaleFloor;      // a step down the scale that did not pay
    Ban scaleCeiling;    // a step up the scale after which the frame was slow again
    Ban sampleFloor;     // giving up samples did not pay
    Ban sampleCeiling;   // samples back after which the frame was slow again

    // The last change, and when (the judged clock): a change back to where it came from within
    // UNDO_WINDOW undoes it.
    struct Change {
        int fromScale = -1;
        int fromSamples = -1;
        int toScale = -1;
        int toSamples = -1;
        double clock = 0.0;
    };
    Change lastChange;
    void moveTo(int scaleStep, int sampleStep);   // changeTo, banning what it undoes

    enum class Review { NONE, DOWN, UP };
    Review review = Review::NONE;   // the last change, not yet judged
    int reviewFromScale = 0;        // the level it came from
    int reviewFromSamples = 0;
    double medianBefore = 0.0;      // the median that made it
    bool descending = false;        // the last change was a step down that paid
    int wish = 0;                   // the direction the judged frames ask for: -1 down, 1 up, 0 none
    double wishTime = 0.0;          // seconds of judged frames it has lasted
};
