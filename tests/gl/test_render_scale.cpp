// The render scale on the real driver, in the seeded world on the hidden test window: at the
// full scale the frame is the frame of the passes drawn straight into the window with its edges
// smoothed by the multisampled target; at half scale it is the same picture, softer, and the
// HUD over it is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "SavedGlobals.h"
#include "TestWorld.h"
#include "app/Frame.h"
#include "app/HUD.h"
#include "app/Input.h"
#include "app/Placement.h"
#include "app/World.h"
#include "game/Player.h"
#include "globals.h"
#include "render/GroundSkirt.h"
#include "render/ParticleSystem.h"
#include "render/RenderScale.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneRenderer.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
#include "render/SkyRenderer.h"
#include "scene/Camera.h"
#include "scene/Light.h"

namespace {

const double CLOCK = 14.0;   // the game clock of the frames drawn
const double FRAME = 1.0 / 60.0;

// The seeded world, seen by the free camera from above the cave's slope with trees, bushes
// and the cave in view; adaptive quality off, so that only the tests choose the scale.
bool world()
{
    return testWorld(SeededWorldOptions(), [] {
        cameraMode = 1;
        // The sun most of the way to noon (it moves with the frame times it is handed).
        for (int i = 0; i < 840; ++i)
            light->advance(static_cast<float>(FRAME));
        for (int i = 0; i < 2; ++i) {
            // The first frame swaps in the free camera's own pose; the second uses the one set.
            const glm::vec3 eye(14.0f, groundHeight(14.0f, 16.0f, 3.0f, 0.0f) + 5.0f, 16.0f);
            const glm::vec3 target(0.0f, groundHeight(0.0f, 0.0f, 5.0f, 0.0f) + 1.0f, 0.0f);
            camera->setModelMatrix(glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f))));
            worldClock = CLOCK - FRAME;
            runSeededFrame(FRAME);
        }
        while (glGetError() != GL_NO_ERROR) {
        }
    });
}

// The passes of one frame, after the game's update: shadow map, lit program, then either the
// render-scale path or the passes straight into the window as they were drawn before it, then
// the HUD. The picture as the player would see it.
Pixels drawFrame(bool scaledPath)
{
    worldClock = CLOCK;
    glm::mat4 lightVP(1.0f);
    if (useShadows)
        renderShadowMap(lightVP);
    prepareLitPass(lightVP);
    if (scaledPath) {
        drawScenePasses();
    } else {
        renderSSAO();
        useLitProgram();
        renderScene();
        drawGroundSkirt();
        drawSky();
        drawShadowMapDebug();
        particleSystem->drawParticles(player->viewMatrix, player->projectionMatrix, glm::vec3(1.0f, 0.55f, 0.5f));
    }
    drawHUD(FRAME);
    glFinish();
    return readFramebuffer(windowWidth, windowHeight);
}

// The HUD alone over a background of one colour.
Pixels hudOver(float grey)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    worldClock = CLOCK;
    drawHUD(FRAME);
    glFinish();
    return readFramebuffer(windowWidth, windowHeight);
}

// Mean of each side x side block: the picture at 1/side of its width and height.
std::vector<double> reduced(const Pixels& pixels, int side)
{
    std::vector<double> blocks;
    for (int by = 0; by + side <= pixels.height; by += side)
        for (int bx = 0; bx + side <= pixels.width; bx += side)
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0.0;
                for (int y = by; y < by + side; ++y)
                    for (int x = bx; x < bx + side; ++x)
                        sum += pixels.at(x, y, channel);
                blocks.push_back(sum / (side * side));
            }
    return blocks;
}

class RenderScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        saved.emplace();
        glfwGetFramebufferSize(window, &windowWidth, &windowHeight);
        useAdaptiveQuality = false;
        useSSAO = useShadows = true;
        useVSM = debugShadowMap = drawWireframe = false;
        showDebugInfo = true;
    }
    void TearDown() override
    {
        setRenderSamples(SceneTarget::SAMPLES);
        setRenderScale(1.0f);
        if (saved)
            saved->restore();
    }
    std::optional<SavedGlobals> saved;
};

} // namespace

