// Text renderer: the first 128 character codes of a TrueType font rasterised once with
// FreeType (48 px high), drawn as one textured quad per character in window pixels with the
// origin at the bottom-left corner, each glyph with a dark shadow under and around it so that
// a line reads over a bright sky, dusk, grass or the cave alike. Its constructor also switches
// on the OpenGL state the whole renderer relies on for the run: back-face culling, alpha
// blending, unpack alignment 1.
// Owns its program, the glyph textures, its vertex array and its buffer, all released by the
// destructor.
#pragma once

#include <map>
#include <string>

#include <GL/glew.h>
#include <glm/glm.hpp>

class Shader;

struct GlyphRecord {
    GLuint textureId = 0;           // coverage bitmap in the red channel; 0 when none
    glm::ivec2 size{0, 0};          // bitmap width, rows (pixels)
    glm::ivec2 bearing{0, 0};       // pen -> left edge, baseline -> top row (pixels)
    unsigned int advanceX = 0;      // pen advance in 1/64 pixel (26.6 fixed point)
};

class TextRenderer {
public:
    // width, height: the framebuffer size the text is laid out for (fixed for the run).
    TextRenderer(const std::string& fontPath, unsigned int width, unsigned int height);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Draws one line; (x, y) is the first character's pen position on the baseline, in pixels
    // from the bottom-left corner; scale multiplies every glyph metric. The glyphs' shadow
    // falls shadowOffset(scale) pixels right and down, widened by a pixel all round.
    void renderText(const std::string& text, float x, float y, float scale, const glm::vec3& colour);

    // How far the pen moves over the line at this scale, in pixels (what renderText advances;
    // unknown bytes move it by nothing). Changes nothing.
    float textWidth(const std::string& text, float scale) const;

    // The shadow's offset in pixels for a line of this scale: 1 at the debug lines' 0.35, about
    // 2 at the counter's 0.7.
    static float shadowOffset(float scale);

    Shader* textShader = nullptr;
    unsigned int layoutWidth = 0;   // pixels: the framebuffer size the text is laid out for
    unsigned int layoutHeight = 0;
    glm::vec4 shadowColour{0.0f, 0.0f, 0.0f, 0.75f};   // RGB and its opacity under full cover
    GLuint textVAO = 0;
    GLuint textVBO = 0;             // 96 bytes: the six (x, y, u, v) corners of one glyph
    std::map<char, GlyphRecord> glyphs;

private:
    void loadGlyphs(const std::string& fontPath);
};
