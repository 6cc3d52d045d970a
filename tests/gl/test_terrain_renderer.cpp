// The terrain renderer on the real driver: a height grid drawn piece by piece at its levels of
// detail, the pieces outside the view left out, a terrain that is no grid drawn whole as one
// piece, and the renderer's own GL objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GLTestContext.h"
#include "globals.h"
#include "render/TerrainLevels.h"
#include "render/TerrainRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Shader.h"

namespace {

// Projects with the view and projection, and colours by normal and texture coordinate, so
// that any difference in what is drawn shows in the pixels.
const char* const PROJECTING_VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
uniform mat4 modelMat;
uniform mat4 viewProjMat;
out vec3 colour;
void main() {
    colour = vec3(0.5 + 0.5 * normal.x, texCoord);
    gl_Position = viewProjMat * modelMat * vec4(position, 1.0);
}
)";
const char* const COLOUR_FRAGMENT_SOURCE = R"(#version 330 core
in vec3 colour;
out vec4 fragColor;
void main() { fragColor = vec4(colour, 1.0); }
)";

const char* const NOT_A_GRID =
    "ERROR in TerrainRenderer: the terrain is not a regular grid; it is drawn whole, without levels of detail\n";

// Hilly ground of cells x cells cells over x and z in [-halfSize, halfSize], one vertex per
// triangle corner in triangle order, as the terrain's import gives it. With the generator's
// diagonal each cell is (i, j), (i, j + 1), (i + 1, j) and (i + 1, j), (i, j + 1), (i + 1, j + 1);
// the other diagonal makes a mesh that is no grid the levels can be built from.
void makeHillyGround(int cells, float halfSize, bool generatorsDiagonal, std::vector<Vertex>& vertices,
                     std::vector<unsigned int>& indices)
{
    const auto corner = [&](int i, int j) {
        const float x = -halfSize + 2.0f * halfSize * float(i) / float(cells);
        const float z = -halfSize + 2.0f * halfSize * float(j) / float(cells);
        const float y = 2.0f * std::sin(0.3f * x) * std::cos(0.2f * z);
        const glm::vec3 normal = glm::normalize(glm::vec3(-0.6f * std::cos(0.3f * x) * std::cos(0.2f * z), 1.0f,
                                                          0.4f * std::sin(0.3f * x) * std::sin(0.2f * z)));
        return Vertex{{x, y, z}, normal, {float(i) / float(cells), float(j) / float(cells)}};
    };
    const std::vector<glm::ivec2> generator = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::vector<glm::ivec2> other = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    vertices.clear();
    indices.clear();
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            for (const glm::ivec2 c : generatorsDiagonal ? generator : other) {
                indices.push_back(static_cast<unsigned int>(vertices.size()));
                vertices.push_back(corner(i + c.x, j + c.y));
            }
}

