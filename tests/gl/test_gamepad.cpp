// A gamepad plays the real game: scripted through the input seam (queryGamepad) on the seeded
// world, its left stick walks the skunk out of the cave and turns it, its trigger sprints, its
// right stick orbits the camera, A sprays, Start pauses and Back restarts the day. And the
// user's file of mappings: good lines are taken silently, refused ones cost one ERROR line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "GLTestContext.h"
#include "GameProcess.h"
#include "SavedGlobals.h"
#include "TestWorld.h"
#include "app/Gamepad.h"
#include "app/Input.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Camera.h"

namespace {

GLFWgamepadstate pad;

int scriptedPad(int joystick, GLFWgamepadstate* state)
{
    if (joystick != GLFW_JOYSTICK_1)
        return GLFW_FALSE;
    *state = pad;
    return GLFW_TRUE;
}

void restPad()
{
    pad = GLFWgamepadstate{};
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = -1.0f;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
}

bool noFrameDrawn() { return false; }

class PlayedWithAPad : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testWorld(SeededWorldOptions{}, [] {
                testing::internal::CaptureStdout();
                framebufferSizeCallback(window, 96, 64);
                testing::internal::GetCapturedStdout();
            }))
            GTEST_SKIP();
        ready = true;
        // The seeded world's keys and stepped clock (the saved globals, taken before the world was
        // first built, may be the game's own), and the scripted pad.
        useSeededSeams();
        queryGamepad = scriptedPad;
        // The pad moves the game; what it looks like is the other tests'.
        frameDrawFilter = noFrameDrawn;
        restPad();
        testing::internal::CaptureStdout();
        restartGame();
        setPaused(false);
        runSeededFrame();   // the pad's buttons as they rest
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        if (!ready)
            return;
        restPad();
        runSeededFrame();
        frameDrawFilter = nullptr;
        saved.restore();
    }
    // Frames of the game over seconds at 60 a second; what they printed.
    std::string play(double seconds)
    {
        testing::internal::CaptureStdout();
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0)
            runSeededFrame(1.0 / 60.0);
        return testing::internal::GetCapturedStdout();
    }
    // A button pressed for one frame and let go in the next.
    std::string press(int button)
    {
        pad.buttons[button] = GLFW_PRESS;
        std::string printed = play(1.0 / 60.0);
        pad.buttons[button] = GLFW_RELEASE;
        return printed + play(1.0 / 60.0);
    }
    // The skunk's heading on the ground, in radians.
    static float heading()
    {
        const glm::vec3 z(player->modelMatrix[2]);
        return std::atan2(z.x, z.z);
    }
    SavedGlobals saved;
    bool ready = false;
};

} // namespace

TEST_F(PlayedWithAPad, TheLeftStickWalksTheSkunkOutOfTheCaveAndASprays)
{
    const glm::vec3 start = player->position();
    EXPECT_TRUE(player->isHidden) << "the day starts in the cave";
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    play(3.0);
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = 0.0f;
    play(0.25);
    EXPECT_GT(glm::distance(player->position(), start), 12.0f) << "3 s at walking speed";
    EXPECT_FALSE(player->isHidden) << "out of the cave";
    EXPECT_FALSE(player->isInCave);
    const glm::vec3 stopped = player->position();
    play(0.5);
    EXPECT_LT(glm::distance(player->position(), stopped), 0.2f) << "the stick let go stops the skunk";

    // A sprays, at the carrots' cost.
    player->carrotsEaten = 3;
    const std::string sprayed = press(GLFW_GAMEPAD_BUTTON_A);
    EXPECT_EQ(sprayed, "PARTICLE SYSTEM RESPAWNED\n");
    EXPECT_TRUE(player->isSpraying);
    EXPECT_EQ(player->carrotsEaten, 0);
    // Held, it is one spray; with too few carrots, none.
    player->carrotsEaten = 3;
    pad.buttons[GLFW_GAMEPAD_BUTTON_A] = GLFW_PRESS;
    play(4.0);
    EXPECT_EQ(player->carrotsEaten, 3) << "one press, one spray";
}

