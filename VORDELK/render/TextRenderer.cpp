// Text renderer: FreeType glyph loading into one atlas at start-up and the per-character quads
// of renderLines, each grown by its shadow's reach so that the text program draws glyph and
// shadow in one go, every line's quads in one buffer and one draw.
#include "render/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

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

    // One vertex array and one buffer, refilled with every draw: per corner its position and
    // bitmap coordinates, the glyph's place in the atlas, the line's colour and its shadow.
    glGenVertexArrays(1, &textVAO);
    glGenBuffers(1, &textVBO);
    glBindVertexArray(textVAO);
    glBindBuffer(GL_ARRAY_BUFFER, textVBO);
    const GLsizei stride = CORNER_FLOATS * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(11 * sizeof(float)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

TextRenderer::~TextRenderer()
{
    delete textShader;   // program and both shader objects
    textShader = nullptr;
    glDeleteTextures(1, &atlasTexture);   // name 0 (no bitmap at all) is ignored
    atlasTexture = 0;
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

    // 5. Every bitmap, kept until all are placed in the atlas: rows of cells side by side,
    // each cell the bitmap and a one-texel border around it.
    struct Bitmap {
        char character;
        std::vector<unsigned char> texels;   // rows top first, size.x each
    };
    std::vector<Bitmap> bitmaps;
    const int atlasWidth = 1024;
    glm::ivec2 cursor(0, 0);
    int rowHeight = 0;
    for (int code = 0; code < 128; ++code) {
        const char character = static_cast<char>(code);
        if (!face || FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER)) {
            std::cerr << "ERROR FREETYPE: Failed to load glyph for character '" << character << "'."
                      << std::endl;
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        GlyphRecord record;
        record.size = glm::ivec2(static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows));
        record.bearing = glm::ivec2(slot->bitmap_left, slot->bitmap_top);
        record.advanceX = static_cast<unsigned int>(slot->advance.x);
        if (record.size.x > 0 && record.size.y > 0) {
            const glm::ivec2 cell = record.size + glm::ivec2(2);
            if (cursor.x + cell.x > atlasWidth) {
                cursor = glm::ivec2(0, cursor.y + rowHeight);
                rowHeight = 0;
            }
            record.atlasOrigin = cursor + glm::ivec2(1);
            cursor.x += cell.x;
            rowHeight = std::max(rowHeight, cell.y);
            Bitmap bitmap{character, std::vector<unsigned char>(static_cast<size_t>(record.size.x * record.size.y))};
            const int pitch = std::abs(slot->bitmap.pitch);
            for (int row = 0; row < record.size.y; ++row)
                std::copy_n(slot->bitmap.buffer + row * pitch, record.size.x,
                            bitmap.texels.begin() + row * record.size.x);
            bitmaps.push_back(std::move(bitmap));
        }
        glyphs.insert(std::make_pair(character, record));
    }

    // 6. The atlas: each bitmap in its cell, its border the nearest edge texel of the bitmap,
    // so that the linear filter reads as it would clamped at the edge of a texture of its own.
    if (!bitmaps.empty()) {
        atlasSize = glm::ivec2(atlasWidth, cursor.y + rowHeight);
        std::vector<unsigned char> atlas(static_cast<size_t>(atlasSize.x * atlasSize.y), 0);
        for (const Bitmap& bitmap : bitmaps) {
            const GlyphRecord& record = glyphs.at(bitmap.character);
            for (int y = -1; y <= record.size.y; ++y)
                for (int x = -1; x <= record.size.x; ++x) {
                    const int from = std::clamp(y, 0, record.size.y - 1) * record.size.x + std::clamp(x, 0, record.size.x - 1);
                    const glm::ivec2 at = record.atlasOrigin + glm::ivec2(x, y);
                    atlas[static_cast<size_t>(at.y * atlasSize.x + at.x)] = bitmap.texels[static_cast<size_t>(from)];
                }
        }
        glGenTextures(1, &atlasTexture);
        glBindTexture(GL_TEXTURE_2D, atlasTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, atlasSize.x, atlasSize.y, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        for (const Bitmap& bitmap : bitmaps)
            glyphs.at(bitmap.character).textureId = atlasTexture;
    }

    // 7. The face and the library live only during construction.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

void TextRenderer::renderText(const std::string& text, float x, float y, float scale, const glm::vec3& colour)
{
    renderLines({TextLine{text, x, y, scale, colour}});
}

void TextRenderer::renderLines(const std::vector<TextLine>& lines)
{
    // Every glyph's quad of every line, in order, so that blending lays them over each other as
    // one draw per glyph would.
    corners.clear();
    for (const TextLine& line : lines) {
        // The shadow: offset right and down, widened by a pixel all round; in glyph texels (the
        // glyphs are drawn scaled), since the program samples each glyph's own bitmap for it.
        const float scale = line.scale;
        const float offset = shadowOffset(scale);
        const float spread = 1.0f;   // pixels
        const float texelsPerPixel = scale > 0.0f ? 1.0f / scale : 0.0f;
        // One quad per byte; an unknown byte gets (and keeps) an all-zero record.
        float penX = line.x;
        for (const char character : line.text) {
            const GlyphRecord& glyph = glyphs[character];
            const float xpos = penX + static_cast<float>(glyph.bearing.x) * scale;
            const float ypos = line.y - static_cast<float>(glyph.size.y - glyph.bearing.y) * scale;
            const float w = static_cast<float>(glyph.size.x) * scale;
            const float h = static_cast<float>(glyph.size.y) * scale;
            // The advance is cut to whole pixels before scaling.
            penX += static_cast<float>(glyph.advanceX >> 6) * scale;
            // An empty bitmap covers no pixel.
            if (!(w > 0.0f && h > 0.0f))
                continue;
            // The bitmap's quad grown by the shadow's reach: the spread on the left and top, offset
            // and spread on the right and bottom; its texture coordinates run past 0..1 there,
            // where the program finds no glyph.
            const float before = spread, after = offset + spread;
            const float u0 = -before / w, u1 = 1.0f + after / w;
            const float v0 = -before / h, v1 = 1.0f + after / h;
            const float left = xpos - before, right = xpos + w + after;
            const float bottom = ypos - after, top = ypos + h + before;
            // Bitmap rows are stored top row first, so v = 0 is the bitmap's top edge.
            const float quad[6][4] = {
                {left, top, u0, v0},
                {left, bottom, u0, v1},
                {right, bottom, u1, v1},
                {left, top, u0, v0},
                {right, bottom, u1, v1},
                {right, top, u1, v0},
            };
            for (const auto& corner : quad) {
                const float shared[CORNER_FLOATS - 4] = {
                    static_cast<float>(glyph.atlasOrigin.x), static_cast<float>(glyph.atlasOrigin.y),
                    static_cast<float>(glyph.size.x), static_cast<float>(glyph.size.y),
                    line.colour.x, line.colour.y, line.colour.z,
                    offset * texelsPerPixel, spread * texelsPerPixel};
                corners.insert(corners.end(), corner, corner + 4);
                corners.insert(corners.end(), shared, shared + CORNER_FLOATS - 4);
            }
        }
    }
    if (corners.empty() || atlasTexture == 0)
        return;

    // The program and the atlas; currentShader is left alone: the text program is private to
    // this renderer. All of it in one upload and one draw.
    glUseProgram(textShader->program);
    glUniform4f(glGetUniformLocation(textShader->program, "shadowColor"), shadowColour.r, shadowColour.g,
                shadowColour.b, shadowColour.a);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlasTexture);
    glBindVertexArray(textVAO);
    glBindBuffer(GL_ARRAY_BUFFER, textVBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size() / CORNER_FLOATS));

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
