// Shared OpenGL context for the tests that run in the test process: one hidden GLFW window
// with a 3.3 core context on the (virtual) display, opened on first use and kept until exit.
#pragma once

#include <string>

struct GLFWwindow;

// Opens (once) and makes current the hidden test window; returns null when no display.
GLFWwindow* glTestWindow();

// Skips the current test (GTEST_SKIP is not usable from a helper) when there is no context:
// use as  if (!requireGL()) return;  — it records a failure, since GL tests must run under ./test.
bool requireGL();

// Paths of the checkout and of the build directory (the game's working directory).
std::string sourcePath(const std::string& relative);
std::string binaryPath(const std::string& relative);

// Reads back the default framebuffer's RGB pixels (bottom row first) of the current context.
struct Pixels {
    int width = 0;
    int height = 0;
    std::string rgb;   // width * height * 3 bytes
    unsigned char at(int x, int y, int channel) const
    {
        return static_cast<unsigned char>(rgb[(static_cast<size_t>(y) * width + x) * 3 + channel]);
    }
};
Pixels readFramebuffer(int width, int height);
bool writePng(const std::string& path, const Pixels& pixels);
