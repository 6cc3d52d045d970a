// The sky, the distance fog and the ground's skirt in the real frame on the seeded world:
// runFrame draws every picture, and what the sky should show along a pixel's ray comes from
// the sky's own colours (render/Sky), worked out apart from the shaders. The game is frozen
// (game over without a message) while a view is looked at; the sun is moved to the time of
// day by its own steps. Pictures go to build/test-output/sky/ for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "TestWorld.h"
#include "app/Input.h"
#include "app/Placement.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Geometry.h"
#include "render/GroundSkirt.h"
#include "render/LitPrograms.h"
#include "render/SceneRenderer.h"
#include "render/SceneTarget.h"
#include "render/Sky.h"
#include "render/SkyRenderer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {

const double FRAME = 1.0 / 60.0;
const int VIEW_WIDTH = 480;
const int VIEW_HEIGHT = 300;

void frame() { runSeededFrame(FRAME); }

bool world()
{
    SeededWorldOptions options;
    options.seed = 11;
    return testWorld(options, [] {
        showDebugInfo = false;
        cameraMode = 1;
        // A window larger than the test window's own, so the HUD's counter covers less of it.
        glfwSetWindowSize(window, VIEW_WIDTH, VIEW_HEIGHT);
        int width = 0, height = 0;
        for (int wait = 0; wait < 100 && (width != VIEW_WIDTH || height != VIEW_HEIGHT); ++wait) {
            glfwWaitEventsTimeout(0.02);
            glfwGetFramebufferSize(window, &width, &height);
        }
        testing::internal::CaptureStdout();
        framebufferSizeCallback(window, width, height);
        testing::internal::GetCapturedStdout();
        frame();
    });
}

// The sun moved on by its own steps until the light's time of day is dayFraction.
void sunAt(float dayFraction)
{
    for (int step = 0; step < 4000 && std::fabs(light->dayFraction() - dayFraction) > 0.002f; ++step)
        light->advance(static_cast<float>(FRAME));
    ASSERT_NEAR(light->dayFraction(), dayFraction, 0.002f);
}

// Looks from eye along a heading (radians about the vertical, 0 along +x) and a pitch (radians,
// negative: down) through the free camera, with the game frozen from here on.
void lookAlong(const glm::vec3& eye, float heading, float pitch)
{
    gameOver = true;
    const glm::vec3 forward(std::cos(pitch) * std::cos(heading), std::sin(pitch), std::cos(pitch) * std::sin(heading));
    camera->setModelMatrix(glm::inverse(glm::lookAt(eye, eye + forward, glm::vec3(0.0f, 1.0f, 0.0f))));
    player->viewMatrix = camera->inverseModelMatrix;
}

