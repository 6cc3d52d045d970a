// What a Surface uploads: each distinct vertex record once, and an element buffer that still
// draws every imported triangle with exactly its imported corners, in the imported order —
// while the CPU-side lists stay exactly as imported. Read back from the real driver.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "scene/Geometry.h"

namespace {

std::string bytesOf(const Vertex& vertex)
{
    return std::string(reinterpret_cast<const char*>(&vertex), sizeof(Vertex));
}

// The surface's buffers as the GPU holds them.
struct Uploaded {
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
};

Uploaded readBack(const Surface& surface)
{
    Uploaded uploaded;
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, surface.vbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size % static_cast<GLint>(sizeof(Vertex)), 0);
    uploaded.vertices.resize(static_cast<size_t>(size) / sizeof(Vertex));
    if (size > 0)
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, uploaded.vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // The element buffer belongs to the vertex array: read it through the array's binding.
    glBindVertexArray(surface.vao);
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    uploaded.indices.resize(static_cast<size_t>(size) / sizeof(unsigned int));
    if (size > 0)
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, size, uploaded.indices.data());
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return uploaded;
}

// Every uploaded record differs from every other, byte for byte; returns how many there are.
size_t expectDistinct(const Uploaded& uploaded)
{
    std::set<std::string> seen;
    for (const Vertex& vertex : uploaded.vertices)
        EXPECT_TRUE(seen.insert(bytesOf(vertex)).second) << "a vertex record is uploaded twice";
    return seen.size();
}

// Each element resolved through the uploaded vertices is the imported corner, in order.
void expectSameTriangles(const Uploaded& uploaded, const std::vector<Vertex>& vertices,
                         const std::vector<unsigned int>& indices)
{
    ASSERT_EQ(uploaded.indices.size(), indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        ASSERT_LT(uploaded.indices[i], uploaded.vertices.size()) << "element " << i;
        ASSERT_EQ(bytesOf(uploaded.vertices[uploaded.indices[i]]), bytesOf(vertices[indices[i]]))
            << "element " << i << " draws another corner than imported";
    }
}

Vertex corner(float x, float y, float nz = 1.0f, float u = 0.0f, float v = 0.0f)
{
    return Vertex{glm::vec3(x, y, 0.0f), glm::vec3(0.0f, 0.0f, nz), glm::vec2(u, v)};
}

// An unjoined triangle list over a (cells x cells) grid in [-0.9, 0.9]^2, two triangles a cell,
// as the terrain imports: each corner its own vertex, normals and coordinates smooth, so the
// corners of neighbouring cells are byte-equal. Colours (normal, texCoord) vary per grid point.
void unjoinedGrid(int cells, std::vector<Vertex>& vertices, std::vector<unsigned int>& indices)
{
    auto point = [cells](int i, int j) {
        const float s = static_cast<float>(i) / cells, t = static_cast<float>(j) / cells;
        return Vertex{glm::vec3(-0.9f + 1.8f * s, -0.9f + 1.8f * t, 0.0f),
                      glm::normalize(glm::vec3(s - 0.5f, t - 0.5f, 1.0f)), glm::vec2(s, 1.0f - t * t)};
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            for (const Vertex& vertex : {point(i, j), point(i + 1, j), point(i + 1, j + 1),
                                         point(i, j), point(i + 1, j + 1), point(i, j + 1)}) {
                indices.push_back(static_cast<unsigned int>(vertices.size()));
                vertices.push_back(vertex);
            }
}

struct SharingCase {
    const char* name;
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    size_t distinct;   // vertex records the GPU must get
};

std::vector<SharingCase> sharingCases()
{
    std::vector<SharingCase> cases;
    // Two triangles of a quad, unjoined: the diagonal's two corners repeat.
    cases.push_back({"unjoined quad",
                     {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 0), corner(1, 1), corner(0, 1)},
                     {0, 1, 2, 3, 4, 5},
                     4});
    // Same place, another normal or coordinate: a hard edge or a seam, never joined.
    cases.push_back({"same position, other normal or texCoord",
                     {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 0, -1.0f), corner(1, 1, 1.0f, 0.5f),
                      corner(0, 1, 1.0f, 0.0f, 0.25f)},
                     {0, 1, 2, 3, 4, 5},
                     6});
    // 0.0 and -0.0 compare equal but are different shader inputs: kept apart.
    cases.push_back({"signed zero", {corner(0, 0, 1.0f, 0.0f), corner(1, 0), corner(1, 1), corner(0, 0, 1.0f, -0.0f),
                                     corner(1, 1), corner(0, 1)},
                     {0, 1, 2, 3, 4, 5},
                     5});
    // Already indexed, with the triangles out of vertex order and one vertex never used (it
    // still goes up: nothing but repeats is dropped).
    cases.push_back({"indexed, out of order, an unused vertex",
                     {corner(0, 1), corner(1, 1), corner(0, 0), corner(1, 0), corner(5, 5)},
                     {3, 1, 0, 2, 3, 0},
                     5});
    // The same vertex index twice in one triangle (degenerate) and repeated records far apart.
    cases.push_back({"degenerate and repeated", {corner(0, 0), corner(1, 0), corner(0, 0), corner(1, 0), corner(0, 1)},
                     {0, 1, 1, 2, 3, 4, 4, 4, 0},
                     3});
    cases.push_back({"empty", {}, {}, 0});
    SharingCase grid{"unjoined 5x5 grid", {}, {}, 36};
    unjoinedGrid(5, grid.vertices, grid.indices);
    cases.push_back(grid);
    return cases;
}

