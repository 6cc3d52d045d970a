// The edge of the world, in the seeded world with the real frame: the skunk held walking at
// the terrain's edge for 30 s of game time, straight at each of the four sides and into a
// corner, stays on the terrain (never below the ground's lowest point, never past the
// boundary's walls 4 inside the edge) and comes to rest against the walls; driven at a wall at
// an angle it slides along it; the free camera flies out over the boundary. The frames of the
// walks are stepped but not drawn (the game's drawing seam); one view of the rocks along the
// boundary is drawn, from a hilltop, and kept for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "TestWorld.h"
#include "app/Input.h"
#include "game/Eagle.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "game/StaticWorldObstacles.h"
#include "globals.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"

namespace {

const int VIEW_WIDTH = 640;
const int VIEW_HEIGHT = 384;
const double FRAME_TIME = 1.0 / 20.0;   // three fixed steps a frame
const double WALK_SECONDS = 30.0;

bool drawNoFrame() { return false; }

bool world()
{
    SeededWorldOptions options;
    options.seed = 7;
    return testWorld(options, [] {
        // The hilltop's picture is for people to look at: a window larger than the tests' own.
        glfwSetWindowSize(window, VIEW_WIDTH, VIEW_HEIGHT);
        int width = 0, height = 0;
        for (int tries = 0; tries < 200 && (width != VIEW_WIDTH || height != VIEW_HEIGHT); ++tries) {
            glfwWaitEventsTimeout(0.01);
            glfwGetFramebufferSize(window, &width, &height);
        }
        testing::internal::CaptureStdout();
        framebufferSizeCallback(window, VIEW_WIDTH, VIEW_HEIGHT);
        testing::internal::GetCapturedStdout();
        showDebugInfo = false;
        useSSAO = false;
    });
}

// A new day with the eagle kept circling (a dive would end the walk), the skunk standing on the
// ground at (x, z) heading towards direction.
void startAt(float x, float z, const glm::vec2& direction)
{
    testing::internal::CaptureStdout();
    restartGame();
    testing::internal::GetCapturedStdout();
    eagle->circleDuration = std::numeric_limits<float>::max();
    float ground = 0.0f;
    ASSERT_TRUE(StaticWorldObstacles(*physicsWorld).groundHeight(x, z, ground));
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(x, ground, z));
    player->body->setWorldTransform(at);
    player->body->getMotionState()->setWorldTransform(at);
    player->body->setLinearVelocity(btVector3(0, 0, 0));
    player->body->setAngularVelocity(btVector3(0, 0, 0));
    const float heading = std::atan2(direction.x, direction.y);
    player->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(x, ground, z))
                           * glm::rotate(glm::mat4(1.0f), heading, glm::vec3(0.0f, 1.0f, 0.0f)) * playerStartMatrix);
    player->placeCameraBehind();
}

float lowestGround()
{
    float lowest = std::numeric_limits<float>::max();
    for (const Vertex& v : terrain->getSurface()->vertices)
        lowest = std::min(lowest, v.position.y);
    return lowest;
}

class WorldEdge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        frameDrawFilter = drawNoFrame;
    }
    void TearDown() override
    {
        heldKeys.clear();
        frameDrawFilter = nullptr;
        cameraMode = 0;
    }
};

