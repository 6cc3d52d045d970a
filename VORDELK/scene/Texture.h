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
    // The anisotropy the mipmapped textures use with the current context: the driver's most,
    // at most ANISOTROPY; 0 when the driver offers no anisotropic filtering.
    static float availableAnisotropy();
    // Beyond 4 samples along the slant the ground in front of the skunk is no sharper at the
    // window sizes the game runs at, while every further doubling costs frame time on the
    // software rasteriser (the benchmark's "no anisotropic filtering" run shows the cost).
    static constexpr float ANISOTROPY = 4.0f;

    GLuint id;
    std::string path;   // as given to the constructor
};
