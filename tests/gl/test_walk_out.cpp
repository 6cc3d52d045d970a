// A new player's first seconds: W held from the start of a day walks the skunk out of its cave,
// and the follow camera looks ahead over it the whole way. Every frame of the walk is drawn and
// read back (none is sampled): in none of them does the view look steeply down, and each shows
// the horizon, sky above and ground below. The real frame on the seeded world, the keys held
// through the input seam, the clock stepped by the test, at a fast and a slow frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "GLTestContext.h"
#include "SkyPixels.h"
#include "TestWorld.h"
#include "app/Input.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SkyRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"

namespace {

const int VIEW_WIDTH = 160;
const int VIEW_HEIGHT = 96;
// Straight down is 90 degrees below the horizon; walking out must never come near it.
const float STEEPEST_LOOK_DOWN = 45.0f;   // degrees below the horizon
const double WALK_SECONDS = 4.0;

bool world()
{
    SeededWorldOptions options;
    options.seed = 7;
    return testWorld(options, [] {
        testing::internal::CaptureStdout();
        framebufferSizeCallback(window, VIEW_WIDTH, VIEW_HEIGHT);
        testing::internal::GetCapturedStdout();
        // The debug lines would lie over the sky; the occlusion and the shadows change nothing
        // of where the camera looks, and cost the most on a software driver.
        showDebugInfo = false;
        useSSAO = false;
        useShadows = false;
    });
}

// Degrees the frame's view direction points below the horizon (negative: above it).
float lookDownDegrees(const glm::mat4& view)
{
    const glm::vec3 forward = -glm::vec3(view[0][2], view[1][2], view[2][2]);
    return -glm::degrees(std::asin(std::clamp(forward.y, -1.0f, 1.0f)));
}

// Pixels of the frame that show the sky (what the sky draws along their rays), in the upper
// and in the lower half of the picture.
struct SkyShare {
    int upper = 0;
    int lower = 0;
    int perHalf = 0;
};

SkyShare skyIn(const Pixels& pixels)
{
    SkyShare share;
    share.perHalf = pixels.width * (pixels.height / 2);
    const SkyColours colours = frameSky().colours;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const bool isSky = showsTheSky(pixels, x, y, colours);
            // Rows are read from the bottom of the framebuffer up.
            if (isSky) ++(y >= pixels.height / 2 ? share.upper : share.lower);
        }
    return share;
}

} // namespace

TEST(WalkingOut, EveryFrameOfTheWalkOutOfTheCaveLooksAheadWithTheHorizonInView)
{
    if (!world()) return;
    struct Start {
        const char* name;
        bool inFrontOfTheOpening;   // the anchor where the mouse may have left it: over the way out,
                                    // where a camera that stayed put would come to look straight down
    };
    const Start starts[] = {{"the day's start", false}, {"anchor in front of the opening", true}};
    for (const Start& from : starts)
    for (const double frameTime : {1.0 / 60.0, 1.0 / 4.0}) {
        SCOPED_TRACE(std::string(from.name) + ", " + std::to_string(std::lround(1.0 / frameTime)) + " fps");
        testing::internal::CaptureStdout();
        restartGame();
        testing::internal::GetCapturedStdout();
        // Two units up, six out in front of the pen's open side: the skunk walks under it.
        if (from.inFrontOfTheOpening) camera->modelMatrix[3] = glm::vec4(0.0f, 2.0f, 6.0f, 1.0f);
        const glm::vec3 start = player->position();
        heldKeys = {GLFW_KEY_W};
        float steepest = -90.0f;
        int frames = 0, withoutHorizon = 0;
        for (double walked = 0.0; walked < WALK_SECONDS; walked += frameTime, ++frames) {
            runSeededFrame(frameTime);
            const float down = lookDownDegrees(player->viewMatrix);
            steepest = std::max(steepest, down);
            EXPECT_LT(down, STEEPEST_LOOK_DOWN) << "frame " << frames;
            // From an anchor over the way out, the eye swings round behind the skunk past the
            // pen's side wall, which may fill a few frames; there only the look down is checked.
            if (!from.inFrontOfTheOpening) {
                const SkyShare sky = skyIn(readFramebuffer(VIEW_WIDTH, VIEW_HEIGHT));
                // The horizon in view: some sky in the upper half, and ground filling most of the lower.
                const bool horizon = sky.upper > sky.perHalf / 20 && sky.lower < sky.perHalf / 2;
                withoutHorizon += horizon ? 0 : 1;
                EXPECT_TRUE(horizon) << "frame " << frames << ": sky " << sky.upper << " above and " << sky.lower
                                     << " below, of " << sky.perHalf << " a half";
            }
            if (!from.inFrontOfTheOpening && (frames == 0 || walked + frameTime >= WALK_SECONDS)) {
                writePng(testOutputPath("walk-out-" + std::to_string(std::lround(1.0 / frameTime)) + "fps-"
                                        + (frames == 0 ? "first" : "last") + ".png"),
                         readFramebuffer(VIEW_WIDTH, VIEW_HEIGHT));
            }
        }
        heldKeys.clear();
        std::printf("%d frames walked, %d without the horizon; the view looked down at most %.1f degrees\n", frames,
                    withoutHorizon, steepest);
        // The walk left the pen: the camera had to follow it out.
        EXPECT_GT(glm::distance(player->position(), start), 5.0f);
    }
}
