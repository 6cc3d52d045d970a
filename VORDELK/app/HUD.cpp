// Heads-up display: builds the overlay's lines from the game state (one set of lines per
// screen: the day's, or the controls list), keeps its notices' moments and draws the lines.
#include "app/HUD.h"
#include "app/Options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <GL/glew.h>

#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "game/RecordFile.h"
#include "globals.h"
#include "render/TextRenderer.h"

namespace {

const glm::vec3 white(1.0f, 1.0f, 1.0f);
const glm::vec3 counterOrange(1.0f, 0.7f, 0.0f);
const glm::vec3 warningRed(1.0f, 0.18f, 0.12f);     // the dive: strong over sky, ground and dusk
const glm::vec3 warningYellow(1.0f, 0.88f, 0.25f);
const glm::vec3 hiddenGreen(0.35f, 1.0f, 0.45f);
const glm::vec3 hungerGreen(0.55f, 1.0f, 0.55f);    // bright enough to read over grass and dusk
const glm::vec3 noticeYellow(1.0f, 0.8f, 0.2f);
const glm::vec3 hintWhite(0.95f, 0.95f, 0.85f);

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

// The keys of the skunk's actions as the screens name them: the game's own words while the keys
// are the defaults ("W / S", "Shift"), else the bound first keys.
std::string actionKeys(const Settings& settings, KeyAction action, const char* defaultName)
{
    const KeyBinding& bound = settings.keys[static_cast<size_t>(action)];
    if (bound == Settings::defaultKeys()[static_cast<size_t>(action)])
        return defaultName;
    return keyName(bound.keys[0] != 0 ? bound.keys[0] : bound.keys[1]);
}

// The dive made visible, on every screen: a warning near the top centre while the eagle dives
// (what to do under it, unless the skunk is hidden already) and a mark at the screen's edge
// toward the eagle when the view does not show it. It goes when the eagle breaks off or the
// day ends. Drawn first, so the other lines stay readable over it.
void addDiveWarning(const HudState& state, std::vector<HudLine>& lines)
{
    if (state.gameOver || state.eagleState != ATTACKING)
        return;
    const float centreX = state.screenWidth / 2.0f;
    lines.push_back({"EAGLE!", centreX, state.screenHeight - 95.0f, 0.9f, warningRed, HudAlign::CENTRE});
    if (!state.hidden)
        lines.push_back({"HIDE IN A BUSH OR SPRAY (F)", centreX, state.screenHeight - 130.0f, 0.5f, warningYellow,
                         HudAlign::CENTRE});

    // The mark, large, keeps clear of the corners (of the counter below and the warning above
    // on the sides); the middle of "<" and ">" sits about 24 pixels over their baseline at this
    // size.
    const float markScale = 1.4f;
    const OffScreenMark& mark = state.eagleMark;
    const float sideY = state.screenHeight / 2.0f - 24.0f + mark.along * (state.screenHeight / 2.0f - 130.0f);
    const float edgeX = centreX + mark.along * (state.screenWidth / 2.0f - 50.0f);
    switch (mark.edge) {
    case ScreenEdge::LEFT:
        lines.push_back({"<", 12.0f, sideY, markScale, warningRed, HudAlign::LEFT});
        break;
    case ScreenEdge::RIGHT:
        lines.push_back({">", state.screenWidth - 12.0f, sideY, markScale, warningRed, HudAlign::RIGHT});
        break;
    case ScreenEdge::TOP:
        lines.push_back({"^", edgeX, state.screenHeight - 60.0f, markScale, warningRed, HudAlign::CENTRE});
        break;
    case ScreenEdge::BOTTOM:
        lines.push_back({"v", edgeX, 80.0f, markScale, warningRed, HudAlign::CENTRE});
        break;
    case ScreenEdge::NONE:
        break;
    }
}

// The day's screen: debug lines, the ending, the counter and what goes with it, the notices.
void addDayLines(const HudState& state, double frameTime, std::vector<HudLine>& lines)
{
    // Under the options the day is held: its warning would only cover them.
    if (!state.showOptions)
        addDiveWarning(state, lines);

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

    // The counter, always. For a moment after a sprint burned a carrot it flashes (red in the
    // second half of every quarter second) with what was burned beside it.
    const bool burnShown = state.sprintBurnTime > 0.0f && state.sprintBurnCarrots > 0;
    const bool flashRed = burnShown && std::fmod(static_cast<double>(state.sprintBurnTime), 0.25) < 0.125;
    lines.push_back({"carrots: " + std::to_string(state.carrotsEaten) + " / " + std::to_string(state.carrotsNeeded),
                     25.0f, 30.0f, 0.7f, flashRed ? warningRed : counterOrange});
    if (burnShown)
        lines.push_back({"-" + std::to_string(state.sprintBurnCarrots), 14.0f, 30.0f, 0.7f, warningRed, HudAlign::FOLLOWS});
    // Safe from the eagle: the mark on the counter's row while the day runs.
    if (state.hidden && !state.gameOver)
        lines.push_back({"HIDDEN", 20.0f, 30.0f, 0.55f, hiddenGreen, HudAlign::FOLLOWS});
    // Under the counter: how many are still out there to be found.
    lines.push_back({"left in the world: " + std::to_string(state.carrotsLeft), 25.0f, 8.0f, 0.35f,
                     glm::vec3(1.0f, 0.85f, 0.55f)});

    // While a carrot is being eaten, what the skunk thinks of its hunger.
    if (state.eatTimer > 0.0f) {
        lines.push_back({hungerMessage(state.carrotsEaten, state.carrotsNeeded), 300.0f, 300.0f, 0.4f, hungerGreen});
    }

    // F found too few carrots: why nothing happened.
    if (state.sprayRefusedTime > 0.0f) {
        lines.push_back({"need " + std::to_string(state.sprayCost) + " carrots to spray", state.screenWidth / 2.0f,
                         state.screenHeight / 2.0f + 60.0f, 0.55f, noticeYellow, HudAlign::CENTRE});
    }

    // A first run's first seconds: the keys to start with.
    // (Not under the options, whose own bottom lines name their keys.)
    if (state.firstRunHintTime > 0.0f && !state.gameOver && !state.showOptions) {
        const Settings& keys = state.settings;
        lines.push_back({actionKeys(keys, KeyAction::WALK_FORWARD, "W") + "/" + actionKeys(keys, KeyAction::WALK_BACK, "S")
                             + " walk  " + actionKeys(keys, KeyAction::TURN_LEFT, "A") + "/"
                             + actionKeys(keys, KeyAction::TURN_RIGHT, "D") + " turn  "
                             + actionKeys(keys, KeyAction::SPRINT, "Shift") + " sprint  "
                             + actionKeys(keys, KeyAction::SPRAY, "F") + " spray  " + actionKeys(keys, KeyAction::PAUSE, "P")
                             + " pause  F1 keys",
                         state.screenWidth / 2.0f, 100.0f, 0.4f, hintWhite, HudAlign::CENTRE});
    }
}

// The options over the paused day's lines, right of its debug lines and above its counter: a
// title, one line per setting with its value, the chosen one marked, and the keys that work
// them at the bottom. Larger on a tall screen, so it reads at 1080 lines as at 600.
void addOptionsLines(const HudState& state, std::vector<HudLine>& lines)
{
    const float k = std::clamp(state.screenHeight / 600.0f, 1.0f, 1.8f);
    const float rowScale = 0.36f * k;
    const float rowStep = 22.0f * k;
    const float left = std::max(state.screenWidth / 2.0f - 190.0f * k, std::min(400.0f, state.screenWidth * 0.5f));
    const glm::vec3 title(1.0f, 0.85f, 0.3f);
    const glm::vec3 chosenColour(1.0f, 0.85f, 0.2f);
    const glm::vec3 valueColour(0.95f, 0.95f, 0.95f);
    float y = state.screenHeight - 55.0f * k;
    lines.push_back({"OPTIONS", left, y, 0.6f * k, title});
    y -= 40.0f * k;
    for (int line = 0; line < OPTION_LINE_COUNT; ++line) {
        const bool chosen = line == state.optionsChosen;
        std::string text = optionText(state.settings, line);
        if (chosen && state.optionsWaitingForKey)
            text = std::string(actionName(static_cast<KeyAction>(optionKeyAction(line)))) + ": press a key";
        else if (line == static_cast<int>(OptionLine::FULL_SCREEN) && state.fullScreenAtNextStart)
            text += " (at the next start)";
        if (chosen)
            lines.push_back({">", left - 20.0f * k, y, rowScale, chosenColour});
        lines.push_back({text, left, y, rowScale, chosen ? chosenColour : valueColour});
        y -= rowStep;
    }
    const std::string pauseKey = bindingText(state.settings.keys[static_cast<size_t>(KeyAction::PAUSE)], " / ");
    y -= 12.0f * k;
    if (state.optionsWaitingForKey) {
        lines.push_back({"press the new key for this action", left, y, 0.32f * k, hintWhite});
    } else {
        lines.push_back({"Up/Down choose   Left/Right change", left, y, 0.32f * k, hintWhite});
        lines.push_back({"Enter toggles   " + pauseKey + " resumes", left, y - rowStep, 0.32f * k, hintWhite});
    }
}

// The controls screen (F1): every action and its key in two columns, over the game, which
// goes on under it; the dive warning stays.
struct ControlRow {
    std::string keys;
    std::string action;
};


void addControlsLines(const HudState& state, double, std::vector<HudLine>& lines)
{
    addDiveWarning(state, lines);

    const ControlRow rows[] = {
        {actionKeys(state.settings, KeyAction::WALK_FORWARD, "W") + " / " + actionKeys(state.settings, KeyAction::WALK_BACK, "S"),
         "walk forward / back"},
        {actionKeys(state.settings, KeyAction::TURN_LEFT, "A") + " / " + actionKeys(state.settings, KeyAction::TURN_RIGHT, "D"),
         "turn left / right"},
        {actionKeys(state.settings, KeyAction::SPRINT, "Shift"), "sprint (burns carrots)"},
        {actionKeys(state.settings, KeyAction::SPRAY, "F"), "spray smoke (" + std::to_string(state.sprayCost) + " carrots)"},
        {actionKeys(state.settings, KeyAction::PAUSE, "P"), "pause / go on"},
        {"Tab", "skunk's / free camera"},
        {"Backspace", "restart the day"},
        {"mouse", "orbit the camera"},
        {"wheel", "zoom"},
        {"M", "sound off / on"},
        {"F1", "this list"},
        {"F2 / F3", "debug lines / wireframe"},
        {"F4 / F5", "texture filter / mipmaps"},
        {"F6 / F7", "occlusion / shadows"},
        {"F8 / F9", "culling / transparency"},
        {"F10 / F11", "physics note / shadow map"},
        {"F12", "adaptive quality"},
        {"Alt+Enter", "full screen / window"},
        {"PrtSc", "screenshot"},
        {"Esc", "quit"},
        {"pad sticks", "walk and turn / orbit"},
        {"pad RT / A", "sprint / spray"},
        {"pad Start", "pause / go on"},
        {"pad Back", "restart the day"},
    };
    const glm::vec3 title(1.0f, 0.85f, 0.3f);
    const glm::vec3 keyColour(1.0f, 0.8f, 0.45f);
    // A narrow window (under 640 pixels) gets smaller rows, so the longest action still fits
    // beside its key.
    const float rowScale = state.screenWidth < 640.0f ? 0.34f : 0.4f;
    const float left = std::max(25.0f, state.screenWidth / 2.0f - 220.0f);
    const float actionColumn = left + 330.0f * rowScale;
    float y = state.screenHeight - 70.0f;
    lines.push_back({"CONTROLS", left, y, 0.6f, title});
    lines.push_back({"F1 closes this list", left, y - 25.0f, 0.35f, hintWhite});
    y -= 62.0f;
    // A low window (600 pixels) has the rows closer together and a little smaller, so the last
    // stays above the window's bottom edge.
    const int rowCount = static_cast<int>(sizeof rows / sizeof rows[0]);
    const float rowStep = std::min(60.0f * rowScale, (y - 16.0f) / static_cast<float>(rowCount - 1));
    const float textScale = std::min(rowScale, rowStep / 55.0f);
    for (const ControlRow& row : rows) {
        lines.push_back({row.keys, left, y, textScale, keyColour});
        lines.push_back({row.action, actionColumn, y, textScale, white});
        y -= rowStep;
    }
}

// A screen of the display: what it draws over the game. Each screen has its own lines, so the
// display grows a screen, not an if in every line.
struct HudScreen {
    void (*addLines)(const HudState& state, double frameTime, std::vector<HudLine>& lines);
};
// The paused day: its lines as they were, the options over them.
void addPausedLines(const HudState& state, double frameTime, std::vector<HudLine>& lines)
{
    addDayLines(state, frameTime, lines);
    addOptionsLines(state, lines);
}
const HudScreen dayScreen{addDayLines};
const HudScreen pausedScreen{addPausedLines};
const HudScreen controlsScreen{addControlsLines};

const HudScreen& screenFor(const HudState& state)
{
    return state.showControls ? controlsScreen : state.showOptions ? pausedScreen : dayScreen;
}

// The skunk's carrots at the last drawn frame, for the sprint's burn.
CarrotWatch lastWatch;

CarrotWatch watchCarrots()
{
    CarrotWatch watch;
    watch.carrots = player->carrotsEaten;
    watch.sprinting = player->isSprinting;
    watch.spraying = player->isSpraying;
    watch.steps = dayClock.steps();
    return watch;
}

} // namespace