TEST_F(WorldEdge, HeldWalkingAtTheEdgeTheSkunkStaysOnTheTerrainAgainstTheBoundary)
{
    const WorldBoundary& boundary = physicsWorld->boundary;
    ASSERT_FALSE(boundary.empty());
    // The walls' inner faces 4 inside the terrain's edge, out of the placement area (7 inside).
    EXPECT_NEAR(boundary.maxX, boundary.edgeMaxX - 4.0f, 1e-3f);
    EXPECT_NEAR(boundary.minZ, boundary.edgeMinZ + 4.0f, 1e-3f);
    const float lowest = lowestGround();
    struct Case {
        const char* name;
        glm::vec2 start, direction;
        bool sprint;
    };
    // From the clearing round the cave, on lanes free of trunks, about 75 units from the walls.
    const Case cases[] = {
        {"+x", {20, 2}, {1, 0}, false},
        {"-x", {-20, 2}, {-1, 0}, false},
        {"+z", {0, 20}, {0, 1}, false},
        {"-z", {2, -20}, {0, -1}, true},
        {"the +x +z corner", {15, 15}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start.x, c.start.y, glm::normalize(c.direction));
        heldKeys = {GLFW_KEY_W};
        if (c.sprint) heldKeys.insert(GLFW_KEY_LEFT_SHIFT);
        float lowestSeen = std::numeric_limits<float>::max();
        float farthestOut = std::numeric_limits<float>::lowest();   // past the inner faces (negative: inside)
        for (double walked = 0.0; walked < WALK_SECONDS; walked += FRAME_TIME) {
            runSeededFrame(FRAME_TIME);
            ASSERT_FALSE(gameOver);
            const glm::vec3 p = player->position();
            lowestSeen = std::min(lowestSeen, p.y);
            farthestOut = std::max({farthestOut, p.x - boundary.maxX, boundary.minX - p.x, p.z - boundary.maxZ,
                                    boundary.minZ - p.z});
        }
        heldKeys.clear();
        const glm::vec3 end = player->position();
        std::printf("%s: ended at (%.2f, %.2f, %.2f), lowest %.2f, farthest out %.2f\n", c.name, end.x, end.y, end.z,
                    lowestSeen, farthestOut);
        EXPECT_GE(lowestSeen, lowest - 0.05f) << "fell below the ground";
        // The sphere (radius 1) stops a unit short of the walls, on the terrain.
        EXPECT_LT(farthestOut, -0.9f);
        // It got there: resting against the wall (both walls in the corner).
        if (c.direction.x != 0.0f) {
            EXPECT_NEAR(std::fabs(end.x), boundary.maxX - 1.0f, 0.15f);
        }
        if (c.direction.y != 0.0f) {
            EXPECT_NEAR(std::fabs(end.z), boundary.maxZ - 1.0f, 0.15f);
        }
    }
}

TEST_F(WorldEdge, DrivenAtTheBoundaryAtAnAngleTheSkunkSlidesAlongIt)
{
    const WorldBoundary& boundary = physicsWorld->boundary;
    ASSERT_FALSE(boundary.empty());
    // 30 degrees off straight at the -x wall, over the rim's high ground: 4 units a second along
    // the wall once against it, 8 units at first.
    startAt(-88.0f, -60.0f, glm::vec2(-std::cos(0.5235988f), std::sin(0.5235988f)));
    heldKeys = {GLFW_KEY_W};
    int secondsAgainst = 0;
    double sinceCheck = 0.0;
    float zAtCheck = player->position().z;
    for (double walked = 0.0; walked < WALK_SECONDS; walked += FRAME_TIME) {
        runSeededFrame(FRAME_TIME);
        ASSERT_FALSE(gameOver);
        const glm::vec3 p = player->position();
        ASSERT_GT(p.x, boundary.minX + 0.9f) << "through the wall";
        sinceCheck += FRAME_TIME;
        if (sinceCheck >= 1.0 - 1e-9) {
            const bool against = p.x < boundary.minX + 1.1f;
            // Until the corner: every second along the wall takes it on by most of 4 units.
            if (against && p.z < boundary.maxZ - 6.0f) {
                ++secondsAgainst;
                EXPECT_GT(p.z - zAtCheck, 3.0f) << "at " << walked << " s, z " << p.z;
            }
            zAtCheck = p.z;
            sinceCheck = 0.0;
        }
    }
    heldKeys.clear();
    std::printf("slid along the wall for %d s, to (%.2f, %.2f)\n", secondsAgainst, player->position().x,
                player->position().z);
    EXPECT_GE(secondsAgainst, 20);
}

