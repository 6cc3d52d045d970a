// Game events: the recording into this frame's list, and their names.
#include "game/GameEvents.h"

#include "game/FixedStep.h"
#include "globals.h"

// This frame's events and the running day's ending (declared with the other globals in
// globals.h).
std::vector<GameEvent> frameEvents;
GameEndCause dayEnding = GameEndCause::NONE;

void recordEvent(GameEventType type, GameEndCause cause)
{
    frameEvents.push_back(GameEvent{type, cause, dayClock.steps()});
}

const char* eventName(const GameEvent& event)
{
    switch (event.type) {
    case GameEventType::CARROT_GATHERED: return "gathered";
    case GameEventType::CARROT_EATEN: return "eaten";
    case GameEventType::DIVE_STARTED: return "dive";
    case GameEventType::EAGLE_RETREAT: return "retreat";
    case GameEventType::SPRAY: return "spray";
    case GameEventType::SPRINT_STARTED: return "sprint";
    case GameEventType::DAY_STARTED: return "day started";
    case GameEventType::GAME_ENDED:
        switch (event.cause) {
        case GameEndCause::WON: return "ended: won";
        case GameEndCause::EATEN: return "ended: eaten";
        case GameEndCause::STARVED: return "ended: starved";
        case GameEndCause::NONE: break;
        }
        return "ended";
    }
    return "";
}
