// The display's answers for a new player, in the built game through real keys on a 400 x 600
// window, read off pictures of the window: the first run's line of keys (and its marker in the
// data folder), F with no carrot answered on the screen for a moment and not on the console,
// F1's controls list with its console lines, and the dive's warning while the eagle dives at
// the skunk out in the open, gone once the dive is over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "GLTestContext.h"
#include "GameProcess.h"
#include "HudReading.h"
#include "game/Eagle.h"
#include "game/FirstRun.h"

namespace {

using Clock = std::chrono::steady_clock;

const int WIDTH = 400;
const int HEIGHT = 600;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The running day on the game's window, as the display lays it out, with no debug lines.
HudState windowState()
{
    HudState state;
    state.showDebugInfo = false;
    state.screenWidth = static_cast<float>(WIDTH);
    state.screenHeight = static_cast<float>(HEIGHT);
    return state;
}

HudLine lineOf(const HudState& state, const std::string& text)
{
    for (const HudLine& line : hudLines(state, 1.0 / 60.0))
        if (line.text == text) return line;
    ADD_FAILURE() << "the display has no line \"" << text << "\" in that state";
    return HudLine{text, 0.0f, 0.0f, 0.0f, glm::vec3(0.0f)};
}

// Pictures of the window until the line reads as shown (90 % of its pixels in its colour) or,
// with shown false, as gone (under half), or the time is up; the last share read.
double waitForLine(GameProcess& game, const HudLineReader& reader, bool shown, double seconds,
                   WindowPicture* lastPicture = nullptr)
{
    const std::string path = binaryPath("e2e-hud-answers-" + std::to_string(getpid()) + ".ppm");
    const Clock::time_point start = Clock::now();
    double share = -1.0;
    while (game.running() && secondsSince(start) < seconds) {
        const WindowPicture picture = takeWindowPicture(game, path, WIDTH, HEIGHT);
        if (!picture.empty()) {
            share = reader.shown(picture);
            if (lastPicture) *lastPicture = picture;
            if (shown ? share >= 0.9 : share < 0.5) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::remove(path.c_str());
    return share;
}

} // namespace

TEST(HudAnswers, KeysLineSprayRefusalControlsListAndTheDiveWarningOnTheScreen)
{
    if (!requireGL())
        return;
    // The lines as the game draws them, made before the game starts (the display takes no new
    // client for a moment after one has gone).
    HudState hinting = windowState();
    hinting.firstRunHintTime = FIRST_RUN_HINT_SECONDS;
    HudState refused = windowState();
    refused.sprayRefusedTime = SPRAY_REFUSED_SECONDS;
    HudState controls = windowState();
    controls.showControls = true;
    HudState diving = windowState();
    diving.eagleState = ATTACKING;
    const HudLineReader keysLine(lineOf(hinting, "W/S walk  A/D turn  Shift sprint  F spray  P pause  F1 keys"), WIDTH,
                                 HEIGHT);
    const HudLineReader refusal(lineOf(refused, "need 3 carrots to spray"), WIDTH, HEIGHT);
    const HudLineReader controlsTitle(lineOf(controls, "CONTROLS"), WIDTH, HEIGHT);
    const HudLineReader warning(lineOf(diving, "EAGLE!"), WIDTH, HEIGHT);
    for (const HudLineReader* reader : {&keysLine, &refusal, &controlsTitle, &warning})
        ASSERT_TRUE(reader->ready()) << "\"" << reader->text() << "\" could not be drawn for comparison";
    // Centred lines are centred on the window, and the key line, wider than this window at its
    // size, is drawn smaller, whole, inside it.
    for (const HudLineReader* reader : {&keysLine, &refusal, &warning}) {
        EXPECT_NEAR((reader->leftmost() + reader->rightmost()) / 2.0, WIDTH / 2.0, 6.0) << reader->text();
        EXPECT_GT(reader->leftmost(), 0) << reader->text();
        EXPECT_LT(reader->rightmost(), WIDTH - 1) << reader->text();
    }

    GameProcess game({std::to_string(WIDTH), std::to_string(HEIGHT), "0"});
    ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.errors();

    // A first run (the test's scratch data folder is new): the marker is left beside the
    // record, and the keys are on the screen.
    struct stat info;
    EXPECT_EQ(stat((game.dataHome() + "/vordelk/" + FIRST_RUN_MARKER).c_str(), &info), 0)
        << "no first-run marker in " << game.dataHome();
    const double keysShown = waitForLine(game, keysLine, true, 20.0);
    EXPECT_GE(keysShown, 0.9) << "the first run's key line is not on the screen";

    // No debug lines from here on: nothing of them over the lines read below.
    ASSERT_TRUE(game.key("F2"));
    ASSERT_TRUE(game.waitForOutput("DEBUG INFO DISABLED", 60.0)) << game.output();

    // F with no carrot: the reason on the screen for a moment, then gone; the console silent.
    ASSERT_TRUE(game.key("f"));
    const double refusalShown = waitForLine(game, refusal, true, 20.0);
    EXPECT_GE(refusalShown, 0.9) << "F with no carrot gave no answer on the screen";
    const double refusalLeft = waitForLine(game, refusal, false, 60.0);
    EXPECT_LT(refusalLeft, 0.5) << "the spray's refusal stayed on the screen";
    EXPECT_EQ(game.output().find("PARTICLE SYSTEM RESPAWNED"), std::string::npos) << game.output();

    // F1: the controls list and its console line; F1 again: gone, and its line.
    ASSERT_TRUE(game.key("F1"));
    ASSERT_TRUE(game.waitForOutput("CONTROLS SHOWN", 60.0)) << game.output();
    WindowPicture controlsPicture;
    EXPECT_GE(waitForLine(game, controlsTitle, true, 20.0, &controlsPicture), 0.9) << "no controls list on F1";
    EXPECT_TRUE(savePicture(controlsPicture, testOutputPath("e2e-hud-controls.png")));
    ASSERT_TRUE(game.key("F1"));
    ASSERT_TRUE(game.waitForOutput("CONTROLS HIDDEN", 60.0)) << game.output();
    EXPECT_LT(waitForLine(game, controlsTitle, false, 20.0), 0.5) << "the controls list stayed after F1 again";

    // Out of the cave and on until the eagle dives (15 s into the day, at a skunk in the open):
    // the warning on the screen, whatever the sound does. Nothing warns before.
    const Clock::time_point walked = Clock::now();
    ASSERT_TRUE(game.keyDown("w"));
    WindowPicture divePicture;
    const double warned = waitForLine(game, warning, true, 150.0, &divePicture);
    game.keyUp("w");
    EXPECT_GE(warned, 0.9) << "no dive warning on the screen within " << secondsSince(walked) << " s\n" << game.errors();
    EXPECT_TRUE(savePicture(divePicture, testOutputPath("e2e-hud-dive-warning.png")));
    // By then the first run's ten seconds are over.
    EXPECT_LT(keysLine.shown(divePicture), 0.5) << "the first run's key line outlasted its ten seconds";
    // The dive ends (the skunk caught or the eagle broken off): the warning goes.
    EXPECT_LT(waitForLine(game, warning, false, 120.0), 0.5) << "the warning outlasted the dive";

    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