OffScreenMark offScreenMark(const glm::mat4& view, const glm::mat4& projection, const glm::vec3& point)
{
    OffScreenMark mark;
    const glm::vec4 eye = view * glm::vec4(point, 1.0f);   // x right, y up, the view looks down -z
    if (-eye.z > 0.0f) {
        // In front: beyond the edge its projection lies beyond, where along it it points.
        const glm::vec4 clip = projection * eye;
        if (clip.w <= 0.0f)
            return mark;
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        if (std::abs(ndc.x) <= 1.0f && std::abs(ndc.y) <= 1.0f)
            return mark;
        if (std::abs(ndc.x) >= std::abs(ndc.y)) {
            mark.edge = ndc.x > 0.0f ? ScreenEdge::RIGHT : ScreenEdge::LEFT;
            mark.along = ndc.y / std::abs(ndc.x);
        } else {
            mark.edge = ndc.y > 0.0f ? ScreenEdge::TOP : ScreenEdge::BOTTOM;
            mark.along = ndc.x / std::abs(ndc.y);
        }
        return mark;
    }
    // Level with the eye or behind it: what finds it is a turn, not a look up, unless it is
    // nearly overhead (or underfoot).
    const float level = std::hypot(eye.x, eye.z);
    const float behind = eye.z;
    if (std::abs(eye.y) > 2.0f * level) {
        mark.edge = eye.y > 0.0f ? ScreenEdge::TOP : ScreenEdge::BOTTOM;
        mark.along = eye.x / std::abs(eye.y);
    } else if (std::abs(eye.x) > behind) {
        mark.edge = eye.x > 0.0f ? ScreenEdge::RIGHT : ScreenEdge::LEFT;
        mark.along = std::clamp(eye.y / std::abs(eye.x), -1.0f, 1.0f);
    } else {
        mark.edge = ScreenEdge::BOTTOM;
        mark.along = behind > 0.0f ? eye.x / behind : 0.0f;
    }
    return mark;
}

