// The gamepad's buttons, its mappings and its coming and going.
#include "app/Gamepad.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/Input.h"
#include "game/GamepadMotion.h"
#include "globals.h"

MenuActionHook gamepadMenuHook = nullptr;

namespace {

// The buttons of the pad as the last frame saw them (all up with no pad).
unsigned char lastButtons[GLFW_GAMEPAD_BUTTON_LAST + 1] = {};

// The name each joystick came with, for the line when it goes (GLFW forgets it by then).
std::string connectedNames[GLFW_JOYSTICK_LAST + 1];

// The menu's buttons, in the order they are told when several come in one frame.
struct MenuButton {
    int button;
    MenuAction action;
};
const MenuButton menuButtons[] = {
    {GLFW_GAMEPAD_BUTTON_DPAD_UP, MenuAction::UP},       {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, MenuAction::DOWN},
    {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, MenuAction::LEFT},   {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, MenuAction::RIGHT},
    {GLFW_GAMEPAD_BUTTON_A, MenuAction::ACCEPT},         {GLFW_GAMEPAD_BUTTON_B, MenuAction::BACK},
};

std::string textOr(const char* text, const char* otherwise) { return text ? text : otherwise; }

// The whole of a file, read through interruptions; false with errno set (a folder, say).
bool readWholeFile(const std::string& path, std::string& text)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = errno;
            ::close(file);
            errno = error;
            return count == 0;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
}

} // namespace

std::string gamepadMappingsPath()
{
    // The XDG base directories: a relative XDG_CONFIG_HOME is to be ignored.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return std::string(configHome) + "/vordelk/gamecontrollerdb.txt";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/vordelk/gamecontrollerdb.txt";
    return "";
}

bool loadGamepadMappings(const std::string& path)
{
    if (path.empty() || (access(path.c_str(), F_OK) != 0 && errno == ENOENT))
        return true;
    std::string text;
    if (!readWholeFile(path, text)) {
        std::cerr << "ERROR in Gamepad: the mappings file " << path << " cannot be read: " << std::strerror(errno)
                  << std::endl;
        return false;
    }
    // GLFW takes the lines it can parse and notes a refused line as its last error, which is
    // cleared first so that an earlier error is not taken for the file's.
    glfwGetError(nullptr);
    glfwUpdateGamepadMappings(text.c_str());
    const char* description = nullptr;
    if (glfwGetError(&description) != GLFW_NO_ERROR) {
        std::cerr << "ERROR in Gamepad: the mappings file " << path << " has lines GLFW refuses ("
                  << textOr(description, "no reason given") << "); the others are used" << std::endl;
        return false;
    }
    return true;
}

void startGamepads()
{
    loadGamepadMappings(gamepadMappingsPath());
    // The pads plugged in already are known by name, for the line when one goes.
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id)
        if (glfwJoystickPresent(id) == GLFW_TRUE)
            connectedNames[id] = textOr(glfwJoystickIsGamepad(id) ? glfwGetGamepadName(id) : glfwGetJoystickName(id),
                                        "a joystick");
    glfwSetJoystickCallback(joystickCallback);
}

void joystickCallback(int joystick, int event)
{
    if (joystick < GLFW_JOYSTICK_1 || joystick > GLFW_JOYSTICK_LAST)
        return;
    if (event == GLFW_CONNECTED) {
        if (glfwJoystickIsGamepad(joystick) == GLFW_TRUE) {
            connectedNames[joystick] = textOr(glfwGetGamepadName(joystick), "a gamepad");
            std::cout << "GAMEPAD CONNECTED: " << connectedNames[joystick] << std::endl;
        } else {
            // Without a mapping GLFW cannot say which button is which: the GUID is what a line
            // of the user's mappings file would begin with.
            connectedNames[joystick] = textOr(glfwGetJoystickName(joystick), "a joystick");
            std::cout << "JOYSTICK CONNECTED WITHOUT GAMEPAD MAPPING: " << connectedNames[joystick] << " ("
                      << textOr(glfwGetJoystickGUID(joystick), "no GUID") << ")" << std::endl;
        }
    } else if (event == GLFW_DISCONNECTED) {
        std::cout << "GAMEPAD DISCONNECTED: " << (connectedNames[joystick].empty() ? "a joystick" : connectedNames[joystick])
                  << std::endl;
        connectedNames[joystick].clear();
    }
}

void pollGamepadButtons()
{
    GLFWgamepadstate state;
    if (readGamepad(state) < 0)
        std::memset(state.buttons, GLFW_RELEASE, sizeof state.buttons);
    // A button counts once, on the frame it goes down.
    bool down[GLFW_GAMEPAD_BUTTON_LAST + 1];
    for (int button = 0; button <= GLFW_GAMEPAD_BUTTON_LAST; ++button) {
        down[button] = state.buttons[button] == GLFW_PRESS && lastButtons[button] != GLFW_PRESS;
        lastButtons[button] = state.buttons[button];
    }

    // Over the paused game the d-pad, A and B are the options screen's; otherwise A sprays.
    if (paused) {
        if (gamepadMenuHook)
            for (const MenuButton& menu : menuButtons)
                if (down[menu.button])
                    gamepadMenuHook(menu.action);
    } else if (down[GLFW_GAMEPAD_BUTTON_A]) {
        runSprayCommand();
    }
    if (down[GLFW_GAMEPAD_BUTTON_START])
        setPaused(!paused);
    if (down[GLFW_GAMEPAD_BUTTON_BACK])
        runRestartCommand();
}
