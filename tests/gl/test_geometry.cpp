// Model import and surfaces on the real driver: shared material textures, the vertex record,
// bounds for culling, surfaces kept on the CPU alone, failed imports, getSurface, and drawing
// with and without culling.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <assimp/scene.h>
#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "globals.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {

// Textured, lit just enough that every input of the vertex record and both matrices are used.
const char* const VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
uniform mat4 modelMat;
uniform mat3 normalMat;
out vec2 uv;
out vec3 worldNormal;
void main() {
    uv = texCoord;
    worldNormal = normalMat * normal;
    gl_Position = modelMat * vec4(position, 1.0);
}
)";

// The tiny share of worldNormal keeps normal and normalMat in use, so the linker cannot drop them
// and normalMat can be read back from the program. It must stay too small to show: a normal of
// length 1 adds 0.0001, about 0.03 of one step of an 8-bit channel, so the quad test can still
// compare colours exactly.
const char* const FRAGMENT_SOURCE = R"(#version 330 core
struct Material { sampler2D diffuse; };
uniform Material material;
in vec2 uv;
in vec3 worldNormal;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(material.diffuse, uv).rgb + 0.0001 * worldNormal, 1.0);
}
)";

// Two triangles, one near the origin, one far off to the right. They need materials of their
// own: the import merges the meshes of one material into one surface.
const char* const TWO_MATERIALS_MTL = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
// Vertex numbers in an OBJ file start at 1 and run on across objects, so the second face is 4 5 6.
// Each triangle is two units wide, one centred on x = 0 and one on x = 100. The tests must write
// two.mtl to the same folder before importing this, or the two materials are not found.
const char* const TWO_OBJECTS_OBJ = R"(mtllib two.mtl
o near
usemtl red
v -1 -1 0
v 1 -1 0
v 0 1 0
f 1 2 3
o far
usemtl blue
v 99 -1 0
v 101 -1 0
v 100 1 0
f 4 5 6
)";

// Each test works in a scratch folder named after itself. Textures and imports are shared by path
// for the whole process, so separate folders keep one test from being handed what another one
// loaded. The folder is emptied at the start and not at the end, which leaves the files of the
// last run to look at.
class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = binaryPath(std::string("test-scratch/geometry/") + info->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        // GL keeps an error until it is read, so whatever earlier tests left is drained here;
        // otherwise the closing glGetError checks would blame the wrong test. The loop runs only
        // with a window, as glGetError needs a current context.
        if (glTestWindow())
            while (glGetError() != GL_NO_ERROR) {
            }
    }

    // Writes content to a file in the test's folder, replacing an older one of that name, and
    // returns the full path to import.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = directory + "/" + name;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before any caller reads it. Binary mode keeps the line ends and
        // control bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // A 24-bit PNG; colors[y * width + x] is pixel (x, y), y from the bottom row.
    std::string writeImage(const std::string& name, int width, int height, const std::vector<glm::ivec3>& colors)
    {
        // FreeImage owns the pixels of this bitmap until FreeImage_Unload, so nothing between here
        // and there may return early.
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        for (int y = 0; y < height; ++y) {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < width; ++x) {
                // The list must hold width * height colours. In a 2 by 2 image, pixel (1, 1) is
                // colors[1 * 2 + 1], the fourth one, at the top right.
                const glm::ivec3 c = colors[static_cast<size_t>(y * width + x)];
                // The FI_RGBA constants give the place of each channel within the three bytes,
                // which differs between platforms; writing r, g, b in plain order would swap red
                // and blue on some.
                row[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(c.r);
                row[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(c.g);
                row[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(c.b);
            }
        }
        const std::string path = directory + "/" + name;
        // EXPECT rather than ASSERT: ASSERT returns without a value, which does not compile in a
        // function that returns a string, and it would also skip the unload below.
        EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0));
        FreeImage_Unload(bitmap);
        return path;
    }

    std::string directory;
};

