// The gamepad without hardware: a pad scripted through the input seam (queryGamepad). Its sticks
// and trigger as the skunk's intents, with their dead zones; the first pad that answers is the
// one read; its buttons run their commands once a press, and over the paused game the d-pad, A
// and B go to the menu hook; a pad plugged in or out is one console line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "SavedGlobals.h"
#include "app/Gamepad.h"
#include "game/GamepadMotion.h"
#include "globals.h"

namespace {

// The scripted pad: which joystick answers (-1: none) and its state.
int padJoystick = 0;
GLFWgamepadstate padState;
std::vector<int> askedJoysticks;

int scriptedPad(int joystick, GLFWgamepadstate* state)
{
    askedJoysticks.push_back(joystick);
    if (joystick != padJoystick)
        return GLFW_FALSE;
    *state = padState;
    return GLFW_TRUE;
}

GLFWgamepadstate restingPad()
{
    GLFWgamepadstate state{};
    for (float& axis : state.axes)
        axis = 0.0f;
    // Triggers rest at -1.
    state.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = -1.0f;
    state.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
    return state;
}

std::vector<MenuAction> menuActions;
void recordMenuAction(MenuAction action) { menuActions.push_back(action); }

class Gamepad : public testing::Test {
protected:
    void SetUp() override
    {
        queryGamepad = scriptedPad;
        padJoystick = 0;
        padState = restingPad();
        askedJoysticks.clear();
        menuActions.clear();
        paused = false;
        // The last frame's buttons go back to up.
        padJoystick = -1;
        pollGamepadButtons();
        padJoystick = 0;
    }
    void TearDown() override
    {
        gamepadMenuHook = nullptr;
        paused = false;
        saved.restore();
    }
    // One frame's button reading with these buttons held, and what it printed.
    std::string frameWith(std::initializer_list<int> held)
    {
        padState = restingPad();
        for (int button : held)
            padState.buttons[button] = GLFW_PRESS;
        testing::internal::CaptureStdout();
        pollGamepadButtons();
        return testing::internal::GetCapturedStdout();
    }
    SavedGlobals saved;
};

} // namespace

TEST_F(Gamepad, TheSticksAndTheTriggerAreTheSkunksIntentsPastTheirDeadZones)
{
    struct Case {
        const char* name;
        float leftX, leftY, rightX, rightY, trigger;
        float walk, turn;
        glm::vec2 look;
        bool sprint;
    };
    const float edge = GAMEPAD_DEAD_ZONE;
    const Case cases[] = {
        {"at rest", 0, 0, 0, 0, -1, 0, 0, {0, 0}, false},
        {"a worn stick inside its dead zone", 0.15f, -0.1f, -0.12f, 0.1f, -1, 0, 0, {0, 0}, false},
        {"left stick fully up walks forward", 0, -1, 0, 0, -1, 1, 0, {0, 0}, false},
        {"left stick fully down walks back", 0, 1, 0, 0, -1, -1, 0, {0, 0}, false},
        {"left stick fully left turns left", -1, 0, 0, 0, -1, 0, 1, {0, 0}, false},
        {"left stick fully right turns right", 1, 0, 0, 0, -1, 0, -1, {0, 0}, false},
        {"half-way past the dead zone: half the walk", 0, -(edge + (1 - edge) / 2), 0, 0, -1, 0.5f, 0, {0, 0}, false},
        {"right stick right and down looks as the mouse moved so", 0, 0, 1, 0, -1, 0, 0, {1, 0}, false},
        {"right stick up", 0, 0, 0, -1, -1, 0, 0, {0, -1}, false},
        {"the trigger a little pressed", 0, 0, 0, 0, -0.5f, 0, 0, {0, 0}, false},
        {"the trigger more than half pressed sprints", 0, 0, 0, 0, 0.2f, 0, 0, {0, 0}, true},
        {"beyond the stick's circle stays at full", 0, -1.3f, 0, 0, -1, 1, 0, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLFWgamepadstate state = restingPad();
        state.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = c.leftX;
        state.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = c.leftY;
        state.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = c.rightX;
        state.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y] = c.rightY;
        state.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = c.trigger;
        const GamepadMotion motion = gamepadMotion(state);
        EXPECT_TRUE(motion.present);
        EXPECT_NEAR(motion.walk, c.walk, 1e-5f);
        EXPECT_NEAR(motion.turn, c.turn, 1e-5f);
        EXPECT_NEAR(motion.look.x, c.look.x, 1e-5f);
        EXPECT_NEAR(motion.look.y, c.look.y, 1e-5f);
        EXPECT_EQ(motion.sprint, c.sprint);
    }
    // A diagonal keeps its direction: the dead zone is round, not cut per axis.
    GLFWgamepadstate diagonal = restingPad();
    diagonal.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.5f;
    diagonal.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -0.5f;
    const GamepadMotion motion = gamepadMotion(diagonal);
    EXPECT_NEAR(motion.walk, -motion.turn, 1e-5f);
    EXPECT_GT(motion.walk, 0.3f);
    // The look turns at the same rate whatever the frame time: twice the time, twice the offset.
    EXPECT_NEAR(gamepadLookOffset(motion, 0.5f).x, 0.0f, 1e-5f);
    GamepadMotion looking;
    looking.look = {1.0f, 0.0f};
    EXPECT_NEAR(gamepadLookOffset(looking, 0.2f).x, 2.0f * gamepadLookOffset(looking, 0.1f).x, 1e-4f);
    EXPECT_GT(gamepadLookOffset(looking, 1.0f).x, 100.0f) << "a second of full deflection turns far";
}

