// Textures on the real driver: rows arrive unskewed whatever unpack alignment the run keeps,
// images of other depths are converted, a missing image is reported and left 0x0, and the six
// sampling modes set the filters they name.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "globals.h"
#include "scene/Texture.h"

namespace {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// The colour the fixtures give pixel (x, y), y counted from the bottom row as FreeImage stores it.
Rgba fixtureColor(int x, int y) { return {10 + 40 * x, 20 + 70 * y, 250 - 45 * x, 255 - 60 * y}; }

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = binaryPath(std::string("test-scratch/texture/") + info->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        if (glTestWindow()) {
            // As in the game: the text renderer keeps unpack alignment 1 for the whole run.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            while (glGetError() != GL_NO_ERROR) {
            }
        }
    }

    // Writes a standard bitmap of the given depth filled with fixtureColor (alpha only at 32).
    std::string writeBitmap(const std::string& name, int width, int height, int bpp)
    {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp);
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < width; ++x) {
                const Rgba c = fixtureColor(x, y);
                BYTE* pixel = row + x * (bpp / 8);
                pixel[FI_RGBA_RED] = static_cast<BYTE>(c.r);
                pixel[FI_RGBA_GREEN] = static_cast<BYTE>(c.g);
                pixel[FI_RGBA_BLUE] = static_cast<BYTE>(c.b);
                if (bpp == 32)
                    pixel[FI_RGBA_ALPHA] = static_cast<BYTE>(c.a);
            }
        }
        return save(name, bitmap);
    }

    std::string save(const std::string& name, FIBITMAP* bitmap)
    {
        const std::string path = directory + "/" + name;
        EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0)) << path;
        FreeImage_Unload(bitmap);
        return path;
    }

    std::string directory;
};

// Level 0 of the texture bound on unit 0, read back as RGBA (an RGB texture reads alpha 255).
std::vector<Rgba> readBoundTexture(int& width, int& height)
{
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4 + 1, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<Rgba> texels;
    for (int i = 0; i < width * height; ++i)
        texels.push_back({bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]});
    return texels;
}

GLint boundTextureParameter(GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

TEST_F(TextureTest, OddWidthRowsUploadWithoutSkew)
{
    if (!requireGL())
        return;
    const std::string path = writeBitmap("five-by-three.png", 5, 3, 24);
    glActiveTexture(GL_TEXTURE3);   // the constructor must pick unit 0 itself

    Texture texture(path, false);

    GLint activeUnit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    EXPECT_EQ(activeUnit, GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture.id);
    EXPECT_EQ(texture.getPath(), path);

    int width = 0, height = 0;
    const std::vector<Rgba> texels = readBoundTexture(width, height);
    ASSERT_EQ(width, 5);
    ASSERT_EQ(height, 3);
    // Bottom row of the picture is texture row 0; every texel in its place.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            Rgba expected = fixtureColor(x, y);
            expected.a = 255;
            EXPECT_EQ(texels[static_cast<size_t>(y * 5 + x)], expected) << "texel " << x << ", " << y;
        }

    // The run's alignment is put back, the mipmap chain exists, and nothing raised a GL error.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    GLint level1Width = 0, level2Width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &level2Width);
    EXPECT_EQ(level1Width, 2);
    EXPECT_EQ(level2Width, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every level of the texture bound on unit 0 below level 0, read back as RGBA, smallest last.
std::vector<std::vector<unsigned char>> boundSmallerLevels()
{
    std::vector<std::vector<unsigned char>> levels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 1;; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0)
            break;
        levels.emplace_back(static_cast<size_t>(width) * height * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, levels.back().data());
        if (width == 1 && height == 1)
            break;
    }
    return levels;
}