// The 3D scene of the frame as it stands before the HUD goes over it: the scene target's
// samples resolved into a framebuffer of the test's own and read back (bottom row first).
Pixels sceneUnderTheHud()
{
    Pixels pixels;
    pixels.width = sceneTarget->width;
    pixels.height = sceneTarget->height;
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, pixels.width, pixels.height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTarget->multisampleFBO);
    glBlitFramebuffer(0, 0, pixels.width, pixels.height, 0, 0, pixels.width, pixels.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pixels.width, pixels.height, GL_RGB, GL_UNSIGNED_BYTE, &pixels.rgb[0]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

Pixels picture(const std::string& name)
{
    frame();
    EXPECT_TRUE(sceneTarget && sceneTarget->built() && sceneTarget->width == windowWidth);
    const Pixels pixels = sceneUnderTheHud();
    EXPECT_TRUE(writePng(testOutputPath("sky/" + name + ".png"), pixels)) << name;
    return pixels;
}

glm::vec3 colourAt(const Pixels& pixels, int x, int y)
{
    return glm::vec3(pixels.at(x, y, 0), pixels.at(x, y, 1), pixels.at(x, y, 2)) / 255.0f;
}

// The mean colour of a row of the picture (bottom row 0).
glm::vec3 rowMean(const Pixels& pixels, int y)
{
    glm::vec3 sum(0.0f);
    for (int x = 0; x < pixels.width; ++x)
        sum += colourAt(pixels, x, y);
    return sum / static_cast<float>(pixels.width);
}

// The ray through a pixel's centre (bottom row 0), world space, unit.
glm::vec3 rayThrough(int x, int y)
{
    const glm::mat4 turn = glm::mat4(glm::mat3(sceneViewMatrix()));
    const glm::vec2 ndc = (glm::vec2(x + 0.5f, y + 0.5f) / glm::vec2(windowWidth, windowHeight)) * 2.0f - 1.0f;
    const glm::vec4 far = glm::inverse(sceneProjectionMatrix() * turn) * glm::vec4(ndc, 1.0f, 1.0f);
    return glm::normalize(glm::vec3(far) / far.w);
}

// What the sky shows along the ray through a pixel in this frame (no sun disc in the views).
glm::vec3 skyAt(int x, int y)
{
    const FrameSky sky = frameSky();
    return glm::clamp(skyColourAlong(sky.colours, rayThrough(x, y), sky.sunDirection), 0.0f, 1.0f);
}

// Where a world point lands in the window (pixels, bottom row 0); false behind the eye or off it.
bool pixelOf(const glm::vec3& point, int& x, int& y)
{
    const glm::vec4 clip = sceneProjectionMatrix() * sceneViewMatrix() * glm::vec4(point, 1.0f);
    if (clip.w <= 0.0f)
        return false;
    const glm::vec2 pixel = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(windowWidth, windowHeight);
    x = static_cast<int>(pixel.x);
    y = static_cast<int>(pixel.y);
    return x >= 0 && y >= 0 && x < windowWidth && y < windowHeight;
}

// The row of the picture that the horizontal ray ahead passes through.
int horizonRow()
{
    const glm::vec3 eye = glm::vec3(glm::inverse(sceneViewMatrix())[3]);
    const glm::vec3 forward = -glm::vec3(glm::inverse(sceneViewMatrix())[2]);
    int x = 0, y = 0;
    const glm::vec3 ahead = glm::normalize(glm::vec3(forward.x, 0.0f, forward.z));
    EXPECT_TRUE(pixelOf(eye + 1000.0f * ahead, x, y));
    return y;
}

// The largest change of the mean colour from one row to the next (the largest channel), from
// the bottom row to the top: a cut edge of the ground against the sky jumps at one row.
float largestRowStep(const Pixels& pixels, int& at)
{
    float largest = 0.0f;
    glm::vec3 below = rowMean(pixels, 0);
    for (int y = 1; y < pixels.height; ++y) {
        const glm::vec3 here = rowMean(pixels, y);
        const glm::vec3 step = glm::abs(here - below);
        const float most = std::max(step.x, std::max(step.y, step.z));
        if (most > largest) {
            largest = most;
            at = y;
        }
        below = here;
    }
    return largest;
}

float most(const glm::vec3& v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

class Sky : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        useStartSettings();
        showDebugInfo = false;
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

} // namespace

// Over the hills at noon and at dawn: the sky's pixels run from a zenith colour at the top to
// a horizon colour by a clear margin, each as the sky's colours say along its ray; the farthest
// ground, past the fog's end, is the sky's colour there; the near ground keeps its texture.
TEST_F(Sky, GoesFromTheZenithToTheHorizonAndTheFarGroundFadesIntoIt)
{
    struct Moment {
        const char* name;
        float dayFraction;
        glm::vec3 horizon{0.0f};
    };
    std::vector<Moment> moments = {{"noon", 0.25f}, {"dusk", 0.5f}, {"dawn", 1.0f - 0.001f}};
    for (Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        sunAt(moment.dayFraction);
        // High over a hillside, looking level across the world toward its far side: nothing
        // stands as high as the eye, so all above the horizon is sky.
        const glm::vec3 eye(-60.0f, 36.0f, -20.0f);
        lookAlong(eye, 0.15f, 0.0f);
        const Pixels pixels = picture(std::string("over_the_hills_") + moment.name);
        const FrameSky sky = frameSky();
        ASSERT_GT(sky.fogEnd, 100.0f);
        moment.horizon = sky.colours.horizon;
        const int horizon = horizonRow();
        ASSERT_GT(horizon, 20);
        ASSERT_LT(horizon, windowHeight - 20);

        // Every pixel above the horizon is the sky along its ray (the eagle may cross a few).
        int skyPixels = 0, wrongSky = 0;
        for (int y = horizon + 2; y < windowHeight; y += 2)
            for (int x = 0; x < windowWidth; x += 2) {
                ++skyPixels;
                wrongSky += most(colourAt(pixels, x, y) - skyAt(x, y)) > 3.0f / 255.0f ? 1 : 0;
            }
        EXPECT_LT(wrongSky, skyPixels / 50) << "of " << skyPixels << " sky pixels";
        // From the zenith's side down to the horizon by a clear margin.
        const glm::vec3 top = rowMean(pixels, windowHeight - 1);
        const glm::vec3 low = rowMean(pixels, horizon + 2);
        EXPECT_GT(glm::length(top - low), 0.15f) << "top row and horizon row";
        EXPECT_LT(glm::length(low - sky.colours.horizon), glm::length(top - sky.colours.horizon));

        // Just below the horizon the ground lies beyond the fog's end (the ground at most 8
        // high and the trees on it at most 10 more, the eye 36 up): it is the sky's colour
        // there, to within a few levels.
        const float farDepression = std::atan((36.0f - 18.0f) / sky.fogEnd);
        int farPixels = 0, unfaded = 0;
        for (int y = horizon - 1; y > 0 && std::asin(-rayThrough(windowWidth / 2, y).y) < farDepression; --y)
            for (int x = 0; x < windowWidth; x += 2) {
                ++farPixels;
                unfaded += most(colourAt(pixels, x, y) - skyAt(x, y)) > 4.0f / 255.0f ? 1 : 0;
            }
        EXPECT_GT(farPixels, 200);
        EXPECT_LT(unfaded, farPixels / 50) << "of " << farPixels << " far ground pixels";

        // The near ground at the bottom: far from the sky's colour, and textured (its pixels
        // along the row differ, as the ground's texture does).
        const glm::vec3 near = rowMean(pixels, 2);
        EXPECT_GT(glm::length(near - sky.colours.horizon), 0.25f);
        double sum = 0.0, squares = 0.0;
        for (int x = 0; x < windowWidth; ++x) {
            const glm::vec3 c = colourAt(pixels, x, 2);
            const double luma = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
            sum += luma;
            squares += luma * luma;
        }
        const double mean = sum / windowWidth;
        EXPECT_GT(std::sqrt(squares / windowWidth - mean * mean), 0.02) << "the near ground is flat";
        std::printf("%s: top (%.2f %.2f %.2f), horizon (%.2f %.2f %.2f), fog end %.1f\n", moment.name, top.r, top.g,
                    top.b, low.r, low.g, low.b, sky.fogEnd);
    }
    EXPECT_GT(glm::length(moments[0].horizon - moments[2].horizon), 0.2f) << "noon's horizon and dawn's";
    EXPECT_GT(glm::length(moments[0].horizon - moments[1].horizon), 0.2f) << "noon's horizon and dusk's";
}

// From the free camera lifted high over the world's middle, and over its edge: no row of the
// picture jumps from the ground's colour to the sky's (no cut edge), and beyond the terrain's
// edge the ground goes on (the skirt is there, not the sky).
TEST_F(Sky, NoEdgeOfTheWorldFromHighAbove)
{
    struct View {
        const char* name;
        glm::vec3 eye;
        float heading, pitch;
        float dayFraction;
    };
    const View views[] = {
        {"above_the_middle", {0.0f, 50.0f, 0.0f}, 0.0f, -0.26f, 0.25f},
        {"above_the_middle_diagonal", {0.0f, 50.0f, 0.0f}, 0.785f, -0.26f, 0.25f},
        {"over_the_edge", {60.0f, 30.0f, 10.0f}, 0.0f, -0.45f, 0.25f},
        {"above_the_middle_dusk", {0.0f, 50.0f, 0.0f}, 0.0f, -0.26f, 0.5f},
        {"above_the_middle_dawn", {0.0f, 50.0f, 0.0f}, 0.0f, -0.26f, 0.999f},
    };
    // The boundary's row of rocks is a band of its own across the ground, not an edge: the
    // test is of where the ground meets the sky, so it looks without them.
    Geometry* const rocks = boundaryRocks;
    boundaryRocks = nullptr;
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        sunAt(view.dayFraction);
        lookAlong(view.eye, view.heading, view.pitch);
        const Pixels pixels = picture(std::string("high_") + view.name);
        int at = 0;
        const float step = largestRowStep(pixels, at);
        EXPECT_LT(step, 12.0f / 255.0f) << "the mean colour jumps at row " << at;

        // Points 5 and 20 units beyond the terrain's edge ahead, at the skirt's height there,
        // show the ground: well away from the sky's colour along their rays.
        int checked = 0;
        if (view.heading == 0.0f) {
            for (const float beyond : {5.0f, 20.0f}) {
                int x = 0, y = 0;
                const glm::vec3 point(100.0f + beyond, 7.0f, view.eye.z);
                if (!pixelOf(point, x, y))
                    continue;
                ++checked;
                const float fog = fogAmount(glm::distance(point, view.eye), frameSky().fogEnd);
                EXPECT_GT(glm::length(colourAt(pixels, x, y) - skyAt(x, y)), 0.3f * (1.0f - fog))
                    << beyond << " units beyond the edge at pixel " << x << ", " << y;
            }
            EXPECT_EQ(checked, 2);
        }
    }
    boundaryRocks = rocks;
    // The skirt is cheap and reaches out past the fog's end from every side of the terrain.
    ASSERT_NE(groundSkirt, nullptr);
    EXPECT_LE(groundSkirt->triangleCount(), 800);
    EXPECT_GE(groundSkirt->triangleCount(), 100);
    float reach = 0.0f;
    for (const glm::vec3& p : groundSkirt->getPositions())
        reach = std::max(reach, std::min(std::fabs(p.x), std::fabs(p.z)));
    EXPECT_GT(reach - 100.0f, frameSky().fogEnd);
}

