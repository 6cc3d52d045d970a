// The gamepad's sticks and trigger as the skunk's intents: how far to walk and turn, whether to
// sprint, how far to orbit the camera. The skunk reads them beside its keys, so a pad and the
// keyboard command it the same way. No GL; the pad is read through the input seam (queryGamepad).
#pragma once

#include <glm/glm.hpp>

struct GLFWgamepadstate;

struct GamepadMotion {
    bool present = false;   // a gamepad answered
    float walk = 0.0f;      // -1 (back) .. 1 (forward), the left stick's up and down past its dead zone
    float turn = 0.0f;      // -1 (right) .. 1 (left), the left stick's left and right
    bool sprint = false;    // the right trigger pressed more than half-way
    glm::vec2 look{0.0f};   // -1 .. 1 each, the right stick as the mouse moves: x right, y down
};

// A stick's share of deflection inside which it counts as at rest: worn sticks never rest at 0.
constexpr float GAMEPAD_DEAD_ZONE = 0.2f;

// The intents of one pad state.
GamepadMotion gamepadMotion(const GLFWgamepadstate& state);

// The state of the first joystick that answers queryGamepad (the lowest id): its id, or -1 when
// none does (no pad, or none GLFW has a mapping for).
int readGamepad(GLFWgamepadstate& state);

// The intents of that joystick, or with none every intent at rest; its id (or -1) in joystick.
GamepadMotion readGamepadMotion(int* joystick = nullptr);

// Cursor units the right stick looks by over seconds (the mouse's units, so the look turns as
// the mouse turns it): at full deflection about 150 degrees a second.
glm::vec2 gamepadLookOffset(const GamepadMotion& motion, float seconds);
