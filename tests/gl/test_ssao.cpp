// Ambient occlusion on the real driver: framebuffers and their re-creation, the sample-vector
// buffer, the occlusion of a small scene of our own (contact darker than open ground), and
// renderSSAO driving the game's lit program over a fixture world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GLTestContext.h"
#include "app/World.h"
#include "globals.h"
#include "render/SSAOPostprocessor.h"
#include "render/TerrainRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {
// Size of the occlusion texture in the tests that build the postprocessor at 2 * width x 2 *
// height, because its targets are half the window. toPixel relies on these numbers too.
const int width = 160;
const int height = 120;

glm::ivec2 textureSize(GLuint texture)
{
    // -1 is no possible size, so a query that fails cannot pass for an empty texture.
    GLint w = -1, h = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glm::ivec2(w, h);
}

// Leaves framebuffer 0 bound, whatever was bound before the call.
GLenum framebufferStatus(GLuint fbo)
{
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status;
}

// The occlusion result as bytes (0 = fully occluded, 255 = open), bottom row first.
std::vector<unsigned char> readOcclusion(const SSAOPostprocessor& ssao, int w, int h)
{
    // The filler 7 is neither open nor occluded, so a read that wrote nothing does not look like a
    // real result.
    std::vector<unsigned char> values(static_cast<size_t>(w) * h, 7);
    // One byte per pixel, rows packed. At the default alignment of 4 a row of 33 bytes would take
    // 36 and the read would run past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, ssao.ssaoTexture);
    // glGetTexImage writes the whole level and knows nothing of w and h, so the caller must pass
    // the texture's real size.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return values;
}

void writeOcclusionPng(const std::string& name, const std::vector<unsigned char>& values, int w, int h)
{
    Pixels pixels;
    pixels.width = w;
    pixels.height = h;
    // The grey value goes into all three channels, three bytes for each occlusion byte.
    pixels.rgb.resize(values.size() * 3);
    for (size_t i = 0; i < values.size(); ++i)
        pixels.rgb[i * 3] = pixels.rgb[i * 3 + 1] = pixels.rgb[i * 3 + 2] = static_cast<char>(values[i]);
    EXPECT_TRUE(writePng(testOutputPath("" + name), pixels));
}

// Mean of the occlusion bytes in a 5x5 window around a pixel.
float meanAround(const std::vector<unsigned char>& values, glm::ivec2 pixel, int w)
{
    // The pixel must lie at least 2 from every border, since the indices are not checked here. The
    // result runs from 0 to 1: 25 bytes of 255 sum to 6375, and 6375 / 25 / 255 = 1.
    float sum = 0.0f;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            sum += values[static_cast<size_t>(pixel.y + dy) * w + pixel.x + dx];
    return sum / 25.0f / 255.0f;
}

// Gives the pixel of the width x height occlusion texture that shows a world point, with row 0 at
// the bottom as in the bytes read back. The point must lie in front of the camera, where clip.w is
// positive.
glm::ivec2 toPixel(const glm::mat4& viewProjection, const glm::vec3& world)
{
    const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Maps -1..1 to 0..1 and then to pixels, cutting off the fraction: the centre of the view, ndc
    // (0, 0), gives pixel (80, 60).
    return glm::ivec2((ndc * 0.5f + 0.5f) * glm::vec2(width, height));
}

