// The heads-up display's lines for each game state, and the hunger messages, without GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HUD.h"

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

HudState running()
{
    HudState state;
    state.time = 12.3;
    state.carrotsEaten = 4;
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
    HudState debugOff = running();
    debugOff.showDebugInfo = false;
    // The message is the ending the end-of-game test decided, whatever the clock says.
    HudState eaten = running();
    eaten.gameOver = true;
    eaten.ending = GameEndCause::EATEN;
    eaten.time = 70.0;
    HudState starved = running();
    starved.gameOver = true;
    starved.ending = GameEndCause::STARVED;
    starved.time = 59.01;
    HudState overNoReason = running();   // over with no ending decided: no message
    overNoReason.gameOver = true;
    overNoReason.time = 61.0;
    HudState won = running();             // over, and only the win message
    won.gameOver = true;
    won.ending = GameEndCause::WON;
    won.carrotsEaten = 10;
    won.time = 80.0;
    HudState fullRunning = running();     // full while the day still runs: no message yet
    fullRunning.carrotsEaten = 10;
    HudState eating = debugOff;
    eating.eatTimer = 0.5f;
    eating.carrotsEaten = 6;
    HudState halfScale = running();       // adaptive quality draws the scene at half size
    halfScale.renderScale = 0.5f;
    HudState lowestScaleEaten = eaten;
    lowestScaleEaten.renderScale = 0.35f;
    HudState scaledDebugOff = debugOff;
    scaledDebugOff.renderScale = 0.75f;
    HudState pausedRunning = running();   // P: the day holds, the word says so
    pausedRunning.paused = true;
    HudState pausedDebugOff = debugOff;
    pausedDebugOff.paused = true;

    const std::vector<Case> cases = {
        {"running", running(),
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "carrots: 4 / 10"}},
        {"debug off", debugOff, {"carrots: 4 / 10"}},
        {"eaten", eaten,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "YOU GOT EATEN =(", "carrots: 4 / 10"}},
        {"starved", starved,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "YOU STARVED =(", "carrots: 4 / 10"}},
        {"over with no ending", overNoReason,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "carrots: 4 / 10"}},
        {"won", won,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "YOU MADE IT!!!", "carrots: 10 / 10"}},
        {"full while the day runs", fullRunning,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "carrots: 10 / 10"}},
        {"eating", eating, {"carrots: 6 / 10", "need more carrots"}},
        {"half render scale", halfScale,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "render scale: 50%", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "carrots: 4 / 10"}},
        {"lowest render scale, eaten", lowestScaleEaten,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "render scale: 35%", "YOU GOT EATEN =(",
          "carrots: 4 / 10"}},
        {"render scale with debug off", scaledDebugOff, {"carrots: 4 / 10"}},
        {"paused", pausedRunning,
         {"drawn surface count: 0", "delta time: 17 ms", "fps: 60", "time until starvation: 47",
          "player hidden: 0", "eagle state: CIRCLING", "day time: 12.30 s", "PAUSED", "carrots: 4 / 10"}},
        {"paused, debug off", pausedDebugOff, {"PAUSED", "carrots: 4 / 10"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(hudLines(c.state, 1.0 / 60.0)), c.expected) << c.name;
    }
}

TEST(HudLines, PlacesScalesAndColours)
{
    HudState state = running();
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
        {"gimme more!", 300, 300, 0.4f, {0.5f, 0.7f, 0.5f}},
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
    HudState eaten = running();
    eaten.gameOver = true;
    eaten.ending = GameEndCause::EATEN;
    HudState starved = running();
    starved.gameOver = true;
    starved.ending = GameEndCause::STARVED;
    HudState won = running();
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
        std::vector<std::string> got = texts(hudLines(state, c.frameTime));
        got.pop_back();   // the counter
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
    HudState won = running();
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
                                        "NEW RECORD: fastest win!", "carrots: 10 / 10"}));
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
                                        "carrots: 10 / 10"}));
    // Not while the day runs, and not when no records are kept this run.
    HudState runningDay = won;
    runningDay.gameOver = false;
    runningDay.ending = GameEndCause::NONE;
    EXPECT_EQ(texts(hudLines(runningDay, 1.0 / 60.0)), std::vector<std::string>{"carrots: 10 / 10"});
    HudState notKept = won;
    notKept.recordKept = false;
    EXPECT_EQ(texts(hudLines(notKept, 1.0 / 60.0)), (std::vector<std::string>{"YOU MADE IT!!!", "carrots: 10 / 10"}));
}
