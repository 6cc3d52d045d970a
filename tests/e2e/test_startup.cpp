// The game as a process: the command line, window failures, the version lines and Escape.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {
const std::string USAGE = "USAGE: <resolution width> <resolution height> <fullscreen? 0/1>\n";

struct RefusedArguments {
    const char* name;
    std::vector<std::string> arguments;
};

class CommandLineRefused : public ::testing::TestWithParam<RefusedArguments> {};

TEST_P(CommandLineRefused, PrintsUsageAndExitsBeforeAnyWindow)
{
    // No display at all: a refused command line must never get as far as the window system.
    GameProcess game(GetParam().arguments, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(game.waitForExit(20.0), 1);
    EXPECT_EQ(game.output(), USAGE);
    EXPECT_EQ(game.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineRefused,
    ::testing::Values(
        RefusedArguments{"FlagTwo", {"800", "600", "2"}},
        RefusedArguments{"FlagWord", {"800", "600", "yes"}},
        RefusedArguments{"FlagTrue", {"800", "600", "true"}},
        RefusedArguments{"WidthNotANumber", {"x800", "600", "0"}},
        RefusedArguments{"TwoArguments", {"800", "600"}},
        RefusedArguments{"OneArgument", {"800"}},
        RefusedArguments{"FiveArguments", {"800", "600", "0", "1", "2"}}),
    [](const ::testing::TestParamInfo<RefusedArguments>& info) { return std::string(info.param.name); });

struct AcceptedArguments {
    const char* name;
    std::vector<std::string> arguments;
};

class CommandLineAccepted : public ::testing::TestWithParam<AcceptedArguments> {};

// Arguments that read (digits followed by other characters read as their digits; the flag
// takes 0, 1, 01, +1, 1abc) get past the command line: without a display the game then says
// so, which ends it with code 1 and no usage line.
TEST_P(CommandLineAccepted, GetsPastTheCommandLine)
{
    GameProcess game(GetParam().arguments, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(game.waitForExit(20.0), 1);
    EXPECT_EQ(game.output().find("USAGE"), std::string::npos) << game.output();
    EXPECT_EQ(game.errors().rfind("no display: ", 0), 0u) << game.errors();
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineAccepted,
    ::testing::Values(
        AcceptedArguments{"None", {}},
        AcceptedArguments{"Windowed", {"800", "600", "0"}},
        AcceptedArguments{"FullScreen", {"800", "600", "1"}},
        AcceptedArguments{"TrailingLetters", {"800x", "600", "0"}},
        AcceptedArguments{"FlagLeadingZero", {"800", "600", "01"}},
        AcceptedArguments{"FlagPlus", {"800", "600", "+1"}},
        AcceptedArguments{"FlagTrailingLetters", {"800", "600", "1abc"}},
        AcceptedArguments{"Hexadecimal", {"0x320", "600", "0"}}),
    [](const ::testing::TestParamInfo<AcceptedArguments>& info) { return std::string(info.param.name); });

// Without a display the game says so in one line with what to do, instead of ending silently.
TEST(Startup, NoDisplayPrintsOneLineAndEndsWithCodeOne)
{
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"800", "600", "0"}}) {
        GameProcess game(arguments, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(game.waitForExit(20.0), 1);
        const std::string errors = game.errors();
        EXPECT_EQ(errors.rfind("no display: ", 0), 0u) << errors;
        EXPECT_NE(errors.find("xvfb-run"), std::string::npos) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        EXPECT_EQ(game.output(), "");
    }
}

// A size the driver cannot draw is one ERROR line and code 1, windowed or full-screen, where
// it used to end in an X BadValue error while the window was made.
TEST(Startup, SizeTheDisplayCannotGiveIsOneErrorLine)
{
    if (!requireDisplay()) return;
    for (const char* fullscreen : {"0", "1"}) {
        GameProcess game({"100000", "100000", fullscreen});
        EXPECT_EQ(game.waitForExit(60.0), 1) << fullscreen;
        const std::string errors = game.errors();
        EXPECT_EQ(errors.rfind("ERROR: the window cannot be 100000 x 100000: this display draws at most ", 0), 0u)
            << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
    }
}

struct RefusedSize {
    const char* name;
    std::vector<std::string> arguments;
};

class WindowRefused : public ::testing::TestWithParam<RefusedSize> {};

TEST_P(WindowRefused, ReportsTheWindowFailure)
{
    if (!requireDisplay()) return;
    GameProcess game(GetParam().arguments);
    EXPECT_EQ(game.waitForExit(30.0), 1);
    EXPECT_NE(game.errors().find("ERROR: Failed to open GLFW window.\n"), std::string::npos) << game.errors();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowRefused,
    ::testing::Values(
        RefusedSize{"ZeroWidth", {"0", "600", "0"}},
        RefusedSize{"NegativeHeight", {"800", "-5", "0"}},
        RefusedSize{"HexadecimalReadsZero", {"0x320", "600", "0"}},
        RefusedSize{"ExponentReadsOne", {"1e3", "0", "0"}}),
    [](const ::testing::TestParamInfo<RefusedSize>& info) { return std::string(info.param.name); });

TEST(Startup, WindowedGamePrintsVersionsAndEndsOnEscape)
{
    if (!requireDisplay()) return;
    GameProcess game({"320", "240", "0"});
    ASSERT_TRUE(game.waitForOutput("GLSL ", 60.0)) << game.errors();
    const std::string out = game.output();
    EXPECT_EQ(out.rfind("OpenGL ", 0), 0u) << out;
    // The world is built and frames run before Escape is honoured.
    ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();
    // Escape held until the game has gone, however long a software-rendered frame takes.
    EXPECT_EQ(game.quit(60.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}

// A 20 ms tap of Escape quits, however slow the frames. The game is stopped (SIGSTOP) while the
// key goes down and up again, so that both events wait for the same poll, as they do whenever a
// frame's drawing outlasts the tap (at a few frames a second, any tap): the frame's own test of
// the key then finds it up.
TEST(Startup, ATwentyMillisecondTapOfEscapeQuits)
{
    if (!requireDisplay()) return;
    GameProcess game({"320", "240", "0"});
    ASSERT_TRUE(game.waitUntilFramesRun(120.0)) << game.errors();
    ASSERT_FALSE(game.windowId().empty());
    ASSERT_EQ(kill(game.pid, SIGSTOP), 0);
    const bool tapped = game.keyEvents({"keydown Escape", "sleep 0.02", "keyup Escape"});
    ASSERT_EQ(kill(game.pid, SIGCONT), 0);
    ASSERT_TRUE(tapped);
    EXPECT_EQ(game.waitForExit(60.0), 0) << "the tap did not end the game; " << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
}
