// Shader programs: every way building one can fail ends the process with exit code 1 and one
// line on standard error; sources with Windows line ends build like any other.
#include <filesystem>
#include <fstream>
#include <string>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "scene/Shader.h"

namespace {

const char* const VERTEX_SOURCE =
    "#version 330 core\n"
    "layout(location = 0) in vec3 position;\n"
    "out vec3 color;\n"
    "void main() {\n"
    "    color = position * 0.5 + 0.5;\n"
    "    gl_Position = vec4(position, 1.0);\n"
    "}\n";

const char* const FRAGMENT_SOURCE =
    "#version 330 core\n"
    "in vec3 color;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = vec4(color, 1.0);\n"
    "}\n";

class ShaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The child of a death test re-runs the test from the start and opens its own context,
        // instead of sharing the parent's display connection after a fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = binaryPath(std::string("test-scratch/shader/") + info->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }

    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = directory + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string directory;
};

// Whole standard error must be exactly one line with this start (ERE, anchored).
std::string onlyLine(const std::string& pattern) { return "^" + pattern + "\n$"; }

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

TEST_F(ShaderTest, BuildsAWorkingProgram)
{
    if (!requireGL())
        return;
    Shader shader(write("ok.vert", VERTEX_SOURCE), write("ok.frag", FRAGMENT_SOURCE));
    EXPECT_NE(shader.program, 0u);
    EXPECT_NE(shader.vertexShader, 0u);
    EXPECT_NE(shader.fragmentShader, 0u);
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    GLint attached = 0;
    glGetProgramiv(shader.program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
}

TEST_F(ShaderTest, WindowsLineEndsBuildLikeUnixOnes)
{
    if (!requireGL())
        return;
    auto crlf = [](std::string text) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    Shader shader(write("crlf.vert", crlf(VERTEX_SOURCE)), write("crlf.frag", crlf(FRAGMENT_SOURCE)));
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // The program is usable: its attribute and output survive the line ends.
    EXPECT_EQ(glGetAttribLocation(shader.program, "position"), 0);
    EXPECT_EQ(glGetFragDataLocation(shader.program, "fragColor"), 0);
}

TEST_F(ShaderTest, MissingVertexSourceNamesItsPathBeforeTheFragmentIsOpened)
{
    if (!requireGL())
        return;
    const std::string vertexPath = directory + "/missing.vert";
    const std::string fragmentPath = directory + "/also-missing.frag";
    // Only the vertex path may be reported: the process ends before the fragment is read.
    EXPECT_EXIT(Shader(vertexPath, fragmentPath), ::testing::ExitedWithCode(1),
                onlyLine("ERROR in Shader::loadShader: Could not read shader file " + escaped(vertexPath)));
}

TEST_F(ShaderTest, MissingFragmentSourceNamesItsPath)
{
    if (!requireGL())
        return;
    const std::string vertexPath = write("ok.vert", VERTEX_SOURCE);
    const std::string fragmentPath = directory + "/missing.frag";
    EXPECT_EXIT(Shader(vertexPath, fragmentPath), ::testing::ExitedWithCode(1),
                onlyLine("ERROR in Shader::loadShader: Could not read shader file " + escaped(fragmentPath)));
}

TEST_F(ShaderTest, UnusableSourcesEndTheProcessWithTheDriversLog)
{
    if (!requireGL())
        return;
    struct BadSource {
        std::string name;
        std::string vertex;
        std::string fragment;
    };
    const std::string garbage("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\x13\x37\n\x01\x02", 18);
    const BadSource cases[] = {
        {"empty vertex file", "", FRAGMENT_SOURCE},
        {"binary garbage as fragment", VERTEX_SOURCE, garbage},
        {"fragment syntax error", VERTEX_SOURCE, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n"},
    };
    for (const BadSource& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string vertexPath = write("bad.vert", c.vertex);
        const std::string fragmentPath = write("bad.frag", c.fragment);
        // "GLSL ERROR: " opens standard error, followed by the driver's compile log.
        EXPECT_EXIT(Shader(vertexPath, fragmentPath), ::testing::ExitedWithCode(1), "^GLSL ERROR: [^\n]*error");
    }
}

// The definitions a program is built with go in after #version; the driver's log still names
// the line of the file where the fault is (line 5 here, after two definitions).
TEST_F(ShaderTest, ErrorLinesAreTheFilesOwnWithDefinitionsInserted)
{
    if (!requireGL())
        return;
    const std::string fragment =
        "// a comment before the version\n"
        "#version 330 core\n"
        "out vec4 fragColor;\n"
        "void main() {\n"
        "    fragColor = vec4(1.0) + undeclaredName;\n"
        "}\n";
    const std::string vertexPath = write("lines.vert", VERTEX_SOURCE);
    const std::string fragmentPath = write("lines.frag", fragment);
    EXPECT_EXIT(Shader(vertexPath, fragmentPath, "#define FIRST 1\n#define SECOND 1\n"), ::testing::ExitedWithCode(1),
                "^GLSL ERROR: [^\n]*0:5\\([0-9]+\\): error[^\n]*undeclaredName");
}

TEST_F(ShaderTest, MismatchedStagesFailAtTheLink)
{
    if (!requireGL())
        return;
    // Both compile on their own; the vertex stage writes a vec3 the fragment reads as vec4.
    const std::string fragment =
        "#version 330 core\n"
        "in vec4 color;\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = color; }\n";
    const std::string vertexPath = write("link.vert", VERTEX_SOURCE);
    const std::string fragmentPath = write("link.frag", fragment);
    EXPECT_EXIT(Shader(vertexPath, fragmentPath), ::testing::ExitedWithCode(1),
                "^GLSL ERROR: [^\n]*color");
}

}   // namespace