std::vector<HudLine> hudLines(const HudState& state, double frameTime)
{
    std::vector<HudLine> lines;
    screenFor(state).addLines(state, frameTime, lines);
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
    if (textRenderer) {
        state.screenWidth = static_cast<float>(textRenderer->layoutWidth);
        state.screenHeight = static_cast<float>(textRenderer->layoutHeight);
    }
    state.showControls = showControls;
    state.hidden = player->isHidden || player->isInCave;
    state.eagleMark = offScreenMark(player->viewMatrix, player->projectionMatrix, eagle->position());
    state.carrotsLeft = physicsWorld ? static_cast<int>(physicsWorld->carrotBodies.size()) : 0;
    state.sprayCost = player->sprayCost;
    state.sprayRefusedTime = sprayRefusedTime;
    state.sprintBurnTime = sprintBurnTime;
    state.sprintBurnCarrots = sprintBurnCarrots;
    state.firstRunHintTime = firstRunHintTime;
    state.showOptions = optionsShown();
    state.settings = settings;
    state.optionsChosen = optionsChosenLine();
    state.optionsWaitingForKey = optionsWaitingForKey();
    state.fullScreenAtNextStart = fullScreenAtNextStart();
    return state;
}

std::vector<HudLine> hudLines(double frameTime)
{
    return hudLines(currentHudState(), frameTime);
}