// A scratch target, the projecting program and a camera; each draw is read back with the
// triangles it sent to the rasteriser.
class TerrainRendererTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;

    void SetUp() override
    {
        if (!requireGL())
            GTEST_SKIP();
        while (glGetError() != GL_NO_ERROR) {
        }
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string directory = binaryPath(std::string("test-scratch/terrain-renderer/") + info->name());
        std::filesystem::create_directories(directory);
        std::ofstream(directory + "/projecting.vert") << PROJECTING_VERTEX_SOURCE;
        std::ofstream(directory + "/colour.frag") << COLOUR_FRAGMENT_SOURCE;
        shader = std::make_unique<Shader>(directory + "/projecting.vert", directory + "/colour.frag");
        oneTrianglePath = directory + "/one.obj";
        std::ofstream(oneTrianglePath) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        glUseProgram(shader->program);

        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);   // the hills' back faces too: whatever the rasteriser may draw
        glGenQueries(1, &query);
        camera = std::make_unique<Camera>(glm::mat4(1.0f), glm::radians(60.0f), float(kWidth) / float(kHeight), 0.2f,
                                          200.0f);
        projection = glm::perspective(camera->fieldOfView, camera->aspectRatio, camera->nearPlane, camera->farPlane);
    }

    void TearDown() override
    {
        if (!fbo)
            return;
        glDeleteQueries(1, &query);
        glEnable(GL_CULL_FACE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
        glUseProgram(0);
        shader.reset();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    struct Drawn {
        Pixels pixels;
        GLuint triangles = 0;
        std::vector<TerrainRenderer::VisiblePiece> pieces;
    };

    void begin()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUniformMatrix4fv(glGetUniformLocation(shader->program, "viewProjMat"), 1, GL_FALSE,
                           glm::value_ptr(projection * view));
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    }

    Drawn end()
    {
        glEndQuery(GL_PRIMITIVES_GENERATED);
        Drawn drawn;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &drawn.triangles);
        drawn.pixels = readFramebuffer(kWidth, kHeight);
        return drawn;
    }

    // The pieces a pass with viewer (none: the sun's kind of pass) chooses, drawn as the passes
    // draw them.
    Drawn drawPieces(TerrainRenderer& renderer, const TerrainDetail& detail, const Camera* viewer)
    {
        begin();
        const std::vector<TerrainRenderer::VisiblePiece> pieces = renderer.choosePieces(detail, model, viewer, view);
        renderer.bind(*shader, model, 5);
        for (const TerrainRenderer::VisiblePiece& piece : pieces)
            renderer.drawPiece(piece.piece);
        renderer.endPieces();
        glBindVertexArray(0);
        Drawn drawn = end();
        drawn.pieces = pieces;
        return drawn;
    }

    // The same lists drawn whole as a model is, from a surface of their own on the GPU.
    Drawn drawAsAModel(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices)
    {
        Geometry whole(model, oneTrianglePath);
        whole.surfaces = {std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr)};
        begin();
        whole.draw(shader.get(), nullptr, false, 5, view);
        return end();
    }

    std::unique_ptr<Shader> shader;
    std::unique_ptr<Camera> camera;
    std::string oneTrianglePath;
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, -1.0f, 3.0f));   // off the origin
    GLuint fbo = 0, color = 0, depth = 0, query = 0;
};

struct ViewCase {
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
    bool someLeftOut;      // some pieces lie outside the view
    bool groundOnScreen;
};
const ViewCase VIEW_CASES[] = {
    {"at a corner, looking out over its edge", {-20.0f, 5.0f, -22.0f}, {-40.0f, -6.0f, -40.0f}, true, true},
    {"from the middle, looking down steeply", {5.0f, 12.0f, 3.0f}, {8.0f, 0.0f, 0.0f}, true, true},
    {"from high above, seeing it all", {5.0f, 90.0f, 60.0f}, {5.0f, 0.0f, 3.0f}, false, true},
    {"looking up at the sky", {5.0f, 4.0f, 3.0f}, {5.0f, 40.0f, -10.0f}, true, false},
};

bool anyDrawn(const Pixels& pixels)
{
    return std::any_of(pixels.rgb.begin(), pixels.rgb.end(), [](char channel) { return channel != 0; });
}

