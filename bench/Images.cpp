// PNG reading and writing through FreeImage, and the pixel comparison of two pictures.
#include "Images.h"

#include <algorithm>
#include <cstdlib>

#include <FreeImage.h>
#include <GL/glew.h>

// Needs a current GL context. The buffer gets its full size first, because glReadPixels writes
// through a bare pointer and cannot grow the vector.
Picture readPicture(int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    // The default pack alignment of 4 would pad rows: at width 5 a row of 15 bytes would take 16,
    // skewing the picture and running past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    return picture;
}

Picture readRedTexture(unsigned int texture, int width, int height)
{
    std::vector<std::uint8_t> red(static_cast<size_t>(width) * height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Copies the whole of level 0 and is told no size, so width and height must be the texture's
    // own or the copy will not fit red.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, red.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(red.size() * 3);
    for (size_t i = 0; i < red.size(); ++i)
        picture.rgb[3 * i] = picture.rgb[3 * i + 1] = picture.rgb[3 * i + 2] = red[i];
    return picture;
}

bool writePicture(const std::string& path, const Picture& picture)
{
    FIBITMAP* bitmap = FreeImage_Allocate(picture.width, picture.height, 24);
    if (!bitmap)
        return false;
    for (int y = 0; y < picture.height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);   // FreeImage rows are bottom first too
        // Our rows are packed, while FreeImage pads its own to multiples of 4 bytes, so each row's
        // start is looked up afresh on both sides.
        const std::uint8_t* source = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
        for (int x = 0; x < picture.width; ++x) {
            // The FI_RGBA_ offsets follow FreeImage's channel order, which is blue first on
            // little-endian machines.
            row[3 * x + FI_RGBA_RED] = source[3 * x];
            row[3 * x + FI_RGBA_GREEN] = source[3 * x + 1];
            row[3 * x + FI_RGBA_BLUE] = source[3 * x + 2];
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0) != FALSE;
    FreeImage_Unload(bitmap);
    return saved;
}

bool loadPicture(const std::string& path, Picture& picture)
{
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!loaded)
        return false;
    // The conversion makes a new bitmap, so the loaded one can go at once; grey, palette and alpha
    // PNGs all come out as three channels.
    FIBITMAP* bitmap = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    if (!bitmap)
        return false;
    // Reached only after decoding succeeded; on failure the caller's picture stays as it was.
    picture.width = static_cast<int>(FreeImage_GetWidth(bitmap));
    picture.height = static_cast<int>(FreeImage_GetHeight(bitmap));
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(bitmap, y);
        std::uint8_t* target = picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3;
        for (int x = 0; x < picture.width; ++x) {
            target[3 * x] = row[3 * x + FI_RGBA_RED];
            target[3 * x + 1] = row[3 * x + FI_RGBA_GREEN];
            target[3 * x + 2] = row[3 * x + FI_RGBA_BLUE];
        }
    }
    FreeImage_Unload(bitmap);
    return true;
}

bool comparePictures(const Picture& a, const Picture& b, int tolerance, const std::string& diffPath,
                     PictureDifference& result)
{
    // Clears a reused result, so after a size mismatch it holds zeros, and only the return value
    // tells that from equal pictures.
    result = PictureDifference();
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return false;
    Picture diff;
    diff.width = a.width;
    diff.height = a.height;
    diff.rgb.resize(a.rgb.size());
    double sum = 0.0;
    size_t over = 0;
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(static_cast<int>(a.rgb[3 * p + c]) - static_cast<int>(b.rgb[3 * p + c]));
            worst = std::max(worst, d);
            sum += d;
            // Saturates from a difference of 32: 31 gives 248, 32 would give 256 and is held at
            // 255.
            diff.rgb[3 * p + c] = static_cast<std::uint8_t>(std::min(255, d * 8));
        }
        result.maxChannel = std::max(result.maxChannel, worst);
        // A pixel counts once, by its worst channel: differences 1, 2, 3 at tolerance 2 add one
        // here but 6 to sum.
        if (worst > tolerance)
            ++over;
    }
    result.meanChannel = pixels ? sum / static_cast<double>(pixels * 3) : 0.0;
    result.shareOverTolerance = pixels ? static_cast<double>(over) / static_cast<double>(pixels) : 0.0;
    if (!diffPath.empty())
        writePicture(diffPath, diff);
    return true;
}
