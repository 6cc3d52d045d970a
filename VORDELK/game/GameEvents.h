// Game events: what happened in the world during one frame (a carrot gathered or eaten, a dive,
// a retreat, a spray, a sprint, a game's end and its cause, a new day). Game and app code record
// them as they happen; the frame hands the list to the sound module and clears it when the next
// frame begins. Recording makes no sound call: the rules stay free of sound.
#pragma once

#include <vector>

enum class GameEventType : int {
    CARROT_GATHERED,   // the skunk picked up a carrot
    CARROT_EATEN,      // a held carrot has been eaten up
    DIVE_STARTED,      // the eagle left its circle and dives
    EAGLE_RETREAT,     // the eagle broke off its dive
    SPRAY,             // the skunk sprayed a smoke cloud
    SPRINT_STARTED,    // the skunk began to sprint
    GAME_ENDED,        // won, eaten or starved: see the cause
    DAY_STARTED,       // a restart began a new day in the same world
};

enum class GameEndCause : int { NONE, WON, EATEN, STARVED };

struct GameEvent {
    GameEventType type;
    GameEndCause cause = GameEndCause::NONE;   // set for GAME_ENDED only
    long step = 0;                             // the day's step it happened in (dayClock's count)

    bool operator==(const GameEvent& other) const { return type == other.type && cause == other.cause; }
};

// Adds an event to this frame's list (the global frameEvents), marked with the day's step.
void recordEvent(GameEventType type, GameEndCause cause = GameEndCause::NONE);

// A short name for messages and test output: "gathered", "ended: won", ...
const char* eventName(const GameEvent& event);