// Whatever lies wholly beyond the fog's end is not drawn: from a corner of the world looking
// across it, the pass leaves out terrain pieces and objects; from its middle, none of them
// (no part of the world is that far).
TEST_F(Sky, LeavesOutWhatLiesBeyondTheFog)
{
    sunAt(0.25f);
    lookAlong({0.0f, 20.0f, 0.0f}, 0.785f, -0.1f);
    unsigned long long before = fogCulledTriangles;
    picture("cull_middle");
    EXPECT_EQ(fogCulledTriangles, before);
    const int surfacesFromTheMiddle = drawnSurfaceCount;

    lookAlong({-95.0f, 20.0f, -95.0f}, 0.785f, -0.1f);
    before = fogCulledTriangles;
    picture("cull_corner");
    EXPECT_GT(fogCulledTriangles - before, 2000u) << "triangles left out beyond the fog";
    EXPECT_LT(drawnSurfaceCount, surfacesFromTheMiddle);
}

// The lit pass's view position, for the highlights, the bushes' cone and the fog, is the eye
// of the frame's view, not the orbit's anchor where the camera object stands.
TEST_F(Sky, TheLitPassSeesFromTheEye)
{
    sunAt(0.25f);
    gameOver = true;
    const glm::vec3 anchor(10.0f, 6.0f, 10.0f);
    const glm::vec3 eye(18.0f, 11.0f, 16.0f);
    camera->setModelMatrix(glm::translate(glm::mat4(1.0f), anchor));
    player->viewMatrix = glm::lookAt(eye, anchor, glm::vec3(0.0f, 1.0f, 0.0f));
    frame();
    GLfloat seen[3] = {0.0f, 0.0f, 0.0f};
    glGetUniformfv(litProgram()->program, glGetUniformLocation(litProgram()->program, "cameraPos"), seen);
    EXPECT_NEAR(seen[0], eye.x, 1e-3f);
    EXPECT_NEAR(seen[1], eye.y, 1e-3f);
    EXPECT_NEAR(seen[2], eye.z, 1e-3f);
    // The looks program (carrots, bushes) takes the same from it.
    Shader* const looks = looksProgramFor(litProgram());
    ASSERT_NE(looks, nullptr);
    glGetUniformfv(looks->program, glGetUniformLocation(looks->program, "cameraPos"), seen);
    EXPECT_NEAR(glm::distance(glm::vec3(seen[0], seen[1], seen[2]), eye), 0.0f, 1e-3f);
}

