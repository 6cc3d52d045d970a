// Leaving out what lies wholly outside a camera pass's view changes no pixel and no count: on
// the seeded world, the real frame (shadows, occlusion, the lit pass, the HUD) drawn with the
// surfaces outside the view left out equals, within one level per channel, the same frame with
// every surface sent, from the views where the most is left out or the most is near: the cave
// where the skunk starts, the highest hilltop, and the world's edge looking out and in. The
// HUD's drawn surface count stays what it was, with F8 off and on; and fewer triangles are sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "TestWorld.h"
#include "app/Frame.h"
#include "app/Placement.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"

namespace {

const double FRAME = 1.0 / 60.0;

bool world()
{
    SeededWorldOptions options;
    options.seed = 11;
    return testWorld(options, [] {
        showDebugInfo = false;
        cameraMode = 1;
        runSeededFrame(FRAME);
    });
}

// What one frame showed, what the last camera pass counted, and the triangles all passes sent.
struct Drawn {
    Pixels pixels;
    int surfaces = 0;
    GLuint triangles = 0;
};

Drawn drawFrame()
{
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    runSeededFrame(FRAME);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    Drawn drawn;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &drawn.triangles);
    glDeleteQueries(1, &query);
    drawn.surfaces = drawnSurfaceCount;
    drawn.pixels = readFramebuffer(windowWidth, windowHeight);
    return drawn;
}

int largestDifference(const Pixels& a, const Pixels& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        largest = std::max(largest, std::abs(int(static_cast<unsigned char>(a.rgb[i])) -
                                             int(static_cast<unsigned char>(b.rgb[i]))));
    return largest;
}

// Looks from eye at target through the free camera with the game frozen, and draws frames until
// two in a row are alike (the trees' changes of level have faded through), at most a second's.
void lookFrom(const glm::vec3& eye, const glm::vec3& target)
{
    gameOver = true;
    camera->setModelMatrix(glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f))));
    player->viewMatrix = camera->inverseModelMatrix;
    Pixels last = drawFrame().pixels;
    for (int i = 0; i < 60; ++i) {
        Pixels next = drawFrame().pixels;
        if (next.rgb == last.rgb)
            return;
        last = next;
    }
    ADD_FAILURE() << "the frozen view never settled";
}

struct View {
    std::string name;
    glm::vec3 eye;
    glm::vec3 target;
};

std::vector<View> views()
{
    // The highest point of the terrain, and a point near the edge of the world's ground.
    glm::vec3 top(0.0f, -1e9f, 0.0f);
    for (const Vertex& vertex : terrain->getSurface()->vertices)
        if (vertex.position.y > top.y)
            top = vertex.position;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    terrainBounds(minX, maxX, minZ, maxZ);
    const float edgeX = maxX - 4.0f;
    const float edgeY = groundHeight(edgeX, 0.0f, 2.0f, 0.0f);
    const glm::vec3 skunk = player->position();
    return {
        {"cave_start", skunk + glm::vec3(0.0f, 1.0f, -1.5f), skunk + glm::vec3(0.0f, 0.3f, 10.0f)},
        {"hilltop", top + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, top.y - 4.0f, 0.0f)},
        {"edge_outward", {edgeX - 6.0f, edgeY + 3.0f, 0.0f}, {maxX + 20.0f, edgeY + 1.0f, 0.0f}},
        {"edge_inward", {edgeX, edgeY + 3.0f, 0.0f}, {0.0f, edgeY, 0.0f}},
    };
}

class ViewCulling : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        useStartSettings();
        showDebugInfo = false;
    }
    void TearDown() override
    {
        Geometry::leaveOutOfView = true;
        useStartSettings();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

TEST_F(ViewCulling, LeavingOutWhatIsOutOfViewChangesNoPixelNorTheCount)
{
    GLuint leftOut = 0, sent = 0;
    for (const View& view : views()) {
        for (const bool culling : {false, true}) {
            useFrustumCulling = culling;
            Geometry::leaveOutOfView = true;
            lookFrom(view.eye, view.target);
            const Drawn with = drawFrame();
            Geometry::leaveOutOfView = false;
            const Drawn without = drawFrame();
            const std::string name = view.name + (culling ? "_f8_on" : "");
            writePng(testOutputPath("view_culling/" + name + ".png"), with.pixels);
            writePng(testOutputPath("view_culling/" + name + "_every_surface.png"), without.pixels);
            std::printf("%s: %u triangles sent, %u with every surface; %d surfaces counted\n", name.c_str(),
                        with.triangles, without.triangles, with.surfaces);
            EXPECT_LE(largestDifference(with.pixels, without.pixels), 1) << name;
            EXPECT_EQ(with.surfaces, without.surfaces) << name;
            EXPECT_LE(with.triangles, without.triangles) << name;
            if (!culling) {
                leftOut += without.triangles - with.triangles;
                sent += without.triangles;
            }
        }
    }
    // Not blind: the views leave out a good share of what every surface would send.
    EXPECT_GT(leftOut, sent / 10) << "left out " << leftOut << " of " << sent;
}

}  // namespace
