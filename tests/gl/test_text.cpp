// Text renderer on the real driver: the FreeType glyph table, where a drawn string's pixels
// land, and the missing-font path.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "GLTestContext.h"
#include "render/TextRenderer.h"

namespace {
// The viewport, the renderer's constructor and the readback all take this one size, which is what
// lets the tests compare pen positions with pixel indices directly.
const int viewWidth = 320;
const int viewHeight = 240;

bool fileExists(const std::string& path)
{
    std::ifstream file(path);
    return file.good();
}

// The game's font once the assets are built; the system copy of the same family otherwise.
std::string fontPath()
{
    // The path is relative to the working directory, so a run started elsewhere falls through to
    // the system font.
    const std::string gameFont = "../data/fonts/cliff.ttf";
    if (fileExists(gameFont))
        return gameFont;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Pixel bounds, inclusive at both ends. They start inverted, minimum above maximum, so the first
// lit pixel sets all four: a single pixel at (40, 100) gives 40, 100, 40, 100.
struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    // Testing one field is enough, because litBox updates all four together and no pixel index is
    // negative.
    bool empty() const { return maxX < 0; }
};

// Bounding box of the pixels whose red channel exceeds the threshold.
Box litBox(const Pixels& pixels, int threshold = 100)
{
    // The comparison is strict and looks at red alone, so text measured this way needs a strong
    // red component over a dark background. Faint antialiased edge pixels fall outside the box.
    Box box;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.at(x, y, 0) > threshold) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

class TextRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps googletest from running the body, so the tests below do not
        // check for a context again.
        if (!requireGL())
            GTEST_SKIP();
        glViewport(0, 0, viewWidth, viewHeight);
        glDisable(GL_DEPTH_TEST);   // as the heads-up display draws its text
        clear();
    }
    // Depth testing is context state that outlives the fixture, so it is switched back on for
    // whatever runs next in the same context.
    void TearDown() override { glEnable(GL_DEPTH_TEST); }

    // Leaves black as the clear colour, which gives litBox a background of red 0. Tests that draw
    // several times call it between draws so an earlier string cannot widen the next box.
    static void clear()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    static Pixels frame() { return readFramebuffer(viewWidth, viewHeight); }
};

TEST_F(TextRendererTest, GlyphTableHoldsTheFirst128CodesWithSpaceAndLetterMetrics)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    ASSERT_EQ(text.glyphs.size(), 128u);
    // This is byte 0xC8 where char is signed. Asking with count leaves the table as it is, whereas
    // a lookup by the renderer inserts a record.
    EXPECT_EQ(text.glyphs.count(static_cast<char>(-56)), 0u);

    const GlyphRecord& space = text.glyphs.at(' ');
    EXPECT_EQ(space.size, glm::ivec2(0, 0)) << "a space has no bitmap";
    // Advances are in 64ths of a pixel, so the shift gives whole pixels: 384 >> 6 is 6, the
    // smallest advance that passes.
    EXPECT_GT(space.advanceX >> 6, 5u) << "a space still advances the pen";

    const GlyphRecord& letter = text.glyphs.at('H');
    EXPECT_NE(letter.textureId, 0u);
    EXPECT_EQ(letter.textureId, text.atlasTexture) << "the letter's bitmap is in the atlas";
    EXPECT_EQ(space.textureId, 0u) << "a space has no texture";
    EXPECT_GT(letter.size.x, 10);
    EXPECT_GT(letter.size.y, 25);     // 48-pixel glyphs: a capital is about 35 rows
    EXPECT_LT(letter.size.y, 48);
    // The vertical bearing is the distance from the baseline up to the bitmap's top row. When it
    // equals the height, no row lies below the baseline.
    EXPECT_EQ(letter.bearing.y, letter.size.y) << "a capital H sits on the baseline";
}

