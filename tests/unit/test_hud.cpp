// The heads-up display's lines for each game state, and the hunger messages, without GL: the
// dive's warning and the mark toward the eagle, the hidden mark, the carrots left, the notices
// and their moments, the controls screen and the first run's key line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/HUD.h"
#include "game/Eagle.h"
#include "globals.h"

namespace {

const HudLine* findLine(const std::vector<HudLine>& lines, const std::string& prefix)
{
    const HudLine* found = nullptr;
    for (const HudLine& line : lines) {
        if (line.text.rfind(prefix, 0) == 0) {
            EXPECT_EQ(found, nullptr) << "\"" << prefix << "\" drawn twice";
            found = &line;
        }
    }
    return found;
}

std::vector<std::string> texts(const std::vector<HudLine>& lines)
{
    std::vector<std::string> result;
    for (const HudLine& line : lines) {
        result.push_back(line.text);
    }
    return result;
}

HudState runningDay()
{
    HudState state;
    state.time = 12.3;
    state.carrotsEaten = 4;
    state.carrotsLeft = 23;
    return state;
}

} // namespace

// Which lines each state draws, in drawing order.
TEST(HudLines, EachLineAppearsExactlyInItsStates)
{
    struct Case {
        const char* name;
        HudState state;
        std::vector<std::string> expected;
    };
    HudState debugOff = runningDay();
    debugOff.showDebugInfo = false;
    // The message is the ending the end-of-game test decided, whatever the clock says.
    HudState eaten = runningDay();
    eaten.gameOver = true;
    eaten.ending = GameEndCause::EATEN;
    eaten.time = 70.0;
    HudState starved = runningDay();
    starved.gameOver = true;
    starved.ending = GameEndCause::STARVED;
    starved.time = 59.01;
    HudState overNoReason = runningDay();   // over with no ending decided: no message
    overNoReason.gameOver = true;
    overNoReason.time = 61.0;
    HudState won = runningDay();             // over, and only the win message
    won.gameOver = true;
    won.ending = GameEndCause::WON;
    won.carrotsEaten = 10;
    won.time = 80.0;
    HudState fullRunning = runningDay();     // full while the day still runs: no message yet
    fullRunning.carrotsEaten = 10;
    HudState eating = debugOff;
    eating.eatTimer = 0.5f;
    eating.carrotsEaten = 6;
    HudState halfScale = runningDay();       // adaptive quality draws the scene at half size
    halfScale.renderScale = 0.5f;
    HudState lowestScaleEaten = eaten;
    lowestScaleEaten.renderScale = 0.35f;
    HudState scaledDebugOff = debugOff;
    scaledDebugOff.renderScale = 0.75f;
    HudState pausedRunning = runningDay();   // P: the day holds, the word says so
    pausedRunning.paused = true;
    HudState pausedDebugOff = debugOff;
    pausedDebugOff.paused = true;

    const std::vector<Case> cases = {
        {"running", runningDay(),
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "carrots: 4 / 10",
          "left in the world: 23"}},
        {"debug off", debugOff, {"carrots: 4 / 10", "left in the world: 23"}},
        {"eaten", eaten,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "YOU GOT EATEN =(", "carrots: 4 / 10",
          "left in the world: 23"}},
        {"starved", starved,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "YOU STARVED =(", "carrots: 4 / 10",
          "left in the world: 23"}},
        {"over with no ending", overNoReason,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "carrots: 4 / 10", "left in the world: 23"}},
        {"won", won,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "YOU MADE IT!!!", "carrots: 10 / 10",
          "left in the world: 23"}},
        {"full while the day runs", fullRunning,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "carrots: 10 / 10",
          "left in the world: 23"}},
        {"eating", eating, {"carrots: 6 / 10", "left in the world: 23", "need more carrots"}},
        {"half render scale", halfScale,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "render scale: 50%", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "carrots: 4 / 10",
          "left in the world: 23"}},
        {"lowest render scale, eaten", lowestScaleEaten,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "render scale: 35%", "YOU GOT EATEN =(",
          "carrots: 4 / 10", "left in the world: 23"}},
        {"render scale with debug off", scaledDebugOff, {"carrots: 4 / 10", "left in the world: 23"}},
        {"paused", pausedRunning,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "PAUSED", "carrots: 4 / 10",
          "left in the world: 23"}},
        {"paused, debug off", pausedDebugOff, {"PAUSED", "carrots: 4 / 10", "left in the world: 23"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(hudLines(c.state, 1.0 / 60.0)), c.expected) << c.name;
    }
}

