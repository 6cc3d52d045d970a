// Geometries of one model file share its imported surfaces: the file is imported and uploaded
// once while any of them lives, yet each object keeps its own matrices, failed imports still
// report every time, skipped faces are reported once per import, and a file released or
// written anew is imported anew.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "scene/Geometry.h"

namespace {

// Imports as one surface with three indices. The tests tell one import from another by that count.
const char* const TRIANGLE_OBJ = "o one\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";
// The same three corners plus a fourth, with a second face, so it gives six indices against the
// three of the text above.
const char* const TWO_TRIANGLES_OBJ =
    "o two\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 2//1 4//1 3//1\n";

// Gives each test a scratch directory of its own. Geometry objects that a test body declares are
// destroyed before TearDown removes the directory, so their files outlast them.
class ModelSharing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps apart two runs at the same time, and the test's name keeps apart
        // the tests of one run.
        directory = std::filesystem::temp_directory_path()
                    / ("vordelk_sharing_" + std::to_string(::getpid()) + "_"
                       + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = directory / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // an import that follows reads the whole text. Opening it also truncates, which lets a
        // test replace a file under the same name.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::filesystem::path directory;
};

TEST_F(ModelSharing, ObjectsOfOneFileShareSurfacesButNotMatrices)
{
    if (!requireGL())
        return;
    const std::string path = write("shared.obj", TRIANGLE_OBJ);
    Geometry first(glm::mat4(1.0f), path);
    Geometry second(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 0.0f)), path);
    ASSERT_EQ(first.surfaces.size(), 1u);
    ASSERT_EQ(second.surfaces.size(), 1u);
    // Compares addresses, not contents: a second import of the file would have equal vertices and
    // still fail here.
    EXPECT_EQ(first.surfaces[0].get(), second.surfaces[0].get());
    EXPECT_EQ(first.directory, second.directory);
    EXPECT_EQ(first.position(), glm::vec3(0.0f));
    EXPECT_EQ(second.position(), glm::vec3(5.0f, 0.0f, 0.0f));
}

TEST_F(ModelSharing, SurfacesLiveUntilTheLastObjectGoes)
{
    if (!requireGL())
        return;
    const std::string path = write("lifetime.obj", TRIANGLE_OBJ);
    auto first = std::make_unique<Geometry>(glm::mat4(1.0f), path);
    auto second = std::make_unique<Geometry>(glm::mat4(1.0f), path);
    // The names are copied out while the surface lives, because both are checked again after the
    // objects that lead to it are gone.
    const GLuint vbo = first->surfaces[0]->vbo;
    const GLuint vao = first->surfaces[0]->vao;
    first.reset();
    EXPECT_TRUE(glIsBuffer(vbo));
    EXPECT_TRUE(glIsVertexArray(vao));
    second.reset();
    // Must be checked before the next Geometry is made: GL may hand out freed names again, and
    // these would then look alive.
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsVertexArray(vao));
    // Nothing holds the file's surfaces any more: the next object imports it again.
    Geometry third(glm::mat4(1.0f), path);
    ASSERT_EQ(third.surfaces.size(), 1u);
    EXPECT_TRUE(glIsBuffer(third.surfaces[0]->vbo));
    EXPECT_EQ(third.surfaces[0]->getIndices().size(), 3u);
}

TEST_F(ModelSharing, AFileWrittenAnewIsImportedAnew)
{
    if (!requireGL())
        return;
    const std::string path = write("rewritten.obj", TRIANGLE_OBJ);
    Geometry before(glm::mat4(1.0f), path);
    write("rewritten.obj", TWO_TRIANGLES_OBJ);
    // Both writes can fall within one tick of the file system's clock. Moving the time on by two
    // seconds makes the second version differ by its time stamp even then.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    Geometry after(glm::mat4(1.0f), path);
    ASSERT_EQ(after.surfaces.size(), 1u);
    // The first object is still alive, so its surface's address can't have been reused and the
    // comparison means a second import. The older object goes on with its own three indices.
    EXPECT_NE(before.surfaces[0].get(), after.surfaces[0].get());
    EXPECT_EQ(before.surfaces[0]->getIndices().size(), 3u);
    EXPECT_EQ(after.surfaces[0]->getIndices().size(), 6u);
}

TEST_F(ModelSharing, EveryFailedImportReportsItsOwnLine)
{
    if (!requireGL())
        return;
    const std::string missing = (directory / "missing.obj").string();
    ::testing::internal::CaptureStderr();
    Geometry first(glm::mat4(1.0f), missing);
    // Made while the first object still lives: a failure must not be remembered as a shared, empty
    // result that passes silently.
    Geometry second(glm::mat4(1.0f), missing);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Each search starts one character past the last hit, so no message is counted twice.
    for (size_t at = errors.find("ERROR ASSIMP: "); at != std::string::npos; at = errors.find("ERROR ASSIMP: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << errors;
    EXPECT_TRUE(first.surfaces.empty());
    EXPECT_TRUE(second.surfaces.empty());
}

TEST_F(ModelSharing, SkippedFacesAreReportedOncePerImport)
{
    if (!requireGL())
        return;
    // The second object is a line element of two corners, the one face that is skipped. OBJ
    // numbers vertices through the whole file, so 4 and 5 are the wire's own two.
    const std::string path = write("mixed.obj", "o solid\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                                                "o wire\nv 5 0 0\nv 6 0 0\nl 4 5\n");
    // Holds the whole line with its newline, so that its length can also be compared with all that
    // was captured.
    const std::string line = "ERROR in Geometry::importModel: skipped 1 faces that are not triangles in " + path + "\n";
    auto countLines = [&line](const std::string& errors) {
        size_t count = 0;
        for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
            ++count;
        return count;
    };
    {
        // Three placed objects of one model: one import, one line.
        ::testing::internal::CaptureStderr();
        Geometry first(glm::mat4(1.0f), path);
        Geometry second(glm::mat4(1.0f), path);
        Geometry third(glm::mat4(1.0f), path);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(countLines(errors), 1u) << errors;
        // One occurrence and an equal length together mean that nothing else was written to
        // stderr.
        EXPECT_EQ(errors.size(), line.size()) << errors;
        EXPECT_EQ(first.surfaces[0].get(), second.surfaces[0].get());
        EXPECT_EQ(first.surfaces[0].get(), third.surfaces[0].get());
    }
    // All released: the next object imports the file again, and says so again.
    ::testing::internal::CaptureStderr();
    // The three objects above ended with their block, so no surface of this file is held when this
    // one is made.
    Geometry again(glm::mat4(1.0f), path);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(errors), 1u) << errors;
}

} // namespace