// Every bitmap has a cell of its own in the one atlas, and the cell's border repeats the
// bitmap's edge texels: the linear filter at a glyph's edge then reads what it read from a
// texture of the glyph's own clamped at its edge, and never a neighbour's texels.
TEST_F(TextRendererTest, GlyphAtlasGivesEachBitmapACellBorderedByItsEdgeTexels)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    ASSERT_NE(text.atlasTexture, 0u);
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, text.atlasTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    ASSERT_EQ(glm::ivec2(width, height), text.atlasSize);
    std::vector<unsigned char> atlas(static_cast<size_t>(width * height));
    // With the default alignment of 4, rows of a width that is not a multiple of 4 would be
    // padded, overrunning the vector and skewing the index computed by the lambda below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto at = [&](glm::ivec2 texel) { return atlas[static_cast<size_t>(texel.y * width + texel.x)]; };

    // The cells with their borders, as rectangles of the atlas: none overlaps another.
    struct Cell {
        glm::ivec2 low, high;   // inclusive, border and all
    };
    std::vector<Cell> cells;
    int bitmaps = 0;
    for (const auto& [character, glyph] : text.glyphs) {
        // Characters such as the space have no bitmap, hence no cell to check; clamping to a size
        // of 0 further down would also have no valid range.
        if (glyph.size.x == 0 || glyph.size.y == 0)
            continue;
        SCOPED_TRACE(std::string("glyph ") + std::to_string(static_cast<int>(character)));
        ++bitmaps;
        // A 3-texel-wide bitmap at x = 10 covers 10 to 12, so its cell runs from 9 to 13.
        const Cell cell{glyph.atlasOrigin - 1, glyph.atlasOrigin + glyph.size};
        // These four are assertions because the border loop reads the atlas at the cell's corners;
        // a cell outside it would index past the vector.
        ASSERT_GE(cell.low.x, 0);
        ASSERT_GE(cell.low.y, 0);
        ASSERT_LT(cell.high.x, width);
        ASSERT_LT(cell.high.y, height);
        // Two rectangles overlap when their ranges meet on both axes. The bounds are inclusive, so
        // even a shared border texel counts. Comparing with the earlier cells only still covers
        // each pair once.
        for (const Cell& other : cells)
            EXPECT_FALSE(cell.low.x <= other.high.x && other.low.x <= cell.high.x && cell.low.y <= other.high.y &&
                         other.low.y <= cell.high.y);
        cells.push_back(cell);
        // Each border texel is the bitmap's texel nearest to it.
        for (int y = -1; y <= glyph.size.y; ++y)
            for (int x = -1; x <= glyph.size.x; ++x) {
                // Texels inside the bitmap are their own nearest texel, so only the one-texel ring
                // around it is compared.
                if (x >= 0 && x < glyph.size.x && y >= 0 && y < glyph.size.y)
                    continue;
                // For a bitmap 3 texels wide, x = -1 clamps to 0 and x = 3 clamps to 2. Corners
                // clamp on both axes and so repeat the bitmap's corner texel.
                const glm::ivec2 nearest(std::clamp(x, 0, glyph.size.x - 1), std::clamp(y, 0, glyph.size.y - 1));
                ASSERT_EQ(at(glyph.atlasOrigin + glm::ivec2(x, y)), at(glyph.atlasOrigin + nearest)) << x << ", " << y;
            }
    }
    // ASCII has 94 printable characters besides the space, so the bound tolerates three without a
    // bitmap.
    EXPECT_GT(bitmaps, 90) << "the printable characters have bitmaps";
    const GlyphRecord& letter = text.glyphs.at('H');
    int covered = 0;
    for (int y = 0; y < letter.size.y; ++y)
        for (int x = 0; x < letter.size.x; ++x)
            covered += at(letter.atlasOrigin + glm::ivec2(x, y)) > 128 ? 1 : 0;
    // The count must average more than 4 covered texels a row: for 35 rows, over 140.
    EXPECT_GT(covered, letter.size.y * 4) << "the H's two stems are in its cell";
}

