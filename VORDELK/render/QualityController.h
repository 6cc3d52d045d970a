// Adaptive quality: picks the scale at which the 3D passes draw from the recent frame times,
// so that a slow OpenGL driver still gets a playable frame and a fast one keeps the full
// picture. Plain arithmetic on frame times: no GL, fed once a frame by the frame loop.
#pragma once

#include <deque>

class QualityController {
public:
    static constexpr int STEP_COUNT = 4;
    static constexpr float SCALES[STEP_COUNT] = {1.0f, 0.75f, 0.5f, 0.35f};   // step 0 .. 3
    static constexpr double SLOW_FRAME = 1.0 / 30.0;   // seconds: a median above steps down
    static constexpr double FAST_FRAME = 1.0 / 45.0;   // seconds: a median below ...
    static constexpr double FAST_HOLD = 2.0;           // ... for this long steps up
    static constexpr double WINDOW = 1.0;              // seconds of frames whose median is judged
    static constexpr int MIN_FRAMES = 3;               // frames the window holds at least
    // A step down must bring the median under this share of the one before. Where fixed work
    // dominates, 1 -> 0.75 gains only 10-20 % on this machine, and the median of a second of
    // 300 ms frames varies by about 5 %.
    static constexpr double REQUIRED_GAIN = 0.95;
    // A step taken back is banned for this many seconds of frames, twice as long each time it
    // is taken back again, so that a load that changed just while a step was judged (a slow
    // second, another program on the machine) does not hold the scale for the whole run, and a
    // machine where the step never pays tries it only rarely.
    static constexpr double BAN_SECONDS = 10.0;
    static constexpr double LONGEST_BAN = 80.0;   // seconds: the doubling stops here

    // Back to the full scale with everything learnt forgotten; the frames of the next second
    // are left out (start-up, adaptive quality switched on).
    void restart();
    // Keeps the scale, forgets the steps it has banned, and leaves out the frames of the next
    // second (a restart of the game, whose first frames are no measure of the ones after; a
    // resize of the window, which changes what every step costs).
    void holdJudgement();
    // One frame's time in seconds. Returns true when the step changed with it.
    bool addFrame(double frameTime);

    int step() const { return currentStep; }
    float scale() const { return SCALES[currentStep]; }
    // Median of the frames in the window (0 while it is empty).
    double median() const;

private:
    void changeTo(int step);
    void startWindow();   // the window empty, the fast time 0

    double ignoredTime = WINDOW;   // seconds of frames still to leave out after a (re)start
    std::deque<double> frames;   // seconds; frames since the last change, at most the last WINDOW
    double windowTime = 0.0;     // their sum
    int currentStep = 0;
    void liftBans();            // every step may be tried again; the next ban is the shortest
    void ban();                 // the bans below start to run for their current length

    // A step down that did not make the frame faster is not tried again while banned: no step
    // below this.
    int lowestStep = STEP_COUNT - 1;
    // A step up after which the frame was slow again is not tried again while banned: no step
    // above this.
    int highestStep = 0;
    double banLeft = 0.0;          // seconds of frames until the bans lapse (0: none)
    double nextBan = BAN_SECONDS;  // seconds the next ban lasts
    bool reviewingStepDown = false;   // the last change was a step down, not yet judged
    bool reviewingStepUp = false;     // the last change was a step up, not yet judged
    double medianBeforeStepDown = 0.0;
    double fastTime = 0.0;            // seconds the judged median has stayed under FAST_FRAME
};
