// The gamepad's buttons and its coming and going: A sprays, Start pauses, Back restarts, and
// while the game is paused the d-pad, A and B navigate the options screen. The sticks and the
// trigger are the skunk's own intents (game/GamepadMotion). Every pad is read through the input
// seam (queryGamepad), so tests script one without hardware.
#pragma once

#include <string>

// What the pad asks of a menu.
enum class MenuAction { UP, DOWN, LEFT, RIGHT, ACCEPT, BACK };
using MenuActionHook = void (*)(MenuAction action);
// Told of each d-pad, A and B press while the game is paused; null: the presses do nothing.
extern MenuActionHook gamepadMenuHook;

// The user's own file of SDL-format gamepad mappings, beside the settings:
// $XDG_CONFIG_HOME/vordelk/gamecontrollerdb.txt (or ~/.config/vordelk/); "" without a home.
std::string gamepadMappingsPath();

// Adds the mappings of path to those GLFW carries. A missing file is no fault and says nothing;
// one that cannot be read, or with lines GLFW refuses, gives one ERROR line naming it (the good
// lines are taken still). True when nothing went wrong.
bool loadGamepadMappings(const std::string& path);

// Once, after glfwInit: the user's mappings, and the callback that notices pads plugged in or out.
void startGamepads();

// GLFW joystick callback: one console line for a pad plugged in ("GAMEPAD CONNECTED: " and its
// name, or "JOYSTICK CONNECTED WITHOUT GAMEPAD MAPPING: " and its name and GUID when GLFW has no
// mapping for it) or out ("GAMEPAD DISCONNECTED: " and the name it came with).
void joystickCallback(int joystick, int event);

// Once a frame, after the events: the buttons pressed since the last frame run their commands (a
// held button runs once). A pad that goes away releases its buttons.
void pollGamepadButtons();
