// Reading the display's lines off pictures of the game's window: the line's fully covered
// pixels from the game's own drawing, and their colour in a screenshot.
#include "HudReading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <GL/glew.h>

#include "GLTestContext.h"
#include "GameProcess.h"
#include "render/TextRenderer.h"

namespace {

// The bytes a colour of 0..1 channels is written as.
unsigned char channelByte(float value)
{
    // Clamped before scaling, so the cast cannot wrap round, and rounded to the nearest byte: 0.5
    // gives 127.5, which becomes 128.
    return static_cast<unsigned char>(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * 255.0f));
}

bool near(const unsigned char* pixel, const unsigned char* colour, int tolerance)
{
    // Each channel must lie within the tolerance by itself, ends included: with 8, a channel of
    // 200 accepts 192 to 208.
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(static_cast<int>(pixel[channel]) - static_cast<int>(colour[channel])) > tolerance)
            return false;
    return true;
}

} // namespace

WindowPicture takeWindowPicture(GameProcess& game, const std::string& path, int width, int height)
{
    WindowPicture picture;
    const std::string id = game.windowId();
    // -depth 8 asks for one byte per channel, which the check for a maximum of 255 below relies
    // on. ImageMagick picks the format from the path's ending.
    if (id.empty() || runCommand("import -window " + id + " -depth 8 " + path + " >/dev/null 2>&1") != 0)
        return picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return picture;
    int w = 0, h = 0, maximum = 0;
    // One whitespace byte separates the PPM header from the pixels. fgetc takes just that one,
    // since a scanf space could also swallow pixel bytes that look like whitespace.
    if (std::fscanf(file, "P6 %d %d %d", &w, &h, &maximum) == 3 && w == width && h == height && maximum == 255
        && std::fgetc(file) != EOF) {
        picture.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        // Width and height are set only after a full read, and a short read clears the bytes, so a
        // failed picture is empty with size 0 x 0.
        if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), file) == picture.rgb.size()) {
            picture.width = w;
            picture.height = h;
        } else {
            picture.rgb.clear();
        }
    }
    std::fclose(file);
    return picture;
}

bool savePicture(const WindowPicture& picture, const std::string& path)
{
    if (picture.empty())
        return false;
    Pixels pixels;   // bottom row first
    pixels.width = picture.width;
    pixels.height = picture.height;
    pixels.rgb.resize(picture.rgb.size());
    const size_t row = static_cast<size_t>(picture.width) * 3;
    // Turns the rows over, since WindowPicture starts at the top and Pixels at the bottom: with a
    // height of 3, row 0 is copied from row 2.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.rgb.begin() + static_cast<long>(row * static_cast<size_t>(picture.height - 1 - y)), row,
                    pixels.rgb.begin() + static_cast<long>(row * static_cast<size_t>(y)));
    return writePng(path, pixels);
}

HudLineReader::HudLineReader(const HudLine& line, int width_, int height_)
    : lineText(line.text), width(width_), height(height_)
{
    colour[0] = channelByte(line.colour.r);
    colour[1] = channelByte(line.colour.g);
    colour[2] = channelByte(line.colour.b);
    // Without a context covered stays empty, so ready() is false and shown() gives 0.
    if (!glTestWindow())
        return;
    GLuint fbo = 0, target = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The target has no depth attachment and the line is drawn flat; the test is switched on
        // again afterwards for later drawing in the shared context.
        glDisable(GL_DEPTH_TEST);
        {
            // The game's text renderer, laid out for the game's window, as the display draws.
            TextRenderer renderer("../data/fonts/cliff.ttf", static_cast<unsigned int>(width),
                                  static_cast<unsigned int>(height));
            drawHudLines({line}, renderer);
        }
        glEnable(GL_DEPTH_TEST);
        // Must come before the framebuffer is unbound and its texture deleted below.
        const Pixels pixels = readFramebuffer(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char pixel[3] = {pixels.at(x, y, 0), pixels.at(x, y, 1), pixels.at(x, y, 2)};
                // Over the black background a partly covered edge pixel blends darker than the
                // line's colour, so the small tolerance keeps the fully covered ones.
                if (near(pixel, colour, 2))
                    covered.push_back((height - 1 - y) * width + x);
            }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
}

double HudLineReader::shown(const WindowPicture& picture) const
{
    // The indices hold for one window size only, and an empty list would mean dividing by zero.
    if (picture.width != width || picture.height != height || covered.empty())
        return 0.0;
    size_t matching = 0;
    // Wider than the tolerance used to choose the pixels, to allow small differences in the
    // window's colours. With 45 of 50 pixels matching, the share is 0.9.
    for (const int pixel : covered)
        matching += near(&picture.rgb[static_cast<size_t>(pixel) * 3], colour, 8) ? 1 : 0;
    return static_cast<double>(matching) / static_cast<double>(covered.size());
}

int HudLineReader::leftmost() const
{
    int column = -1;
    // Indices run row by row, so the smallest column can be in any row and the whole list is
    // searched; 479205 % 800 gives back column 5.
    for (const int pixel : covered)
        if (column < 0 || pixel % width < column) column = pixel % width;
    return column;
}

int HudLineReader::rightmost() const
{
    int column = -1;
    for (const int pixel : covered)
        column = std::max(column, pixel % width);
    return column;
}