void drawHudLines(const std::vector<HudLine>& lines, TextRenderer& renderer)
{
    const float width = static_cast<float>(renderer.layoutWidth);
    const float margin = 10.0f;
    float lastEnd = 0.0f;   // where the line before ended
    // Laid out here, drawn together: one upload and one draw for the whole display.
    std::vector<TextLine> laidOut;
    laidOut.reserve(lines.size());
    for (const HudLine& line : lines) {
        float scale = line.scale;
        float x = line.x;
        if (line.align != HudAlign::LEFT) {
            // A centred line wider than the screen, or a following one longer than what is left
            // of its row, is drawn smaller to fit (whole, rather than cut by the edge).
            float extent = renderer.textWidth(line.text, scale);
            const float room = line.align == HudAlign::CENTRE    ? width - 2.0f * margin
                               : line.align == HudAlign::FOLLOWS ? std::max(0.0f, width - margin - lastEnd - line.x)
                                                                 : extent;
            if (extent > room && extent > 0.0f) {
                scale *= room / extent;
                extent = renderer.textWidth(line.text, scale);
            }
            switch (line.align) {
            case HudAlign::CENTRE: x = line.x - extent / 2.0f; break;
            case HudAlign::RIGHT: x = line.x - extent; break;
            case HudAlign::FOLLOWS: x = lastEnd + line.x; break;
            case HudAlign::LEFT: break;
            }
        }
        laidOut.push_back(TextLine{line.text, x, line.y, scale, line.colour});
        lastEnd = x + renderer.textWidth(line.text, scale);
    }
    renderer.renderLines(laidOut);
}

