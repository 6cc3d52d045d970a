// The end of a day: which ending, if any, the rules' state after a step calls for. Plain logic,
// no GL: the step's end-of-game test asks it once a step, and it is the only judge of a day's end.
#pragma once

#include "game/GameEvents.h"

// The last whole second of the day: a clock past it starves the skunk.
constexpr double DAY_LENGTH = 59.0;   // seconds of the day's game time

// The ending after a step: EATEN when the eagle has caught the skunk (whatever else holds),
// STARVED when the day's clock is past DAY_LENGTH, WON when the skunk is full and in its cave,
// NONE while the day goes on.
GameEndCause dayEndingAfterStep(bool caught, double dayTime, bool full, bool inCave);