TEST(VertexSharingTest, UploadsEachDistinctVertexOnceAndEveryTriangleAsImported)
{
    if (!requireGL())
        return;
    for (const SharingCase& c : sharingCases()) {
        SCOPED_TRACE(c.name);
        Surface surface(c.vertices, c.indices, nullptr, nullptr, nullptr);
        const Uploaded uploaded = readBack(surface);
        EXPECT_EQ(uploaded.vertices.size(), c.distinct);
        EXPECT_EQ(expectDistinct(uploaded), c.distinct);
        expectSameTriangles(uploaded, c.vertices, c.indices);
        // The CPU side is what was imported, untouched.
        ASSERT_EQ(surface.getVertices().size(), c.vertices.size());
        for (size_t i = 0; i < c.vertices.size(); ++i)
            EXPECT_EQ(bytesOf(surface.getVertices()[i]), bytesOf(c.vertices[i])) << "vertex " << i;
        EXPECT_EQ(surface.getIndices(), c.indices);
    }
}

TEST(VertexSharingTest, TerrainUploadsItsGridPointsOnceAndKeepsItsCornerList)
{
    if (!requireGL())
        return;
    Geometry terrain(glm::mat4(1.0f), "../data/models/world/terrain.dae");
    Surface* surface = terrain.getSurface();
    ASSERT_NE(surface, nullptr);
    const std::vector<Vertex> vertices = surface->getVertices();
    const std::vector<unsigned int> indices = surface->getIndices();
    // Imported unjoined: one vertex per corner, in corner order (collision and height look-up).
    ASSERT_EQ(vertices.size(), indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        ASSERT_EQ(indices[i], i);

    const Uploaded uploaded = readBack(*surface);
    std::set<std::string> distinct;
    for (const Vertex& vertex : vertices)
        distinct.insert(bytesOf(vertex));
    EXPECT_EQ(uploaded.vertices.size(), distinct.size());
    EXPECT_LT(uploaded.vertices.size() * 4, vertices.size()) << "a smooth grid shares its corners ~6 ways";
    expectDistinct(uploaded);
    expectSameTriangles(uploaded, vertices, indices);
}

// ---- the pixels: the surface's indexed draw against the imported corners drawn one by one ----

const char* const VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
out vec3 colour;
void main() {
    colour = vec3(texCoord, 0.0) + 0.5 * abs(normal);
    gl_Position = vec4(position, 1.0);
}
)";
const char* const FRAGMENT_SOURCE = R"(#version 330 core
in vec3 colour;
out vec4 fragColor;
void main() { fragColor = vec4(colour, 1.0); }
)";

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}

Pixels drawAndRead(GLuint program, GLuint vao, GLsizei count, bool indexed)
{
    glViewport(0, 0, 320, 240);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(vao);
    if (indexed)
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(GL_TRIANGLES, 0, count);
    glBindVertexArray(0);
    glUseProgram(0);
    return readFramebuffer(320, 240);
}

TEST(VertexSharingTest, SharedVerticesDrawTheSamePixelsAsTheImportedCorners)
{
    if (!requireGL())
        return;
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    unjoinedGrid(12, vertices, indices);
    Surface surface(vertices, indices, nullptr, nullptr, nullptr);

    const GLuint program = glCreateProgram();
    const GLuint vertexShader = compile(GL_VERTEX_SHADER, VERTEX_SOURCE);
    const GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, FRAGMENT_SOURCE);
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);

    // The reference: every imported corner in its own slot, drawn in triangle order.
    std::vector<Vertex> corners;
    for (unsigned int index : indices)
        corners.push_back(vertices[index]);
    GLuint cornerVao = 0, cornerVbo = 0;
    glGenVertexArrays(1, &cornerVao);
    glBindVertexArray(cornerVao);
    glGenBuffers(1, &cornerVbo);
    glBindBuffer(GL_ARRAY_BUFFER, cornerVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(Vertex)), corners.data(),
                 GL_STATIC_DRAW);
    for (GLuint location = 0; location < 3; ++location)
        glEnableVertexAttribArray(location);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(24));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const Pixels expected = drawAndRead(program, cornerVao, static_cast<GLsizei>(corners.size()), false);
    const Pixels drawn = drawAndRead(program, surface.vao, static_cast<GLsizei>(indices.size()), true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::filesystem::create_directories(binaryPath("test-scratch"));
    writePng(binaryPath("test-scratch/vertex-sharing-expected.png"), expected);
    writePng(binaryPath("test-scratch/vertex-sharing-drawn.png"), drawn);

    // The grid covers most of the window with varied colour: the comparison has something to see.
    size_t lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            lit += expected.at(x, y, 0) + expected.at(x, y, 1) + expected.at(x, y, 2) > 0 ? 1 : 0;
    EXPECT_GT(lit, 320u * 240u * 3 / 4);
    EXPECT_TRUE(drawn.rgb == expected.rgb) << "the shared vertices draw other pixels";

    glDeleteBuffers(1, &cornerVbo);
    glDeleteVertexArrays(1, &cornerVao);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glDeleteProgram(program);
}

}
