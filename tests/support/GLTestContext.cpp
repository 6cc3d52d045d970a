// The shared hidden test window and small helpers for pixel read-back.
#include "GLTestContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <dirent.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <FreeImage.h>
#include <gtest/gtest.h>

#include "globals.h"
#include "render/ShadowMaps.h"

// Gives the GL tests one hidden window and context for the whole run, and the helpers they share
// around it: checks that fail a test without a display or context, paths, picture read-back and
// saving, a count of live GL objects, and a generated ground mesh. The window is made on the first
// call and made current again on later ones. The helpers that call GL work on whatever context and
// framebuffer are current, so requireGL() or glTestWindow() has to come first.
GLFWwindow* glTestWindow()
{
    static GLFWwindow* testWindow = nullptr;
    static bool tried = false;
    // A failed first try is remembered as well: later calls return null at once instead of
    // starting GLFW again.
    if (tried) {
        if (testWindow)
            glfwMakeContextCurrent(testWindow);
        return testWindow;
    }
    tried = true;
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    testWindow = glfwCreateWindow(320, 240, "VORDELK tests", nullptr, nullptr);
    if (!testWindow)
        return nullptr;
    glfwMakeContextCurrent(testWindow);
    // Has GLEW load entry points even where the extension string does not list them, as a core
    // profile needs with older GLEW releases.
    glewExperimental = GL_TRUE;
    glewInit();
    // glewInit can leave a GL error behind in a core profile; it is cleared here so that a test
    // checking glGetError does not get the blame.
    while (glGetError() != GL_NO_ERROR) {
    }
    window = testWindow;   // the game's global, for code that reads keys or registers callbacks
    return testWindow;
}

bool haveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as no display.
        if (value && value[0] != '\0')
            return true;
    }
    return false;
}

bool requireDisplay()
{
    if (haveDisplay())
        return true;
    // A missing display fails the test rather than skipping it, so a run without one cannot pass
    // unnoticed.
    ADD_FAILURE() << "no display: run under xvfb-run, or through ./test";
    return false;
}

bool requireGL()
{
    if (!requireDisplay())
        return false;
    if (glTestWindow())
        return true;
    ADD_FAILURE() << "no OpenGL context: run the GL tests on a display (./test starts Xvfb)";
    return false;
}

std::string sourcePath(const std::string& relative) { return std::string(VORDELK_SOURCE_DIR) + "/" + relative; }
std::string binaryPath(const std::string& relative) { return std::string(VORDELK_BINARY_DIR) + "/" + relative; }

std::string testOutputPath(const std::string& relative)
{
    const std::filesystem::path path = binaryPath("test-output/" + relative);
    std::error_code ignored;   // a folder that cannot be made shows as the file's write failing
    // The parent of the full path is made, so relative may itself contain folders.
    std::filesystem::create_directories(path.parent_path(), ignored);
    return path.string();
}

Pixels readFramebuffer(int width, int height)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgb.assign(static_cast<size_t>(width) * height * 3, '\0');
    // Rows are packed without padding to fit the buffer. With GL's default alignment of 4, a
    // picture 5 pixels wide would take 16 bytes a row instead of 15 and overrun it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.rgb.data());
    return pixels;
}

bool writePng(const std::string& path, const Pixels& pixels)
{
    FIBITMAP* bitmap = FreeImage_Allocate(pixels.width, pixels.height, 24);
    if (!bitmap)
        return false;
    for (int y = 0; y < pixels.height; ++y) {
        // FreeImage's scanline 0 is the bottom row, as is the first row glReadPixels returns, so y
        // is used for both without a flip.
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < pixels.width; ++x) {
            // FreeImage's channel order depends on the platform, so its index constants are used
            // rather than 0, 1, 2.
            row[x * 3 + FI_RGBA_RED] = pixels.at(x, y, 0);
            row[x * 3 + FI_RGBA_GREEN] = pixels.at(x, y, 1);
            row[x * 3 + FI_RGBA_BLUE] = pixels.at(x, y, 2);
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0) != 0;
    FreeImage_Unload(bitmap);
    return saved;
}

std::string GLObjectCount::text() const
{
    // Enough room: seven numbers of at most 11 characters and 87 characters of words.
    char line[200];
    std::snprintf(line, sizeof line,
                  "%d textures, %d buffers, %d vertex arrays, %d framebuffers, %d renderbuffers, %d programs, "
                  "%d shaders",
                  textures, buffers, vertexArrays, framebuffers, renderbuffers, programs, shaders);
    return line;
}

namespace {
// One past the newest name of a kind, plus a margin (a name made and released at once), and
// at least the given count.
template <typename Make, typename Release>
GLuint namesUpTo(Make make, Release release, GLuint atLeast)
{
    GLuint probe = 0;
    make(1, &probe);
    release(1, &probe);
    // With a probe of 40 and atLeast 0 the limit is 296, so names 1 to 295 are looked at; an
    // atLeast of 1000 raises it to 1000.
    return std::max(probe + 256, atLeast);
}
}