TEST_F(Gamepad, TheFirstJoystickThatAnswersIsThePadAndNoneLeavesEveryIntentAtRest)
{
    padJoystick = 3;
    askedJoysticks.clear();
    padState.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    int joystick = -2;
    EXPECT_EQ(readGamepadMotion(&joystick).walk, 1.0f);
    EXPECT_EQ(joystick, 3);
    EXPECT_EQ(askedJoysticks, (std::vector<int>{0, 1, 2, 3})) << "asked from the lowest id, up to the first pad";

    padJoystick = -1;
    askedJoysticks.clear();
    const GamepadMotion none = readGamepadMotion(&joystick);
    EXPECT_EQ(joystick, -1);
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.walk, 0.0f);
    EXPECT_FALSE(none.sprint);
    EXPECT_EQ(askedJoysticks.size(), static_cast<size_t>(GLFW_JOYSTICK_LAST + 1)) << "every joystick asked";
}

TEST_F(Gamepad, StartPausesOnceAPressAndAPadThatGoesAwayReleasesItsButtons)
{
    EXPECT_EQ(frameWith({GLFW_GAMEPAD_BUTTON_START}), "GAME PAUSED\n");
    EXPECT_TRUE(paused);
    EXPECT_EQ(frameWith({GLFW_GAMEPAD_BUTTON_START}), "") << "held: no second command";
    EXPECT_EQ(frameWith({}), "");
    EXPECT_EQ(frameWith({GLFW_GAMEPAD_BUTTON_START}), "GAME RESUMED\n");
    EXPECT_FALSE(paused);

    // Held while the pad goes away and comes back: a new press.
    padJoystick = -1;
    testing::internal::CaptureStdout();
    pollGamepadButtons();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    padJoystick = 0;
    EXPECT_EQ(frameWith({GLFW_GAMEPAD_BUTTON_START}), "GAME PAUSED\n");
}

TEST_F(Gamepad, OverThePausedGameTheDpadAAndBGoToTheMenuHook)
{
    // Without a hook nothing happens, paused or not (A would spray while playing: see the GL test).
    paused = true;
    EXPECT_EQ(frameWith({GLFW_GAMEPAD_BUTTON_DPAD_DOWN}), "");

    gamepadMenuHook = recordMenuAction;
    frameWith({});
    struct Case {
        int button;
        MenuAction action;
    };
    const Case cases[] = {
        {GLFW_GAMEPAD_BUTTON_DPAD_UP, MenuAction::UP},     {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, MenuAction::DOWN},
        {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, MenuAction::LEFT}, {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, MenuAction::RIGHT},
        {GLFW_GAMEPAD_BUTTON_A, MenuAction::ACCEPT},       {GLFW_GAMEPAD_BUTTON_B, MenuAction::BACK},
    };
    for (const Case& c : cases) {
        menuActions.clear();
        EXPECT_EQ(frameWith({c.button}), "") << "the menu's, no command";
        frameWith({c.button});   // held: told once
        frameWith({});
        EXPECT_EQ(menuActions, std::vector<MenuAction>{c.action}) << c.button;
    }
    // Two at once are both told, in the d-pad's order first.
    menuActions.clear();
    frameWith({GLFW_GAMEPAD_BUTTON_A, GLFW_GAMEPAD_BUTTON_DPAD_UP});
    EXPECT_EQ(menuActions, (std::vector<MenuAction>{MenuAction::UP, MenuAction::ACCEPT}));

    // While the day runs the menu hears nothing.
    frameWith({});
    paused = false;
    menuActions.clear();
    frameWith({GLFW_GAMEPAD_BUTTON_DPAD_DOWN, GLFW_GAMEPAD_BUTTON_B});
    EXPECT_TRUE(menuActions.empty());
}

TEST_F(Gamepad, APadPluggedInOrOutIsOneLine)
{
    // GLFW, not started here, knows no name or mapping for the joystick: the line says so.
    testing::internal::CaptureStdout();
    joystickCallback(2, GLFW_CONNECTED);
    const std::string in = testing::internal::GetCapturedStdout();
    EXPECT_EQ(in, "JOYSTICK CONNECTED WITHOUT GAMEPAD MAPPING: a joystick (no GUID)\n");
    testing::internal::CaptureStdout();
    joystickCallback(2, GLFW_DISCONNECTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GAMEPAD DISCONNECTED: a joystick\n");
    // An id GLFW never gives is no line.
    testing::internal::CaptureStdout();
    joystickCallback(GLFW_JOYSTICK_LAST + 1, GLFW_CONNECTED);
    joystickCallback(-1, GLFW_DISCONNECTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GamepadMappings, TheUsersFileIsBesideTheSettings)
{
    struct Case {
        const char* configHome;   // null: unset
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/cfg", "/home/me", "/cfg/vordelk/gamecontrollerdb.txt"},
        {nullptr, "/home/me", "/home/me/.config/vordelk/gamecontrollerdb.txt"},
        {"relative/cfg", "/home/me", "/home/me/.config/vordelk/gamecontrollerdb.txt"},
        {nullptr, nullptr, ""},
    };
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    const std::string keptHome = oldHome ? oldHome : "";
    for (const Case& c : cases) {
        c.configHome ? setenv("XDG_CONFIG_HOME", c.configHome, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(gamepadMappingsPath(), c.path);
    }
    oldConfig ? setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    oldHome ? setenv("HOME", keptHome.c_str(), 1) : unsetenv("HOME");
    // No file is no fault and no line.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(loadGamepadMappings("/nonexistent/vordelk/gamecontrollerdb.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
