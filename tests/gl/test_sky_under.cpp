// The sky drawn under the resolved picture of the multisampled scene target, by the share of each
// pixel its samples left uncovered: against the sky drawn first over every sample and the
// picture over it (what 4 samples make of an edge by definition), pixel by pixel. A slanted edge
// of an opaque triangle crosses pixels at every coverage; a half-transparent quad, blended with
// the run's blending as the smoke is, lies over the sky and over the triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "render/SceneTarget.h"
#include "render/Sky.h"
#include "render/SkyRenderer.h"

namespace {

const int WIDTH = 64;
const int HEIGHT = 32;

// A flat colour at clip-space positions.
const char* const FLAT_VERTEX = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.5, 1.0); }
)";
const char* const FLAT_FRAGMENT = R"(#version 330 core
uniform vec4 colour;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = colour; }
)";

GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

class SkyUnder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!requireGL())
            GTEST_SKIP();
        useRunWideGlState();
        program = glCreateProgram();
        const GLuint vertex = compile(GL_VERTEX_SHADER, FLAT_VERTEX);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, FLAT_FRAGMENT);
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &buffer);
        sky.colours = skyColoursAt(0.25f);
        sky.sunDirection = glm::normalize(glm::vec3(0.3f, 0.4f, -1.0f));
        // Both build programs, so they are made once the context is there.
        target = std::make_unique<SceneTarget>();
        skyRenderer = std::make_unique<SkyRenderer>();
        target->resize(WIDTH, HEIGHT);
        ASSERT_TRUE(target->multisampled()) << "the driver gave no multisampled target";
    }
    void TearDown() override
    {
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
        target.reset();
        skyRenderer.reset();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A flat-coloured shape (clip-space x, y pairs, a triangle list), blended as the run blends.
    void drawFlat(const std::vector<float>& positions, const glm::vec4& colour)
    {
        glUseProgram(program);
        glUniform4f(glGetUniformLocation(program, "colour"), colour.r, colour.g, colour.b, colour.a);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
                     GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(positions.size() / 2));
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glBindVertexArray(0);
    }
    // The opaque triangle with a slanted edge, then the half-transparent quad over it and the sky.
    void drawPicture()
    {
        drawFlat({-1.0f, -1.0f, 0.1f, -1.0f, -0.6f, 1.0f}, glm::vec4(0.85f, 0.2f, 0.1f, 1.0f));
        drawFlat({-0.5f, -0.2f, 0.9f, -0.2f, 0.9f, 0.8f, -0.5f, -0.2f, 0.9f, 0.8f, -0.5f, 0.8f},
                 glm::vec4(0.3f, 0.3f, 0.3f, 0.5f));
    }
    std::vector<unsigned char> resolved()
    {
        std::vector<unsigned char> rgba(static_cast<size_t>(WIDTH) * HEIGHT * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target->resolveFBO);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return rgba;
    }

    std::unique_ptr<SceneTarget> target;
    std::unique_ptr<SkyRenderer> skyRenderer;
    FrameSky sky;
    GLuint program = 0, vao = 0, buffer = 0;
    const glm::mat4 view = glm::mat4(1.0f);
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 2.0f, 0.1f, 100.0f);
};

} // namespace

TEST_F(SkyUnder, IsTheExactMixAtEdgesAndBehindTheBlendedSmoke)
{
    // By definition: the sky over every sample first (the cleared depth lets all through), the
    // picture over it, the samples averaged.
    target->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    skyRenderer->draw(sky, view, projection);
    drawPicture();
    target->resolve(2 * WIDTH, 2 * HEIGHT);   // smaller than the window: into the texture
    const std::vector<unsigned char> expected = resolved();

    // As the frame does it: cleared to nothing, the picture, the samples averaged, the sky under.
    target->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawPicture();
    target->resolve(2 * WIDTH, 2 * HEIGHT);   // smaller than the window: into the texture
    const std::vector<unsigned char> coverage = resolved();
    glBindFramebuffer(GL_FRAMEBUFFER, target->resolveFBO);   // as resolve leaves it
    skyRenderer->draw(sky, view, projection, true);
    const std::vector<unsigned char> actual = resolved();
    EXPECT_TRUE(glIsEnabled(GL_BLEND) && glIsEnabled(GL_DEPTH_TEST)) << "the state is left as it was";

    int worst = 0, edges = 0, smokeOverSky = 0;
    for (size_t pixel = 0; pixel < static_cast<size_t>(WIDTH) * HEIGHT; ++pixel) {
        const int alpha = coverage[pixel * 4 + 3];
        // The fixture's pixels: some part-covered by the opaque edge alone, some under the
        // half-transparent quad over the sky alone.
        if (alpha > 20 && alpha < 235 && alpha != 128)
            ++edges;
        if (std::abs(alpha - 128) <= 1)
            ++smokeOverSky;
        for (int channel = 0; channel < 3; ++channel)
            worst = std::max(worst, std::abs(actual[pixel * 4 + channel] - expected[pixel * 4 + channel]));
        EXPECT_EQ(actual[pixel * 4 + 3], 255) << "at pixel " << pixel;
    }
    EXPECT_GE(edges, 20);
    EXPECT_GE(smokeOverSky, 100);
    EXPECT_LE(worst, 2) << "the largest channel difference from the sky drawn over every sample";
}