// The display's lines go in one draw: the same pixels as a draw per line, each line where it
// was asked for.
TEST_F(TextRendererTest, LinesDrawnTogetherMatchLinesDrawnOneByOne)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    // The empty line sits between drawn ones, so a line without glyphs is also shown not to
    // disturb the line after it.
    const std::vector<TextLine> lines = {
        {"Carrots: 7/10", 10.0f, 200.0f, 0.5f, glm::vec3(1.0f, 1.0f, 1.0f)},
        {"HIDDEN", 120.0f, 200.0f, 0.5f, glm::vec3(0.4f, 1.0f, 0.4f)},   // overlaps the line before's shadow
        {"You feel hungry.", 10.0f, 160.0f, 0.35f, glm::vec3(0.9f, 0.2f, 0.1f)},
        {"", 10.0f, 120.0f, 1.0f, glm::vec3(1.0f)},
        {"YOU MADE IT!!!", 10.0f, 60.0f, 0.8f, glm::vec3(0.1f, 0.1f, 0.1f)},
    };
    glClearColor(0.51f, 0.74f, 0.96f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const TextLine& line : lines)
        text.renderText(line.text, line.x, line.y, line.scale, line.colour);
    // The pixels have to be read here, before the next clear wipes them. Both frames start from
    // the same clear colour, so any difference comes from the text.
    const Pixels oneByOne = frame();
    glClear(GL_COLOR_BUFFER_BIT);
    text.renderLines(lines);
    const Pixels together = frame();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    int differing = 0, dark = 0;
    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                differing += oneByOne.at(x, y, channel) != together.at(x, y, channel) ? 1 : 0;
                // Only the blue channel is counted, so a pixel adds at most one. The sky's blue is
                // about 245, far above 60.
                dark += channel == 2 && together.at(x, y, 2) < 60 ? 1 : 0;
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(dark, 200) << "the lines were drawn at all";
    // Every line left its mark in its own rows: the bright lines their letters, the dark one its dark pixels.
    const auto rowsMarked = [&](int low, int high, auto marked) {
        // The upper row is exclusive. Rows count upwards like the pen's y, so a line placed at 200
        // is searched from row 200 up.
        for (int y = low; y < high; ++y)
            for (int x = 0; x < viewWidth; ++x)
                if (marked(x, y))
                    return true;
        return false;
    };
    // Red above 240 singles out the white line: the sky's red is about 130 and the green line's
    // about 102. The second line starts at x = 120, beyond the limit of 110.
    EXPECT_TRUE(rowsMarked(200, 225, [&](int x, int y) { return x < 110 && together.at(x, y, 0) > 240; }));
    // The sky's green is about 189 and white has full red, so only the green line passes both
    // conditions.
    EXPECT_TRUE(rowsMarked(200, 225, [&](int x, int y) { return x > 120 && together.at(x, y, 1) > 240 && together.at(x, y, 0) < 150; }));
    EXPECT_TRUE(rowsMarked(160, 178, [&](int x, int y) { return together.at(x, y, 0) > 200 && together.at(x, y, 2) < 100; }));
    EXPECT_TRUE(rowsMarked(60, 90, [&](int x, int y) { return together.at(x, y, 2) < 60; }));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextRendererTest, GlyphPixelsLandWherePenAndBearingsSay)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    const GlyphRecord h = text.glyphs.at('H');
    const float penX = 40.0f, baseline = 100.0f;

    struct Case {
        const char* name;
        std::string text;
        float scale;
        int glyphCount;   // H glyphs drawn, one pen advance of "H " apart
    };
    const Case cases[] = {
        {"one glyph", "H", 1.0f, 1},
        {"space between two glyphs", "H H", 1.0f, 2},
        {"half size", "H H", 0.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        text.renderText(c.text, penX, baseline, c.scale, glm::vec3(1.0f, 1.0f, 1.0f));
        const Box box = litBox(frame());
        ASSERT_FALSE(box.empty());

        // Pen advances cut to whole pixels before scaling, the last glyph's box after them.
        const float step = static_cast<float>((h.advanceX >> 6) + (text.glyphs.at(' ').advanceX >> 6)) * c.scale;
        // Were H 28 wide with bearing 4 and advance 36, and the space's advance 15, "H H" at half
        // size would give step 25.5, left 42 and right 42 + 25.5 + 14 = 81.5.
        const float left = penX + static_cast<float>(h.bearing.x) * c.scale;
        const float right = left + static_cast<float>(c.glyphCount - 1) * step + static_cast<float>(h.size.x) * c.scale;
        const float bottom = baseline - static_cast<float>(h.size.y - h.bearing.y) * c.scale;
        const float top = bottom + static_cast<float>(h.size.y) * c.scale;
        // The box holds inclusive pixel indices while right and top are outer edges, hence the + 1
        // on the maxima. The tolerance absorbs edge pixels that filtering or the threshold drops.
        EXPECT_NEAR(box.minX, left, 1.5);
        EXPECT_NEAR(box.maxX + 1, right, 1.5);
        EXPECT_NEAR(box.minY, bottom, 1.5);
        EXPECT_NEAR(box.maxY + 1, top, 1.5);
    }
}