TEST(HudLines, PlacesScalesAndColours)
{
    HudState state = runningDay();
    state.eatTimer = 1.0f;
    state.renderScale = 0.75f;
    struct Case { const char* prefix; float x, y, scale; glm::vec3 colour; };
    const Case cases[] = {
        {"drawn surface count: ", 25, 440, 0.35f, {1, 1, 1}},
        {"delta time: ", 25, 460, 0.35f, {1, 1, 1}},
        {"fps: ", 25, 480, 0.35f, {1, 1, 1}},
        {"render scale: ", 25, 500, 0.35f, {1, 1, 1}},
        {"time until starvation: ", 25, 520, 0.35f, {1, 1, 1}},
        {"day time: ", 25, 420, 0.35f, {1, 1, 1}},
        {"player hidden: ", 25, 540, 0.35f, {1, 1, 1}},
        {"eagle state: ", 25, 560, 0.35f, {1, 1, 1}},
        {"carrots: ", 25, 30, 0.7f, {1.0f, 0.7f, 0.0f}},
        {"left in the world: ", 25, 8, 0.35f, {1.0f, 0.85f, 0.55f}},
        // Brighter than the first grey-green, which hardly read over grass or dusk.
        {"gimme more!", 300, 300, 0.4f, {0.55f, 1.0f, 0.55f}},
    };
    const std::vector<HudLine> lines = hudLines(state, 0.02);
    for (const Case& c : cases) {
        const HudLine* line = findLine(lines, c.prefix);
        ASSERT_NE(line, nullptr) << c.prefix;
        EXPECT_EQ(line->x, c.x) << c.prefix;
        EXPECT_EQ(line->y, c.y) << c.prefix;
        EXPECT_EQ(line->scale, c.scale) << c.prefix;
        EXPECT_EQ(line->colour, c.colour) << c.prefix;
    }

    struct EndCase { const char* name; HudState state; const char* text; glm::vec3 colour; };
    HudState eaten = runningDay();
    eaten.gameOver = true;
    eaten.ending = GameEndCause::EATEN;
    HudState starved = runningDay();
    starved.gameOver = true;
    starved.ending = GameEndCause::STARVED;
    HudState won = runningDay();
    won.gameOver = true;
    won.ending = GameEndCause::WON;
    const EndCase ends[] = {
        {"eaten", eaten, "YOU GOT EATEN =(", {1.0f, 0.35f, 0.7f}},
        {"starved", starved, "YOU STARVED =(", {1.0f, 0.35f, 0.5f}},
        {"won", won, "YOU MADE IT!!!", {1.0f, 0.45f, 0.7f}},
    };
    for (const EndCase& e : ends) {
        const std::vector<HudLine> endLines = hudLines(e.state, 0.02);   // kept alive while line points into it
        const HudLine* line = findLine(endLines, e.text);
        ASSERT_NE(line, nullptr) << e.name;
        EXPECT_EQ(line->x, 25.0f);
        EXPECT_EQ(line->y, 150.0f);
        EXPECT_EQ(line->scale, 0.7f);
        EXPECT_EQ(line->colour, e.colour) << e.name;
    }
}

