// Start-up of the process, up to the moment the world is built.
#include "app/Startup.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/FullScreen.h"
#include "app/Gamepad.h"
#include "app/Input.h"
#include "app/LeakCheck.h"
#include "globals.h"

namespace {
const char* const USAGE = "USAGE: <resolution width> <resolution height> <fullscreen? 0/1>\n";

// The build sets the version from the project's one number.
#ifndef VORDELK_VERSION
#define VORDELK_VERSION "unknown"
#endif

// What --help prints after the usage line: the day's goal and the main keys, in a few lines.
const char* const HELP =
    "With no arguments VORDELK opens a 1280 x 768 full-screen window; 800 600 0 opens an 800 x 600 window.\n"
    "You are a skunk with one day: eat 10 carrots and get back into your cave before dusk,\n"
    "and hide in a bush or the cave, or spray smoke, when the eagle dives.\n"
    "Keys: W/S walk, A/D turn, left Shift sprint, the mouse turns the camera and the wheel zooms,\n"
    "      F sprays smoke (3 carrots), P pauses, M sound off/on, Tab the free camera (Q/E up/down),\n"
    "      Backspace a new day, F1 every key, F2-F12 render settings, Escape quits.\n"
    "Its data is found beside the game as built or installed, or in the folder $VORDELK_DATA_DIR names.\n";

template <typename T>
bool readArgument(const char* text, T& value)
{
    std::istringstream stream{std::string(text)};
    stream >> value;
    return !stream.fail();
}

// True when a display is set for GLFW to open the window on. Without one GLFW fails to start
// and says nothing a player could act on, so the game says it itself.
bool haveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0')
            return true;
    }
    return false;
}

// GLFW's description of its last error, or "" when it gave none.
std::string glfwFailure()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "";
}

// Whether the driver can draw a window of width x height: its viewport, renderbuffer and
// texture limits (the game makes targets of the window's size), read from the context of a
// hidden 1 x 1 window. A window beyond them ends in a window-system error (an X BadValue) while
// GLFW creates it, so the size is checked before, with a line the player can act on.
bool driverDrawsWindowOf(int width, int height)
{
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* probe = glfwCreateWindow(1, 1, "VORDELK", nullptr, nullptr);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    if (!probe)
        return true;   // the game's own window then fails and says so
    glfwMakeContextCurrent(probe);
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    GLint texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(probe);
    const int maxWidth = std::min({viewport[0], renderbuffer, texture});
    const int maxHeight = std::min({viewport[1], renderbuffer, texture});
    if (width <= maxWidth && height <= maxHeight)
        return true;
    std::cerr << "ERROR: the window cannot be " << width << " x " << height << ": this display draws at most "
              << maxWidth << " x " << maxHeight << std::endl;
    return false;
}
}

bool parseCommandLine(int argc, const char* const* argv, bool& fullscreen)
{
    if (argc == 1)
        return true;
    if (argc == 4 && readArgument(argv[1], windowWidth) && readArgument(argv[2], windowHeight)
        && readArgument(argv[3], fullscreen))
        return true;
    std::cout << USAGE;
    return false;
}

bool answerInformationRequest(int argc, const char* const* argv)
{
    if (argc != 2)
        return false;
    const std::string argument = argv[1];
    if (argument == "--help") {
        std::cout << USAGE << HELP;
        return true;
    }
    if (argument == "--version") {
        std::cout << "VORDELK " << VORDELK_VERSION << std::endl;
        return true;
    }
    return false;
}

int openWindow(bool fullscreen)
{
    if (!haveDisplay()) {
        std::cerr << "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; run it in a desktop session or under "
                     "xvfb-run -a (./play and bench/run start a virtual display themselves)" << std::endl;
        return 1;
    }
    if (!glfwInit()) {
        std::cerr << "ERROR: GLFW cannot start: " << glfwFailure() << std::endl;
        return 1;
    }

    glfwWindowHint(GLFW_REFRESH_RATE, 60);
    // Single-sampled: the 3D passes draw into a multisampled target of their own (SceneTarget),
    // resolved into the window; the display over it needs no samples, and a multisampled window
    // would cost its clear, resolve and swap every frame whatever the render scale.
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;

    // A window within the screen always fits; a larger one is checked against the driver, also
    // a full-screen one, which GLFW first makes at the asked size before it takes the
    // monitor's closest mode.
    const bool largerThanScreen = !mode || windowWidth > mode->width || windowHeight > mode->height;
    if (largerThanScreen && !driverDrawsWindowOf(windowWidth, windowHeight)) {
        keepLibrariesLoadedUntilExit();
        glfwTerminate();
        return 1;
    }
    // GLFW asserts on a negative size instead of refusing it: refuse every empty size here.
    if (windowWidth > 0 && windowHeight > 0)
        window = glfwCreateWindow(windowWidth, windowHeight, "VORDELK", fullscreen ? monitor : nullptr, nullptr);
    if (!window) {
        std::cerr << "ERROR: Failed to open GLFW window.\n";
        keepLibrariesLoadedUntilExit();
        glfwTerminate();
        return 1;
    }
    if (mode)
        glfwSetWindowPos(window, mode->width / 2 - windowWidth / 2, mode->height / 2 - windowHeight / 2);
    // Where the window comes back to from full screen: centred at the asked size.
    noteWindowOpened(fullscreen, mode ? mode->width / 2 - windowWidth / 2 : 0,
                     mode ? mode->height / 2 - windowHeight / 2 : 0, windowWidth, windowHeight);

    glfwMakeContextCurrent(window);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPos(window, 0.0, 0.0);

    // A full-screen window takes the monitor's closest video mode: from here on the size is
    // the framebuffer's, so the viewport and everything built in init agree with it.
    glfwGetFramebufferSize(window, &windowWidth, &windowHeight);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glViewport(0, 0, windowWidth, windowHeight);

    std::cout << "OpenGL " << glGetString(GL_VERSION) << std::endl;
    std::cout << "GLSL " << glGetString(GL_SHADING_LANGUAGE_VERSION) << std::endl;

    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK)
        std::cerr << glewGetErrorString(glewResult);
    // Some set-ups report an error although every entry point was loaded; without them the
    // first GL call of init would crash.
    if (glewResult != GLEW_OK && (!glCreateProgram || !glGenVertexArrays || !glGenFramebuffers)) {
        std::cerr << std::endl;
        keepLibrariesLoadedUntilExit();
        glfwTerminate();
        return 1;
    }

    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetWindowFocusCallback(window, windowFocusCallback);
    glfwSetWindowIconifyCallback(window, windowIconifyCallback);
    startGamepads();
    return 0;
}