TEST_F(TerrainRendererTest, PiecesLeftOutAreOnlyThoseTheViewCannotSee)
{
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    makeHillyGround(36, 30.0f, true, vertices, indices);
    const auto surface = std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
    TerrainRenderer renderer(surface, 6, 3);
    ASSERT_TRUE(renderer.usable());
    ASSERT_TRUE(renderer.hasLevels());
    ASSERT_EQ(renderer.getPieceBoxes().size(), 36u);
    // No error allowed: every piece at the full grid, which is the import's own mesh.
    const TerrainDetail fullDetail = TerrainDetail::fromWorldError(0.0f);
    const GLuint allTriangles = static_cast<GLuint>(indices.size() / 3);

    for (const ViewCase& c : VIEW_CASES) {
        SCOPED_TRACE(c.name);
        view = glm::lookAt(c.eye, c.target, glm::vec3(0.0f, 1.0f, 0.0f));
        const Drawn asAModel = drawAsAModel(vertices, indices);
        const Drawn everyPiece = drawPieces(renderer, fullDetail, nullptr);
        EXPECT_EQ(everyPiece.pieces.size(), 36u);
        EXPECT_EQ(everyPiece.triangles, allTriangles);
        EXPECT_TRUE(everyPiece.pixels.rgb == asAModel.pixels.rgb) << "the full grid is not the imported mesh";

        // As a camera pass sees it: from the eye, whose distance orders the pieces.
        TerrainDetail fromTheEye = fullDetail;
        fromTheEye.viewpoint = c.eye;
        const Drawn inView = drawPieces(renderer, fromTheEye, camera.get());
        EXPECT_TRUE(inView.pixels.rgb == everyPiece.pixels.rgb) << "the pieces left out were on screen";
        if (c.someLeftOut) {
            EXPECT_LT(inView.triangles, allTriangles * 3 / 4);
        } else {
            EXPECT_EQ(inView.triangles, allTriangles);
        }
        EXPECT_EQ(anyDrawn(everyPiece.pixels), c.groundOnScreen);
        // Nearest first, by the distance from the eye to each piece's box (in the terrain's space).
        const glm::vec3 eye = glm::vec3(glm::inverse(model) * glm::vec4(c.eye, 1.0f));
        for (size_t k = 0; k < inView.pieces.size(); ++k) {
            const TerrainRenderer::Box& box = renderer.getPieceBoxes()[static_cast<size_t>(inView.pieces[k].piece)];
            EXPECT_NEAR(inView.pieces[k].distance, glm::length(glm::clamp(eye, box.low, box.high) - eye), 1e-3f);
            if (k > 0) {
                EXPECT_LE(inView.pieces[k - 1].distance, inView.pieces[k].distance);
            }
        }
    }
}

TEST_F(TerrainRendererTest, CoarserLevelsSendFewerTrianglesWhereTheyAreAllowed)
{
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    makeHillyGround(32, 30.0f, true, vertices, indices);
    const auto surface = std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
    TerrainRenderer renderer(surface, 4, 3);
    ASSERT_TRUE(renderer.hasLevels());
    view = glm::lookAt(glm::vec3(5.0f, 90.0f, 60.0f), glm::vec3(5.0f, 0.0f, 3.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // An error as large as the hills allows the coarsest level (every 4th vertex) everywhere.
    const Drawn full = drawPieces(renderer, TerrainDetail::fromWorldError(0.0f), nullptr);
    const unsigned long long sentBefore = renderer.sentTriangleCount;
    const Drawn coarse = drawPieces(renderer, TerrainDetail::fromWorldError(10.0f), nullptr);
    EXPECT_EQ(full.triangles, static_cast<GLuint>(indices.size() / 3));
    EXPECT_EQ(coarse.triangles * 16, full.triangles);
    EXPECT_EQ(renderer.sentTriangleCount - sentBefore, coarse.triangles) << "the count of what was sent";
    EXPECT_TRUE(anyDrawn(coarse.pixels));
}

TEST_F(TerrainRendererTest, ATerrainThatIsNoGridIsDrawnWholeAsOnePiece)
{
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    makeHillyGround(12, 30.0f, false, vertices, indices);
    const auto surface = std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
    ::testing::internal::CaptureStderr();
    TerrainRenderer renderer(surface);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), NOT_A_GRID);
    ASSERT_TRUE(renderer.usable());
    EXPECT_FALSE(renderer.hasLevels());
    EXPECT_TRUE(renderer.draws(surface.get()));

    // One piece, boxed by the whole surface.
    ASSERT_EQ(renderer.getPieceBoxes().size(), 1u);
    glm::vec3 low = vertices.front().position;
    glm::vec3 high = low;
    for (const Vertex& vertex : vertices) {
        low = glm::min(low, vertex.position);
        high = glm::max(high, vertex.position);
    }
    EXPECT_EQ(renderer.getPieceBoxes()[0].low, low);
    EXPECT_EQ(renderer.getPieceBoxes()[0].high, high);

    // Whatever the detail, all of it, as a model draws the same lists; out of view, nothing.
    const GLuint allTriangles = static_cast<GLuint>(indices.size() / 3);
    for (const ViewCase& c : VIEW_CASES) {
        SCOPED_TRACE(c.name);
        view = glm::lookAt(c.eye, c.target, glm::vec3(0.0f, 1.0f, 0.0f));
        const Drawn asAModel = drawAsAModel(vertices, indices);
        for (const float error : {0.0f, 10.0f}) {
            const Drawn unculled = drawPieces(renderer, TerrainDetail::fromWorldError(error), nullptr);
            EXPECT_EQ(unculled.triangles, allTriangles);
            EXPECT_TRUE(unculled.pixels.rgb == asAModel.pixels.rgb);
        }
        const Drawn inView = drawPieces(renderer, TerrainDetail::fromWorldError(0.0f), camera.get());
        EXPECT_TRUE(inView.pixels.rgb == asAModel.pixels.rgb);
        EXPECT_EQ(inView.triangles, inView.pieces.empty() ? 0u : allTriangles);
        EXPECT_EQ(anyDrawn(asAModel.pixels), c.groundOnScreen);
    }
}

