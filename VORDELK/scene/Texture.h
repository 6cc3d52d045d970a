// Texture: one 2D GL texture with a full mipmap chain, loaded from an image file through
// FreeImagePlus. Owns its GL texture (deleted by the destructor). Also owns the six sampling
// modes (mode = filter * 3 + mipmap choice) that the keyboard cycles through, and anisotropic
// filtering of the mipmapped modes where the driver offers it.
#pragma once

#include <string>

#include <GL/glew.h>

class Texture {
public:
    // withAlpha: a 32-bit RGBA upload (the smoke sprite); otherwise 24-bit RGB (model textures).
    Texture(const std::string& path, bool withAlpha);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::string getPath() const { return path; }
    // Sets the min/mag filters of the texture bound to GL_TEXTURE_2D on the active unit; 0..5.
    // Where the driver offers anisotropic filtering (textureAnisotropy >= 1), the mipmapped
    // modes sample with textureAnisotropy and the others with none.
    static void applySamplingMode(unsigned int mode);
    // What the current context's driver offers: its most, at most ANISOTROPY; 0 when it offers
    // no anisotropic filtering.
    static float availableAnisotropy();
    // The anisotropy the game's mipmapped textures use with the current context: the offer
    // where it is worth its cost (anisotropyWorthItsCost), 1 (offered, unused) where it is
    // not, 0 where nothing is offered.
    static float chosenAnisotropy();
    // The choice itself, from the driver's offer and its GL_RENDERER string. A software
    // rasteriser (Mesa's llvmpipe, softpipe, swrast) filters each anisotropic sample in a loop
    // over its footprint on the CPU: measured on llvmpipe (Mesa 22.3), the first frame at
    // 320 x 240 took 34 s with 4x and a frame 68 ms without, for a ground that looked barely
    // different (a mean of 0.3 of 255 per channel). There the textures keep trilinear filtering.
    static float anisotropyWorthItsCost(float offered, const std::string& renderer);
    // Beyond 4 samples along the slant the ground in front of the skunk is no sharper at the
    // window sizes the game runs at.
    static constexpr float ANISOTROPY = 4.0f;

    GLuint id;
    std::string path;   // the file opened: the constructor's path under the data's folder (assetPath)
};