TEST_F(TextRendererTest, BytesAbove127GetAZeroRecordDrawNothingAndKeepThePen)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    const char high = static_cast<char>(0xC8);

    text.renderText(std::string(1, high), 40.0f, 100.0f, 1.0f, glm::vec3(1.0f));
    EXPECT_TRUE(litBox(frame()).empty()) << "nothing visible for an unknown byte";
    // An assertion, since at() on the next line throws when the key is absent.
    ASSERT_EQ(text.glyphs.count(high), 1u) << "the lookup inserts a record";
    const GlyphRecord& record = text.glyphs.at(high);
    EXPECT_EQ(record.textureId, 0u);
    EXPECT_EQ(record.size, glm::ivec2(0, 0));
    EXPECT_EQ(record.advanceX, 0u);

    clear();
    text.renderText("H", 40.0f, 100.0f, 1.0f, glm::vec3(1.0f));
    const Box alone = litBox(frame());
    clear();
    // The byte's record already exists by now, so this draw covers a repeated lookup, while the
    // first draw covered the insertion.
    text.renderText(std::string(1, high) + "H", 40.0f, 100.0f, 1.0f, glm::vec3(1.0f));
    const Box afterHigh = litBox(frame());
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(afterHigh.minX, alone.minX) << "the pen did not move over the unknown byte";
    EXPECT_EQ(afterHigh.maxX, alone.maxX);
}

TEST_F(TextRendererTest, EmptyStringDrawsNothingAndUnbindsItsState)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    text.renderText("", 10.0f, 10.0f, 1.0f, glm::vec3(1.0f));
    EXPECT_TRUE(litBox(frame()).empty());
    // Starting at -1 keeps a query that wrote nothing from passing as the expected 0.
    GLint vao = -1, texture = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(texture, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextRendererTest, MissingFontReportsEveryFailureAndDrawsNothing)
{
    const std::string missing = "../data/fonts/no-such-font.ttf";
    ::testing::internal::CaptureStderr();
    // Construction has to fall between the two capture calls, since its messages are what the test
    // counts.
    TextRenderer text(missing, viewWidth, viewHeight);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    auto occurrences = [&errors](const std::string& needle) {
        int count = 0;
        for (size_t at = errors.find(needle); at != std::string::npos; at = errors.find(needle, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(occurrences("ERROR FREETYPE: Failed to load font '" + missing + "'.\n"), 1);
    EXPECT_EQ(occurrences("ERROR FREETYPE: Failed to load glyph for character '"), 128);
    // One font message plus 128 glyph messages make 129, so this total rules out any further error
    // text.
    EXPECT_EQ(occurrences("ERROR"), 129) << errors;
    EXPECT_NE(errors.find("character 'A'.\n"), std::string::npos);
    EXPECT_TRUE(text.glyphs.empty());

    text.renderText("VORDELK", 20.0f, 50.0f, 1.0f, glm::vec3(1.0f));
    EXPECT_TRUE(litBox(frame()).empty());
    // The seven letters are all different. A repeated letter would reuse its record, so "HELLO"
    // would leave only 4.
    EXPECT_EQ(text.glyphs.size(), 7u) << "each distinct byte got a zero record";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextRendererTest, WritesASampleLineForReview)
{
    TextRenderer text(fontPath(), viewWidth, viewHeight);
    glClearColor(0.51f, 0.74f, 0.96f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    text.renderText("Carrots: 7/10", 10.0f, 200.0f, 0.5f, glm::vec3(1.0f, 1.0f, 1.0f));
    text.renderText("You feel hungry.", 10.0f, 160.0f, 0.35f, glm::vec3(0.9f, 0.2f, 0.1f));
    text.renderText("YOU MADE IT!!!", 10.0f, 60.0f, 0.8f, glm::vec3(0.1f, 0.1f, 0.1f));
    const Pixels pixels = frame();
    // The image is written before the pixel count, so it is there to look at even when that check
    // fails.
    EXPECT_TRUE(writePng(testOutputPath("text.png"), pixels));
    // The sky colour still shows between the letters and the dark line left dark pixels.
    int dark = 0;
    // These rows hold only the dark line, whose baseline is 60. The red line at 160 also has blue
    // below 60 and would inflate the count if its rows were included.
    for (int y = 40; y < 100; ++y)
        for (int x = 0; x < viewWidth; ++x)
            dark += pixels.at(x, y, 2) < 60 ? 1 : 0;
    EXPECT_GT(dark, 200);
}
}
