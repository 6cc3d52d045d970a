// Heads-up display: builds the overlay's lines from the game state and draws them.
#include "app/HUD.h"

#include <cstdio>

#include <cmath>

#include <GL/glew.h>

#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/Player.h"
#include "game/RecordFile.h"
#include "globals.h"
#include "render/TextRenderer.h"

namespace {

const glm::vec3 white(1.0f, 1.0f, 1.0f);

// The integer part (towards zero) of a double, as the display writes numbers.
std::string integerText(double value)
{
    return std::to_string(static_cast<long long>(value));
}

const char* eagleStateName(int state)
{
    switch (state) {
    case CIRCLING: return "CIRCLING";
    case ATTACKING: return "ATTACKING";
    case RETREATING: return "RETREATING";
    default: return "";
    }
}

} // namespace

std::vector<HudLine> hudLines(const HudState& state, double frameTime)
{
    std::vector<HudLine> lines;

    // The debug lines; the running game's only while it runs.
    if (state.showDebugInfo) {
        lines.push_back({"drawn surface count: " + std::to_string(state.drawnSurfaceCount), 25.0f, 440.0f, 0.35f, white});
        lines.push_back({"delta time: " + integerText(frameTime * 1000.0 + 0.5) + " ms", 25.0f, 460.0f, 0.35f, white});
        lines.push_back({"fps: " + integerText(1.0 / frameTime + 0.5), 25.0f, 480.0f, 0.35f, white});
        // Only while adaptive quality draws the scene below the window's resolution.
        if (state.renderScale < 1.0f)
            lines.push_back({"render scale: " + std::to_string(std::lround(state.renderScale * 100.0f)) + "%", 25.0f,
                             500.0f, 0.35f, white});
        if (!state.gameOver) {
            lines.push_back({"time until starvation: " + integerText(60.0 - state.time), 25.0f, 520.0f, 0.35f, white});
            lines.push_back({std::string("player hidden: ") + (state.playerHidden ? "1" : "0"), 25.0f, 540.0f, 0.35f, white});
            lines.push_back({std::string("eagle state: ") + eagleStateName(state.eagleState), 25.0f, 560.0f, 0.35f, white});
            // The day's clock to a hundredth of a second: the whole seconds above hide whether
            // the day stands still (paused) or runs.
            char dayTime[32];
            std::snprintf(dayTime, sizeof dayTime, "day time: %.2f s", state.time);
            lines.push_back({dayTime, 25.0f, 420.0f, 0.35f, white});
        }
    }

    // The day's ending, as the end-of-game test decided it.
    switch (state.ending) {
    case GameEndCause::EATEN:
        lines.push_back({"YOU GOT EATEN =(", 25.0f, 150.0f, 0.7f, glm::vec3(1.0f, 0.35f, 0.7f)});
        break;
    case GameEndCause::STARVED:
        lines.push_back({"YOU STARVED =(", 25.0f, 150.0f, 0.7f, glm::vec3(1.0f, 0.35f, 0.5f)});
        break;
    case GameEndCause::WON:
        lines.push_back({"YOU MADE IT!!!", 25.0f, 150.0f, 0.7f, glm::vec3(1.0f, 0.45f, 0.7f)});
        break;
    case GameEndCause::NONE:
        break;
    }

    // While the game is held: the word, over the frame.
    if (state.paused) {
        lines.push_back({"PAUSED", 25.0f, 200.0f, 0.7f, white});
    }

    // Under the day's message, the best day kept between runs, and what this day broke.
    if (state.ending != GameEndCause::NONE && state.recordKept) {
        lines.push_back({recordLine(state.record), 25.0f, 118.0f, 0.4f, glm::vec3(0.9f, 0.9f, 0.85f)});
        if (state.newRecords.any())
            lines.push_back({newRecordLine(state.newRecords), 25.0f, 90.0f, 0.45f, glm::vec3(1.0f, 0.85f, 0.2f)});
    }

    // The counter, always.
    lines.push_back({"carrots: " + std::to_string(state.carrotsEaten) + " / " + std::to_string(state.carrotsNeeded),
                     25.0f, 30.0f, 0.7f, glm::vec3(1.0f, 0.7f, 0.0f)});

    // While a carrot is being eaten, what the skunk thinks of its hunger.
    if (state.eatTimer > 0.0f) {
        lines.push_back({hungerMessage(state.carrotsEaten, state.carrotsNeeded), 300.0f, 300.0f, 0.4f,
                         glm::vec3(0.5f, 0.7f, 0.5f)});
    }
    return lines;
}

HudState currentHudState()
{
    HudState state;
    state.showDebugInfo = showDebugInfo;
    state.gameOver = gameOver;
    state.drawnSurfaceCount = drawnSurfaceCount;
    state.renderScale = renderScale;
    state.time = dayClock.time();
    state.paused = paused;
    state.playerHidden = player->isHidden;
    state.eagleState = eagle->state;
    state.ending = dayEnding;
    state.carrotsEaten = player->carrotsEaten;
    state.carrotsNeeded = player->carrotsNeeded;
    state.eatTimer = player->eatTimer;
    state.recordKept = recordFile.keeping();
    state.record = recordFile.record();
    state.newRecords = recordFile.lastUpdate();
    return state;
}

std::vector<HudLine> hudLines(double frameTime)
{
    return hudLines(currentHudState(), frameTime);
}

void drawHUD(double frameTime)
{
    glDisable(GL_DEPTH_TEST);
    for (const HudLine& line : hudLines(frameTime)) {
        textRenderer->renderText(line.text, line.x, line.y, line.scale, line.colour);
    }
    glEnable(GL_DEPTH_TEST);
}

std::string hungerMessage(int eaten, int needed)
{
    const double e = eaten;
    const double n = needed;
    if (e < 0.25 * n) return "sooo hungry!";
    if (e < 0.5 * n) return "gimme more!";
    if (e < 0.75 * n) return "need more carrots";
    if (e < n) return "just a little bit more";
    if (e == n) return "Winter may come! I'm prepared";
    return "augh, sooo full!";
}

std::string hungerMessage()
{
    return hungerMessage(player->carrotsEaten, player->carrotsNeeded);
}
