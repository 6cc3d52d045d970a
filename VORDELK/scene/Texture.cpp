// Textures: decode an image with FreeImagePlus, bring it to the depth the upload expects
// (24-bit BGR for model materials, 32-bit BGRA for the sprite), upload it with a full mipmap
// chain, and the six sampling modes the keyboard switches between.
#include "scene/Texture.h"

#include <algorithm>
#include <iostream>

#include <FreeImagePlus.h>

#include "globals.h"
#include "scene/AssetRoot.h"

namespace {
// FreeImage keeps a file's own depth: grey and palette PNGs load as 8 bits, an opaque RGBA PNG
// as 32, 16-bit PNGs as 48/64-bit images of another type. Converts the image in place to a
// standard bitmap of the depth the upload reads; false when the library cannot convert it.
bool convertToUploadDepth(fipImage& image, bool withAlpha)
{
    if (image.getImageType() != FIT_BITMAP && !image.convertToType(FIT_BITMAP, TRUE))
        return false;
    const unsigned int wanted = withAlpha ? 32u : 24u;
    if (image.getBitsPerPixel() == wanted)
        return true;
    return withAlpha ? image.convertTo32Bits() != FALSE : image.convertTo24Bits() != FALSE;
}

// The texture's smaller levels, each the average of 2 x 2 texels of the level above (a box
// filter, as the driver's own mipmap generation makes them). Made here rather than by
// glGenerateMipmap: a software rasteriser compiles a program for every format it derives
// levels of, a tenth of a second each at start-up (llvmpipe: 129 ms for the sprite's RGBA,
// 102 ms for the models' RGB), where halving these small images costs well under a
// millisecond. Where FreeImage cannot halve an image, the driver derives the levels after all.
void uploadSmallerLevels(const fipImage& image, bool withAlpha)
{
    fipImage level(image);
    GLint lod = 0;
    while (level.getWidth() > 1 || level.getHeight() > 1) {
        const unsigned int width = std::max(1u, level.getWidth() / 2);
        const unsigned int height = std::max(1u, level.getHeight() / 2);
        if (!level.rescale(width, height, FILTER_BOX)) {
            glGenerateMipmap(GL_TEXTURE_2D);
            return;
        }
        ++lod;
        glTexImage2D(GL_TEXTURE_2D, lod, withAlpha ? GL_RGBA : GL_RGB, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, withAlpha ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE,
                     level.accessPixels());
    }
}
}

Texture::Texture(const std::string& path_, bool withAlpha)
    : id(0), path(assetPath(path_))
{
    // The texture object, bound to unit 0.
    glGenTextures(1, &id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, id);

    // Decode; a file that cannot be read (or converted) leaves an empty 0x0 image.
    fipImage image(FIT_BITMAP, 0, 0, 0);
    if (!image.load(path.c_str(), 0) || !convertToUploadDepth(image, withAlpha)) {
        std::cerr << "ERROR: FreeImage could not load image file '" << path << "'." << std::endl;
        image.clear();
    }
    const GLsizei width = static_cast<GLsizei>(image.getWidth());
    const GLsizei height = static_cast<GLsizei>(image.getHeight());

    // FreeImage pads every row to 4 bytes, bottom row first; the run keeps unpack alignment
    // 1 for the text renderer, so upload with 4 and put back whatever was set.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, withAlpha ? GL_RGBA : GL_RGB, width, height, 0,
                 withAlpha ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE,
                 (width > 0 && height > 0) ? image.accessPixels() : nullptr);
    // The smaller levels, down to one texel; an empty texture has none to derive.
    if (width > 0 && height > 0)
        uploadSmallerLevels(image, withAlpha);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);

    // Trilinear until a draw applies the current setting.
    applySamplingMode(5);
    // The image is released by its destructor; the texture stays bound on unit 0.
}

Texture::~Texture()
{
    glDeleteTextures(1, &id);
}

void Texture::applySamplingMode(unsigned int mode)
{
    static const GLenum minFilters[6] = {
        GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
        GL_LINEAR,  GL_LINEAR_MIPMAP_NEAREST,  GL_LINEAR_MIPMAP_LINEAR,
    };
    if (mode > 5)
        return;   // defined for 0..5 only; callers keep to that range
    const GLenum magFilter = mode < 3 ? GL_NEAREST : GL_LINEAR;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(minFilters[mode]));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(magFilter));
    // The parameter exists only where the driver offers the extension.
    if (textureAnisotropy >= 1.0f) {
        const bool mipmapped = mode % 3 != 0;
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, mipmapped ? textureAnisotropy : 1.0f);
    }
}

float Texture::availableAnisotropy()
{
    if (!GLEW_ARB_texture_filter_anisotropic && !GLEW_EXT_texture_filter_anisotropic)
        return 0.0f;
    GLfloat most = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    return std::clamp(most, 1.0f, ANISOTROPY);
}

float Texture::chosenAnisotropy()
{
    const GLubyte* renderer = glGetString(GL_RENDERER);
    return anisotropyWorthItsCost(availableAnisotropy(),
                                  renderer ? reinterpret_cast<const char*>(renderer) : std::string());
}

float Texture::anisotropyWorthItsCost(float offered, const std::string& renderer)
{
    if (offered < 1.0f)
        return 0.0f;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos)
            return 1.0f;
    return offered;
}
