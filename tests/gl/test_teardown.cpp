// The game's clean-up on the hidden test window: the whole world built and run through frames
// that make every kind of GL object the game has (shadow maps in both modes, occlusion, the
// full-screen quad of the shadow-map view, smoke, text), then released. Everything the game
// made is gone once cleanup returns, while the context still lives; nothing is left for the
// static destructors that run after glfwTerminate.
#include <gtest/gtest.h>

#include <set>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "GLTestContext.h"
#include "SavedGlobals.h"
#include "app/Frame.h"
#include "app/Input.h"
#include "app/World.h"
#include "game/Player.h"
#include "globals.h"
#include "render/RenderScale.h"
#include "render/SceneTarget.h"
#include "scene/Geometry.h"
#include "scene/Light.h"

namespace {

std::set<int> heldKeys;
int scriptedKey(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }
void stillCursor(GLFWwindow*, double* x, double* y) { *x = *y = 0.0; }
void noCursorMove(GLFWwindow*, double, double) {}

// Far past any name the world makes (a few hundred textures, buffers and the like).
const unsigned int NAMES_TO_ASK = 8192;

} // namespace

TEST(Teardown, CleanupReleasesEveryGLObjectTheGameMadeWhileTheContextLives)
{
    if (!requireGL())
        return;
    const SavedGlobals saved;
    queryKey = scriptedKey;
    queryCursorPos = stillCursor;
    setCursorPos = noCursorMove;
    const GLObjectCount before = liveGLObjects(NAMES_TO_ASK);

    testing::internal::CaptureStdout();
    init();
    framebufferSizeCallback(window, 96, 72);
    FrameClock clock;
    // Frames in every mode that makes objects of its own: PCF, then variance shadows with the
    // shadow-map view (the full-screen quad), occlusion on, and a spray of smoke.
    debugShadowMap = true;
    player->carrotsEaten = 3;
    heldKeys = {GLFW_KEY_F};
    keyCallback(window, GLFW_KEY_F, 0, GLFW_PRESS, 0);
    heldKeys.clear();
    // The last frames draw at half scale: the scaled target and its program are made too.
    for (bool variance : {false, true}) {
        useVSM = variance;
        if (variance) {
            useAdaptiveQuality = false;   // the scale stays where it is set
            setRenderScale(0.5f);
        }
        for (int frame = 0; frame < 2; ++frame) {
            glfwSetTime(clock.lastFrameTime + 1.0 / 60.0);
            runFrame(clock);
        }
    }
    testing::internal::GetCapturedStdout();
    const GLObjectCount running = liveGLObjects(NAMES_TO_ASK);
    EXPECT_NE(quadVAO, 0u) << "the shadow-map view never drew its quad";
    ASSERT_NE(sceneTarget, nullptr);
    EXPECT_TRUE(sceneTarget->built()) << "no frame drew at half scale";

    cleanup();
    const GLObjectCount after = liveGLObjects(NAMES_TO_ASK);

    std::printf("before init: %s\nwhile running: %s\nafter cleanup: %s\n", before.text().c_str(),
                running.text().c_str(), after.text().c_str());
    EXPECT_GT(running.textures, before.textures + 10);   // the materials', the targets' and the glyph atlas
    EXPECT_TRUE(after == before) << "left after cleanup: " << after.text() << "\nbefore init: " << before.text();

    // What static destructors would have released after glfwTerminate is already gone.
    EXPECT_TRUE(carrots.empty());
    EXPECT_TRUE(trees.empty());
    EXPECT_TRUE(shrubs.empty());
    EXPECT_TRUE(loadedTextures.empty());
    for (unsigned int name : {shadowMapFBO, shadowMapTexture, shadowMomentsFBO, shadowMomentsTexture,
                              shadowMapDepthBuffer, shadowBlurFBO, shadowBlurTexture, quadVAO, quadVBO})
        EXPECT_EQ(name, 0u);
    for (const Shader* program : litPrograms)
        EXPECT_EQ(program, nullptr);
    for (const void* object : {static_cast<const void*>(blinnPhongShader), static_cast<const void*>(textRenderer),
                               static_cast<const void*>(particleSystem), static_cast<const void*>(ssaoPostprocessor),
                               static_cast<const void*>(player), static_cast<const void*>(eagle),
                               static_cast<const void*>(terrain), static_cast<const void*>(terrainRenderer),
                               static_cast<const void*>(cave),
                               static_cast<const void*>(physicsWorld), static_cast<const void*>(sceneTarget)})
        EXPECT_EQ(object, nullptr);

    delete light;   // the one world object the clean-up leaves (it holds no GL object)
    light = nullptr;
    saved.restore();
}