TEST_F(TerrainRendererTest, ASurfaceWithoutATriangleIsNotUsableAndMakesNothing)
{
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    makeHillyGround(2, 30.0f, true, vertices, indices);
    // The corners stay; of the indices only two, which make no whole triangle.
    const auto surface = std::make_shared<Surface>(vertices, std::vector<unsigned int>{0, 1}, nullptr, nullptr,
                                                   nullptr, SurfaceStorage::cpuOnly);
    ::testing::internal::CaptureStderr();
    TerrainRenderer renderer(surface);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), NOT_A_GRID);
    EXPECT_FALSE(renderer.usable());
    EXPECT_FALSE(renderer.draws(surface.get()));
    EXPECT_TRUE(renderer.getPieceBoxes().empty());
    EXPECT_TRUE(renderer.choosePieces(TerrainDetail::fromWorldError(0.0f), model, nullptr, view).empty());
    EXPECT_EQ(renderer.vao, 0u);
    EXPECT_EQ(renderer.vbo, 0u);
    EXPECT_EQ(renderer.ebo, 0u);
}

// A renderer built for one surface draws no other, nor that one once it is gone (a terrain
// replaced since is not drawn from the one before it).
TEST_F(TerrainRendererTest, DrawsOnlyTheLivingSurfaceItWasBuiltFrom)
{
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    makeHillyGround(4, 30.0f, true, vertices, indices);
    auto surface = std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
    const auto other = std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
    TerrainRenderer renderer(surface);
    EXPECT_TRUE(renderer.draws(surface.get()));
    EXPECT_FALSE(renderer.draws(other.get()));
    EXPECT_FALSE(renderer.draws(nullptr));
    const Surface* gone = surface.get();
    surface.reset();
    EXPECT_FALSE(renderer.draws(gone));
}

// Both kinds hold the terrain in GL objects of their own, and release every one of them.
TEST_F(TerrainRendererTest, ReleasesItsVertexArrayAndBuffers)
{
    for (const bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "levels of detail" : "drawn whole");
        std::vector<Vertex> vertices;
        std::vector<unsigned int> indices;
        makeHillyGround(8, 30.0f, grid, vertices, indices);
        const auto surface =
            std::make_shared<Surface>(vertices, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
        ::testing::internal::CaptureStderr();
        auto renderer = std::make_unique<TerrainRenderer>(surface);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(renderer->hasLevels(), grid);
        const GLuint vao = renderer->vao;
        const GLuint buffers[2] = {renderer->vbo, renderer->ebo};
        EXPECT_TRUE(glIsVertexArray(vao));
        for (const GLuint buffer : buffers)
            EXPECT_TRUE(glIsBuffer(buffer));
        // The vertex buffer holds every point of the ground (a grid's pieces share their edges).
        GLint size = 0;
        glBindBuffer(GL_ARRAY_BUFFER, renderer->vbo);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_GE(static_cast<size_t>(size), (grid ? 9u * 9u : vertices.size()) * sizeof(Vertex));
        renderer.reset();
        EXPECT_FALSE(glIsVertexArray(vao));
        for (const GLuint buffer : buffers)
            EXPECT_FALSE(glIsBuffer(buffer));
    }
}

}   // namespace
