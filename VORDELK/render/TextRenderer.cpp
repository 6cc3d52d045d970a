// Text renderer: FreeType glyph loading at start-up and the per-character quads of renderText,
// each grown by its shadow's reach so that the text program draws glyph and shadow in one go.
#include "render/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "scene/AssetRoot.h"
#include "scene/Shader.h"

TextRenderer::TextRenderer(const std::string& fontPath, unsigned int width, unsigned int height)
    : layoutWidth(width), layoutHeight(height)
{
    // The glyph table starts empty. The state the whole renderer relies on from here to the
    // end of the run:
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The program.
    textShader = new Shader("../VORDELK/shaders/text.vert", "../VORDELK/shaders/text.frag");

    // The pixel projection, fixed for the run: columns (2/w,0,0,0) (0,2/h,0,0) (0,0,-1,0) (-1,-1,-1,1).
    const glm::mat4 projection =
        glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f) *
        glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    glUseProgram(textShader->program);
    glUniformMatrix4fv(glGetUniformLocation(textShader->program, "projMat"), 1, GL_FALSE,
                       glm::value_ptr(projection));

    // The glyph table.
    loadGlyphs(fontPath);

    // One vertex array and one 96-byte buffer, rewritten for every character.
    glGenVertexArrays(1, &textVAO);
    glGenBuffers(1, &textVBO);
    glBindVertexArray(textVAO);
    glBindBuffer(GL_ARRAY_BUFFER, textVBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 6 * 4, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

TextRenderer::~TextRenderer()
{
    delete textShader;   // program and both shader objects
    textShader = nullptr;
    for (const auto& glyph : glyphs)
        glDeleteTextures(1, &glyph.second.textureId);   // name 0 (no bitmap) is ignored
    glyphs.clear();
    glDeleteVertexArrays(1, &textVAO);
    glDeleteBuffers(1, &textVBO);
    textVAO = textVBO = 0;
}

void TextRenderer::loadGlyphs(const std::string& fontName)
{
    // The font file under the folder that holds the game's data.
    const std::string fontPath = assetPath(fontName);
    // A failed init or open leaves its handle unset: both start null so that the glyph loop
    // only reports its failures and the clean-up skips what was never made.
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // 1.
    if (FT_Init_FreeType(&library))
        std::cerr << "ERROR FREETYPE: Could not init FreeType Library." << std::endl;
    // 2.
    if (!library || FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        face = nullptr;
        std::cerr << "ERROR FREETYPE: Failed to load font '" << fontPath << "'." << std::endl;
    }
    // 3.
    if (face)
        FT_Set_Pixel_Sizes(face, 0, 48);
    // 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 5.
    for (int code = 0; code < 128; ++code) {
        const char character = static_cast<char>(code);
        if (!face || FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER)) {
            std::cerr << "ERROR FREETYPE: Failed to load glyph for character '" << character << "'."
                      << std::endl;
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(slot->bitmap.width),
                     static_cast<GLsizei>(slot->bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE,
                     slot->bitmap.buffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        GlyphRecord record;
        record.textureId = texture;
        record.size = glm::ivec2(static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows));
        record.bearing = glm::ivec2(slot->bitmap_left, slot->bitmap_top);
        record.advanceX = static_cast<unsigned int>(slot->advance.x);
        glyphs.insert(std::make_pair(character, record));
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // 6. The face and the library live only during construction.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

void TextRenderer::renderText(const std::string& text, float x, float y, float scale, const glm::vec3& colour)
{
    // The program, its colour and the glyphs' unit; currentShader is left alone: the text
    // program is private to this renderer.
    glUseProgram(textShader->program);
    glUniform3f(glGetUniformLocation(textShader->program, "textColor"), colour.x, colour.y, colour.z);
    // The shadow: offset right and down, widened by a pixel all round; in glyph texels (the
    // glyphs are drawn scaled), since the program samples each glyph's own bitmap for it.
    const float offset = shadowOffset(scale);
    const float spread = 1.0f;   // pixels
    const float texelsPerPixel = scale > 0.0f ? 1.0f / scale : 0.0f;
    glUniform2f(glGetUniformLocation(textShader->program, "shadowOffset"), offset * texelsPerPixel,
                offset * texelsPerPixel);
    glUniform1f(glGetUniformLocation(textShader->program, "shadowSpread"), spread * texelsPerPixel);
    glUniform4f(glGetUniformLocation(textShader->program, "shadowColor"), shadowColour.r, shadowColour.g,
                shadowColour.b, shadowColour.a);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(textVAO);

    // One quad per byte; an unknown byte gets (and keeps) an all-zero record.
    float penX = x;
    for (const char character : text) {
        const GlyphRecord& glyph = glyphs[character];
        const float xpos = penX + static_cast<float>(glyph.bearing.x) * scale;
        const float ypos = y - static_cast<float>(glyph.size.y - glyph.bearing.y) * scale;
        const float w = static_cast<float>(glyph.size.x) * scale;
        const float h = static_cast<float>(glyph.size.y) * scale;
        // The bitmap's quad grown by the shadow's reach: the spread on the left and top, offset
        // and spread on the right and bottom; its texture coordinates run past 0..1 there,
        // where the program finds no glyph. An empty bitmap keeps its quad of no area.
        const bool drawn = w > 0.0f && h > 0.0f;
        const float before = drawn ? spread : 0.0f;
        const float after = drawn ? offset + spread : 0.0f;
        const float u0 = drawn ? -before / w : 0.0f, u1 = drawn ? 1.0f + after / w : 1.0f;
        const float v0 = drawn ? -before / h : 0.0f, v1 = drawn ? 1.0f + after / h : 1.0f;
        const float left = xpos - before, right = xpos + w + after;
        const float bottom = ypos - after, top = ypos + h + before;
        // Bitmap rows are stored top row first, so v = 0 is the bitmap's top edge.
        const float vertices[6][4] = {
            {left, top, u0, v0},
            {left, bottom, u0, v1},
            {right, bottom, u1, v1},
            {left, top, u0, v0},
            {right, bottom, u1, v1},
            {right, top, u1, v0},
        };
        glBindTexture(GL_TEXTURE_2D, glyph.textureId);
        glBindBuffer(GL_ARRAY_BUFFER, textVBO);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        // The advance is cut to whole pixels before scaling.
        penX += static_cast<float>(glyph.advanceX >> 6) * scale;
    }

    // Nothing left bound.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

float TextRenderer::textWidth(const std::string& text, float scale) const
{
    float width = 0.0f;
    for (const char character : text) {
        const auto found = glyphs.find(character);
        if (found != glyphs.end())
            width += static_cast<float>(found->second.advanceX >> 6) * scale;
    }
    return width;
}

float TextRenderer::shadowOffset(float scale)
{
    return std::max(1.0f, std::round(3.0f * scale));
}