// Ground plane (y = 0, 24 x 24) and a 2 x 2 x 2 box standing on it at the origin, as triangles
// wound counter-clockwise seen from outside.
std::vector<glm::vec3> groundAndBox()
{
    std::vector<glm::vec3> triangles;
    // Six quads of two triangles with three corners each: the ground and five sides of the box.
    // The side lying on the ground is left out.
    triangles.reserve(36);
    // u and v are half edges, so a quad reaches from centre - u - v to centre + u + v. Swapping
    // them turns the face round: for the ground, (0, 0, 12) x (12, 0, 0) = (0, 144, 0), which
    // points up.
    auto quad = [&triangles](glm::vec3 centre, glm::vec3 u, glm::vec3 v) {   // normal = u x v
        const glm::vec3 a = centre - u - v, b = centre + u - v, c = centre + u + v, d = centre - u + v;
        for (const glm::vec3& corner : {a, b, c, a, c, d})
            triangles.push_back(corner);
    };
    quad(glm::vec3(0, 0, 0), glm::vec3(0, 0, 12), glm::vec3(12, 0, 0));   // up
    // Unit half edges make each side 2 x 2. With the side centres at y = 1 the box stands from y =
    // 0 to y = 2.
    const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    quad(glm::vec3(0, 1, 1), x, y);     // front (+z)
    quad(glm::vec3(0, 1, -1), -x, y);   // back
    quad(glm::vec3(1, 1, 0), -z, y);    // right (+x)
    quad(glm::vec3(-1, 1, 0), z, y);    // left
    quad(glm::vec3(0, 2, 0), z, x);     // top
    return triangles;
}

std::string writeFile(const std::string& name, const std::string& text)
{
    const std::string path = testOutputPath("" + name);
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before a caller opens the returned path.
    std::ofstream(path) << text;
    return path;
}

// Skips its tests when there is no GL context, and starts each one with a viewport of width x
// height and the game's run-wide GL state. The camera is shared, so toPixel finds the same spots
// in each test that uses it.
class SSAOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!requireGL())
            GTEST_SKIP();
        glViewport(0, 0, width, height);
        useRunWideGlState();
    }
    void TearDown() override { glViewport(0, 0, 320, 240); }

    // The view looks down by about 24 degrees (3.4 down over 7.5 ahead). With 30 degrees of view
    // above its axis, the top of the picture ends above the horizon, which gives the sky rows that
    // tests check.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 4.0f, 7.5f), glm::vec3(0.0f, 0.6f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), float(width) / float(height), 0.1f, 100.0f);
};