// At the full scale the passes draw into the 4x multisampled target of the window's size,
// resolved into the single-sampled window: the picture of the passes drawn straight into the
// window, with its edges smoothed. The same within a mean difference of 1.5/255 and with
// 98 % of the values within 12/255 (silhouettes are over 1 % of this small window's pixels,
// and each may change by most of its contrast), but not pixel for pixel: the samples soften edges.
TEST_F(RenderScale, FullScaleDrawsIntoTheMultisampledTargetResolvedIntoTheWindow)
{
    setRenderScale(1.0f);
    ASSERT_TRUE(sceneTarget->built()) << "the full scale draws through the multisampled target too";
    EXPECT_EQ(sceneTarget->width, windowWidth);
    EXPECT_EQ(sceneTarget->height, windowHeight);
    GLint samples = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, sceneTarget->colorRenderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(samples, SceneTarget::SAMPLES);
    const Pixels direct = drawFrame(false);
    const Pixels throughPath = drawFrame(true);
    ASSERT_EQ(direct.rgb.size(), throughPath.rgb.size());
    size_t differing = 0;
    size_t far = 0;
    double sum = 0.0;
    for (size_t i = 0; i < direct.rgb.size(); ++i) {
        const int difference = std::abs(int(direct.rgb[i]) - int(throughPath.rgb[i]));
        differing += difference != 0;
        far += difference > 12;
        sum += difference;
    }
    EXPECT_GT(differing, 0u) << "no edge was smoothed: the samples did not reach the window";
    EXPECT_LE(sum / direct.rgb.size(), 1.5);
    EXPECT_LE(double(far) / direct.rgb.size(), 0.02);
    writePng(binaryPath("render-scale-100-direct.png"), direct);
    writePng(binaryPath("render-scale-100-samples.png"), throughPath);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Half scale against the full frame, both reduced to a quarter of their width and height
// (4 x 4 pixel blocks, 80 x 60 values a channel): the same picture within a mean difference of
// 3/255 and with 99 % of the values within 24/255 (silhouettes and thin branches move by up
// to a pixel of the half-size picture). The HUD's fully covered pixels are identical.
TEST_F(RenderScale, HalfScaleIsTheSamePictureSofterUnderTheSameHud)
{
    setRenderScale(1.0f);
    const Pixels full = drawFrame(true);
    setRenderScale(0.5f);
    ASSERT_TRUE(sceneTarget->built());
    EXPECT_EQ(sceneTarget->width, windowWidth / 2);
    EXPECT_EQ(sceneTarget->height, windowHeight / 2);
    const Pixels half = drawFrame(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    writePng(testOutputPath("render-scale-100.png"), full);
    writePng(testOutputPath("render-scale-50.png"), half);

    // A picture, not a fill, and not the full frame by accident.
    const std::vector<double> a = reduced(full, 4);
    const std::vector<double> b = reduced(half, 4);
    ASSERT_EQ(a.size(), b.size());
    std::vector<double> differences;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        differences.push_back(std::abs(a[i] - b[i]));
        sum += differences.back();
    }
    std::sort(differences.begin(), differences.end());
    const double mean = sum / static_cast<double>(differences.size());
    const double p99 = differences[differences.size() * 99 / 100];
    std::printf("half against full, reduced 4 x: mean %.2f/255, 99th percentile %.2f/255, largest %.2f/255\n", mean,
                p99, differences.back());
    EXPECT_LT(mean, 3.0);
    EXPECT_LT(p99, 24.0);
    size_t unchangedPixels = 0;
    for (size_t i = 0; i < full.rgb.size(); ++i)
        unchangedPixels += full.rgb[i] == half.rgb[i];
    EXPECT_LT(unchangedPixels, full.rgb.size() * 9 / 10) << "the half-scale frame is the full-scale one";

    // The HUD's own pixels: those it covers fully, whatever lies under them.
    const Pixels overBlack = hudOver(0.0f);
    const Pixels overWhite = hudOver(1.0f);
    int hudPixels = 0;
    int differing = 0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x) {
            bool opaque = true;
            for (int c = 0; c < 3; ++c)
                opaque = opaque && overBlack.at(x, y, c) == overWhite.at(x, y, c);
            if (!opaque)
                continue;
            ++hudPixels;
            for (int c = 0; c < 3; ++c)
                if (full.at(x, y, c) != overBlack.at(x, y, c) || half.at(x, y, c) != overBlack.at(x, y, c)) {
                    ++differing;
                    break;
                }
        }
    EXPECT_GT(hudPixels, 100) << "the carrot counter covers pixels of its own";
    EXPECT_EQ(differing, 0) << "of " << hudPixels << " HUD pixels";
}

// The occlusion at half scale darkens the same places as at the full scale: its targets
// follow the scale, so the lit pass reads each pixel's own occlusion. The darkening (frame
// without occlusion minus frame with it), reduced 4 x, differs between the scales by less than
// its own size (here about half of it; with the occlusion's targets left at the window's size,
// three times it).
TEST_F(RenderScale, OcclusionAtHalfScaleDarkensTheSamePlaces)
{
    std::vector<double> darkening[2];
    const float scales[2] = {1.0f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        setRenderScale(scales[i]);
        useSSAO = false;
        const std::vector<double> open = reduced(drawFrame(true), 4);
        useSSAO = true;
        const std::vector<double> occluded = reduced(drawFrame(true), 4);
        for (size_t v = 0; v < open.size(); ++v)
            darkening[i].push_back(open[v] - occluded[v]);
    }
    double size = 0.0;
    double mismatch = 0.0;
    for (size_t v = 0; v < darkening[0].size(); ++v) {
        size += std::abs(darkening[0][v]);
        mismatch += std::abs(darkening[0][v] - darkening[1][v]);
    }
    std::printf("occlusion's darkening: %.2f/255 on average at full scale, off by %.2f/255 at half scale\n",
                size / darkening[0].size(), mismatch / darkening[0].size());
    EXPECT_GT(size / darkening[0].size(), 0.05) << "the occlusion darkens nothing in this view";
    EXPECT_LT(mismatch, size);
}

