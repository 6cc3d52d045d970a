// Heads-up display: the debug lines, the end-of-game message, the carrot counter and the
// hunger message drawn over the finished frame. It only shows: the day's end is decided in the
// game's steps (endOfGameTest), and the record is kept there.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/DayRecord.h"

// One line of text to draw: pen position of its baseline in framebuffer pixels from the
// bottom-left corner, a scale on the font's 48-pixel glyphs, an RGB colour.
struct HudLine {
    std::string text;
    float x;
    float y;
    float scale;
    glm::vec3 colour;
};

// Everything the display reads, taken from the globals, the player, the eagle and the clock.
struct HudState {
    bool showDebugInfo = true;
    bool gameOver = false;
    int drawnSurfaceCount = 0;
    float renderScale = 1.0f;   // share of the window's size the 3D passes drew at
    double time = 0.0;          // the day's game time: seconds of fixed steps since the game started
    bool paused = false;        // P or a lost focus holds the game
    bool playerHidden = false;  // the physics contact flag only
    int eagleState = 0;         // 0 circling, 1 attacking, 2 retreating
    GameEndCause ending = GameEndCause::NONE;   // how the day ended, as the end-of-game test decided
    int carrotsEaten = 0;
    int carrotsNeeded = 10;
    float eatTimer = 0.0f;      // > 0 while a carrot is being eaten
    bool recordKept = false;    // the best day is kept between runs (a writable data folder)
    DayRecord record;           // the best day, the day just ended included
    RecordUpdate newRecords;    // what the day just ended broke
};

// The lines to draw for a state and frame time, in drawing order. Changes nothing.
std::vector<HudLine> hudLines(const HudState& state, double frameTime);

// The state of the running game (needs player and eagle).
HudState currentHudState();

// The lines of this frame, for the running game's state. Changes nothing.
std::vector<HudLine> hudLines(double frameTime);

// Draws this frame's lines with textRenderer, depth testing off around them.
void drawHUD(double frameTime);

// What the skunk says about its hunger for eaten of needed carrots.
std::string hungerMessage(int eaten, int needed);
std::string hungerMessage();   // for the player
