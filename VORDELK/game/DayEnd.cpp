// The end of a day, judged after each step.
#include "game/DayEnd.h"

GameEndCause dayEndingAfterStep(bool caught, double dayTime, bool full, bool inCave)
{
    // A catch ends the day even in the step the skunk came home full, and so does the clock.
    if (caught)
        return GameEndCause::EATEN;
    if (dayTime > DAY_LENGTH)
        return GameEndCause::STARVED;
    if (full && inCave)
        return GameEndCause::WON;
    return GameEndCause::NONE;
}
