// The day's fixed step: one accumulator that turns the frames' wall times into whole 1/60 s
// steps of game time, carrying the remainder from frame to frame and dropping what lies
// beyond half a second (a stalled machine, a dragged window). Every rule of the game runs in
// these steps; the frame draws between the last two. No GL, no GLFW.
#pragma once

class FixedStep {
public:
    static constexpr double STEP = 1.0 / 60.0;   // seconds of game time per step
    static constexpr int MAX_STEPS = 30;         // per frame: half a second of game time

    // Adds a frame's time (seconds, negative counts as none) and returns how many whole steps
    // are due now, at most MAX_STEPS; a longer frame's surplus is dropped, not carried. A frame
    // a hair short of a step (a clock read at 1/60 s with rounding) still counts as one.
    int addFrame(double frameTime);

    // A due step has been taken: the day moves on by STEP.
    void stepTaken() { ++stepsTaken; }

    // The steps still due this frame are not taken (the game ended part-way): they and the
    // remainder are dropped.
    void dropPending() { remainder = 0.0; }

    // A new day: no step taken, nothing carried.
    void restart();

    // Steps taken since the day began, and the day's time they make (seconds).
    long steps() const { return stepsTaken; }
    double time() const { return static_cast<double>(stepsTaken) * STEP; }

    // Where the frame stands between the last step and the next, 0..1: what the drawing
    // interpolates with.
    float betweenSteps() const;

private:
    long stepsTaken = 0;
    double remainder = 0.0;   // seconds carried to the next frame, less than one step
};
