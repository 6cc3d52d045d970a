// Images of the asset generator: RGB(A) float pixels, row 0 at the bottom (texture t = 0),
// written as 24-bit or 32-bit PNG through FreeImage.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<glm::vec4> pixels;   // rgba in [0, 1], row-major from the bottom row

    Image() = default;
    Image(int w, int h, const glm::vec4& fill = glm::vec4(0, 0, 0, 1));
    glm::vec4& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const glm::vec4& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Nearest texel for a texture coordinate, wrapping by repeat like the game's textures.
    glm::vec4 sample(float u, float v) const;
};

// Both print "ERROR ..." on failure and return false.
bool saveRGB(const Image& image, const std::string& path);    // 24 bits per pixel
bool saveRGBA(const Image& image, const std::string& path);   // 32 bits per pixel
// Loads any image FreeImage reads, converted to 32 bits; false when it cannot.
bool loadImage(const std::string& path, Image& image);
