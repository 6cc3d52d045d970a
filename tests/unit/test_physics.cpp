// The collision world without GL: the debug drawer, a world whose terrain failed to load,
// gathering on the first step, and the release of every Bullet object at teardown.
#include <cstdlib>
#include <set>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "game/Contacts.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "game/SimpleDebugDrawer.h"
#include "globals.h"
#include "scene/Camera.h"

#include <GLFW/glfw3.h>

namespace {

// Every Bullet allocation made while installed, until it is freed again.
std::set<void*> liveBlocks;
// Each block is stored under the address handed to Bullet, which must come back unchanged in
// trackedFree for its entry to be removed.
void* trackedAlloc(size_t size)
{
    void* block = std::malloc(size);
    liveBlocks.insert(block);
    return block;
}
void trackedFree(void* block)
{
    // Erasing an address that is not in the set does nothing, so freeing a block allocated before
    // the tracker was installed leaves the count right.
    liveBlocks.erase(block);
    std::free(block);
}
struct BulletAllocationTracker {
    BulletAllocationTracker()
    {
        // Forgets blocks that an earlier test may have left recorded, so each tracker counts from
        // zero.
        liveBlocks.clear();
        btAlignedAllocSetCustom(trackedAlloc, trackedFree);
    }
    // Null makes Bullet go back to its default functions. The tracker is local to a test body and
    // ends before TearDown, so a count must be read inside the body.
    ~BulletAllocationTracker() { btAlignedAllocSetCustom(nullptr, nullptr); }
    size_t live() const { return liveBlocks.size(); }
};

glm::mat4 at(const glm::vec3& p) { return glm::translate(glm::mat4(1.0f), p); }

// The caller owns the returned player. The start translation stands on the left, so
// playerStartMatrix applies first and its result is then moved to the start point.
Player* makePlayer(const glm::vec3& start)
{
    return new Player(at(start) * playerStartMatrix, new Camera(glm::mat4(1.0f), 0.785398f, 1.6f, 0.1f, 500.0f),
                      nullptr, "no-such-dir/skunk.dae");
}

TEST(SimpleDebugDrawer, ModeStaysZeroAndNothingIsDrawnOrPrinted)
{
    SimpleDebugDrawer drawer;
    EXPECT_EQ(drawer.getDebugMode(), 0);
    // Nonzero flags are passed on purpose: the mode read back must still be 0, so setting it has
    // no effect.
    drawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe | btIDebugDraw::DBG_DrawAabb);
    EXPECT_EQ(drawer.getDebugMode(), 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const btVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), red(1, 0, 0);
    drawer.drawLine(a, b, red);
    drawer.drawLine(a, b, red, red);
    drawer.drawSphere(a, 1, red);
    drawer.drawTriangle(a, b, c, red, 1);
    drawer.drawContactPoint(a, b, 0, 1, red);
    drawer.reportErrorWarning("warning");
    drawer.draw3dText(a, "text");
    drawer.drawBox(a, b, red);   // a default of the interface, drawn through drawLine
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A world built by initPhysics from globals whose models are missing.
// No key is held: the step reads the keys before it moves the world.
int noKey(GLFWwindow*, int) { return GLFW_RELEASE; }

// The world is built from globals, so each test must leave them empty for the next one. TearDown
// does this unless the test has already released the world itself.
class PhysicsWithoutTerrain : public ::testing::Test {
protected:
    // The stub ignores its window argument, so stepPhysics can run without a GLFW window.
    PhysicsWithoutTerrain() { queryKey = noKey; }
    ~PhysicsWithoutTerrain() override { queryKey = glfwGetKey; }