TEST_F(SSAOTest, FramebuffersAreCompleteAtStartAndAfterEveryResize)
{
    ::testing::internal::CaptureStderr();
    // Built after the capture starts, so a complaint from the constructor counts as well as one
    // from a resize.
    SSAOPostprocessor ssao(width, height);
    const GLuint quad = ssao.screenQuadVAO;
    const GLuint ssaoProgram = ssao.ssaoShader->program;

    // The first size is the one the constructor already made, so it is checked without a resize.
    // The last is odd both ways and tests the rounding: 33 x 17 gives 17 x 9.
    const glm::ivec2 sizes[] = {{width, height}, {200, 90}, {33, 17}};
    for (const glm::ivec2 size : sizes) {
        SCOPED_TRACE(size.x);
        if (size != glm::ivec2(width, height))
            ssao.createFramebuffers(size.x, size.y);
        EXPECT_EQ(framebufferStatus(ssao.screenDataFBO), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(framebufferStatus(ssao.ssaoFBO), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(framebufferStatus(ssao.ssaoBlurFBO), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Half the width and height, rounded up.
        const glm::ivec2 half = (size + 1) / 2;
        for (GLuint texture : {ssao.viewPosTexture, ssao.ssaoTexture, ssao.ssaoBlurTexture})
            EXPECT_EQ(textureSize(texture), half);
        EXPECT_EQ(glm::ivec2(ssao.targetWidth, ssao.targetHeight), half);
        // The scale is slightly over one half for odd sizes: 33 x 17 gives 17/33 and 9/17. A fixed
        // 0.5 would fail here.
        EXPECT_EQ(ssao.upsampleScale(), glm::vec2(half) / glm::vec2(size));
        // The depth buffer's width is asked for on its own, because since OpenGL 3.0 a framebuffer
        // can be complete with attachments of different sizes.
        GLint depthWidth = 0;
        glBindRenderbuffer(GL_RENDERBUFFER, ssao.depthRenderbuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &depthWidth);
        EXPECT_EQ(depthWidth, half.x);
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ssao.screenQuadVAO, quad) << "the quad survives a resize";
    EXPECT_EQ(ssao.ssaoShader->program, ssaoProgram) << "so do the programs";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SSAOTest, ZeroSizedFramebufferReportsBothIncompleteFramebuffers)
{
    // Made at a valid size before the capture starts, so the text compared below comes from the
    // zero-sized call alone.
    SSAOPostprocessor ssao(width, height);
    ::testing::internal::CaptureStderr();
    ssao.createFramebuffers(0, 0);
    // The whole text is compared, so a further message, such as one about the blur framebuffer,
    // would fail as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR in SSAOPostprocessor: ScreenData Framebuffer not complete\n"
              "ERROR in SSAOPostprocessor: SSAO Framebuffer not complete\n");

    // The passes still run without harm, and a later resize recovers.
    ssao.computeOcclusion(projection);
    ssao.blurOcclusion();
    ::testing::internal::CaptureStderr();
    ssao.createFramebuffers(width, height);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(framebufferStatus(ssao.ssaoFBO), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // GL keeps an error until it is read. Whatever the zero-sized passes raised is drained here,
    // or it would show up in the glGetError check of a later test.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The occlusion pass samples a different eighth of the vectors in each place of a 4x2 pixel
// pattern; the two blur passes must even that pattern out completely, or it shows as a fine
// grid over every shaded surface.
TEST_F(SSAOTest, BlurEvensOutTheFourByTwoSamplingPattern)
{
    SSAOPostprocessor ssao(2 * width, 2 * height);   // occlusion at width x height
    // Eight different values, one for each place of the pattern. They sum to 4.30, so the mean is
    // 0.5375, or 137 as a byte.
    const float placeValues[8] = {0.20f, 0.90f, 0.35f, 0.60f, 1.00f, 0.05f, 0.75f, 0.45f};
    float mean = 0.0f;
    for (float value : placeValues)
        mean += value / 8.0f;
    std::vector<float> pattern(static_cast<size_t>(width) * height);
    // The place repeats every 4 pixels across and every 2 rows: pixel (5, 3) takes index 1 + 4 =
    // 5, the value 0.05.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pattern[static_cast<size_t>(y) * width + x] = placeValues[(x & 3) + 4 * (y & 1)];
    // The pattern goes straight into the occlusion texture in place of a computed result, so the
    // blur alone is tested.
    glBindTexture(GL_TEXTURE_2D, ssao.ssaoTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_FLOAT, pattern.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    // The blurred result ends in ssaoTexture again, which is where readOcclusion looks for it.
    ssao.blurOcclusion();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width) << "the blur gives the caller's viewport back";

    const std::vector<unsigned char> blurred = readOcclusion(ssao, width, height);
    int worst = 0;
    for (int y = 2; y < height - 2; ++y)      // the borders clamp, so they need not balance
        for (int x = 2; x < width - 2; ++x)
            worst = std::max(worst, std::abs(blurred[static_cast<size_t>(y) * width + x] - static_cast<int>(mean * 255.0f + 0.5f)));
    EXPECT_LE(worst, 2) << "largest departure from the pattern's mean, in 1/255";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Repeats the constructor's random draws from the same seed, then reads the uniform buffer back
// and compares. It pins the number and order of the draws, the packing of the buffer, and the
// binding point the program reads from.
TEST_F(SSAOTest, SampleVectorsAreDrawnInOrderAndBoundAtPointZero)
{
    seedGameRand(99);
    std::vector<glm::vec3> expected;
    for (int i = 0; i < 48; ++i) {
        // Three separate statements fix the order x, y, z. As arguments of one constructor call
        // the draws could be evaluated in any order.
        const int rx = gameRand();
        const int ry = gameRand();
        const int rz = gameRand();
        const float s = float(i) / 48.0f;
        // A draw of 0 becomes -1 and 32767 becomes 1, then the vector is scaled by 0.5 + 0.5 * s *
        // s: 0.5 for i = 0, 0.625 for i = 24 and about 0.979 for i = 47. Early vectors therefore
        // stay closer to the centre.
        expected.push_back((glm::vec3(rx, ry, rz) * 2.0f / 32767.0f - 1.0f) * (s * 0.5f * s + 0.5f));
    }
    // The same seed again, right before the constructor, which must make the same 144 draws. A
    // draw added ahead of them would shift every vector.
    seedGameRand(99);
    SSAOPostprocessor ssao(width, height);

    GLint buffer = 0, bytes = 0;
    // The indexed query asks what is attached to binding point 0 itself; the plain
    // GL_UNIFORM_BUFFER binding is separate state.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
    ASSERT_NE(buffer, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(buffer));
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &bytes);
    // 48 vectors of three floats, 12 bytes each with no padding. Fatal, because the read below
    // copies that many bytes.
    ASSERT_EQ(bytes, 576);
    std::vector<glm::vec3> stored(48);
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, 576, stored.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // This is the size given when the range was bound. A buffer attached by glBindBufferBase would
    // report 0 here.
    GLint64 rangeSize = 0;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 0, &rangeSize);
    EXPECT_EQ(rangeSize, 576);

    for (int i = 0; i < 48; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(stored[i][c], expected[i][c], 1e-6f) << "vector " << i << " component " << c;
    // Checks the scale without the expected list: components of the first vector stay within 0.5,
    // those of the last within about 0.979.
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(std::abs(stored.front()[c]), 0.5f);
        EXPECT_LE(std::abs(stored.back()[c]), 0.5f + 0.5f * (47.0f / 48.0f) * (47.0f / 48.0f) + 1e-6f);
    }

    const GLuint program = ssao.ssaoShader->program;
    const GLuint block = glGetUniformBlockIndex(program, "RandomVectors");
    // Fatal, because the two queries below need a valid block index.
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint binding = -1, blockBytes = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_BINDING, &binding);
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &blockBytes);
    EXPECT_EQ(binding, 0);
    // An std140 array of 48 vec3 would pad each to 16 bytes and take 768, which does not match the
    // packed buffer. 36 vec4 take 36 * 16 = 576.
    EXPECT_EQ(blockBytes, 576) << "36 vec4 hold the 48 packed triples";
}

// Our own geometry pass: view-space positions of a box on open ground into viewPosTexture.
TEST_F(SSAOTest, ContactWithTheBoxIsDarkerThanOpenGroundAndTheSkyIsOpen)
{
    const std::string vertexPath = writeFile("position.vert",
        "#version 330 core\n"
        "layout(location = 0) in vec3 position;\n"
        "uniform mat4 viewMat; uniform mat4 projMat;\n"
        "out vec3 viewPosition;\n"
        "void main() { vec4 p = viewMat * vec4(position, 1.0); viewPosition = p.xyz; gl_Position = projMat * p; }\n");
    const std::string fragmentPath = writeFile("position.frag",
        "#version 330 core\n"
        "in vec3 viewPosition;\n"
        "layout(location = 0) out vec4 position;\n"
        "void main() { position = vec4(viewPosition, 1.0); }\n");
    // Shader takes file paths, so the two sources are written to the test output first.
    Shader positionShader(vertexPath, fragmentPath);
    SSAOPostprocessor ssao(2 * width, 2 * height);   // occlusion at width x height

    const std::vector<glm::vec3> triangles = groundAndBox();
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(glm::vec3)), triangles.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);

    // The viewport is still the width x height of SetUp, exactly the size of this target. It must
    // not be enlarged to the window before this draw.
    glBindFramebuffer(GL_FRAMEBUFFER, ssao.screenDataFBO);
    // Sky pixels keep this colour in place of a position. Its third component is positive, while a
    // surface in front of the camera has a negative view-space z.
    glClearColor(0.51f, 0.74f, 0.96f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(positionShader.program);
    glUniformMatrix4fv(glGetUniformLocation(positionShader.program, "viewMat"), 1, GL_FALSE, glm::value_ptr(view));
    glUniformMatrix4fv(glGetUniformLocation(positionShader.program, "projMat"), 1, GL_FALSE, glm::value_ptr(projection));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);

    glViewport(0, 0, 2 * width, 2 * height);   // the window the occlusion was made for
    ssao.computeOcclusion(projection);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 2 * width) << "the occlusion pass gives the caller's viewport back";
    // Read before the blur, which writes its result over this texture.
    const std::vector<unsigned char> raw = readOcclusion(ssao, width, height);
    ssao.blurOcclusion();
    const std::vector<unsigned char> occlusion = readOcclusion(ssao, width, height);
    writeOcclusionPng("ssao_raw.png", raw, width, height);
    writeOcclusionPng("ssao.png", occlusion, width, height);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const glm::mat4 viewProjection = projection * view;
    struct Spot {
        const char* name;
        glm::vec3 world;
    };
    // The box's front face is at z = 1, so this spot is 0.15 in front of it. It falls near pixel
    // (80, 45), and meanAround averages the 5 x 5 pixels about it.
    const Spot contact{"ground at the foot of the box", glm::vec3(0.0f, 0.0f, 1.15f)};
    const Spot sideContact{"ground beside the box", glm::vec3(1.15f, 0.0f, 0.3f)};
    const Spot openGround{"open ground", glm::vec3(-3.5f, 0.0f, 2.5f)};
    const Spot boxTop{"top of the box", glm::vec3(0.0f, 2.0f, 0.0f)};
    const Spot boxFace{"middle of the front face", glm::vec3(0.0f, 1.2f, 1.0f)};
    // The margin of 2 keeps meanAround inside the picture. It is an EXPECT because a fatal
    // assertion cannot stand in a lambda that returns a value.
    auto openness = [&](const Spot& spot) {
        const glm::ivec2 pixel = toPixel(viewProjection, spot.world);
        EXPECT_TRUE(pixel.x >= 2 && pixel.y >= 2 && pixel.x < width - 2 && pixel.y < height - 2) << spot.name;
        return meanAround(occlusion, pixel, width);
    };
    // The contact spots are judged against this value and not a fixed limit, so they must be
    // darker than open ground by 0.2.
    const float open = openness(openGround);
    EXPECT_GT(open, 0.9f) << "flat open ground must not look dirty";
    EXPECT_GT(openness(boxTop), 0.85f);
    EXPECT_GT(openness(boxFace), 0.8f);
    EXPECT_LT(openness(contact), open - 0.2f) << "the crease at the foot of the box";
    EXPECT_LT(openness(sideContact), open - 0.2f);
    // Sky: the top rows have no surface.
    for (int x = 0; x < width; x += 7)
        EXPECT_EQ(occlusion[static_cast<size_t>(height - 1) * width + x], 255) << x;
}

