// Texture: one 2D GL texture with a full mipmap chain, loaded from an image file through
// FreeImagePlus. Owns its GL texture (deleted by the destructor). Also owns the six sampling
// modes (mode = filter * 3 + mipmap choice) that the keyboard cycles through.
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
    static void applySamplingMode(unsigned int mode);

    GLuint id;
    std::string path;   // as given to the constructor
};