// Counts the places where part starts in text. The search goes on one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
int countOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Returns the 2D texture bound on unit 0. The binding query answers for the active unit, so unit 0
// is made active first and stays active afterwards; callers that then read texture parameters rely
// on that.
GLint boundTextureOnUnit0()
{
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

// Two different OBJ files name one material file, so the models themselves are separate imports
// and the textures are what they can have in common. The test follows the sharing through the
// announcements, the size of the global table and the pointers in the surfaces.
TEST_F(GeometryTest, MaterialTexturesAreSharedByTheirFullPath)
{
    if (!requireGL())
        return;
    writeImage("bark.png", 2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    writeImage("shine.png", 1, 1, {{9, 9, 9}});
    writeImage("bumps.png", 1, 1, {{128, 128, 255}});
    write("wood.mtl", "newmtl wood\nmap_Kd bark.png\nmap_Ks shine.png\nnorm bumps.png\n");
    const std::string triangle = "mtllib wood.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wood\nf 1 2 3\n";
    write("first.obj", triangle);
    write("second.obj", triangle);

    // The table is global and may already hold textures of earlier tests, so only its growth is
    // compared.
    const size_t before = loadedTextures.size();
    ::testing::internal::CaptureStdout();
    Geometry first(glm::mat4(1.0f), directory + "/first.obj");
    Geometry second(glm::mat4(1.0f), directory + "/second.obj");
    const std::string announced = ::testing::internal::GetCapturedStdout();

    // Each file loaded and announced once, however many models name it.
    EXPECT_EQ(countOccurrences(announced, "loaded texture: " + directory + "/bark.png\n"), 1) << announced;
    EXPECT_EQ(countOccurrences(announced, "loaded texture: " + directory + "/shine.png\n"), 1) << announced;
    EXPECT_EQ(countOccurrences(announced, "loaded texture: " + directory + "/bumps.png\n"), 1) << announced;
    // Two models with three images each add three entries, not six.
    EXPECT_EQ(loadedTextures.size(), before + 3);
    ASSERT_EQ(first.surfaces.size(), 1u);
    ASSERT_EQ(second.surfaces.size(), 1u);
    const Surface& a = *first.surfaces[0];
    const Surface& b = *second.surfaces[0];
    ASSERT_TRUE(a.diffuseTexture && a.specularTexture && a.normalTexture);
    EXPECT_EQ(a.diffuseTexture, b.diffuseTexture);
    EXPECT_EQ(a.specularTexture, b.specularTexture);
    EXPECT_EQ(a.normalTexture, b.normalTexture);
    // Each slot holds the file of its kind.
    EXPECT_EQ(a.diffuseTexture->getPath(), directory + "/bark.png");
    EXPECT_EQ(a.specularTexture->getPath(), directory + "/shine.png");
    EXPECT_EQ(a.normalTexture->getPath(), directory + "/bumps.png");
    EXPECT_EQ(first.directory, directory);

    // The same file through another directory string is another texture.
    ::testing::internal::CaptureStdout();
    // "/./first.obj" is the same file on disk, but the texture paths are built from the folder as
    // it was spelled. They come out as "..././bark.png", match no earlier entry, and all three
    // images are loaded again, which makes six new entries in all.
    Geometry third(glm::mat4(1.0f), directory + "/./first.obj");
    const std::string again = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(again, "loaded texture: " + directory + "/./bark.png\n"), 1) << again;
    EXPECT_EQ(loadedTextures.size(), before + 6);
    ASSERT_EQ(third.surfaces.size(), 1u);
    EXPECT_NE(third.surfaces[0]->diffuseTexture, a.diffuseTexture);
    EXPECT_EQ(third.directory, directory + "/.");
}

// An image that cannot be read costs one error line, and the model is kept. Its surface still gets
// a texture object that carries the path, so drawing needs no special case for it.
TEST_F(GeometryTest, MissingMaterialImageStillLoadsTheModel)
{
    if (!requireGL())
        return;
    write("lost.mtl", "newmtl lost\nmap_Kd nowhere.png\n");
    const std::string path =
        write("lost.obj", "mtllib lost.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl lost\nf 1 2 3\n");
    const std::string texturePath = directory + "/nowhere.png";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Geometry model(glm::mat4(1.0f), path);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string announced = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors, "ERROR: FreeImage could not load image file '" + texturePath + "'.\n");
    EXPECT_EQ(announced, "loaded texture: " + texturePath + "\n");
    ASSERT_EQ(model.surfaces.size(), 1u);
    ASSERT_TRUE(model.surfaces[0]->diffuseTexture);
    EXPECT_EQ(model.surfaces[0]->diffuseTexture->getPath(), texturePath);
    EXPECT_EQ(model.surfaces[0]->getIndices().size(), 3u);

    // It draws, with the empty texture bound, and raises no GL error.
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    // The program must be in use before draw, because glUniform calls write to the current
    // program.
    glUseProgram(shader.program);
    Camera camera(glm::mat4(1.0f), 1.3962634f, 1.0f, 0.2f, 200.0f);
    // drawnSurfaceCount is a global that draw adds to, so it is set to zero before each draw that
    // is to be counted.
    drawnSurfaceCount = 0;
    model.draw(&shader, &camera, false, 5, glm::mat4(1.0f));
    EXPECT_EQ(drawnSurfaceCount, 1);
    EXPECT_EQ(boundTextureOnUnit0(), static_cast<GLint>(model.surfaces[0]->diffuseTexture->id));
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The empty texture is shared like any other: a second model does not retry the file.
    ::testing::internal::CaptureStderr();
    Geometry again(glm::mat4(1.0f), path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(again.surfaces[0]->diffuseTexture, model.surfaces[0]->diffuseTexture);
}

// The vertex record has the same three fields whatever the mesh supplies. Normals or texture
// coordinates that the file lacks must come out as zeros, not as leftover memory.
TEST_F(GeometryTest, VertexRecordFromMeshesWithAndWithoutAttributes)
{
    if (!requireGL())
        return;
    struct Case {
        std::string name;
        std::string obj;
        glm::vec3 normal;     // expected for every vertex
        glm::vec2 texCoord0;  // expected for the first vertex
    };
    const std::vector<Case> cases = {
        {"positions only", "v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n", glm::vec3(0.0f), glm::vec2(0.0f)},
        {"normals, no coordinates", "v 0 0 0\nv 2 0 0\nv 0 2 0\nvn 0 0 1\nf 1//1 2//1 3//1\n",
         glm::vec3(0.0f, 0.0f, 1.0f), glm::vec2(0.0f)},
        {"coordinates, no normals", "v 0 0 0\nv 2 0 0\nv 0 2 0\nvt 0.25 0.75\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n",
         glm::vec3(0.0f), glm::vec2(0.25f, 0.75f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites mesh.obj. The model of the round before was destroyed at the end
        // of its scope, so its import is no longer shared and the new content is read.
        Geometry model(glm::mat4(1.0f), write("mesh.obj", c.obj));
        ASSERT_EQ(model.surfaces.size(), 1u);
        const std::vector<Vertex> vertices = model.surfaces[0]->getVertices();
        ASSERT_EQ(vertices.size(), 3u);
        for (const Vertex& v : vertices)
            EXPECT_EQ(v.normal, c.normal);
        EXPECT_EQ(vertices[0].texCoord, c.texCoord0);
        // In the cases that expect zero coordinates, every vertex has to be zero. The remaining
        // case has different coordinates at each corner, so only the first is compared.
        if (c.texCoord0 == glm::vec2(0.0f)) {
            for (const Vertex& v : vertices)
                EXPECT_EQ(v.texCoord, glm::vec2(0.0f));
        }
        EXPECT_EQ(vertices[1].position, glm::vec3(2.0f, 0.0f, 0.0f));
        EXPECT_EQ(model.surfaces[0]->getIndices(), (std::vector<unsigned int>{0, 1, 2}));
    }
}

// Triangles, lines and a point in one file: the import drops the lines and the point, reports that
// once for the whole file, and keeps the triangles.
TEST_F(GeometryTest, FacesThatAreNotTrianglesAreSkippedWithOneLine)
{
    if (!requireGL())
        return;
    // Vertices 1 to 4 belong to the two triangles, 5 to 7 to the two line segments and 8 to the
    // single point.
    const std::string path = write("mixed.obj",
                                   "o solid\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"
                                   "o wire\nv 5 0 0\nv 6 0 0\nv 7 0 0\nl 5 6\nl 6 7\n"
                                   "o dots\nv 9 0 0\np 8\n");
    ::testing::internal::CaptureStderr();
    Geometry model(glm::mat4(1.0f), path);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // regex_match has to cover the whole text, and [^\n]* cannot cross a line end, so a second
    // error line fails the match just as a missing file name does.
    EXPECT_TRUE(std::regex_match(errors, std::regex("ERROR[^\n]*" + std::string(" ") + "[^\n]*mixed\\.obj\n")))
        << errors;
    // Every index list left holds whole triangles only.
    size_t triangleIndices = 0;
    for (const std::shared_ptr<Surface>& surface : model.surfaces) {
        EXPECT_EQ(surface->getIndices().size() % 3, 0u);
        triangleIndices += surface->getIndices().size();
    }
    // Two triangles of three indices each remain; the lines and the point would have added indices
    // beyond these six.
    EXPECT_EQ(triangleIndices, 6u);
}

// The centre is the mean of the vertices, and boundPoint is the vertex farthest from it, given as
// its position and not as an offset.
TEST_F(GeometryTest, BoundsForCulling)
{
    if (!requireGL())
        return;
    struct Case {
        std::string name;
        std::vector<glm::vec3> positions;
        glm::vec3 center;
        glm::vec3 boundPoint;
    };
    // In the first case the mean is x = (0+2+0+4)/4 = 1.5, y = (0+0+2+6)/4 = 2, z = 2/4 = 0.5, and
    // (4, 6, 2) lies farthest from it. In the second, two vertices are both 3 from the centre and
    // the earlier one is kept. Where no vertex lies away from the centre, boundPoint stays at
    // zero, even for the single vertex at (5, -2, 7).
    const std::vector<Case> cases = {
        {"farthest vertex", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 6, 2}}, {1.5f, 2.0f, 0.5f}, {4, 6, 2}},
        {"first of two equally far wins", {{-3, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {0, 0, 0}, {-3, 0, 0}},
        {"single vertex", {{5, -2, 7}}, {5, -2, 7}, {0, 0, 0}},
        {"all at one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {1, 1, 1}, {0, 0, 0}},
        {"no vertices", {}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vertex> vertices;
        for (const glm::vec3& p : c.positions)
            vertices.push_back({p, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec2(0.0f)});
        const Surface surface(vertices, {}, nullptr, nullptr, nullptr);
        EXPECT_NEAR(glm::length(surface.center - c.center), 0.0f, 1e-5f);
        // The centre is computed, so it gets a tolerance; boundPoint is one of the given positions
        // or zero, so it must match exactly.
        EXPECT_EQ(surface.boundPoint, c.boundPoint);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GeometryTest, SurfaceBuffersHoldTheRecordAndTheIndices)
{
    if (!requireGL())
        return;
    const std::vector<Vertex> vertices = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 1}}};
    // The order 2, 0, 1 is deliberately not the natural one, so a buffer filled with a plain count
    // would be noticed.
    const std::vector<unsigned int> indices = {2, 0, 1};
    Surface surface(vertices, indices, nullptr, nullptr, nullptr);
    ASSERT_NE(surface.vao, 0u);

    std::vector<Vertex> stored(3);
    glBindBuffer(GL_ARRAY_BUFFER, surface.vbo);
    // The bytes are read straight back into Vertex objects, which works because the buffer holds
    // the same record as memory does: three floats of position, three of normal and two of texture
    // coordinate, 32 bytes without gaps.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 3 * sizeof(Vertex), stored.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].position, vertices[i].position);
        EXPECT_EQ(stored[i].normal, vertices[i].normal);
        EXPECT_EQ(stored[i].texCoord, vertices[i].texCoord);
    }

    // The vertex array keeps its element buffer and reads the record at locations 0, 1, 2.
    glBindVertexArray(surface.vao);
    // The element buffer binding is part of the vertex array's state, so binding the array alone
    // has to bring it back. It must also be bound for the read of the indices below.
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    EXPECT_EQ(static_cast<GLuint>(elementBuffer), surface.ebo);
    std::vector<unsigned int> storedIndices(3);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 3 * sizeof(unsigned int), storedIndices.data());
    EXPECT_EQ(storedIndices, indices);
    const GLint sizes[3] = {3, 3, 2};
    // Byte offsets within one record: the normal follows 3 floats of 4 bytes, at 12, and the
    // texture coordinate follows 6 floats, at 24. The next record starts at 32, the stride
    // expected below.
    const uintptr_t offsets[3] = {0, 12, 24};
    for (GLuint location = 0; location < 3; ++location) {
        SCOPED_TRACE("location " + std::to_string(location));
        GLint enabled = 0, size = 0, stride = 0, type = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, sizes[location]);
        EXPECT_EQ(stride, 32);
        EXPECT_EQ(type, GL_FLOAT);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), offsets[location]);
    }
    glBindVertexArray(0);
}