// A wall square to the view far away: every pixel holds the same depth, and a pixel spans
// more than the sample radius, so the samples land on the pixel itself or on a neighbour at
// exactly its own depth, a depth difference of zero. Nothing occludes a flat wall: the result
// must be fully open, never the undefined value of a division by that zero.
TEST_F(SSAOTest, SamplesAtTheirOwnPixelDepthLeaveAFlatWallOpen)
{
    SSAOPostprocessor ssao(width, height);
    // Half the window, here 80 x 60, and read from the texture so that the upload below fits it.
    const glm::ivec2 size = textureSize(ssao.viewPosTexture);
    const glm::mat4 inverseProjection = glm::inverse(projection);
    // With 60 rows over 60 degrees, a pixel spans about 0.77 units at distance 40 and about 19 at
    // 1000. The last two distances lie past the far plane, but nothing is drawn, so nothing clips
    // them.
    for (const float distance : {40.0f, 200.0f, 1000.0f}) {
        SCOPED_TRACE(distance);
        std::vector<glm::vec3> positions;
        positions.reserve(static_cast<size_t>(size.x) * size.y);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // The view ray through the pixel's centre, cut at z = -distance.
                const glm::vec2 ndc = (glm::vec2(x, y) + 0.5f) / glm::vec2(size) * 2.0f - 1.0f;
                // Depth 1 is the far plane, so after the division by w the ray ends near z = -100.
                // For a wall at 40 it is then scaled by 40 / 100 = 0.4.
                const glm::vec4 eye = inverseProjection * glm::vec4(ndc, 1.0f, 1.0f);
                const glm::vec3 ray = glm::vec3(eye) / eye.w;
                positions.push_back(ray * (distance / -ray.z));
            }
        glBindTexture(GL_TEXTURE_2D, ssao.viewPosTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, GL_RGB, GL_FLOAT, positions.data());
        glBindTexture(GL_TEXTURE_2D, 0);

        ssao.computeOcclusion(projection);
        const glm::ivec2 resultSize = textureSize(ssao.ssaoTexture);
        // The raw result is read with no blur, which could hide a single bad pixel among its
        // neighbours.
        const std::vector<unsigned char> raw = readOcclusion(ssao, resultSize.x, resultSize.y);
        const size_t open = static_cast<size_t>(std::count(raw.begin(), raw.end(), 255));
        EXPECT_EQ(open, raw.size()) << "pixels of the wall left fully open; the darkest is "
                                    << static_cast<int>(*std::min_element(raw.begin(), raw.end()));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// renderSSAO works on the game's globals, so this fixture owns them for one test. A test makes the
// ones it needs, and TearDown deletes them and sets them back to null.
class RenderSSAOTest : public SSAOTest {
protected:
    void SetUp() override
    {
        SSAOTest::SetUp();
        // GTEST_SKIP in the base class returns from the base SetUp alone. Without this check the
        // postprocessor would be built with no GL context.
        if (IsSkipped() || HasFailure())
            return;
        savedUseSSAO = useSSAO;
        glViewport(0, 0, 2 * width, 2 * height);   // the window; occlusion at width x height
        ssaoPostprocessor = new SSAOPostprocessor(2 * width, 2 * height);
    }
    void TearDown() override
    {
        delete ssaoPostprocessor;
        ssaoPostprocessor = nullptr;
        delete terrainRenderer;
        terrainRenderer = nullptr;
        delete terrain;
        terrain = nullptr;
        delete camera;
        camera = nullptr;
        delete light;
        light = nullptr;
        delete blinnPhongShader;
        // currentShader can point at a Shader local to the test body, which is already destroyed
        // by now, so it is cleared and not deleted.
        blinnPhongShader = currentShader = nullptr;
        useSSAO = savedUseSSAO;
        SSAOTest::TearDown();
    }
    bool savedUseSSAO = true;
};

TEST_F(RenderSSAOTest, SwitchedOffItTouchesNothing)
{
    // A known value in the result, then a frame with the effect off.
    const std::vector<unsigned char> marker(static_cast<size_t>(width) * height, 77);
    // The postprocessor was built at twice this size, so the marker covers its whole occlusion
    // texture.
    glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, marker.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    useSSAO = false;
    // This test makes no camera, light or terrain, so the call has to return before it needs them.
    renderSSAO();
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(readOcclusion(*ssaoPostprocessor, width, height), marker) << "the last result is kept";
}

// The game's lit program over a fixture world of one model: ground with a box on it.
TEST_F(RenderSSAOTest, OneFrameWithTheLitProgramShadesTheContactAndKeepsTheSky)
{
    std::string obj = "o fixture\n";
    const std::vector<glm::vec3> triangles = groundAndBox();
    for (const glm::vec3& p : triangles) {
        char line[96];
        std::snprintf(line, sizeof(line), "v %g %g %g\n", p.x, p.y, p.z);
        obj += line;
    }
    // OBJ indices start at 1, and the corners are not shared: the first face is "f 1 2 3", the
    // last "f 34 35 36".
    for (size_t i = 0; i < triangles.size(); i += 3)
        obj += "f " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
    // A terrain as the world builds it: kept on the CPU, drawn by its renderer alone (whole,
    // since ground with a box on it is no height grid).
    terrain = new Geometry(glm::mat4(1.0f), writeFile("ground_and_box.obj", obj), SurfaceStorage::cpuOnly);
    ASSERT_FALSE(terrain->surfaces.empty());
    // Builds the global terrainRenderer from the global terrain, so the terrain must be set and
    // have surfaces first.
    buildTerrainLevels();
    ASSERT_NE(terrainRenderer, nullptr);

    // The camera takes its model matrix, the inverse of the view. With the same projection values
    // as the fixture, toPixel finds the right pixels in this picture too.
    camera = new Camera(glm::inverse(view), glm::radians(60.0f), float(width) / float(height), 0.1f, 100.0f);
    light = new Light(glm::translate(glm::mat4(1.0f), lightStartPosition), lightNoonPosition,
                      glm::vec3(1.0f, 0.6f, 0.4f), glm::vec3(0.9f, 0.4f, 0.3f), 60.0f);
    // The paths are relative, so the test depends on the working directory it is started from.
    blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert", "../VORDELK/shaders/textured_blinnphong.frag");
    // The lit pass's program of the frame is current before, and so after: not the uniform one.
    Shader litPass("../VORDELK/shaders/textured_blinnphong.vert", "../VORDELK/shaders/textured_blinnphong.frag");
    currentShader = &litPass;
    glUseProgram(litPass.program);

    useSSAO = true;
    renderSSAO();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Both records of the current program must come back: the game's pointer and GL's own binding.
    // If they disagreed, later uniforms could go to the wrong program.
    EXPECT_EQ(currentShader, &litPass);
    GLint program = 0, bound = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(program), litPass.program);
    EXPECT_EQ(bound, 0);

    // Sky pixels of the position texture hold the light's colour.
    std::vector<float> positions(static_cast<size_t>(width) * height * 3);
    glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->viewPosTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, positions.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The middle of the top row, three floats per pixel: (119 * 160 + 80) * 3 = 57360.
    const size_t skyPixel = (static_cast<size_t>(height - 1) * width + width / 2) * 3;
    EXPECT_NEAR(positions[skyPixel + 0], light->currentColor.r, 1e-2f);
    EXPECT_NEAR(positions[skyPixel + 2], light->currentColor.b, 1e-2f);
    // A ground pixel holds its view-space position.
    const glm::vec3 groundPoint(-3.5f, 0.0f, 2.5f);
    const glm::ivec2 groundPixel = toPixel(projection * view, groundPoint);
    // The ground point falls in pixel (21, 33), and its view-space position is about (-3.5, -1.58,
    // -6.21).
    const size_t at = (static_cast<size_t>(groundPixel.y) * width + groundPixel.x) * 3;
    const glm::vec3 expected = glm::vec3(view * glm::vec4(groundPoint, 1.0f));
    // The tolerance is needed because the texture holds the position at the pixel's centre, not at
    // the exact point. One pixel is about 0.06 units high at this distance.
    EXPECT_NEAR(positions[at + 2], expected.z, 0.1f);
    EXPECT_NEAR(positions[at + 0], expected.x, 0.1f);
    EXPECT_NEAR(positions[at + 1], expected.y, 0.1f);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 2 * width) << "the window's viewport is back for the lit pass";
    EXPECT_EQ(viewport[3], 2 * height);

    const std::vector<unsigned char> occlusion = readOcclusion(*ssaoPostprocessor, width, height);
    writeOcclusionPng("ssao_lit_pass.png", occlusion, width, height);
    // The same two spots and limits as in the test with its own geometry pass, so the lit program
    // must give the same contrast.
    const float open = meanAround(occlusion, groundPixel, width);
    const float contact = meanAround(occlusion, toPixel(projection * view, glm::vec3(0.0f, 0.0f, 1.15f)), width);
    EXPECT_GT(open, 0.9f);
    EXPECT_LT(contact, open - 0.2f);
}
}
