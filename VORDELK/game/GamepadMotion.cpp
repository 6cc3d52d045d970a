// The gamepad's sticks and trigger as the skunk's intents.
#include "game/GamepadMotion.h"

#include <cmath>

#include <GLFW/glfw3.h>

#include "game/FollowCamera.h"
#include "globals.h"

namespace {

// Radians a second the right stick turns the view at full deflection.
const float LOOK_RATE = 2.6f;

// A stick's position with its dead zone taken out: 0 inside it, then rising from 0 at its edge to
// 1 at full deflection, so a slow walk starts at the edge instead of jumping to a fifth of the speed.
// The zone is round (the stick's distance from the centre), so a push along a diagonal is not
// cut short on either axis.
glm::vec2 stick(float x, float y)
{
    const glm::vec2 raw(x, y);
    const float length = glm::length(raw);
    if (length <= GAMEPAD_DEAD_ZONE)
        return glm::vec2(0.0f);
    const float scaled = std::fmin(1.0f, (length - GAMEPAD_DEAD_ZONE) / (1.0f - GAMEPAD_DEAD_ZONE));
    return raw / length * scaled;
}

} // namespace

GamepadMotion gamepadMotion(const GLFWgamepadstate& state)
{
    GamepadMotion motion;
    motion.present = true;
    // GLFW's sticks are negative up and left.
    const glm::vec2 left = stick(state.axes[GLFW_GAMEPAD_AXIS_LEFT_X], state.axes[GLFW_GAMEPAD_AXIS_LEFT_Y]);
    motion.walk = -left.y;
    motion.turn = -left.x;
    // A trigger rests at -1 and is fully pressed at 1.
    motion.sprint = state.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] > 0.0f;
    motion.look = stick(state.axes[GLFW_GAMEPAD_AXIS_RIGHT_X], state.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y]);
    return motion;
}

int readGamepad(GLFWgamepadstate& state)
{
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id)
        if (queryGamepad(id, &state) == GLFW_TRUE)
            return id;
    return -1;
}

GamepadMotion readGamepadMotion(int* joystick)
{
    GLFWgamepadstate state;
    const int id = readGamepad(state);
    if (joystick)
        *joystick = id;
    return id < 0 ? GamepadMotion() : gamepadMotion(state);
}

glm::vec2 gamepadLookOffset(const GamepadMotion& motion, float seconds)
{
    return motion.look * (LOOK_RATE * seconds / FollowCamera::MOUSE_SENSITIVITY);
}