// The smaller levels are made on the CPU, not by the driver: each must be what the driver's own
// mipmap generation makes from the same level 0 (a texel's channels within one step, for the
// rounding of a 2 x 2 average), down to a single texel, in both upload depths.
TEST_F(TextureTest, SmallerLevelsAreWhatTheDriverWouldDerive)
{
    if (!requireGL())
        return;
    struct Case {
        int width, height, bpp;
        bool withAlpha;
        size_t levels;   // below level 0
    };
    for (const Case& c : {Case{4, 4, 24, false, 2}, Case{8, 2, 24, false, 3}, Case{4, 4, 32, true, 2},
                          Case{1, 4, 32, true, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.bpp));
        const std::string path = writeBitmap("levels.png", c.width, c.height, c.bpp);
        Texture texture(path, c.withAlpha);
        const std::vector<std::vector<unsigned char>> ours = boundSmallerLevels();

        // The driver's levels from level 0 as the texture holds it.
        std::vector<unsigned char> base(static_cast<size_t>(c.width) * c.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
        GLuint reference = 0;
        glGenTextures(1, &reference);
        glBindTexture(GL_TEXTURE_2D, reference);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, c.withAlpha ? GL_RGBA : GL_RGB, c.width, c.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, base.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        const std::vector<std::vector<unsigned char>> driver = boundSmallerLevels();
        glDeleteTextures(1, &reference);

        ASSERT_EQ(ours.size(), c.levels);
        ASSERT_EQ(driver.size(), c.levels);
        for (size_t level = 0; level < c.levels; ++level) {
            ASSERT_EQ(ours[level].size(), driver[level].size()) << "level " << level + 1;
            int worst = 0;
            for (size_t i = 0; i < ours[level].size(); ++i)
                worst = std::max(worst, std::abs(ours[level][i] - driver[level][i]));
            EXPECT_LE(worst, 1) << "level " << level + 1;
        }
        // A level differs from level 0 unless the picture is flat, which the fixture is not.
        EXPECT_NE(ours.front(), std::vector<unsigned char>(base.begin(), base.begin() + ours.front().size()));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

TEST_F(TextureTest, ImagesOfOtherDepthsAreConvertedForTheUpload)
{
    if (!requireGL())
        return;
    struct DepthCase {
        std::string name;
        std::function<std::string()> write;
        bool withAlpha;
        std::function<Rgba(int, int)> expected;   // texel (x, y), y from the bottom
    };
    const int w = 3, h = 2;   // 3 texels of RGB are 9 bytes: rows need padding
    auto opaque = [](int x, int y) {
        Rgba c = fixtureColor(x, y);
        c.a = 255;
        return c;
    };
    const std::vector<DepthCase> cases = {
        {"32-bit RGBA for a model drops its alpha", [&] { return writeBitmap("rgba.png", w, h, 32); }, false, opaque},
        {"24-bit RGB for the sprite gets opaque alpha", [&] { return writeBitmap("rgb.png", w, h, 24); }, true,
         opaque},
        {"32-bit RGBA for the sprite keeps its alpha", [&] { return writeBitmap("sprite.png", w, h, 32); }, true,
         fixtureColor},
        {"paletted 8-bit for a model",
         [&] {
             FIBITMAP* bitmap = FreeImage_Allocate(w, h, 8);
             RGBQUAD* palette = FreeImage_GetPalette(bitmap);
             for (int i = 0; i < 256; ++i) {
                 const Rgba c = fixtureColor(i % w, (i / w) % h);
                 palette[i].rgbRed = static_cast<BYTE>(c.r);
                 palette[i].rgbGreen = static_cast<BYTE>(c.g);
                 palette[i].rgbBlue = static_cast<BYTE>(c.b);
             }
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x)
                     FreeImage_GetScanLine(bitmap, y)[x] = static_cast<BYTE>(y * w + x);
             return save("paletted.png", bitmap);
         },
         false, opaque},
        {"8-bit grey for a model",
         [&] {
             FIBITMAP* bitmap = FreeImage_Allocate(w, h, 8);
             RGBQUAD* palette = FreeImage_GetPalette(bitmap);
             for (int i = 0; i < 256; ++i)
                 palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x)
                     FreeImage_GetScanLine(bitmap, y)[x] = static_cast<BYTE>(fixtureColor(x, y).r);
             return save("grey.png", bitmap);
         },
         false,
         [](int x, int y) {
             const int v = fixtureColor(x, y).r;
             return Rgba{v, v, v, 255};
         }},
        {"16 bits per channel for a model",
         [&] {
             FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGB16, w, h);
             for (int y = 0; y < h; ++y) {
                 FIRGB16* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap, y));
                 for (int x = 0; x < w; ++x) {
                     const Rgba c = fixtureColor(x, y);
                     row[x].red = static_cast<WORD>(c.r * 257);
                     row[x].green = static_cast<WORD>(c.g * 257);
                     row[x].blue = static_cast<WORD>(c.b * 257);
                 }
             }
             return save("sixteen.png", bitmap);
         },
         false, opaque},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.write();
        ::testing::internal::CaptureStderr();
        Texture texture(path, c.withAlpha);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        int width = 0, height = 0;
        const std::vector<Rgba> texels = readBoundTexture(width, height);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba got = texels[static_cast<size_t>(y * w + x)];
                const Rgba want = c.expected(x, y);
                EXPECT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b) +
                              std::abs(got.a - want.a),
                          3)
                    << "texel " << x << ", " << y << ": " << got << " vs " << want;
            }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, UnreadableImageIsReportedAndLeftEmpty)
{
    if (!requireGL())
        return;
    const std::string garbagePath = directory + "/not-an-image.png";
    std::ofstream(garbagePath, std::ios::binary) << "this is no picture\n";
    const std::string paths[] = {directory + "/missing.png", garbagePath};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        Texture texture(path, false);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "ERROR: FreeImage could not load image file '" + path + "'.\n");
        EXPECT_NE(texture.id, 0u);
        EXPECT_EQ(texture.getPath(), path);
        int width = -1, height = -1;
        readBoundTexture(width, height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        // The failure is the console line alone: no GL error is left for the frame to report.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, SamplingModesSetTheFiltersTheyName)
{
    if (!requireGL())
        return;
    Texture texture(writeBitmap("modes.png", 4, 4, 24), false);
    // A new texture starts trilinear.
    EXPECT_EQ(boundTextureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(boundTextureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    struct Mode {
        unsigned int mode;
        GLint minFilter;
        GLint magFilter;
    };
    const Mode modes[] = {
        {0, GL_NEAREST, GL_NEAREST},
        {1, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {2, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        {3, GL_LINEAR, GL_LINEAR},
        {4, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    // Run the table twice in opposite orders, so no row can pass on the previous row's state.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 6; ++i) {
            const Mode& m = modes[pass == 0 ? i : 5 - i];
            SCOPED_TRACE("mode " + std::to_string(m.mode));
            Texture::applySamplingMode(m.mode);
            EXPECT_EQ(boundTextureParameter(GL_TEXTURE_MIN_FILTER), m.minFilter);
            EXPECT_EQ(boundTextureParameter(GL_TEXTURE_MAG_FILTER), m.magFilter);
        }
    // Only the filters: wrapping stays at the default, and turning mipmaps off keeps the levels.
    EXPECT_EQ(boundTextureParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(boundTextureParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    Texture::applySamplingMode(3);
    GLint level1Width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
    EXPECT_EQ(level1Width, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Anisotropic filtering: the driver's offer read once, the mipmapped modes sampling with the
// chosen level and the others with none; where the driver offers none, the parameter that
// does not exist there is never set.
TEST_F(TextureTest, MipmappedModesSampleAnisotropicallyWhereTheDriverOffersIt)
{
    if (!requireGL())
        return;
    const float saved = textureAnisotropy;
    const bool offered = GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic;
    const float available = Texture::availableAnisotropy();
    if (!offered) {
        EXPECT_EQ(available, 0.0f);
        return;
    }
    GLfloat most = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    EXPECT_EQ(available, std::min(most, Texture::ANISOTROPY));
    EXPECT_GT(available, 1.0f) << "the software rasteriser offers 16";

    textureAnisotropy = available;
    Texture texture(writeBitmap("anisotropic.png", 8, 8, 24), false);
    auto anisotropy = [] {
        GLfloat level = 0.0f;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        return level;
    };
    // A new texture is trilinear and anisotropic.
    EXPECT_EQ(anisotropy(), available);
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned int i = 0; i < 6; ++i) {
            const unsigned int mode = pass == 0 ? i : 5 - i;
            SCOPED_TRACE("mode " + std::to_string(mode));
            Texture::applySamplingMode(mode);
            EXPECT_EQ(anisotropy(), mode % 3 != 0 ? available : 1.0f);
        }
    // Switched off (the benchmark's comparison): mipmapped modes sample with none either.
    textureAnisotropy = 1.0f;
    Texture::applySamplingMode(5);
    EXPECT_EQ(anisotropy(), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    textureAnisotropy = saved;
}

// Which anisotropy the game uses: the driver's offer on a hardware driver, none (1) on a
// software rasteriser, where it costs seconds a frame, and 0 where nothing is offered.
TEST(Anisotropy, IsUsedWhereItIsWorthItsCost)
{
    const struct {
        float offered;
        const char* renderer;
        float chosen;
    } cases[] = {
        {4.0f, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", 4.0f},
        {2.0f, "NVIDIA GeForce GTX 1060/PCIe/SSE2", 2.0f},
        {4.0f, "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {4.0f, "softpipe", 1.0f},
        {4.0f, "Software Rasterizer", 1.0f},
        {1.0f, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1.0f},
        {0.0f, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0.0f},
        {0.0f, "llvmpipe (LLVM 15.0.6, 256 bits)", 0.0f},
        {4.0f, "", 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + " offering " + std::to_string(c.offered));
        EXPECT_EQ(Texture::anisotropyWorthItsCost(c.offered, c.renderer), c.chosen);
    }
}

TEST_F(TextureTest, TheGameChoosesFromThisDriversOfferAndName)
{
    if (!requireGL())
        return;
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    EXPECT_EQ(Texture::chosenAnisotropy(), Texture::anisotropyWorthItsCost(Texture::availableAnisotropy(), renderer));
    // The test display runs the software rasteriser: the textures stay trilinear there.
    if (renderer.find("llvmpipe") != std::string::npos) {
        EXPECT_EQ(Texture::chosenAnisotropy(), 1.0f);
    }
}

TEST_F(TextureTest, GameImagesLoadWithoutMessages)
{
    if (!requireGL())
        return;
    const std::filesystem::path models = binaryPath("../data/models");
    if (!std::filesystem::exists(models))
        GTEST_SKIP() << "no generated data under " << models;
    int images = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models)) {
        if (entry.path().extension() != ".png")
            continue;
        ++images;
        const bool sprite = entry.path().filename() == "smoke.png";
        SCOPED_TRACE(entry.path().string());
        ::testing::internal::CaptureStderr();
        Texture texture(entry.path().string(), sprite);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        int width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
    }
    EXPECT_GT(images, 0) << "the generated data holds no images";
}

}   // namespace