TEST(HudLines, NumbersAreTruncatedIntegers)
{
    struct Case { const char* name; double frameTime; double time; int surfaces; int hidden; int eagle; std::vector<std::string> debug; };
    const Case cases[] = {
        {"clock at 0 shows 60", 0.0166, 0.0, 7, 1, 1,
         {"drawn surface count: 7", "delta time: 17 ms", "fps: 60", "time until starvation: 60",
          "player hidden: 1", "eagle state: ATTACKING", "day time: 0.00 s"}},
        {"just past a second", 0.0004, 0.001, 0, 0, 2,
         {"drawn surface count: 0", "delta time: 0 ms", "fps: 2500", "time until starvation: 59",
          "player hidden: 0", "eagle state: RETREATING", "day time: 0.00 s"}},
        {"last whole second", 0.1, 58.99, 123, 0, 0,
         {"drawn surface count: 123", "delta time: 100 ms", "fps: 10", "time until starvation: 1",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 58.99 s"}},
        {"slow frame rounds", 0.0336, 30.5, 1, 0, 0,
         {"drawn surface count: 1", "delta time: 34 ms", "fps: 30", "time until starvation: 29",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 30.50 s"}},
    };
    for (const Case& c : cases) {
        HudState state;
        state.time = c.time;
        state.drawnSurfaceCount = c.surfaces;
        state.playerHidden = c.hidden != 0;
        state.eagleState = c.eagle;
        // The debug column only (from y 420 up): not the counter, nor a dive's warning.
        std::vector<std::string> got;
        for (const HudLine& line : hudLines(state, c.frameTime))
            if (line.x == 25.0f && line.y >= 420.0f) got.push_back(line.text);
        EXPECT_EQ(got, c.debug) << c.name;
    }
}

TEST(HungerMessage, ThresholdsOfTenAndOfOtherNeeds)
{
    struct Case { int eaten; int needed; const char* message; };
    const Case cases[] = {
        {0, 10, "sooo hungry!"}, {2, 10, "sooo hungry!"}, {3, 10, "gimme more!"}, {4, 10, "gimme more!"},
        {5, 10, "need more carrots"}, {7, 10, "need more carrots"}, {8, 10, "just a little bit more"},
        {9, 10, "just a little bit more"}, {10, 10, "Winter may come! I'm prepared"},
        {11, 10, "augh, sooo full!"}, {30, 10, "augh, sooo full!"},
        // Compared in double: 1 of 4 is not below a quarter, 2 of 4 not below a half.
        {0, 4, "sooo hungry!"}, {1, 4, "gimme more!"}, {2, 4, "need more carrots"}, {3, 4, "just a little bit more"},
        {4, 4, "Winter may come! I'm prepared"}, {0, 0, "Winter may come! I'm prepared"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hungerMessage(c.eaten, c.needed), c.message) << c.eaten << " of " << c.needed;
    }
}

// The best day kept between runs, under the day's message at the end, and what the day broke.
TEST(HudLines, TheEndScreenShowsTheRecordUnderTheDaysMessage)
{
    HudState won = runningDay();
    won.showDebugInfo = false;
    won.ending = GameEndCause::WON;
    won.gameOver = true;
    won.carrotsEaten = 10;
    won.recordKept = true;
    won.record.hasWin = true;
    won.record.fastestWin = 38.04;
    won.record.mostCarrots = 12;
    won.newRecords.fastestWin = true;

    EXPECT_EQ(texts(hudLines(won, 1.0 / 60.0)),
              (std::vector<std::string>{"YOU MADE IT!!!", "record: fastest win 38.0 s, most carrots 12",
                                        "NEW RECORD: fastest win!", "carrots: 10 / 10", "left in the world: 23"}));
    const std::vector<HudLine> lines = hudLines(won, 1.0 / 60.0);
    const HudLine* message = findLine(lines, "YOU MADE IT!!!");
    const HudLine* record = findLine(lines, "record: ");
    const HudLine* newRecord = findLine(lines, "NEW RECORD");
    const HudLine* counter = findLine(lines, "carrots: ");
    ASSERT_TRUE(message && record && newRecord && counter);
    // Under the message, above the counter, each clear of the next (baselines in pixels from
    // the bottom; the font's glyphs are 48 pixels at scale 1).
    EXPECT_LT(record->y + 48.0f * record->scale, message->y);
    EXPECT_LT(newRecord->y + 48.0f * newRecord->scale, record->y);
    EXPECT_GT(newRecord->y - 12.0f * newRecord->scale, counter->y + 48.0f * counter->scale);
    EXPECT_EQ(record->x, message->x);

    // A day that broke nothing: the record alone. A loss shows it too.
    HudState eaten = won;
    eaten.ending = GameEndCause::EATEN;
    eaten.newRecords = RecordUpdate();
    EXPECT_EQ(texts(hudLines(eaten, 1.0 / 60.0)),
              (std::vector<std::string>{"YOU GOT EATEN =(", "record: fastest win 38.0 s, most carrots 12",
                                        "carrots: 10 / 10", "left in the world: 23"}));
    // Not while the day runs, and not when no records are kept this run.
    HudState runningDay = won;
    runningDay.gameOver = false;
    runningDay.ending = GameEndCause::NONE;
    EXPECT_EQ(texts(hudLines(runningDay, 1.0 / 60.0)),
              (std::vector<std::string>{"carrots: 10 / 10", "left in the world: 23"}));
    HudState notKept = won;
    notKept.recordKept = false;
    EXPECT_EQ(texts(hudLines(notKept, 1.0 / 60.0)),
              (std::vector<std::string>{"YOU MADE IT!!!", "carrots: 10 / 10", "left in the world: 23"}));
}

namespace {

// The lines' texts from the first one that starts with prefix; empty when none does.
std::vector<std::string> textsFrom(const std::vector<HudLine>& lines, const std::string& prefix)
{
    std::vector<std::string> result;
    bool found = false;
    for (const HudLine& line : lines) {
        found = found || line.text.rfind(prefix, 0) == 0;
        if (found) result.push_back(line.text);
    }
    return result;
}

bool shows(const std::vector<HudLine>& lines, const std::string& text)
{
    for (const HudLine& line : lines)
        if (line.text == text) return true;
    return false;
}

// The running day on the e2e tests' 400 x 600 window, debug lines off, the eagle circling.
HudState smallWindow()
{
    HudState state = runningDay();
    state.showDebugInfo = false;
    state.screenWidth = 400.0f;
    state.screenHeight = 600.0f;
    return state;
}

} // namespace

// The dive on the screen: a warning while the eagle dives, what to do unless hidden already,
// gone when it breaks off, circles or the day is over; the hidden mark while the day runs.
TEST(HudDive, TheWarningShowsWhileTheEagleDivesAndTheHiddenMarkWhileHidden)
{
    struct Case {
        const char* name;
        int eagle;
        bool hidden;
        GameEndCause ending;
        std::vector<std::string> expected;
    };
    const std::string hide = "HIDE IN A BUSH OR SPRAY (F)";
    const Case cases[] = {
        {"circling", CIRCLING, false, GameEndCause::NONE, {"carrots: 4 / 10", "left in the world: 23"}},
        {"diving at a skunk in the open", ATTACKING, false, GameEndCause::NONE,
         {"EAGLE!", hide, "carrots: 4 / 10", "left in the world: 23"}},
        {"diving at a hidden skunk", ATTACKING, true, GameEndCause::NONE,
         {"EAGLE!", "carrots: 4 / 10", "HIDDEN", "left in the world: 23"}},
        {"broken off", RETREATING, false, GameEndCause::NONE, {"carrots: 4 / 10", "left in the world: 23"}},
        {"broken off, hidden", RETREATING, true, GameEndCause::NONE,
         {"carrots: 4 / 10", "HIDDEN", "left in the world: 23"}},
        {"hidden in the cave, circling", CIRCLING, true, GameEndCause::NONE,
         {"carrots: 4 / 10", "HIDDEN", "left in the world: 23"}},
        {"caught: the day is over", ATTACKING, false, GameEndCause::EATEN,
         {"YOU GOT EATEN =(", "carrots: 4 / 10", "left in the world: 23"}},
        {"won in the cave", CIRCLING, true, GameEndCause::WON,
         {"YOU MADE IT!!!", "carrots: 4 / 10", "left in the world: 23"}},
    };
    for (const Case& c : cases) {
        HudState state = smallWindow();
        state.eagleState = c.eagle;
        state.hidden = c.hidden;
        state.ending = c.ending;
        state.gameOver = c.ending != GameEndCause::NONE;
        EXPECT_EQ(texts(hudLines(state, 1.0 / 60.0)), c.expected) << c.name;
    }

    // Near the top centre in a strong colour, drawn first so the other lines stay over it; the
    // hidden mark on the counter's row, after the counter.
    HudState diving = smallWindow();
    diving.eagleState = ATTACKING;
    const std::vector<HudLine> lines = hudLines(diving, 1.0 / 60.0);
    const HudLine* warning = findLine(lines, "EAGLE!");
    const HudLine* advice = findLine(lines, hide);
    ASSERT_TRUE(warning && advice);
    EXPECT_EQ(warning, &lines.front());
    for (const HudLine* line : {warning, advice}) {
        EXPECT_EQ(line->align, HudAlign::CENTRE) << line->text;
        EXPECT_EQ(line->x, 200.0f) << line->text;
        EXPECT_GT(line->y, 600.0f - 150.0f) << line->text;
        EXPECT_LT(line->y + 48.0f * line->scale, 600.0f) << line->text;
    }
    EXPECT_LT(advice->y + 48.0f * advice->scale, warning->y + 12.0f) << "the advice under the warning";
    EXPECT_GE(warning->scale, 0.8f);
    EXPECT_EQ(warning->colour, glm::vec3(1.0f, 0.18f, 0.12f));

    HudState hidden = smallWindow();
    hidden.hidden = true;
    const std::vector<HudLine> hiddenLines = hudLines(hidden, 1.0 / 60.0);
    const HudLine* mark = findLine(hiddenLines, "HIDDEN");
    const HudLine* counter = findLine(hiddenLines, "carrots: ");
    ASSERT_TRUE(mark && counter);
    EXPECT_EQ(mark - counter, 1) << "drawn right after the counter";
    EXPECT_EQ(mark->align, HudAlign::FOLLOWS);
    EXPECT_EQ(mark->y, counter->y);
    EXPECT_GT(mark->x, 0.0f) << "a gap after the counter";
}

// The mark toward an eagle out of view, while it dives: the glyph on the edge the eagle lies
// beyond, placed along that edge where it points.
TEST(HudDive, TheMarkTowardTheEagleSitsOnItsEdge)
{
    struct Case {
        const char* name;
        OffScreenMark mark;
        const char* glyph;   // null: no mark
        HudAlign align;
        float x, y;
    };
    const Case cases[] = {
        {"on the screen", {ScreenEdge::NONE, 0.0f}, nullptr, HudAlign::LEFT, 0, 0},
        {"left, level", {ScreenEdge::LEFT, 0.0f}, "<", HudAlign::LEFT, 12.0f, 276.0f},
        {"right, level", {ScreenEdge::RIGHT, 0.0f}, ">", HudAlign::RIGHT, 388.0f, 276.0f},
        {"right, high", {ScreenEdge::RIGHT, 1.0f}, ">", HudAlign::RIGHT, 388.0f, 446.0f},
        {"left, low", {ScreenEdge::LEFT, -1.0f}, "<", HudAlign::LEFT, 12.0f, 106.0f},
        {"above, middle", {ScreenEdge::TOP, 0.0f}, "^", HudAlign::CENTRE, 200.0f, 540.0f},
        {"above, to the left", {ScreenEdge::TOP, -0.5f}, "^", HudAlign::CENTRE, 125.0f, 540.0f},
        {"behind", {ScreenEdge::BOTTOM, 0.0f}, "v", HudAlign::CENTRE, 200.0f, 80.0f},
        {"behind, to the right", {ScreenEdge::BOTTOM, 0.6f}, "v", HudAlign::CENTRE, 290.0f, 80.0f},
    };
    for (const Case& c : cases) {
        HudState state = smallWindow();
        state.eagleState = ATTACKING;
        state.eagleMark = c.mark;
        const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
        int marks = 0;
        for (const HudLine& line : lines) {
            if (line.text != "<" && line.text != ">" && line.text != "^" && line.text != "v") continue;
            ++marks;
            ASSERT_NE(c.glyph, nullptr) << c.name;
            EXPECT_EQ(line.text, c.glyph) << c.name;
            EXPECT_EQ(line.align, c.align) << c.name;
            EXPECT_FLOAT_EQ(line.x, c.x) << c.name;
            EXPECT_FLOAT_EQ(line.y, c.y) << c.name;
            EXPECT_EQ(line.colour, glm::vec3(1.0f, 0.18f, 0.12f)) << c.name;
        }
        EXPECT_EQ(marks, c.glyph ? 1 : 0) << c.name;
        // Not while it circles or breaks off, wherever it is.
        state.eagleState = RETREATING;
        for (const HudLine& line : hudLines(state, 1.0 / 60.0))
            EXPECT_TRUE(line.text != "<" && line.text != ">" && line.text != "^" && line.text != "v") << c.name;
    }
}

// Where the eagle is for the mark, from the camera's view and projection.
TEST(OffScreenMark, EdgeFromTheEaglesPlaceAroundTheView)
{
    // The eye at head height looking along -z, a 45-degree lens on a 4:3 screen.
    const glm::vec3 eye(0.0f, 2.0f, 0.0f);
    const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 0.1f, 1000.0f);
    struct Case {
        const char* name;
        glm::vec3 eagle;   // relative to the eye
        ScreenEdge edge;
        float alongMin, alongMax;
    };
    const Case cases[] = {
        {"straight ahead", {0.0f, 0.0f, -20.0f}, ScreenEdge::NONE, 0.0f, 0.0f},
        {"ahead, inside the corner", {9.0f, 6.0f, -20.0f}, ScreenEdge::NONE, 0.0f, 0.0f},
        {"ahead, far to the right", {40.0f, 0.0f, -20.0f}, ScreenEdge::RIGHT, -0.05f, 0.05f},
        {"ahead, to the right and up", {40.0f, 10.0f, -20.0f}, ScreenEdge::RIGHT, 0.2f, 0.9f},
        {"ahead, far to the left", {-40.0f, 0.0f, -20.0f}, ScreenEdge::LEFT, -0.05f, 0.05f},
        {"ahead, high above", {0.0f, 30.0f, -20.0f}, ScreenEdge::TOP, -0.05f, 0.05f},
        {"ahead, high and a little left", {-6.0f, 30.0f, -20.0f}, ScreenEdge::TOP, -0.5f, -0.1f},
        {"ahead, below", {0.0f, -30.0f, -20.0f}, ScreenEdge::BOTTOM, -0.05f, 0.05f},
        {"straight behind", {0.0f, 0.0f, 20.0f}, ScreenEdge::BOTTOM, -0.05f, 0.05f},
        {"behind and above, not overhead", {0.0f, 15.0f, 20.0f}, ScreenEdge::BOTTOM, -0.05f, 0.05f},
        {"behind, a little left", {-5.0f, 3.0f, 20.0f}, ScreenEdge::BOTTOM, -0.5f, -0.1f},
        {"behind on the left", {-20.0f, 5.0f, 5.0f}, ScreenEdge::LEFT, 0.1f, 0.5f},
        {"behind on the right", {20.0f, -5.0f, 5.0f}, ScreenEdge::RIGHT, -0.5f, -0.1f},
        {"level, beside on the right", {10.0f, 0.0f, 0.0f}, ScreenEdge::RIGHT, -0.05f, 0.05f},
        {"overhead, a little behind", {0.0f, 30.0f, 2.0f}, ScreenEdge::TOP, -0.05f, 0.05f},
        {"underfoot", {1.0f, -30.0f, 0.0f}, ScreenEdge::BOTTOM, 0.0f, 0.1f},
    };
    for (const Case& c : cases) {
        const OffScreenMark mark = offScreenMark(view, projection, eye + c.eagle);
        EXPECT_EQ(mark.edge, c.edge) << c.name;
        if (c.edge != ScreenEdge::NONE) {
            EXPECT_GE(mark.along, c.alongMin) << c.name;
            EXPECT_LE(mark.along, c.alongMax) << c.name;
        }
    }

    // The view's own axes, not the world's: turned to look along +x from elsewhere, the eagle
    // the first eye saw ahead is now on the left, and one beyond the target is ahead.
    const glm::vec3 elsewhere(10.0f, 2.0f, 5.0f);
    const glm::mat4 turned = glm::lookAt(elsewhere, elsewhere + glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(offScreenMark(turned, projection, elsewhere + glm::vec3(0.0f, 0.0f, -20.0f)).edge, ScreenEdge::LEFT);
    EXPECT_EQ(offScreenMark(turned, projection, elsewhere + glm::vec3(30.0f, 1.0f, 0.0f)).edge, ScreenEdge::NONE);
    EXPECT_EQ(offScreenMark(turned, projection, elsewhere + glm::vec3(-30.0f, 1.0f, 0.0f)).edge, ScreenEdge::BOTTOM);
}

// How many carrots are still out there, under the counter on every state of the day's screen.
TEST(HudLines, TheCarrotsLeftInTheWorldStandUnderTheCounter)
{
    for (const int left : {0, 1, 23, 100}) {
        HudState state = smallWindow();
        state.carrotsLeft = left;
        const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
        const HudLine* counter = findLine(lines, "carrots: ");
        const HudLine* rest = findLine(lines, "left in the world: ");
        ASSERT_TRUE(counter && rest) << left;
        EXPECT_EQ(rest->text, "left in the world: " + std::to_string(left));
        EXPECT_EQ(rest->x, counter->x);
        EXPECT_GE(rest->y, 0.0f);
        EXPECT_LT(rest->y + 36.0f * rest->scale, counter->y) << "a capital's height under the counter's baseline";
    }
}

// F with too few carrots answers on the screen for its moment, with the spray's cost.
TEST(HudNotices, TheSprayRefusalShowsForItsMomentAndGoes)
{
    struct Case { const char* name; float secondsLeft; int cost; const char* shown; };
    const Case cases[] = {
        {"just refused", SPRAY_REFUSED_SECONDS, 3, "need 3 carrots to spray"},
        {"a moment later", 0.2f, 3, "need 3 carrots to spray"},
        {"a dearer spray", 1.0f, 4, "need 4 carrots to spray"},
        {"over", 0.0f, 3, nullptr},
    };
    for (const Case& c : cases) {
        HudState state = smallWindow();
        state.sprayRefusedTime = c.secondsLeft;
        state.sprayCost = c.cost;
        const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
        const HudLine* notice = findLine(lines, "need ");
        if (!c.shown) {
            EXPECT_EQ(notice, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(notice, nullptr) << c.name;
        EXPECT_EQ(notice->text, c.shown) << c.name;
        EXPECT_EQ(notice->align, HudAlign::CENTRE);
        EXPECT_EQ(notice->x, 200.0f);
        EXPECT_GT(notice->y, 300.0f) << "over the skunk, under the warning's place";
        EXPECT_LT(notice->y, 600.0f - 150.0f);
    }

    // The key's answer starts the moment; about two seconds of 60 Hz frames, then it is gone.
    const float saved = sprayRefusedTime;
    noteSprayRefused();
    EXPECT_EQ(sprayRefusedTime, SPRAY_REFUSED_SECONDS);
    HudState state = smallWindow();
    int framesShown = 0;
    for (state.sprayRefusedTime = sprayRefusedTime; state.sprayRefusedTime > 0.0f && framesShown < 1000;
         state.sprayRefusedTime = countDown(state.sprayRefusedTime, 1.0 / 60.0)) {
        EXPECT_TRUE(shows(hudLines(state, 1.0 / 60.0), "need 3 carrots to spray"));
        ++framesShown;
    }
    EXPECT_NEAR(framesShown, 120, 1);
    EXPECT_FALSE(shows(hudLines(state, 1.0 / 60.0), "need 3 carrots to spray"));
    sprayRefusedTime = saved;
}

// A notice's seconds go down by each drawn frame's time; a long frame counts as a quarter
// second, so a notice stays on some frames even when frames crawl.
TEST(HudNotices, CountDownByFrameTimeWithALimitOnLongFrames)
{
    struct Case { const char* name; float left; double frame; float expected; };
    const Case cases[] = {
        {"a 60 Hz frame", 2.0f, 1.0 / 60.0, 2.0f - 1.0f / 60.0f},
        {"a 10 Hz frame", 1.0f, 0.1, 0.9f},
        {"the last frame", 0.01f, 1.0 / 60.0, 0.0f},
        {"a stall of seconds", 2.0f, 3.0, 2.0f - 0.25f},
        {"the start-up's first frame", FIRST_RUN_HINT_SECONDS, 40.0, FIRST_RUN_HINT_SECONDS - 0.25f},
        {"nothing left", 0.0f, 1.0 / 60.0, 0.0f},
        {"a clock set back", 1.0f, -5.0, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(countDown(c.left, c.frame), c.expected, 1e-6f) << c.name;
    }
}

// A sprint that burns a carrot shows it on the counter for a moment: "-1" beside it, and the
// counter flashing red and orange each quarter second.
TEST(HudNotices, ASprintsBurnFlashesTheCounter)
{
    struct Case { const char* name; float secondsLeft; int burned; const char* mark; bool red; };
    const Case cases[] = {
        {"just burned", SPRINT_BURN_SECONDS, 1, "-1", true},
        {"the orange half", 1.4f, 1, "-1", false},
        {"red again", 1.1f, 1, "-1", true},
        {"two in one flash", 0.65f, 2, "-2", false},
        {"over", 0.0f, 1, nullptr, false},
        {"nothing burned", 1.0f, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        HudState state = smallWindow();
        state.sprintBurnTime = c.secondsLeft;
        state.sprintBurnCarrots = c.burned;
        const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
        const HudLine* counter = findLine(lines, "carrots: ");
        ASSERT_NE(counter, nullptr) << c.name;
        EXPECT_EQ(counter->colour, c.red ? glm::vec3(1.0f, 0.18f, 0.12f) : glm::vec3(1.0f, 0.7f, 0.0f)) << c.name;
        const HudLine* mark = findLine(lines, "-");
        if (!c.mark) {
            EXPECT_EQ(mark, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(mark, nullptr) << c.name;
        EXPECT_EQ(mark->text, c.mark) << c.name;
        EXPECT_EQ(mark - counter, 1) << c.name << ": beside the counter";
        EXPECT_EQ(mark->align, HudAlign::FOLLOWS);
        EXPECT_EQ(mark->y, counter->y);
    }
    // Burned while hidden: the burn right after the counter, the hidden mark after it.
    HudState both = smallWindow();
    both.sprintBurnTime = 1.0f;
    both.sprintBurnCarrots = 1;
    both.hidden = true;
    EXPECT_EQ(textsFrom(hudLines(both, 1.0 / 60.0), "carrots: "),
              (std::vector<std::string>{"carrots: 4 / 10", "-1", "HIDDEN", "left in the world: 23"}));
}

// Which falls of the count between two drawn frames a sprint burned.
TEST(HudNotices, CarrotsBurnedBetweenFrames)
{
    struct Case { const char* name; CarrotWatch before, now; int burned; };
    const Case cases[] = {
        {"a second of sprint", {5, true, false, 100}, {4, true, false, 104}, 1},
        {"burned in the last step of a sprint", {5, true, false, 100}, {4, false, false, 101}, 1},
        {"burned as the sprint began", {5, false, false, 100}, {4, true, false, 101}, 1},
        {"two in one long frame", {5, true, false, 100}, {3, true, false, 220}, 2},
        {"walking, no fall", {5, false, false, 100}, {5, false, false, 104}, 0},
        {"sprinting, no fall yet", {5, true, false, 100}, {5, true, false, 104}, 0},
        {"a gathered carrot", {5, true, false, 100}, {6, true, false, 104}, 0},
        {"a spray while sprinting", {5, true, false, 100}, {2, true, true, 101}, 0},
        {"a spray and a burn", {5, true, false, 100}, {1, true, true, 101}, 1},
        {"a burn during a spray", {4, true, true, 100}, {3, true, true, 101}, 1},
        {"a restart mid-sprint", {7, true, false, 900}, {0, false, false, 0}, 0},
        {"a restart, then a step", {7, true, false, 900}, {0, true, false, 1}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(carrotsBurnedBetween(c.before, c.now, 3), c.burned) << c.name;
    }
}

// F1's screen: every action and its key, in two columns, in place of the day's lines; the
// dive's warning stays over it.
TEST(HudControls, TheControlsScreenListsEveryKeyInPlaceOfTheDaysLines)
{
    HudState state = smallWindow();
    state.showDebugInfo = true;
    state.hidden = true;
    state.eatTimer = 1.0f;
    state.sprayRefusedTime = 1.0f;
    state.firstRunHintTime = 5.0f;
    state.showControls = true;
    const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "CONTROLS");
    EXPECT_TRUE(shows(lines, "F1 closes this list"));

    // Each key beside its action, on one baseline, the actions in a column right of the keys.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"W / S", "walk forward / back"}, {"A / D", "turn left / right"}, {"Shift", "sprint (burns carrots)"},
        {"F", "spray smoke (3 carrots)"}, {"P", "pause / go on"}, {"Tab", "skunk's / free camera"},
        {"Backspace", "restart the day"}, {"mouse", "orbit the camera"}, {"wheel", "zoom"},
        {"M", "sound off / on"}, {"F1", "this list"}, {"F2 / F3", "debug lines / wireframe"},
        {"F4 / F5", "texture filter / mipmaps"}, {"F6 / F7", "occlusion / shadows"},
        {"F8 / F9", "culling / transparency"}, {"F10 / F11", "physics note / shadow map"},
        {"F12", "adaptive quality"}, {"Alt+Enter", "full screen / window"}, {"PrtSc", "screenshot"},
        {"Esc", "quit"}, {"pad sticks", "walk and turn / orbit"}, {"pad RT / A", "sprint / spray"},
        {"pad Start", "pause / go on"}, {"pad Back", "restart the day"},
    };
    float lastY = 600.0f;
    const HudLine* firstKey = nullptr;
    for (const auto& [key, action] : rows) {
        const HudLine* keyLine = nullptr;
        const HudLine* actionLine = nullptr;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].text == key && lines[i + 1].text == action) {
                keyLine = &lines[i];
                actionLine = &lines[i + 1];
            }
        ASSERT_TRUE(keyLine && actionLine) << key << ": " << action;
        if (!firstKey) firstKey = keyLine;
        EXPECT_EQ(keyLine->y, actionLine->y) << key;
        EXPECT_EQ(keyLine->x, firstKey->x) << key;
        EXPECT_GE(actionLine->x, keyLine->x + 100.0f) << key;
        EXPECT_LT(keyLine->y + 18.0f, lastY) << key << ": under the row before";
        EXPECT_GT(keyLine->y, 0.0f) << key << ": inside a 600-pixel-high window";
        lastY = keyLine->y;
    }
    EXPECT_EQ(lines.size(), 2 + 2 * rows.size()) << "nothing of the day's screen";

    // The day's lines come back with F1 again; a dive is warned about on either screen.
    state.showControls = false;
    EXPECT_TRUE(shows(hudLines(state, 1.0 / 60.0), "carrots: 4 / 10"));
    state.showControls = true;
    state.eagleState = ATTACKING;
    const std::vector<HudLine> diving = hudLines(state, 1.0 / 60.0);
    EXPECT_EQ(diving.front().text, "EAGLE!");
    EXPECT_TRUE(shows(diving, "CONTROLS"));
    EXPECT_FALSE(shows(diving, "carrots: 4 / 10"));

    // Centred on a wide screen, never off its left.
    state.screenWidth = 1920.0f;
    state.screenHeight = 1080.0f;
    const std::vector<HudLine> wide = hudLines(state, 1.0 / 60.0);
    const HudLine* title = findLine(wide, "CONTROLS");
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->x, 600.0f);
    EXPECT_LT(title->x, 960.0f);
    EXPECT_GT(title->y, 900.0f);

    // At 800 x 600, where the rows are larger than in a narrow window, the last stays inside too.
    state.screenWidth = 800.0f;
    state.screenHeight = 600.0f;
    const std::vector<HudLine> low = hudLines(state, 1.0 / 60.0);
    const HudLine* last = findLine(low, "pad Back");
    ASSERT_NE(last, nullptr);
    EXPECT_GT(last->y, 0.0f);
    EXPECT_LT(last->y + 18.0f, findLine(low, "pad Start")->y);
}

// A first run's line of the main keys, for its first ten seconds only.
TEST(HudNotices, TheFirstRunsKeyLineShowsForTenSeconds)
{
    const std::string keys = "W/S walk  A/D turn  Shift sprint  F spray  P pause  F1 keys";
    struct Case { const char* name; float secondsLeft; bool over; bool shown; };
    const Case cases[] = {
        {"the first frame of a first run", FIRST_RUN_HINT_SECONDS, false, true},
        {"nine seconds in", 1.0f, false, true},
        {"ten seconds in", 0.0f, false, false},
        {"not a first run", 0.0f, false, false},
        {"eaten within the ten seconds", 4.0f, true, false},
    };
    for (const Case& c : cases) {
        HudState state = smallWindow();
        state.firstRunHintTime = c.secondsLeft;
        state.gameOver = c.over;
        state.ending = c.over ? GameEndCause::EATEN : GameEndCause::NONE;
        const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
        const HudLine* line = findLine(lines, keys);
        EXPECT_EQ(line != nullptr, c.shown) << c.name;
        if (line) {
            EXPECT_EQ(line->align, HudAlign::CENTRE);
            EXPECT_EQ(line->x, 200.0f);
            EXPECT_GT(line->y, 30.0f + 48.0f * 0.7f) << "over the counter";
            EXPECT_LT(line->y, 150.0f) << "under the place of the day's message";
        }
    }

    // Started as a first run begins, shown on every 60 Hz frame of ten seconds, then gone.
    const float saved = firstRunHintTime;
    showFirstRunHint();
    EXPECT_EQ(firstRunHintTime, FIRST_RUN_HINT_SECONDS);
    HudState state = smallWindow();
    int framesShown = 0;
    for (state.firstRunHintTime = firstRunHintTime; state.firstRunHintTime > 0.0f && framesShown < 5000;
         state.firstRunHintTime = countDown(state.firstRunHintTime, 1.0 / 60.0)) {
        EXPECT_TRUE(shows(hudLines(state, 1.0 / 60.0), keys));
        ++framesShown;
    }
    EXPECT_NEAR(framesShown, 600, 1);
    EXPECT_FALSE(shows(hudLines(state, 1.0 / 60.0), keys));
    firstRunHintTime = saved;
}

// The options over the paused day: the day's lines stay under them; a title, one line per
// setting with its value, the chosen one marked, the keys at the bottom (the pause's as bound);
// every line on the screen and clear of the next, above the counter, at 800 x 600 and at
// 1920 x 1080 alike; a key line waiting for its key says so.
TEST(HudOptions, TheOptionsOverThePausedDayFitTheScreenAtBothSizes)
{
    HudState state = runningDay();
    EXPECT_FALSE(shows(hudLines(state, 1.0 / 60.0), "OPTIONS"));
    for (const glm::vec2 size : {glm::vec2(800.0f, 600.0f), glm::vec2(1920.0f, 1080.0f)}) {
        SCOPED_TRACE(size.x);
        state = runningDay();
        state.paused = true;
        state.showOptions = true;
        state.screenWidth = size.x;
        state.screenHeight = size.y;
        state.settings.masterVolume = 80;
        state.optionsChosen = static_cast<int>(OptionLine::INVERT_MOUSE);
        const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
        EXPECT_TRUE(shows(lines, "PAUSED"));
        EXPECT_FALSE(textsFrom(lines, "carrots: ").empty());

        std::vector<const HudLine*> options;
        for (const HudLine& line : lines)
            if (line.text == "OPTIONS" || line.text == ">" || line.text.find(": ") != std::string::npos
                || line.text.find("resumes") != std::string::npos || line.text.find("choose") != std::string::npos)
                if (line.x >= size.x / 4.0f)
                    options.push_back(&line);
        ASSERT_FALSE(options.empty());
        EXPECT_EQ(options.front()->text, "OPTIONS");
        for (const char* text : {"master volume: 80 %", "mouse sensitivity: 1.0", "invert mouse: off", "full screen: on",
                                 "spray: F", "Enter toggles   P resumes", "Up/Down choose   Left/Right change"})
            EXPECT_TRUE(shows(lines, text)) << text;
        // The mark stands on the chosen line's row, before it.
        const HudLine* chosen = nullptr;
        const HudLine* mark = nullptr;
        for (const HudLine* line : options) {
            if (line->text == "invert mouse: off") chosen = line;
            if (line->text == ">") mark = line;
        }
        ASSERT_TRUE(chosen && mark);
        EXPECT_EQ(mark->y, chosen->y);
        EXPECT_LT(mark->x, chosen->x);
        // On the screen, over the counter's rows, each row clear of the one above it (48-pixel
        // glyphs at the row's scale).
        float above = size.y;
        for (const HudLine* line : options) {
            if (line->text == ">")
                continue;
            EXPECT_LE(line->y + 36.0f * line->scale, above) << line->text;
            EXPECT_GT(line->y, 60.0f) << line->text;
            EXPECT_GE(line->x, 0.0f) << line->text;
            above = line->y - 6.0f * line->scale;
        }
    }
    // The pause bound to another key is the key the bottom line names; a key line waiting for
    // its key says so.
    state.settings.keys[static_cast<size_t>(KeyAction::PAUSE)].keys = {{keyFromName("K"), 0}};
    state.optionsChosen = static_cast<int>(OptionLine::FIRST_KEY);
    EXPECT_TRUE(shows(hudLines(state, 1.0 / 60.0), "Enter toggles   K resumes"));
    state.optionsWaitingForKey = true;
    EXPECT_TRUE(shows(hudLines(state, 1.0 / 60.0), "walk forward: press a key"));
    // F1's list takes the screen in their place.
    state.showControls = true;
    EXPECT_FALSE(shows(hudLines(state, 1.0 / 60.0), "OPTIONS"));
}

// Keys bound elsewhere are the keys the controls list and the first run's line name.
TEST(HudControls, TheListAndTheFirstRunsLineNameTheBoundKeys)
{
    HudState state = smallWindow();
    state.firstRunHintTime = 5.0f;
    bindKey(state.settings, KeyAction::WALK_FORWARD, keyFromName("I"));
    bindKey(state.settings, KeyAction::SPRAY, keyFromName("Space"));
    EXPECT_TRUE(shows(hudLines(state, 1.0 / 60.0), "I/S walk  A/D turn  Shift sprint  Space spray  P pause  F1 keys"));
    state.showControls = true;
    const std::vector<HudLine> lines = hudLines(state, 1.0 / 60.0);
    EXPECT_TRUE(shows(lines, "I / S"));
    EXPECT_TRUE(shows(lines, "Space"));
    EXPECT_FALSE(shows(lines, "W / S"));
}