// The terrain keeps its surface on the CPU alone (its renderer uploads its own copy): the
// import is the same in every other way, makes no GL object, draws nothing, and is never handed
// to a model that needs its surfaces on the GPU, nor the other way round.
TEST_F(GeometryTest, SurfacesKeptOnTheCpuAloneAreImportedAlikeAndNeverDrawn)
{
    if (!requireGL())
        return;
    writeImage("soil.png", 1, 1, {{90, 60, 30}});
    write("soil.mtl", "newmtl soil\nmap_Kd soil.png\n");
    const std::string path = write("ground.obj", "mtllib soil.mtl\nv 0 0 0\nv 4 0 0\nv 0 0 -4\nv 4 1 -4\n"
                                                 "usemtl soil\nf 1 2 3\nf 2 4 3\n");
    ::testing::internal::CaptureStdout();
    // All three objects stay alive together, because an import can only be shared while an object
    // holds it. The two CPU imports must then share with each other, and the ordinary one after
    // them must not receive their surfaces, which have no buffers.
    Geometry kept(glm::mat4(1.0f), path, SurfaceStorage::cpuOnly);
    Geometry keptAgain(glm::mat4(1.0f), path, SurfaceStorage::cpuOnly);
    Geometry drawn(glm::mat4(1.0f), path);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(kept.surfaces.size(), 1u);
    ASSERT_EQ(drawn.surfaces.size(), 1u);
    const Surface& cpu = *kept.surfaces[0];
    const Surface& gpu = *drawn.surfaces[0];
    EXPECT_EQ(cpu.vao, 0u);
    EXPECT_EQ(cpu.vbo, 0u);
    EXPECT_EQ(cpu.ebo, 0u);
    EXPECT_NE(gpu.vao, 0u) << "a model drawn as usual must not share the surfaces kept on the CPU";
    EXPECT_TRUE(glIsBuffer(gpu.vbo));
    EXPECT_EQ(keptAgain.surfaces[0], kept.surfaces[0]) << "imports kept alike share their surfaces";

    // The same lists, bounds and material as the import drawn as usual.
    EXPECT_EQ(cpu.getIndices(), gpu.getIndices());
    ASSERT_EQ(cpu.vertices.size(), gpu.vertices.size());
    for (size_t i = 0; i < cpu.vertices.size(); ++i)
        EXPECT_EQ(cpu.vertices[i].position, gpu.vertices[i].position) << i;
    EXPECT_EQ(cpu.center, gpu.center);
    EXPECT_EQ(cpu.boundPoint, gpu.boundPoint);
    ASSERT_TRUE(cpu.diffuseTexture);
    EXPECT_EQ(cpu.diffuseTexture, gpu.diffuseTexture);

    // Drawing it sends nothing, counts nothing and leaves no error.
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    glUseProgram(shader.program);
    Camera camera(glm::mat4(1.0f), 1.3962634f, 1.0f, 0.2f, 200.0f);
    GLuint query = 0;
    glGenQueries(1, &query);
    // Draws the model once and returns how many primitives reached the pipeline. Asking for
    // GL_QUERY_RESULT waits until the GPU has the answer, so the number is final. The global
    // surface count is reset here and read by the caller afterwards.
    const auto sent = [&](Geometry& model) {
        drawnSurfaceCount = 0;
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        model.draw(&shader, &camera, false, 5, glm::mat4(1.0f));
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint primitives = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
        return primitives;
    };
    EXPECT_EQ(sent(kept), 0u);
    EXPECT_EQ(drawnSurfaceCount, 0);
    // The ground is one surface of two triangles: the query counts triangles, while
    // drawnSurfaceCount counts surfaces.
    EXPECT_EQ(sent(drawn), 2u);
    EXPECT_EQ(drawnSurfaceCount, 1);
    glDeleteQueries(1, &query);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GeometryTest, FailedImportLeavesAHarmlessEmptyObject)
{
    if (!requireGL())
        return;
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    glUseProgram(shader.program);
    Camera camera(glm::mat4(1.0f), 1.3962634f, 1.0f, 0.2f, 200.0f);
    // Two ways to fail: a path with no file behind it, and a file that exists but is no model.
    // Both must leave the same kind of object.
    const std::string paths[] = {directory + "/missing.obj", write("noise.xyz", "\x01\x02 not a model\n")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        Geometry model(glm::mat4(1.0f), path);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::regex_match(errors, std::regex("ERROR ASSIMP: [^\n]+\n"))) << errors;
        EXPECT_TRUE(model.surfaces.empty());
        EXPECT_EQ(model.getSurface(), nullptr);

        // It still moves and draws: only the matrices reach the shader.
        model.translate(glm::vec3(1.0f, 2.0f, 3.0f), false);
        // There are no surfaces to count, so both the plain and the culling draw must leave the
        // global counter where it stands.
        const int drawnBefore = drawnSurfaceCount;
        for (bool culling : {false, true})
            model.draw(&shader, &camera, culling, 5, glm::mat4(1.0f));
        EXPECT_EQ(drawnSurfaceCount, drawnBefore);
        glm::mat4 uploaded(0.0f);
        // The uniform is read back from the program to show that draw uploads the matrix even when
        // no surface follows, and that it includes the translation made just before.
        glGetUniformfv(shader.program, glGetUniformLocation(shader.program, "modelMat"), glm::value_ptr(uploaded));
        EXPECT_EQ(uploaded, model.modelMatrix);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glUseProgram(0);
}