namespace {
// The highest ground away from the world's edge and its cave: the hilltop the views stand on.
glm::vec3 hilltop()
{
    glm::vec3 best(0.0f, -1.0f, 0.0f);
    for (const Vertex& vertex : terrain->getSurface()->vertices) {
        const glm::vec3& p = vertex.position;
        if (std::fabs(p.x) < 75.0f && std::fabs(p.z) < 75.0f && glm::length(glm::vec2(p.x, p.z)) > 30.0f && p.y > best.y)
            best = p;
    }
    return best;
}

bool drawNothing() { return false; }
}

// From a hilltop, as the skunk sees it (its own camera behind it, as the game places it) and
// as the free camera sees it, at dawn, noon and dusk: what lies above the horizon and is not a
// tree is the sky along its ray through the frame's view. The pictures are kept for review.
TEST_F(Sky, FromAHilltopAtDawnNoonAndDusk)
{
    const glm::vec3 top = hilltop();
    ASSERT_GT(top.y, 4.0f);
    const struct {
        const char* name;
        float dayFraction;
    } moments[] = {{"dawn", 0.002f}, {"noon", 0.25f}, {"dusk", 0.5f}};
    for (const auto& moment : moments)
        for (const bool skunksView : {true, false}) {
            const std::string name = std::string(skunksView ? "skunk_" : "hilltop_") + moment.name;
            SCOPED_TRACE(name);
            sunAt(moment.dayFraction);
            if (skunksView) {
                // The skunk on the hilltop facing the world's middle, its camera settled behind
                // it over a second of the game's frames, none of them drawn.
                cameraMode = 0;
                gameOver = false;
                btTransform transform;
                transform.setIdentity();
                transform.setOrigin(btVector3(top.x, top.y + 1.0f, top.z));
                player->body->setCenterOfMassTransform(transform);
                player->motionState->setWorldTransform(transform);
                player->body->setLinearVelocity(btVector3(0, 0, 0));
                frameDrawFilter = drawNothing;
                for (int step = 0; step < 60; ++step)
                    frame();
                frameDrawFilter = nullptr;
                gameOver = true;
                light->advance(0.0f);
                sunAt(moment.dayFraction);
            } else {
                cameraMode = 1;
                const glm::vec3 toMiddle = glm::normalize(-glm::vec3(top.x, 0.0f, top.z));
                lookAlong(top + glm::vec3(0.0f, 4.0f, 0.0f), std::atan2(toMiddle.z, toMiddle.x), -0.05f);
            }
            const Pixels pixels = picture(name);
            // A good part of what lies above the horizon is the sky along its ray (trees near
            // the eye cover the rest).
            const int horizon = horizonRow();
            ASSERT_GT(horizon, 10);
            ASSERT_LT(horizon, windowHeight - 10);
            int above = 0, skyPixels = 0;
            for (int y = horizon + 2; y < windowHeight; y += 2)
                for (int x = 0; x < windowWidth; x += 2) {
                    ++above;
                    skyPixels += most(colourAt(pixels, x, y) - skyAt(x, y)) <= 3.0f / 255.0f ? 1 : 0;
                }
            EXPECT_GT(skyPixels, above / 4) << "of " << above << " pixels above the horizon";
        }
    cameraMode = 1;
}
