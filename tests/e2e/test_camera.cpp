// The player camera in the built game, through real keys and mouse: the skunk walks out of its
// cave, the mouse moves up by 120 (the orbit swings the camera's anchor under the skunk's
// horizon), and the picture must still be taken from over the ground: the lower half of the
// window shows ground, not sky. The sky runs from its horizon colour to its zenith colour, with
// the sun's glow, in the colours of the day's first seconds (render/Sky): a pixel of any such
// colour is sky.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"
#include "render/Sky.h"

namespace {

const int WIDTH = 320;
const int HEIGHT = 192;   // the 1280 x 768 of a default start, at a quarter of its size

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned int> rgb;   // 0xRRGGBB per pixel, rows from the top
    unsigned int at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Picture load(const std::string& path)
{
    Picture picture;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!loaded)
        return picture;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    picture.width = static_cast<int>(FreeImage_GetWidth(image));
    picture.height = static_cast<int>(FreeImage_GetHeight(image));
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(image, picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x)
            picture.rgb[static_cast<size_t>(y) * picture.width + x] = (unsigned(row[3 * x + FI_RGBA_RED]) << 16)
                | (unsigned(row[3 * x + FI_RGBA_GREEN]) << 8) | unsigned(row[3 * x + FI_RGBA_BLUE]);
    }
    FreeImage_Unload(image);
    return picture;
}

// Whether a colour is one the sky shows in the day's first seconds: within a few levels of a
// blend of its horizon and zenith colours with some of the sun's glow added, under some of its
// clouds, at a time of day from the night the day begins with to nine seconds into it.
bool skyColoured(unsigned int colour)
{
    const glm::vec3 c(static_cast<float>((colour >> 16) & 0xff) / 255.0f, static_cast<float>((colour >> 8) & 0xff) / 255.0f,
                      static_cast<float>(colour & 0xff) / 255.0f);
    for (int time = 0; time <= 30; ++time) {
        const SkyColours sky = skyColoursAt(0.75f + 0.15f * static_cast<float>(time) / 30.0f);
        for (int glow = 0; glow <= 12; ++glow) {
            for (int cloud = 0; cloud <= 7; ++cloud) {
                // The blend under a share of cloud: the segment drawn toward the clouds' colour.
                const float k = 0.1f * static_cast<float>(cloud);
                const glm::vec3 lift = sky.glow * (0.57f * static_cast<float>(glow) / 12.0f);
                const glm::vec3 from = glm::mix(sky.horizon + lift, cloudColour(sky), k);
                const glm::vec3 along = (1.0f - k) * (sky.zenith - sky.horizon);
                const float share = glm::clamp(glm::dot(c - from, along) / glm::dot(along, along), 0.0f, 1.0f);
                const glm::vec3 off = glm::abs(c - (from + share * along));
                if (std::max(off.x, std::max(off.y, off.z)) <= 5.0f / 255.0f)
                    return true;
            }
        }
    }
    return false;
}

// Share of the window's lower half that is sky.
double lowerHalfSky(const Picture& picture)
{
    long skyPixels = 0, all = 0;
    for (int y = picture.height / 2; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x, ++all)
            skyPixels += skyColoured(picture.at(x, y)) ? 1 : 0;
    return all ? static_cast<double>(skyPixels) / all : 1.0;
}

} // namespace

TEST(Camera, AfterWalkingOutAndMovingTheMouseUpTheLowerHalfShowsGround)
{
    if (!requireDisplay())
        return;
    GameProcess game({std::to_string(WIDTH), std::to_string(HEIGHT), "0"});
    ASSERT_TRUE(game.waitForOutput("GLSL ", 60.0)) << game.errors();
    ASSERT_TRUE(game.waitUntilFramesRun(300.0)) << game.errors();

    // A new day, out of the cave, then the mouse up by 60 twice, a few frames apart.
    ASSERT_TRUE(game.key("BackSpace"));
    ASSERT_TRUE(game.waitForOutput("GAME RESTARTED", 120.0)) << game.output();
    ASSERT_TRUE(game.holdKey("w", 3.0));
    ASSERT_TRUE(game.waitForFrames(2, 180.0));
    const std::string walked = testOutputPath("e2e-camera-walked.png");
    ASSERT_TRUE(game.screenshot(walked));
    for (int move = 0; move < 2; ++move) {
        ASSERT_TRUE(game.keyEvents({"mousemove_relative", "--", "0", "-60"}));
        ASSERT_TRUE(game.waitForFrames(3, 180.0));
    }
    // The eye returns to full length over a few tenths of a second: a second more of frames.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(game.waitForFrames(2, 180.0));

    const std::string path = testOutputPath("e2e-camera-mouse-up.png");
    ASSERT_TRUE(game.screenshot(path));
    const Picture before = load(walked);
    const Picture picture = load(path);
    ASSERT_EQ(picture.width, WIDTH);
    ASSERT_EQ(picture.height, HEIGHT);

    // The view moved (the mouse reached the game), the top row is sky, the lower half ground.
    EXPECT_NE(before.rgb, picture.rgb) << "the mouse did not turn the camera";
    const double topSky = [&] {
        int count = 0;
        for (int x = 0; x < picture.width; ++x)
            count += skyColoured(picture.at(x, 0)) ? 1 : 0;
        return static_cast<double>(count) / picture.width;
    }();
    // (The world is placed from a fresh seed: a tree the walk came under can hide half the row.)
    EXPECT_GT(topSky, 0.3) << "no sky along the top: see " << path;
    const double share = lowerHalfSky(picture);
    std::printf("sky along the top: %.1f%%, in the lower half: %.1f%%\n", 100.0 * topSky, 100.0 * share);
    EXPECT_LT(share, 0.2) << "the lower half is sky: the eye is under the ground (see " << path << ")";

    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