// An imported scene is unusable when it is missing, has no root node, or carries the incomplete
// bit among its flags, whatever other bits are set with it.
TEST(ImportedScene, IsIncompleteWhenItsFlagsContainTheIncompleteBit)
{
    struct Case {
        const char* name;
        unsigned int flags;
        bool usable;
    };
    // Several rows set other bits next to the incomplete one. Comparing the whole flag word with
    // AI_SCENE_FLAGS_INCOMPLETE would accept those scenes, so the check has to test the single
    // bit.
    const Case cases[] = {
        {"no flags", 0, true},
        {"validated", AI_SCENE_FLAGS_VALIDATED, true},
        {"a terrain", AI_SCENE_FLAGS_TERRAIN, true},
        {"incomplete", AI_SCENE_FLAGS_INCOMPLETE, false},
        {"incomplete and validated", AI_SCENE_FLAGS_INCOMPLETE | AI_SCENE_FLAGS_VALIDATED, false},
        {"incomplete with a warning", AI_SCENE_FLAGS_INCOMPLETE | AI_SCENE_FLAGS_VALIDATION_WARNING, false},
        {"incomplete and non-verbose", AI_SCENE_FLAGS_INCOMPLETE | AI_SCENE_FLAGS_NON_VERBOSE_FORMAT, false},
    };
    for (const Case& c : cases) {
        aiScene scene;
        scene.mRootNode = new aiNode();   // the scene deletes it
        scene.mFlags = c.flags;
        EXPECT_EQ(Geometry::isUsableScene(&scene), c.usable) << c.name;
    }
    // A fresh aiScene has no flags set and a null root node, so the missing root is the only
    // reason to refuse it.
    aiScene rootless;
    EXPECT_FALSE(Geometry::isUsableScene(&rootless));
    EXPECT_FALSE(Geometry::isUsableScene(nullptr));
}

