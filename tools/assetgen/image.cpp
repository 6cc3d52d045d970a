// Image storage and PNG output through FreeImagePlus (see image.h).
#include "image.h"

#include <cmath>
#include <cstdio>

#include <FreeImagePlus.h>
#include <unistd.h>

// Pixels stay floats in memory and become bytes only at the file boundary: saving rounds them into
// a FreeImage bitmap, loading divides them back. Both copy row y to scan line y without a flip,
// since FreeImage's scan lines also start at the bottom.
Image::Image(int w, int h, const glm::vec4& fill)
    : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill)
{
}

glm::vec4 Image::sample(float u, float v) const
{
    float fu = u - std::floor(u), fv = v - std::floor(v);
    // A tiny negative u can round fu up to exactly 1, which would index one past the row, so the
    // result is capped. With width 4, u = -0.25 gives fu = 0.75 and column 3.
    int x = glm::min(static_cast<int>(fu * width), width - 1);
    int y = glm::min(static_cast<int>(fv * height), height - 1);
    return at(x, y);
}

static BYTE toByte(float c)
{
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 becomes 128, and 1.0 gives 255.5,
    // stored as 255.
    return static_cast<BYTE>(glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

static bool save(const Image& image, const std::string& path, unsigned bpp)
{
    fipImage out(FIT_BITMAP, image.width, image.height, bpp);
    const unsigned step = bpp / 8;
    for (int y = 0; y < image.height; ++y) {
        BYTE* line = out.getScanLine(y);
        for (int x = 0; x < image.width; ++x) {
            const glm::vec4& p = image.at(x, y);
            BYTE* px = line + x * step;
            px[FI_RGBA_RED] = toByte(p.r);
            px[FI_RGBA_GREEN] = toByte(p.g);
            px[FI_RGBA_BLUE] = toByte(p.b);
            // A 24-bit pixel has no fourth byte; writing one would land in the next pixel or past
            // the row's last.
            if (bpp == 32)
                px[FI_RGBA_ALPHA] = toByte(p.a);
        }
    }
    // Written beside the target and renamed into place, so a reader (or another generator run
    // writing the same file) never sees half a file.
    const std::string partial = path + "." + std::to_string(getpid()) + ".part.png";
    // FreeImagePlus picks the format from the extension, hence the partial name's ".png" ending;
    // the rename runs only after a successful save.
    if (!out.save(partial.c_str()) || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "ERROR in assetgen: could not write image '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool saveRGB(const Image& image, const std::string& path) { return save(image, path, 24); }
bool saveRGBA(const Image& image, const std::string& path) { return save(image, path, 32); }

bool loadImage(const std::string& path, Image& image)
{
    fipImage in;
    // Conversion guarantees the four-byte stride used below; on failure the caller's image is left
    // untouched.
    if (!in.load(path.c_str()) || !in.convertTo32Bits())
        return false;
    image = Image(static_cast<int>(in.getWidth()), static_cast<int>(in.getHeight()));
    for (int y = 0; y < image.height; ++y) {
        const BYTE* line = in.getScanLine(y);
        for (int x = 0; x < image.width; ++x) {
            const BYTE* px = line + x * 4;
            image.at(x, y) = glm::vec4(px[FI_RGBA_RED], px[FI_RGBA_GREEN], px[FI_RGBA_BLUE],
                                       px[FI_RGBA_ALPHA]) / 255.0f;
        }
    }
    return true;
}
