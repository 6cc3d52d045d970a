// The day's fixed step: the frame-time arithmetic of the accumulator.
#include "game/FixedStep.h"

#include <algorithm>
#include <cmath>

#include "globals.h"

namespace {
// A clock read in doubles makes a 1/60 s frame a few ulps short or long: within this much of a
// whole step the time counts as that step, so 60 fps is one step a frame, every frame.
const double ROUNDING = 1e-9;   // seconds
}

int FixedStep::addFrame(double frameTime)
{
    remainder += std::max(frameTime, 0.0);
    int due = static_cast<int>(std::floor((remainder + ROUNDING) / STEP));
    if (due > MAX_STEPS) {
        // A stall: half a second is played, the rest is dropped by every rule alike.
        remainder = 0.0;
        return MAX_STEPS;
    }
    remainder = std::max(remainder - due * STEP, 0.0);
    return due;
}

void FixedStep::restart()
{
    stepsTaken = 0;
    remainder = 0.0;
}

float FixedStep::betweenSteps() const
{
    return static_cast<float>(std::clamp(remainder / STEP, 0.0, 1.0));
}

// The day's clock of the running game (declared with the other globals in globals.h).
FixedStep dayClock;