// A model read ahead on a worker thread gives the same object, and the same error line at
// the same point, as one read when the object is made; the read is taken once.
TEST_F(GeometryTest, PrefetchedModelIsTheSameAsOneReadOnTheSpot)
{
    if (!requireGL())
        return;
    struct Case {
        const char* name;
        std::string path;
        size_t surfaces;
    };
    // The last number is how many surfaces the import must give. The two failing paths give none,
    // and there the comparison rests on the error lines being equal.
    const std::vector<Case> cases = {
        {"a triangle", write("ahead.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nvn 0 0 1\nf 1//1 2//1 3//1\n"), 1},
        {"a missing file", directory + "/missing-ahead.obj", 0},
        {"not a model", write("ahead.xyz", "\x01\x02 not a model\n"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object read on the spot is let go before the read ahead: while it lived, the
        // next object of the same file would share its import and never take the prefetch.
        std::vector<std::vector<Vertex>> directVertices;
        // Copies of the lists are kept, because the surfaces they come from are gone once the
        // inner scope closes.
        std::vector<std::vector<unsigned int>> directIndices;
        std::string directErrors;
        {
            ::testing::internal::CaptureStderr();
            const Geometry direct(glm::mat4(1.0f), c.path);
            directErrors = ::testing::internal::GetCapturedStderr();
            for (const std::shared_ptr<Surface>& surface : direct.surfaces) {
                directVertices.push_back(surface->getVertices());
                directIndices.push_back(surface->getIndices());
            }
        }

        ::testing::internal::CaptureStderr();
        // A failed read is stored along with its error, and the line is printed only when an
        // object takes it. That keeps a worker thread from writing among the output of others.
        Geometry::prefetch(c.path);
        const std::string prefetchErrors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(prefetchErrors, "") << "a read ahead reports nothing by itself";
        ::testing::internal::CaptureStderr();
        const Geometry ahead(glm::mat4(1.0f), c.path);
        const std::string aheadErrors = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(aheadErrors, directErrors);
        ASSERT_EQ(ahead.surfaces.size(), c.surfaces);
        // Both sizes are asserted before the loop, so the indexing below stays within both lists.
        ASSERT_EQ(directVertices.size(), c.surfaces);
        for (size_t i = 0; i < c.surfaces; ++i) {
            const std::vector<Vertex> a = ahead.surfaces[i]->getVertices();
            const std::vector<Vertex>& b = directVertices[i];
            ASSERT_EQ(a.size(), b.size());
            for (size_t v = 0; v < a.size(); ++v) {
                EXPECT_EQ(a[v].position, b[v].position);
                EXPECT_EQ(a[v].normal, b[v].normal);
            }
            EXPECT_EQ(ahead.surfaces[i]->getIndices(), directIndices[i]);
        }
    }
    // Once taken, the next import of a changed file reads it anew.
    const std::string path = write("ahead-changes.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n");
    // The first object takes this read and is destroyed at its closing brace. With neither a
    // stored read nor a living import left, the second object has to go to the disk.
    Geometry::prefetch(path);
    { const Geometry first(glm::mat4(1.0f), path); EXPECT_EQ(first.surfaces.size(), 1u); }
    write("ahead-changes.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\nf 1 2 3\nf 2 4 3\n");
    const Geometry second(glm::mat4(1.0f), path);
    ASSERT_EQ(second.surfaces.size(), 1u);
    // The rewritten file has two triangles, so six indices; a stale read would give three.
    EXPECT_EQ(second.surfaces[0]->getIndices().size(), 6u);
}

// A single pointer can stand for the model only if there is exactly one surface. With none or with
// two the answer is null, so callers have to check it.
TEST_F(GeometryTest, GetSurfaceAnswersOnlyForASingleSurface)
{
    if (!requireGL())
        return;
    ::testing::internal::CaptureStderr();
    Geometry none(glm::mat4(1.0f), directory + "/missing.obj");
    ::testing::internal::GetCapturedStderr();
    Geometry one(glm::mat4(1.0f), write("one.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    write("two.mtl", TWO_MATERIALS_MTL);
    Geometry two(glm::mat4(1.0f), write("two.obj", TWO_OBJECTS_OBJ));
    EXPECT_EQ(none.getSurface(), nullptr);
    ASSERT_EQ(one.surfaces.size(), 1u);
    EXPECT_EQ(one.getSurface(), one.surfaces[0].get());
    ASSERT_EQ(two.surfaces.size(), 2u);
    EXPECT_EQ(two.getSurface(), nullptr);
}

TEST_F(GeometryTest, DrawCountsOnlySurfacesThatPassCulling)
{
    if (!requireGL())
        return;
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    glUseProgram(shader.program);
    Camera camera(glm::mat4(1.0f), 1.3962634f, 4.0f / 3.0f, 0.2f, 200.0f);
    const glm::mat4 view(1.0f);   // the eye at the origin looking down -z
    write("two.mtl", TWO_MATERIALS_MTL);
    Geometry model(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -10.0f)), write("two.obj", TWO_OBJECTS_OBJ));
    ASSERT_EQ(model.surfaces.size(), 2u);

    // Returns the number of surfaces one draw lets through. The counter is reset first, so the
    // calls below do not depend on each other.
    auto drawnBy = [&](bool culling) {
        drawnSurfaceCount = 0;
        model.draw(&shader, &camera, culling, 5, view);
        return drawnSurfaceCount;
    };
    EXPECT_EQ(drawnBy(false), 2);
    EXPECT_EQ(drawnBy(true), 1);   // the far triangle lies 100 units to the right
    // The bounds are taken through the model matrix: moved left, the far one comes into view.
    model.translate(glm::vec3(-100.0f, 0.0f, 0.0f), false);
    // The count is again 1, but for the other triangle: the near one now lies at x = -100 and the
    // far one at x = 0, ten units in front of the eye.
    EXPECT_EQ(drawnBy(true), 1);
    // The moves add up: z is now -10 - 200 = -210, past the camera's 200, with the triangles at x
    // = -50 and x = 50. Without culling both still count.
    model.translate(glm::vec3(50.0f, 0.0f, -200.0f), false);   // both now far off and beyond the far plane
    EXPECT_EQ(drawnBy(true), 0);
    EXPECT_EQ(drawnBy(false), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
}

TEST_F(GeometryTest, DrawBindsTheDiffuseTextureAndAppliesTheSamplingMode)
{
    if (!requireGL())
        return;
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    glUseProgram(shader.program);
    Camera camera(glm::mat4(1.0f), 1.3962634f, 1.0f, 0.2f, 200.0f);
    writeImage("skin.png", 1, 1, {{200, 100, 50}});
    write("skin.mtl", "newmtl skin\nmap_Kd skin.png\n");
    Geometry textured(glm::mat4(1.0f),
                      write("skin.obj", "mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n"));
    Geometry bare(glm::mat4(1.0f), write("bare.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    ASSERT_EQ(textured.surfaces.size(), 1u);
    const std::shared_ptr<Texture> skin = textured.surfaces[0]->diffuseTexture;
    ASSERT_TRUE(skin);

    // Both states start out wrong on purpose: the sampler points at unit 3 and unit 2 is active.
    // Only a draw that selects unit 0 itself and sets the sampler to 0 passes the checks below.
    glUniform1i(glGetUniformLocation(shader.program, "material.diffuse"), 3);
    glActiveTexture(GL_TEXTURE2);
    textured.draw(&shader, &camera, false, 2, glm::mat4(1.0f));
    EXPECT_EQ(boundTextureOnUnit0(), static_cast<GLint>(skin->id));
    GLint unit = -1;
    glGetUniformiv(shader.program, glGetUniformLocation(shader.program, "material.diffuse"), &unit);
    EXPECT_EQ(unit, 0);
    GLint minFilter = 0, magFilter = 0;
    // This reads the skin texture, because boundTextureOnUnit0 left unit 0 active with that
    // texture bound.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(magFilter, GL_NEAREST);

    // A mode above 5 binds the texture but leaves its filters as they were.
    textured.draw(&shader, &camera, false, 6, glm::mat4(1.0f));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_LINEAR);

    // Without a diffuse texture, unit 0 keeps what was bound there last.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    bare.draw(&shader, &camera, false, 5, glm::mat4(1.0f));
    EXPECT_EQ(boundTextureOnUnit0(), static_cast<GLint>(other));
    glDeleteTextures(1, &other);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
}

// Draws a 2 by 2 texture into an offscreen target and compares pixels, which covers positions,
// texture coordinates, row order and channel order in one go. The test's vertex shader applies
// only the model matrix, so the camera has no influence on where the quad lands.
TEST_F(GeometryTest, TexturedQuadRendersInPlace)
{
    if (!requireGL())
        return;
    // Texels: bottom row red, green; top row blue, white.
    writeImage("quad.png", 2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    write("quad.mtl", "newmtl quad\nmap_Kd quad.png\n");
    const std::string path = write("quad.obj",
                                   "mtllib quad.mtl\n"
                                   "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                   "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                   "usemtl quad\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    Camera camera(glm::mat4(1.0f), 1.3962634f, 1.0f, 0.2f, 200.0f);
    // The quad, squeezed by the model matrix to the middle half of the target.
    Geometry quad(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 1.0f)), path);
    ASSERT_EQ(quad.surfaces.size(), 1u);
    // The file has one face with four corners; the import splits it into two triangles.
    EXPECT_EQ(quad.surfaces[0]->getIndices().size(), 6u);

    const int size = 64;
    GLuint fbo = 0, color = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, size, size);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(shader.program);
    quad.draw(&shader, &camera, false, 0, glm::mat4(1.0f));
    const Pixels pixels = readFramebuffer(size, size);
    // The picture goes beside the tests' own folders, not into this test's folder, so SetUp does
    // not delete it at the next run.
    writePng(binaryPath("test-scratch/geometry/textured-quad.png"), pixels);

    // Pixel (x, y) counts from the bottom left. The quad spans -0.5 to 0.5, which is pixels 16 to
    // 48 of 64, with the texels meeting at 32. So 4 and 59 fall outside, 20 falls in the left or
    // bottom half, and 43 in the right or top half.
    auto pixel = [&](int x, int y) { return glm::ivec3(pixels.at(x, y, 0), pixels.at(x, y, 1), pixels.at(x, y, 2)); };
    EXPECT_EQ(pixel(4, 4), glm::ivec3(0, 0, 0));          // outside the quad: the clear colour
    EXPECT_EQ(pixel(59, 59), glm::ivec3(0, 0, 0));
    EXPECT_EQ(pixel(20, 20), glm::ivec3(255, 0, 0));      // bottom left texel
    EXPECT_EQ(pixel(43, 20), glm::ivec3(0, 255, 0));      // bottom right
    EXPECT_EQ(pixel(20, 43), glm::ivec3(0, 0, 255));      // top left
    EXPECT_EQ(pixel(43, 43), glm::ivec3(255, 255, 255));  // top right

    glUseProgram(0);
    // The default framebuffer is bound again before the offscreen one is deleted, so later tests
    // draw to the window's target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &color);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GeometryTest, NormalMatrixIsTheTransposedInverse)
{
    if (!requireGL())
        return;
    Shader shader(write("plain.vert", VERTEX_SOURCE), write("plain.frag", FRAGMENT_SOURCE));
    glUseProgram(shader.program);
    Camera camera(glm::mat4(1.0f), 1.3962634f, 1.0f, 0.2f, 200.0f);
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, 1.0f, -2.0f));
    model = glm::rotate(model, 0.8f, glm::vec3(0.0f, 1.0f, 0.0f));
    // The uneven scale is what makes this test tell: with rotation alone the transposed inverse
    // equals the matrix itself, and a shader fed the plain matrix would pass. Here a factor of 2
    // along x becomes 1/2 for normals.
    model = glm::scale(model, glm::vec3(2.0f, 0.5f, 1.0f));
    Geometry triangle(model, write("one.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    triangle.draw(&shader, &camera, false, 5, glm::mat4(1.0f));
    glm::mat3 uploaded(0.0f);
    glGetUniformfv(shader.program, glGetUniformLocation(shader.program, "normalMat"), glm::value_ptr(uploaded));
    // Only the upper 3 by 3 part counts, since a translation must not shift a direction.
    const glm::mat3 expected = glm::transpose(glm::inverse(glm::mat3(model)));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(uploaded[c][r], expected[c][r], 1e-5f) << c << ", " << r;
    glUseProgram(0);
}

TEST_F(GeometryTest, GameModelsMeetWhatTheGameReliesOn)
{
    if (!requireGL())
        return;
    // The models are generated data that may be absent from a build; the test is then skipped, not
    // failed.
    if (!std::filesystem::exists(binaryPath("../data/models")))
        GTEST_SKIP() << "no generated data under ../data/models";
    const std::string models[] = {
        "../data/models/world/terrain.dae", "../data/models/cave/cave.dae",   "../data/models/world/carrot.dae",
        "../data/models/world/tree.dae",    "../data/models/world/shrub1.dae", "../data/models/world/shrub2.dae",
        "../data/models/skunk/skunk.dae",   "../data/models/eagle/eagle.dae",
    };
    for (const std::string& relative : models) {
        SCOPED_TRACE(relative);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        Geometry model(glm::mat4(1.0f), binaryPath(relative));
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_FALSE(model.surfaces.empty());
        for (const std::shared_ptr<Surface>& surface : model.surfaces) {
            const std::vector<Vertex> vertices = surface->getVertices();
            EXPECT_FALSE(vertices.empty());
            EXPECT_EQ(surface->getIndices().size() % 3, 0u);
            size_t withoutNormal = 0;
            for (const Vertex& v : vertices)
                if (glm::length(v.normal) < 0.5f)
                    ++withoutNormal;
            // A normal has length 1 and a missing one is zero, so 0.5 separates them. They are
            // counted and checked once per surface, which gives one failure line instead of
            // thousands.
            EXPECT_EQ(withoutNormal, 0u);
        }
    }
    // The terrain: one surface, one vertex per triangle corner in triangle order.
    ::testing::internal::CaptureStdout();
    Geometry terrainModel(glm::mat4(1.0f), binaryPath("../data/models/world/terrain.dae"));
    ::testing::internal::GetCapturedStdout();
    const Surface* ground = terrainModel.getSurface();
    ASSERT_NE(ground, nullptr);
    const std::vector<unsigned int> indices = ground->getIndices();
    EXPECT_EQ(ground->getVertices().size() % 3, 0u);
    ASSERT_EQ(indices.size(), ground->getVertices().size());
    // With index i equal to i, triangle t owns vertices 3t to 3t + 2, for example 6, 7 and 8 for t
    // = 2, so code may walk the vertex list three at a time without the indices. An import that
    // joined equal vertices would break this.
    for (size_t i = 0; i < indices.size(); ++i)
        ASSERT_EQ(indices[i], i);
}

}   // namespace
