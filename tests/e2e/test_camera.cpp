// The player camera in the built game, through real keys and mouse: the skunk walks out of its
// cave, the mouse moves up by 120 (the orbit swings the camera's anchor under the skunk's
// horizon), and the picture must still be taken from over the ground: the lower half of the
// window shows ground, not sky. The sky is the clear colour, one flat colour over the window's
// top row.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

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

bool near(unsigned int a, unsigned int b)
{
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > 3 || d < -3)
            return false;
    }
    return true;
}

// The most common colour of the top row: the sky, when the window shows any.
unsigned int skyColour(const Picture& picture)
{
    std::map<unsigned int, int> counts;
    for (int x = 0; x < picture.width; ++x)
        ++counts[picture.at(x, 0)];
    unsigned int best = 0;
    int most = -1;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            best = colour;
            most = count;
        }
    return best;
}

// Share of the window's lower half that is sky.
double lowerHalfSky(const Picture& picture, unsigned int sky)
{
    long skyPixels = 0, all = 0;
    for (int y = picture.height / 2; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x, ++all)
            skyPixels += near(picture.at(x, y), sky) ? 1 : 0;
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
    const unsigned int sky = skyColour(picture);
    const double topSky = [&] {
        int count = 0;
        for (int x = 0; x < picture.width; ++x)
            count += near(picture.at(x, 0), sky) ? 1 : 0;
        return static_cast<double>(count) / picture.width;
    }();
    EXPECT_GT(topSky, 0.5) << "no sky along the top: see " << path;
    const double share = lowerHalfSky(picture, sky);
    std::printf("sky in the lower half: %.1f%% (sky %06x)\n", 100.0 * share, sky);
    EXPECT_LT(share, 0.2) << "the lower half is sky: the eye is under the ground (see " << path << ")";

    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(game.errors().find("ERROR"), std::string::npos) << game.errors();
}