    // The globals must be filled before initPhysics, which builds the bodies from them. The lists
    // are appended to and so must be empty on entry; carrots keep the order of the given
    // positions.
    void build(const std::vector<glm::vec3>& carrotPositions)
    {
        terrain = new Geometry(glm::mat4(1.0f), "no-such-dir/terrain.dae");
        cave = new Geometry(at(glm::vec3(40.0f, 0.0f, 40.0f)), "no-such-dir/cave.dae");
        trees.push_back(std::make_shared<Geometry>(at(glm::vec3(10, 0, 0)), "no-such-dir/tree.dae"));
        for (const glm::vec3& p : carrotPositions)
            carrots.push_back(std::make_shared<Geometry>(at(p), "no-such-dir/carrot.dae"));
        shrubs.push_back(std::make_shared<Geometry>(at(glm::vec3(-10, 0, 0)), "no-such-dir/shrub1.dae"));
        player = makePlayer(glm::vec3(0.0f));
        // Capture starts after the models are constructed, so buildErrors holds only what
        // initPhysics itself writes.
        testing::internal::CaptureStderr();
        initPhysics();
        buildErrors = testing::internal::GetCapturedStderr();
    }
    // In the order of the game's cleanup: the game objects first, then the world.
    void tearDownWorld()
    {
        delete player;
        player = nullptr;
        delete terrain;
        terrain = nullptr;
        delete cave;
        cave = nullptr;
        carrots.clear();
        trees.clear();
        shrubs.clear();
        destroyPhysics();
        delete physicsWorld;
        // The null tells TearDown that the world is gone, so a test that calls this itself does
        // not have it run twice.
        physicsWorld = nullptr;
    }
    void TearDown() override
    {
        if (physicsWorld)
            tearDownWorld();
    }
    std::string buildErrors;
};

TEST_F(PhysicsWithoutTerrain, MissingTerrainIsReportedAndTheRestIsBuilt)
{
    build({glm::vec3(5, 0, 5)});
    EXPECT_NE(buildErrors.find("ERROR in PhysicsWorld: terrain has no single surface with triangles"),
              std::string::npos);
    EXPECT_EQ(physicsWorld->terrainBody, nullptr);
    // player + 1 tree + 1 carrot + 1 bush + 5 cave bodies, no terrain.
    EXPECT_EQ(physicsWorld->dynamicsWorld->getNumCollisionObjects(), 1 + 1 + 1 + 1 + 5);
    EXPECT_EQ(physicsWorld->player, player);
    EXPECT_TRUE(player->bodyOwnedByWorld);
}

// The player stands at the origin. Carrot 0 is 20 units away and carrot 1 only one, so a step that
// removed the first entry instead of the touched one would fail.
TEST_F(PhysicsWithoutTerrain, TouchedCarrotIsGatheredOnTheFirstStep)
{
    build({glm::vec3(20, 0, 0), glm::vec3(0, 0, 1)});
    // Both pointers are taken before the step, because gathering takes the body out of
    // carrotBodies and shifts the indices.
    Geometry* touched = carrots[1].get();
    btRigidBody* touchedBody = physicsWorld->carrotBodies[1];
    const int bodiesBefore = physicsWorld->dynamicsWorld->getNumCollisionObjects();
    stepPhysics(1.0f / 60.0f);
    EXPECT_EQ(player->carrotsEaten, 1);
    EXPECT_EQ(player->heldCarrot, touched);
    ASSERT_EQ(player->gatheredCarrots.size(), 1u);
    EXPECT_EQ(player->gatheredCarrots.back(), touched);
    ASSERT_EQ(physicsWorld->carrotBodies.size(), 1u);
    // The distant carrot has moved to index 0; the user pointer links a body to its Geometry.
    EXPECT_EQ(physicsWorld->carrotBodies[0]->getUserPointer(), carrots[0].get());
    ASSERT_EQ(physicsWorld->gatheredCarrotBodies.size(), 1u);
    // The same body changes lists and is not destroyed: it leaves the dynamics world but is kept
    // for release at teardown.
    EXPECT_EQ(physicsWorld->gatheredCarrotBodies[0], touchedBody);
    EXPECT_EQ(physicsWorld->dynamicsWorld->getNumCollisionObjects(), bodiesBefore - 1);
    EXPECT_EQ(pendingCarrotBody, nullptr);
    // The shrub at x = -10 and the cave at (40, 0, 40) are out of reach, so neither state may be
    // set.
    EXPECT_FALSE(player->isHidden);
    EXPECT_FALSE(player->isInCave);
}

TEST_F(PhysicsWithoutTerrain, TeardownReleasesEveryBulletObjectIncludingGatheredCarrots)
{
    // Installed before build, so that the allocations of the whole world are counted.
    BulletAllocationTracker tracker;
    build({glm::vec3(0, 0, 1), glm::vec3(6, 0, 0)});
    // Shows that the hooks really record something; without this, a final count of zero would
    // prove nothing.
    EXPECT_GT(tracker.live(), 10u);
    stepPhysics(1.0f / 60.0f);
    // One carrot must be gathered first, so the teardown also has to release a body that is no
    // longer in the world.
    ASSERT_EQ(physicsWorld->gatheredCarrotBodies.size(), 1u);
    tearDownWorld();
    EXPECT_EQ(tracker.live(), 0u);
}

TEST(PlayerBody, PlayerWhoseBodyNeverJoinedAWorldReleasesIt)
{
    BulletAllocationTracker tracker;
    Player* skunk = makePlayer(glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_GE(tracker.live(), 3u);   // shape, motion state, body
    delete skunk;
    EXPECT_EQ(tracker.live(), 0u);
}

// Reverses the order of tearDownWorld: the world goes first, and the player must then leave its
// body alone.
TEST_F(PhysicsWithoutTerrain, WorldReleasedBeforeThePlayerIsNotFreedTwice)
{
    BulletAllocationTracker tracker;
    build({});
    Player* skunk = player;
    // The global is cleared while the local pointer keeps the player alive past the world.
    player = nullptr;
    destroyPhysics();
    delete physicsWorld;
    physicsWorld = nullptr;
    delete skunk;   // its body went with the world
    delete terrain;
    terrain = nullptr;
    delete cave;
    cave = nullptr;
    trees.clear();
    shrubs.clear();
    EXPECT_EQ(tracker.live(), 0u);
}

}   // namespace
