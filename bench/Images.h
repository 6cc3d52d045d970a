// Pictures of the benchmark: reading what was rendered, writing it as PNG, and comparing two
// PNGs pixel by pixel (the proof that a speed-up left the picture alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Tightly packed 8-bit RGB rows, bottom row first (as glReadPixels returns them).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The colour buffer of the bound read framebuffer.
Picture readPicture(int width, int height);
// A single-channel texture of the given size (e.g. the occlusion result), as grey.
Picture readRedTexture(unsigned int texture, int width, int height);
bool writePicture(const std::string& path, const Picture& picture);
bool loadPicture(const std::string& path, Picture& picture);

struct PictureDifference {
    int maxChannel = 0;             // largest difference of one channel, 0..255
    double meanChannel = 0.0;       // mean over every channel of every pixel
    double shareOverTolerance = 0;  // share of pixels with a channel differing by more than the tolerance
};

// Compares a and b (same size) and writes the difference, amplified 8 times, to diffPath.
// Returns false when the sizes differ.
bool comparePictures(const Picture& a, const Picture& b, int tolerance, const std::string& diffPath,
                     PictureDifference& result);
