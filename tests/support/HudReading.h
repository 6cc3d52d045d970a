// Reading the display's lines off pictures of the game's window, for the end-to-end tests: a
// line as the game lays it out and draws it (its own layout and text renderer, in this
// process's hidden GL context, on a target of the window's size), the pixels its glyphs cover
// fully, and how many of them a picture of the window shows in the line's colour.
#pragma once

#include <string>
#include <vector>

#include "app/HUD.h"

class GameProcess;

// A window's picture as RGB bytes, top row first; empty when it could not be had.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool empty() const { return rgb.empty(); }
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The game window's picture now, through a plain PPM at path (ImageMagick writes one in a few
// hundredths of a second); empty unless it is width x height.
WindowPicture takeWindowPicture(GameProcess& game, const std::string& path, int width, int height);

// Writes a picture as a PNG for people to look at; false when it could not be written.
bool savePicture(const WindowPicture& picture, const std::string& path);

class HudLineReader {
public:
    // The line drawn as the game draws it for a window of width x height. Needs the test
    // process's GL context (requireGL first); not ready without it.
    HudLineReader(const HudLine& line, int width, int height);

    // Enough fully covered pixels to read the line by.
    bool ready() const { return covered.size() > 40; }
    // The share of those pixels that the picture shows in the line's colour (0 when it is not a
    // picture of the window's size).
    double shown(const WindowPicture& picture) const;
    const std::string& text() const { return lineText; }
    // The leftmost and rightmost columns of the covered pixels (-1 when there are none).
    int leftmost() const;
    int rightmost() const;

private:
    std::string lineText;
    int width;
    int height;
    unsigned char colour[3];
    std::vector<int> covered;   // pixel indices, top row first
};