TEST_F(PlayedWithAPad, TheStickTurnsTheTriggerSprintsAndTheRightStickOrbits)
{
    // Half-way left, for half a second: the skunk turns left at under the keys' rate.
    const float before = heading();
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = -0.6f;
    play(0.5);
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.0f;
    const float turned = std::remainder(heading() - before, 2.0f * static_cast<float>(M_PI));
    EXPECT_GT(turned, 0.3f) << "turned left";
    EXPECT_LT(turned, 0.5f * 3.4906585f) << "slower than a key turns";

    // Walking a second at walking pace, then a second at sprint speed.
    restartGame();
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    glm::vec3 from = player->position();
    play(1.0);
    const float walked = glm::distance(player->position(), from);
    EXPECT_FALSE(player->isSprinting);
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = 1.0f;
    from = player->position();
    const std::string sprinting = play(1.0);
    EXPECT_TRUE(player->isSprinting);
    EXPECT_GT(glm::distance(player->position(), from), 1.6f * walked) << "walked " << walked;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = 0.0f;
    play(0.1);

    // The right stick pushed right turns the camera about the standing skunk as the mouse does.
    const glm::vec3 p = player->position();
    const glm::vec3 offsetBefore = camera->position() - p;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = 1.0f;
    play(0.5);
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = 0.0f;
    const glm::vec3 offsetAfter = camera->position() - player->position();
    const float yaw = std::remainder(std::atan2(offsetAfter.x, offsetAfter.z) - std::atan2(offsetBefore.x, offsetBefore.z),
                                     2.0f * static_cast<float>(M_PI));
    EXPECT_LT(yaw, -0.5f) << "half a second of full deflection turns the view well round";
}

TEST_F(PlayedWithAPad, StartPausesAndBackRestartsTheDay)
{
    EXPECT_EQ(press(GLFW_GAMEPAD_BUTTON_START), "GAME PAUSED\n");
    EXPECT_TRUE(paused);
    // Paused, the stick walks nowhere.
    const glm::vec3 held = player->position();
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    play(0.5);
    EXPECT_LT(glm::distance(player->position(), held), 0.01f);
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = 0.0f;
    EXPECT_EQ(press(GLFW_GAMEPAD_BUTTON_START), "GAME RESUMED\n");
    EXPECT_FALSE(paused);

    const glm::vec3 start = player->position();
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
    play(1.0);
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = 0.0f;
    ASSERT_GT(glm::distance(player->position(), start), 3.0f);
    EXPECT_EQ(press(GLFW_GAMEPAD_BUTTON_BACK), "GAME RESTARTED\n");
    EXPECT_LT(glm::distance(player->position(), start), 0.6f) << "back at the day's start";
}

TEST(GamepadMappings, GoodLinesAreTakenAndRefusedOnesCostOneLine)
{
    if (!requireGL())
        return;
    const std::string folder = binaryPath("gl-gamepad-mappings");
    runCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    // An SDL-format line for a pad of our own making, and one GLFW cannot parse.
    const std::string guid = "03000000aaaa0000bbbb000000000000";
    const std::string good = guid + ",Test Pad,a:b0,b:b1,back:b6,start:b7,leftx:a0,lefty:a1,platform:Linux,\n";
    std::ofstream(folder + "/good.txt") << "# the user's pads\n" << good;
    std::ofstream(folder + "/bad.txt") << good << "0300000011112222,broken,a:b0,\n";

    testing::internal::CaptureStderr();
    EXPECT_TRUE(loadGamepadMappings(folder + "/good.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadGamepadMappings(folder + "/bad.txt"));
    const std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.rfind("ERROR in Gamepad: the mappings file " + folder + "/bad.txt has lines GLFW refuses", 0), 0u)
        << refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << refused;

    // A folder where the file should be cannot be read: one line.
    runCommand("mkdir -p '" + folder + "/folder.txt'");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadGamepadMappings(folder + "/folder.txt"));
    const std::string unreadable = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unreadable, "ERROR in Gamepad: the mappings file " + folder + "/folder.txt cannot be read: Is a directory\n");
    runCommand("rm -rf '" + folder + "'");
}