GLObjectCount liveGLObjects(GLuint namesAtLeast)
{
    const GLuint textureNames = namesUpTo(glGenTextures, glDeleteTextures, namesAtLeast);
    const GLuint bufferNames = namesUpTo(glGenBuffers, glDeleteBuffers, namesAtLeast);
    const GLuint arrayNames = namesUpTo(glGenVertexArrays, glDeleteVertexArrays, namesAtLeast);
    const GLuint framebufferNames = namesUpTo(glGenFramebuffers, glDeleteFramebuffers, namesAtLeast);
    const GLuint renderbufferNames = namesUpTo(glGenRenderbuffers, glDeleteRenderbuffers, namesAtLeast);
    // glCreateProgram returns its name instead of filling an array, so it does not fit namesUpTo
    // and the same sum is done here.
    const GLuint programNames = [namesAtLeast] {
        const GLuint probe = glCreateProgram();
        glDeleteProgram(probe);
        return std::max(probe + 256, namesAtLeast);
    }();
    GLObjectCount count;
    // Name 0 is never an object, so counting starts at 1. glIsTexture and its like are false for a
    // name that was generated but never bound, so such names are not counted.
    for (GLuint name = 1; name < textureNames; ++name)
        count.textures += glIsTexture(name) ? 1 : 0;
    for (GLuint name = 1; name < bufferNames; ++name)
        count.buffers += glIsBuffer(name) ? 1 : 0;
    for (GLuint name = 1; name < arrayNames; ++name)
        count.vertexArrays += glIsVertexArray(name) ? 1 : 0;
    for (GLuint name = 1; name < framebufferNames; ++name)
        count.framebuffers += glIsFramebuffer(name) ? 1 : 0;
    for (GLuint name = 1; name < renderbufferNames; ++name)
        count.renderbuffers += glIsRenderbuffer(name) ? 1 : 0;
    // Programs and shaders draw their names from one shared set, so one range serves both.
    for (GLuint name = 1; name < programNames; ++name) {
        count.programs += glIsProgram(name) ? 1 : 0;
        count.shaders += glIsShader(name) ? 1 : 0;
    }
    return count;
}

std::vector<float> readLitShadowMap()
{
    // With useVSM a texel is two floats from the moments' colour attachment; otherwise it is one
    // depth value. The size here and the format read below must change together.
    std::vector<float> texels(static_cast<size_t>(SHADOW_MAP_SIZE) * SHADOW_MAP_SIZE * (useVSM ? 2 : 1));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, useVSM ? shadowMomentsFBO : shadowMapFBO);
    if (useVSM)
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, useVSM ? GL_RG : GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
    // The read binding goes back to the default framebuffer, whatever was bound before, so a later
    // readFramebuffer() reads the window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return texels;
}

int errorLineCount(const std::string& text)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind("ERROR", 0) == 0 ? 1 : 0;
    return count;
}

std::vector<std::string> folderEntries(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as one without matches. Names
    // come in the order readdir gives, unsorted, and an empty prefix lets "." and ".." in too.
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        closedir(directory);
    }
    return names;
}

// Writes a flat square centred on the origin, with (cells + 1) squared vertices and two triangles
// a cell. For cells 2 and width 10 the vertices lie at -5, 0 and 5 on both axes: 9 vertices, 8
// triangles. cells must be at least 1, as the coordinates are divided by it.
void writeGroundGridObj(std::ostream& obj, int cells, float width)
{
    const float half = 0.5f * width;
    for (int row = 0; row <= cells; ++row)
        for (int column = 0; column <= cells; ++column) {
            obj << "v " << -half + width * float(column) / float(cells) << " 0 " << -half + width * float(row) / float(cells)
                << "\n";
            obj << "vt " << float(column) / float(cells) << " " << float(row) / float(cells) << "\n";
        }
    obj << "vn 0 1 0\n";
    const auto corner = [&](int column, int row) {
        // OBJ indices start at 1 and follow the row by row order written above: with cells 2,
        // column 1 of row 1 is 1 * 3 + 1 + 1 = 5. Position and texture coordinate share the index;
        // the single normal is 1.
        const int index = row * (cells + 1) + column + 1;
        return std::to_string(index) + "/" + std::to_string(index) + "/1";
    };
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            // Both triangles run counter-clockwise seen from above, agreeing with the upward
            // normal; the other order would be culled from above under GL's default front face.
            obj << "f " << corner(column, row) << " " << corner(column, row + 1) << " " << corner(column + 1, row) << "\n";
            obj << "f " << corner(column + 1, row) << " " << corner(column, row + 1) << " " << corner(column + 1, row + 1)
                << "\n";
        }
}

void useRunWideGlState()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Uploaded rows are read as tightly packed, so RGB or one-channel images of any width come out
    // unsheared.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}
