// Full screen and back.
#include "app/FullScreen.h"

#include <iostream>

#include <GLFW/glfw3.h>

#include "globals.h"

namespace {

// Where the window was last as a window: its place and size come back with it.
struct WindowedPlace {
    int x = 0;
    int y = 0;
    int width = 1280;
    int height = 768;
};
WindowedPlace windowed;

// The monitor under the middle of the window (the player's screen of several), else the primary.
GLFWmonitor* monitorUnderWindow(const WindowedPlace& place)
{
    const int middleX = place.x + place.width / 2;
    const int middleY = place.y + place.height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        glfwGetMonitorPos(monitors[i], &x, &y);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode && middleX >= x && middleX < x + mode->width && middleY >= y && middleY < y + mode->height)
            return monitors[i];
    }
    return glfwGetPrimaryMonitor();
}

} // namespace

void noteWindowOpened(bool onMonitor, int x, int y, int width, int height)
{
    fullScreen = onMonitor;
    windowed = {x, y, width, height};
}

void toggleFullScreen()
{
    if (!window)
        return;
    if (!fullScreen) {
        // Where the window is now is where it comes back to.
        glfwGetWindowPos(window, &windowed.x, &windowed.y);
        glfwGetWindowSize(window, &windowed.width, &windowed.height);
        GLFWmonitor* monitor = monitorUnderWindow(windowed);
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            std::cerr << "ERROR: full screen: no monitor to cover" << std::endl;
            return;
        }
        // At the monitor's own mode: no mode switch, so the switch is quick and the desktop
        // keeps its resolution.
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(window, nullptr, windowed.x, windowed.y, windowed.width, windowed.height, GLFW_DONT_CARE);
    }
    fullScreen = glfwGetWindowMonitor(window) != nullptr;
    std::cout << (fullScreen ? "FULL SCREEN ENABLED" : "FULL SCREEN DISABLED") << std::endl;
}

void setFullScreen(bool on)
{
    if (on != fullScreen)
        toggleFullScreen();
}

void lastWindowedSize(int& width, int& height)
{
    if (window && !fullScreen) {
        glfwGetWindowSize(window, &width, &height);
        return;
    }
    width = windowed.width;
    height = windowed.height;
}
