// The built game's full screen and screenshots through real keys on the virtual display:
// Alt+Enter covers the screen and comes back to the window's size and place, the game going on
// as it was; Print Screen saves the window's picture, and a folder that cannot be written costs
// one ERROR line.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace {

const std::vector<std::string> WINDOW = {"320", "240", "0"};

// The paths after each "SCREENSHOT SAVED: " of the output, in order.
std::vector<std::string> savedPaths(const std::string& output)
{
    std::vector<std::string> paths;
    const std::string mark = "SCREENSHOT SAVED: ";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(mark, 0) == 0)
            paths.push_back(line.substr(mark.size()));
    return paths;
}

// The window's place on the display (xdotool's "Position: x,y"), or "" when it cannot be had.
std::string windowPlace(const GameProcess& game)
{
    const std::string path = binaryPath("e2e-devices-place.txt");
    runCommand("xdotool getwindowgeometry " + game.windowId() + " | sed -n 's/ *Position: \\([0-9]*,[0-9]*\\).*/\\1/p' > '"
               + path + "'");
    std::ifstream file(path);
    std::string place;
    std::getline(file, place);
    std::remove(path.c_str());
    return place;
}

} // namespace

TEST(FullScreen, AltEnterCoversTheScreenAndComesBackToTheWindowsSizeAndPlace)
{
    if (!requireDisplay())
        return;
    GameProcess game(WINDOW);
    ASSERT_TRUE(game.waitUntilFramesRun(300.0)) << game.errors();
    const std::string place = windowPlace(game);
    EXPECT_EQ(place, "800,420") << "centred on the 1920 x 1080 display";

    ASSERT_TRUE(game.key("alt+Return"));
    EXPECT_TRUE(game.waitForOutput("FULL SCREEN ENABLED\nFRAMEBUFFER RESIZED: 1920, 1080\n", 60.0)) << game.output();
    ASSERT_TRUE(game.waitForFrames(2, 60.0)) << game.errors();
    EXPECT_EQ(windowPlace(game), "0,0");

    ASSERT_TRUE(game.key("alt+Return"));
    EXPECT_TRUE(game.waitForOutput("FULL SCREEN DISABLED\nFRAMEBUFFER RESIZED: 320, 240\n", 60.0)) << game.output();
    ASSERT_TRUE(game.waitForFrames(2, 60.0)) << game.errors();
    EXPECT_EQ(windowPlace(game), place) << "back where it was";

    // Enter alone is no switch; the day went on throughout, neither paused nor restarted.
    ASSERT_TRUE(game.key("Return"));
    ASSERT_TRUE(game.waitForFrames(2, 60.0)) << game.errors();
    EXPECT_EQ(game.outputCount("FULL SCREEN"), 2) << game.output();
    EXPECT_EQ(game.outputCount("FRAMEBUFFER RESIZED"), 2) << game.output();
    EXPECT_EQ(game.outputCount("GAME PAUSED"), 0) << game.output();
    EXPECT_EQ(game.outputCount("GAME RESTARTED"), 0) << game.output();
    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(errorLineCount(game.errors()), 0) << game.errors();
}

TEST(Screenshots, PrintScreenSavesTheWindowsPictureAndAnUnwritableFolderCostsOneLine)
{
    if (!requireDisplay())
        return;
    // The pictures folder's own folder for the game is taken by a plain file at first.
    const std::string pictures = binaryPath("e2e-screenshots");
    runCommand("rm -rf '" + pictures + "' && mkdir -p '" + pictures + "'");
    std::ofstream(pictures + "/vordelk") << "a file, not a folder\n";

    GameProcess game(WINDOW, {"XDG_PICTURES_DIR=" + pictures});
    ASSERT_TRUE(game.waitUntilFramesRun(300.0)) << game.errors();
    ASSERT_TRUE(game.key("Print"));
    ASSERT_TRUE(game.waitForFrames(2, 60.0)) << game.errors();
    EXPECT_EQ(errorLineCount(game.errors()), 1) << game.errors();
    EXPECT_NE(game.errors().find("ERROR in Screenshot: folder " + pictures + "/vordelk cannot be made or written: "),
              std::string::npos)
        << game.errors();
    EXPECT_EQ(game.outputCount("SCREENSHOT SAVED: "), 0);

    // With the way clear, each press is a picture of its own.
    runCommand("rm -f '" + pictures + "/vordelk'");
    for (int shot = 1; shot <= 2; ++shot) {
        ASSERT_TRUE(game.key("Print"));
        ASSERT_TRUE(game.waitForFrames(2, 60.0)) << game.errors();
        EXPECT_EQ(game.outputCount("SCREENSHOT SAVED: "), shot) << game.output();
    }
    const std::vector<std::string> paths = savedPaths(game.output());
    ASSERT_EQ(paths.size(), 2u) << game.output();
    EXPECT_NE(paths[0], paths[1]);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path.rfind(pictures + "/vordelk/vordelk-", 0), 0u);
        FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(bitmap), 320u);
        EXPECT_EQ(FreeImage_GetHeight(bitmap), 240u);
        // The cave's view at dawn, not a black or empty buffer: most pixels have some light.
        int lit = 0;
        for (unsigned y = 0; y < 240; ++y)
            for (unsigned x = 0; x < 320; ++x) {
                RGBQUAD colour;
                FreeImage_GetPixelColor(bitmap, x, y, &colour);
                lit += colour.rgbRed + colour.rgbGreen + colour.rgbBlue > 30 ? 1 : 0;
            }
        EXPECT_GT(lit, 320 * 240 / 2);
        FreeImage_Unload(bitmap);
    }
    EXPECT_EQ(game.quit(180.0), 0) << game.errors();
    EXPECT_EQ(errorLineCount(game.errors()), 1) << game.errors();
    runCommand("rm -rf '" + pictures + "'");
}