TEST_F(RenderScale, ResizeRebuildsTheScaledTargetsAtTheScale)
{
    setRenderScale(0.5f);
    struct Size { int width, height; };
    for (const Size& size : {Size{200, 150}, Size{320, 240}}) {
        testing::internal::CaptureStdout();
        framebufferSizeCallback(window, size.width, size.height);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sceneTarget->width, size.width / 2);
        EXPECT_EQ(sceneTarget->height, size.height / 2);
        const Pixels pixels = drawFrame(true);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << size.width;
    }
    // Back at the full scale the target takes the window's size.
    setRenderScale(1.0f);
    EXPECT_TRUE(sceneTarget->built());
    EXPECT_EQ(sceneTarget->width, windowWidth);
    EXPECT_EQ(sceneTarget->height, windowHeight);
}

// The sample counts adaptive quality may choose, at the full scale and at half of it: the
// target is built with them (with one sample at the full scale it is not built at all, and the
// passes draw straight into the window: the very picture of the direct path), and each gives
// the same picture within the smoothing of edges.
TEST_F(RenderScale, EachSampleCountBuildsItsTargetAndDrawsTheSamePicture)
{
    setRenderScale(1.0f);
    const Pixels direct = drawFrame(false);
    struct Choice { float scale; int samples; };
    for (const Choice& choice : {Choice{1.0f, 2}, Choice{1.0f, 1}, Choice{0.5f, 4}, Choice{0.5f, 2}, Choice{0.5f, 1}}) {
        const std::string name = std::to_string(static_cast<int>(choice.scale * 100.0f)) + "-"
                                 + std::to_string(choice.samples) + "x";
        SCOPED_TRACE(name);
        setRenderScale(choice.scale);
        setRenderSamples(choice.samples);
        const Pixels picture = drawFrame(true);
        writePng(testOutputPath("render-scale-" + name + ".png"), picture);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        if (choice.scale == 1.0f && choice.samples == 1) {
            EXPECT_FALSE(sceneTarget->built()) << "no samples at the full scale: the window itself";
            EXPECT_EQ(picture.rgb, direct.rgb);
            continue;
        }
        ASSERT_TRUE(sceneTarget->built());
        EXPECT_EQ(sceneTarget->width, scaledSize(windowWidth, choice.scale));
        if (choice.samples > 1) {
            GLint samples = 0;
            glBindRenderbuffer(GL_RENDERBUFFER, sceneTarget->colorRenderbuffer);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            // The driver may give more (llvmpipe has only 1 and 4), never fewer.
            EXPECT_EQ(samples, driverSamples(choice.samples));
            EXPECT_GE(samples, choice.samples);
        } else {
            EXPECT_EQ(sceneTarget->multisampleFBO, sceneTarget->resolveFBO) << "one sample draws into what is stretched";
        }
        const std::vector<double> a = reduced(direct, 4);
        const std::vector<double> b = reduced(picture, 4);
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(a[i] - b[i]);
        EXPECT_LT(sum / static_cast<double>(a.size()), 3.0);
    }
}

// A multisampled target the driver cannot complete (more samples than it offers) is reported
// with its ERROR line and released: the passes then draw into the window, the picture of the
// direct path, not into a framebuffer that shows nothing.
TEST_F(RenderScale, IncompleteTargetIsReleasedWithItsErrorAndThePassesDrawIntoTheWindow)
{
    setRenderScale(1.0f);
    const Pixels direct = drawFrame(false);
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    testing::internal::CaptureStderr();
    setRenderSamples(most * 4);
    const std::string errors = testing::internal::GetCapturedStderr();
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(errors, "ERROR in SceneTarget: Multisample Framebuffer not complete\n");
    EXPECT_FALSE(sceneTarget->built());
    EXPECT_EQ(sceneTarget->multisampleFBO, 0u);
    EXPECT_EQ(sceneTarget->colorRenderbuffer, 0u);
    EXPECT_EQ(sceneTarget->depthRenderbuffer, 0u);
    const Pixels picture = drawFrame(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(picture.rgb, direct.rgb);
}