void drawHUD(double frameTime)
{
    // The notices' moments, in drawn frames' time.
    firstRunHintTime = countDown(firstRunHintTime, frameTime);
    sprayRefusedTime = countDown(sprayRefusedTime, frameTime);
    sprintBurnTime = countDown(sprintBurnTime, frameTime);
    if (sprintBurnTime <= 0.0f)
        sprintBurnCarrots = 0;
    const CarrotWatch now = watchCarrots();
    const int burned = carrotsBurnedBetween(lastWatch, now, player->sprayCost);
    lastWatch = now;
    if (burned > 0) {
        sprintBurnCarrots += burned;
        sprintBurnTime = SPRINT_BURN_SECONDS;
    }

    glDisable(GL_DEPTH_TEST);
    drawHudLines(hudLines(frameTime), *textRenderer);
    glEnable(GL_DEPTH_TEST);
}

void noteSprayRefused()
{
    sprayRefusedTime = SPRAY_REFUSED_SECONDS;
}

void showFirstRunHint()
{
    firstRunHintTime = FIRST_RUN_HINT_SECONDS;
}

float countDown(float secondsLeft, double frameTime)
{
    const double counted = std::clamp(frameTime, 0.0, MOMENT_FRAME_LIMIT);
    return static_cast<float>(std::max(0.0, static_cast<double>(secondsLeft) - counted));
}

int carrotsBurnedBetween(const CarrotWatch& before, const CarrotWatch& now, int sprayCost)
{
    if (now.steps < before.steps || !(before.sprinting || now.sprinting))
        return 0;
    int fall = before.carrots - now.carrots;
    if (!before.spraying && now.spraying)
        fall -= sprayCost;
    return std::max(0, fall);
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
