// Heads-up display: the debug lines, the end-of-game message, the carrot counter and the
// hunger message drawn over the finished frame, the eagle's dive made visible (a warning, a
// mark toward an eagle out of view, the skunk hidden), the answers to keys that did nothing
// or cost something, and the controls list on F1. It only shows: the day's end is decided in
// the game's steps (endOfGameTest), and the record is kept there.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/DayRecord.h"
#include "game/Settings.h"

class TextRenderer;

// Where a line's x is: its left end, its middle, its right end, or (FOLLOWS) the gap after
// the end of the line drawn just before it, on its own baseline.
enum class HudAlign : int { LEFT, CENTRE, RIGHT, FOLLOWS };

// One line of text to draw: pen position of its baseline in framebuffer pixels from the
// bottom-left corner, a scale on the font's 48-pixel glyphs, an RGB colour. A centred line
// wider than the screen, or a following line longer than what is left of its row, is drawn
// smaller, to fit.
struct HudLine {
    std::string text;
    float x;
    float y;
    float scale;
    glm::vec3 colour;
    HudAlign align = HudAlign::LEFT;
};

// The edge of the screen a mark toward something out of view sits on, and where along it.
enum class ScreenEdge : int { NONE, LEFT, RIGHT, TOP, BOTTOM };
struct OffScreenMark {
    ScreenEdge edge = ScreenEdge::NONE;   // NONE: the view shows it
    float along = 0.0f;                   // -1 (the bottom or left end of the edge) .. 1 (the top or right end)
};

// Where to point at a world point from a view (world -> eye) and a projection: nothing when
// it is on the screen; in front of the eye but outside the view, the edge it lies beyond;
// beside or behind the eye, the side to turn to, or the bottom edge ("turn round") when it is
// within 45 degrees of straight behind; far above or below the eye (steeper than about 63
// degrees) the top or bottom edge.
OffScreenMark offScreenMark(const glm::mat4& view, const glm::mat4& projection, const glm::vec3& point);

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

    float screenWidth = 1280.0f;    // pixels: the size the text is laid out for (the text renderer's)
    float screenHeight = 768.0f;
    bool showControls = false;      // F1: the controls list in place of the day's lines
    bool hidden = false;            // in a bush or in the cave: the eagle cannot see the skunk
    OffScreenMark eagleMark;        // toward the eagle, when the view does not show it
    int carrotsLeft = 0;            // carrots still in the world to be found
    int sprayCost = 3;              // carrots a spray costs
    float sprayRefusedTime = 0.0f;  // s left of "need 3 carrots to spray"
    float sprintBurnTime = 0.0f;    // s left of the counter's flash for carrots a sprint burned
    int sprintBurnCarrots = 0;      // carrots that flash shows burned
    float firstRunHintTime = 0.0f;  // s left of the first run's line of main keys

    bool showOptions = false;       // paused: the options over the paused picture
    Settings settings;              // the values the options show
    int optionsChosen = 0;          // the marked line
    bool optionsWaitingForKey = false;   // the marked key line waits for its new key
    bool fullScreenAtNextStart = false;   // the full-screen setting waits for the next start to take effect
};

// How long the display's notices stay, in seconds of drawn frames.
constexpr float SPRAY_REFUSED_SECONDS = 2.0f;
constexpr float SPRINT_BURN_SECONDS = 1.5f;
constexpr float FIRST_RUN_HINT_SECONDS = 10.0f;
// A frame counts towards a notice's time as at most this long: a notice stays on a few frames
// even when frames are slow or stall, and the start-up's first frame does not use up the
// first run's line.
constexpr double MOMENT_FRAME_LIMIT = 0.25;   // s

// The lines to draw for a state and frame time, in drawing order. Changes nothing.
std::vector<HudLine> hudLines(const HudState& state, double frameTime);

// The state of the running game (needs player and eagle).
HudState currentHudState();

// The lines of this frame, for the running game's state. Changes nothing.
std::vector<HudLine> hudLines(double frameTime);

// Draws lines with a text renderer, laid out for its size (centred and right-aligned lines
// measured with its font, a centred line too wide drawn smaller). Depth testing as it was.
void drawHudLines(const std::vector<HudLine>& lines, TextRenderer& renderer);

// Once a drawn frame: the notices' time counted down and the counter's flash started when a
// sprint burned a carrot; then this frame's lines with textRenderer, depth testing off around
// them.
void drawHUD(double frameTime);

// The answer to F with too few carrots: "need 3 carrots to spray" for a moment.
void noteSprayRefused();
// The first run of the game for this user: the line of main keys for its first seconds.
void showFirstRunHint();

// A notice's seconds left after a drawn frame of frameTime (counted as at most
// MOMENT_FRAME_LIMIT); never below 0.
float countDown(float secondsLeft, double frameTime);

// What the display remembers of the skunk's carrots from one drawn frame to the next.
struct CarrotWatch {
    int carrots = 0;          // carrots eaten and not yet spent
    bool sprinting = false;   // the last step moved at sprint speed
    bool spraying = false;
    long steps = 0;           // the day's steps so far (a restart starts them again)
};
// Carrots a sprint burned between two drawn frames: the count's fall, less the spray's cost
// when a spray began between them. None across a restart (the day's steps went back), nor when
// the skunk sprinted in neither frame. A carrot gathered in the same frame as a burn hides it.
int carrotsBurnedBetween(const CarrotWatch& before, const CarrotWatch& now, int sprayCost);

// What the skunk says about its hunger for eaten of needed carrots.
std::string hungerMessage(int eaten, int needed);
std::string hungerMessage();   // for the player