TEST_F(WorldEdge, TheFreeCameraFliesOutOverTheBoundary)
{
    startAt(0.0f, 8.0f, glm::vec2(0.0f, 1.0f));
    commandPrints(GLFW_KEY_TAB);
    ASSERT_EQ(cameraMode, 1);
    // Looking along -z, the free camera's start: fast for 3 s, 150 units.
    heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
    for (double flown = 0.0; flown < 3.0; flown += FRAME_TIME)
        runSeededFrame(FRAME_TIME);
    heldKeys.clear();
    EXPECT_LT(camera->position().z, physicsWorld->boundary.edgeMinZ - 20.0f);
    commandPrints(GLFW_KEY_TAB);
    EXPECT_EQ(cameraMode, 0);
}

// Pixels of this frame's picture that the boundary's rocks change: the frame is drawn with them
// and again without; the picture with them is kept for people to look at.
int pixelsOfTheRocks(const std::string& name)
{
    frameDrawFilter = nullptr;
    runSeededFrame(FRAME_TIME);
    const Pixels withRocks = readFramebuffer(VIEW_WIDTH, VIEW_HEIGHT);
    writePng(testOutputPath(name), withRocks);
    Geometry* rocks = boundaryRocks;
    boundaryRocks = nullptr;
    runSeededFrame(FRAME_TIME);
    boundaryRocks = rocks;
    const Pixels without = readFramebuffer(VIEW_WIDTH, VIEW_HEIGHT);
    frameDrawFilter = drawNoFrame;
    int changed = 0;
    for (int y = 0; y < VIEW_HEIGHT; ++y)
        for (int x = 0; x < VIEW_WIDTH; ++x) {
            int difference = 0;
            for (int channel = 0; channel < 3; ++channel)
                difference += std::abs(withRocks.at(x, y, channel) - without.at(x, y, channel));
            changed += difference > 30 ? 1 : 0;
        }
    std::printf("%s: the rocks change %d of %d pixels\n", name.c_str(), changed, VIEW_WIDTH * VIEW_HEIGHT);
    return changed;
}

// In the morning sun, the row of rocks along the boundary from a hilltop near the +x side
// looking along the rim, and from the skunk's camera with the skunk walked up against the -x
// wall: a clear share of each picture is rocks.
TEST_F(WorldEdge, TheRocksAlongTheBoundaryAreSeenFromAHilltopAndFromTheSkunksCamera)
{
    ASSERT_NE(boundaryRocks, nullptr);
    startAt(60.0f, -30.0f, glm::vec2(1.0f, 0.2f));
    light->advance(20.0f);
    commandPrints(GLFW_KEY_TAB);
    ASSERT_EQ(cameraMode, 1);
    runSeededFrame(FRAME_TIME);   // the switch to the free camera's own pose
    const glm::vec3 eye(70.0f, 16.0f, -40.0f);
    const glm::vec3 at(97.0f, 6.0f, 5.0f);
    camera->setModelMatrix(glm::inverse(glm::lookAt(eye, at, glm::vec3(0.0f, 1.0f, 0.0f))));
    EXPECT_GT(pixelsOfTheRocks("world-edge-hilltop.png"), VIEW_WIDTH * VIEW_HEIGHT / 50);
    commandPrints(GLFW_KEY_TAB);

    startAt(-86.0f, 10.0f, glm::vec2(-1.0f, 0.0f));
    light->advance(20.0f);
    heldKeys = {GLFW_KEY_W};
    for (double walked = 0.0; walked < 2.0; walked += FRAME_TIME)
        runSeededFrame(FRAME_TIME);
    heldKeys.clear();
    EXPECT_LT(player->position().x, physicsWorld->boundary.minX + 1.1f);
    EXPECT_GT(pixelsOfTheRocks("world-edge-skunk.png"), VIEW_WIDTH * VIEW_HEIGHT / 10);
}

} // namespace
