// The end of a day as the step's end-of-game test judges it: which ending each state calls for,
// and which wins when several hold in the same step.
#include <gtest/gtest.h>

#include "game/DayEnd.h"
#include "game/GameEvents.h"

TEST(DayEnd, EachStateEndsTheDayAsTheRulesSay)
{
    struct Case {
        const char* name;
        bool caught;
        double dayTime;   // seconds
        bool full;
        bool inCave;
        GameEndCause ending;
    };
    const Case cases[] = {
        {"the day runs", false, 30.0, false, false, GameEndCause::NONE},
        {"full but out in the open", false, 30.0, true, false, GameEndCause::NONE},
        {"home but hungry", false, 30.0, false, true, GameEndCause::NONE},
        {"full and home", false, 30.0, true, true, GameEndCause::WON},
        {"caught", true, 30.0, false, false, GameEndCause::EATEN},
        {"the last second itself still runs", false, 59.0, false, false, GameEndCause::NONE},
        {"past the last second", false, 59.0 + 1.0 / 60.0, false, false, GameEndCause::STARVED},
        // Several at once: the catch first, then the clock, then the win.
        {"caught in the step the skunk came home full", true, 30.0, true, true, GameEndCause::EATEN},
        {"caught as the day ran out", true, 70.0, false, false, GameEndCause::EATEN},
        {"home full a step too late", false, 59.0 + 1.0 / 60.0, true, true, GameEndCause::STARVED},
        {"home full in the last second", false, 59.0, true, true, GameEndCause::WON},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayEndingAfterStep(c.caught, c.dayTime, c.full, c.inCave), c.ending) << c.name;
    }
}
