// Shared OpenGL context for the tests that run in the test process: one hidden GLFW window
// with a 3.3 core context on the (virtual) display, opened on first use and kept until exit.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct GLFWwindow;

// Opens (once) and makes current the hidden test window; returns null when no display.
GLFWwindow* glTestWindow();

// Whether a display is set for windows to open on (DISPLAY or WAYLAND_DISPLAY).
bool haveDisplay();

// For tests that need a window: without a display, records one failure with a plain message
// ("no display: run under xvfb-run, or through ./test") and returns false, so the test stops
// at once:  if (!requireDisplay()) return;
bool requireDisplay();

// Ends the current test (GTEST_SKIP is not usable from a helper) when there is no context:
// use as  if (!requireGL()) return;  — it records a failure, since GL tests must run under ./test.
bool requireGL();

// Paths of the checkout and of the build directory (the game's working directory).
std::string sourcePath(const std::string& relative);
std::string binaryPath(const std::string& relative);
// Where a test writes what it leaves for people to look at (pictures, generated shaders and
// models): build/test-output/<relative>, its folders made. The capture tool's review pictures
// are in build/review/, apart from these.
std::string testOutputPath(const std::string& relative);

// Flat ground at height 0, width units square and centred on the origin, as the vertex, texture
// coordinate, normal and face lines of an OBJ model: a grid of cells x cells cells, each cell's
// diagonal as the terrain's generator lays it, so the terrain renderer draws it in pieces.
void writeGroundGridObj(std::ostream& obj, int cells, float width);

// The GL state the game keeps for its whole run, on the current context: depth testing, back-face
// culling, blending by source alpha, unpack alignment 1.
void useRunWideGlState();

// How many lines of a console text begin with "ERROR".
int errorLineCount(const std::string& text);

// The names in a folder that begin with prefix (none when the folder cannot be read), in the
// folder's own order.
std::vector<std::string> folderEntries(const std::string& folder, const std::string& prefix);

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

// The live GL objects of each kind in the current context.
struct GLObjectCount {
    int textures = 0, buffers = 0, vertexArrays = 0, framebuffers = 0, renderbuffers = 0, programs = 0, shaders = 0;
    bool operator==(const GLObjectCount& o) const
    {
        return textures == o.textures && buffers == o.buffers && vertexArrays == o.vertexArrays &&
               framebuffers == o.framebuffers && renderbuffers == o.renderbuffers && programs == o.programs &&
               shaders == o.shaders;
    }
    std::string text() const;
};
// Counts them by asking about every name up to a little past the newest one of each kind (the
// driver hands out names counting upwards), and at least up to namesAtLeast (a driver that
// hands freed names out again may give a new name below older live ones).
GLObjectCount liveGLObjects(unsigned int namesAtLeast = 0);
bool writePng(const std::string& path, const Pixels& pixels);

// The whole shadow map the lit pass reads in the current mode, as the last pass left it, texel
// by texel: depths, or the blurred moments (depth, depth squared) of each texel.
std::vector<float> readLitShadowMap();
