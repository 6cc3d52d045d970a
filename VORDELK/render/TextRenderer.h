// Text renderer: the first 128 character codes of a TrueType font rasterised once with
// FreeType (48 px high) into one glyph atlas, drawn as one textured quad per character in
// window pixels with the origin at the bottom-left corner, each glyph with a dark shadow under
// and around it so that a line reads over a bright sky, dusk, grass or the cave alike. Any
// number of lines goes to the driver as one upload and one draw. Its constructor also switches
// on the OpenGL state the whole renderer relies on for the run: back-face culling, alpha
// blending, unpack alignment 1.
// Owns its program, the atlas texture, its vertex array and its buffer, all released by the
// destructor.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

class Shader;

struct GlyphRecord {
    GLuint textureId = 0;           // the texture holding its coverage bitmap (the atlas); 0 when none
    glm::ivec2 atlasOrigin{0, 0};   // the bitmap's first texel in that texture (top row first)
    glm::ivec2 size{0, 0};          // bitmap width, rows (pixels)
    glm::ivec2 bearing{0, 0};       // pen -> left edge, baseline -> top row (pixels)
    unsigned int advanceX = 0;      // pen advance in 1/64 pixel (26.6 fixed point)
};

// One line of text as renderText takes it.
struct TextLine {
    std::string text;
    float x = 0.0f, y = 0.0f;   // the first character's pen position on the baseline, pixels
    float scale = 1.0f;
    glm::vec3 colour{1.0f};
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

    // Draws every line as renderText would, one after the other, in a single draw call: the
    // same pixels as one renderText per line.
    void renderLines(const std::vector<TextLine>& lines);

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
    GLuint textVBO = 0;             // the six corners of every glyph of the lines last drawn
    GLuint atlasTexture = 0;        // every bitmap in the red channel, each in a border of its edge texels; 0 when none
    glm::ivec2 atlasSize{0, 0};
    std::map<char, GlyphRecord> glyphs;

private:
    static constexpr int CORNER_FLOATS = 13;   // x, y, u, v; the atlas cell (4); colour (3); shadow offset, spread
    void loadGlyphs(const std::string& fontPath);
    std::vector<float> corners;     // what renderLines uploads, kept to reuse its storage
};
