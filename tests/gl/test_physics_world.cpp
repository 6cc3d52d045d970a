// The collision world over a real terrain mesh: terrain OBJ fixtures written to the build
// directory (a GL context is needed for the models' buffers), the skunk's sphere driven by
// the velocity its controller sets, stepped with fixed 1/60 s frames.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "game/Contacts.h"
#include "game/FixedStep.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "game/SimpleDebugDrawer.h"
#include "game/StaticWorldObstacles.h"
#include "globals.h"
#include "scene/Camera.h"

#include <GLFW/glfw3.h>

namespace {

const float FRAME = 1.0f / 60.0f;

// ---- fixtures on disk ----

// The running test's own folder of fixture files: ctest runs the cases of this file at the same
// time, and one case must not read a file another is writing.
std::string fixtureDirectory()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return binaryPath(std::string("physics-fixtures/") + (test ? test->name() : "outside-a-test"));
}

// Writes an OBJ with the given corners, one triangle per three consecutive positions.
std::string writeObj(const std::string& name, const std::vector<glm::vec3>& corners)
{
    const std::string directory = fixtureDirectory();
    std::filesystem::create_directories(directory);
    const std::string path = directory + "/" + name;
    std::ofstream out(path);
    for (const glm::vec3& p : corners)
        out << "v " << p.x << " " << p.y << " " << p.z << "\n";
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
        out << "f " << i + 1 << " " << i + 2 << " " << i + 3 << "\n";
    return path;
}

// A square 200 x 200 centred on the origin, of height y = slope * z.
std::string terrainObj(const std::string& name, float slope)
{
    auto corner = [slope](float x, float z) { return glm::vec3(x, slope * z, z); };
    return writeObj(name, {corner(-100, -100), corner(-100, 100), corner(100, 100),
                           corner(-100, -100), corner(100, 100), corner(100, -100)});
}

std::string propObj() { return writeObj("prop.obj", {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}}); }

glm::mat4 at(const glm::vec3& p) { return glm::translate(glm::mat4(1.0f), p); }

// ---- scripted keys ----

std::set<int> heldKeys;
int fakeKey(GLFWwindow*, int key) { return heldKeys.count(key) ? GLFW_PRESS : GLFW_RELEASE; }
void fakeCursor(GLFWwindow*, double* x, double* y) { *x = *y = 0.0; }
void fakeSetCursor(GLFWwindow*, double, double) {}

// ---- the world ----

struct WorldSpec {
    std::string terrainPath;
    glm::mat4 terrainMatrix = glm::mat4(1.0f);
    glm::vec3 cavePosition{60.0f, 0.0f, 60.0f};   // out of the way unless a test needs it
    std::vector<glm::vec3> trees;
    std::vector<glm::vec3> carrots;
    std::vector<glm::vec3> shrubs;
    glm::vec3 playerStart{0.0f};
    float playerYaw = 0.0f;   // heading (sin yaw, 0, cos yaw)
};

class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(requireGL());
        heldKeys.clear();
        queryKey = fakeKey;
        queryCursorPos = fakeCursor;
        setCursorPos = fakeSetCursor;
        cameraMode = 0;
        pendingCarrotBody = nullptr;
    }
    void TearDown() override
    {
        if (physicsWorld)
            tearDownWorld();
        queryKey = glfwGetKey;
        queryCursorPos = glfwGetCursorPos;
        setCursorPos = glfwSetCursorPos;
    }

    void build(WorldSpec spec)
    {
        if (spec.terrainPath.empty())
            spec.terrainPath = terrainObj("flat.obj", 0.0f);
        const std::string prop = propObj();
        terrain = new Geometry(spec.terrainMatrix, spec.terrainPath);
        cave = new Geometry(at(spec.cavePosition), prop);
        for (const glm::vec3& p : spec.trees)
            trees.push_back(std::make_shared<Geometry>(at(p), prop));
        for (const glm::vec3& p : spec.carrots)
            carrots.push_back(std::make_shared<Geometry>(at(p), prop));
        for (const glm::vec3& p : spec.shrubs)
            shrubs.push_back(std::make_shared<Geometry>(at(p), prop));
        const glm::mat4 start =
            at(spec.playerStart) * glm::rotate(glm::mat4(1.0f), spec.playerYaw, glm::vec3(0, 1, 0)) * playerStartMatrix;
        player = new Player(start, new Camera(glm::mat4(1.0f), 0.785398f, 1.6f, 0.1f, 500.0f), nullptr, prop);
        initPhysics();
        dayClock.restart();   // a new day: nothing carried from an earlier world
    }
    // The game's cleanup order: game objects, then the collision world.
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
        physicsWorld = nullptr;
    }
    // One running frame as the game makes it: the physics step, then the skunk's step.
    void frame()
    {
        stepPhysics(FRAME);
        player->advance(FRAME);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
    // The sphere's centre as the contact tests see it.
    glm::vec3 bodyCentre() const
    {
        const btVector3& o = player->body->getWorldTransform().getOrigin();
        return glm::vec3(o.x(), o.y(), o.z());
    }
    int bodyCount() const { return physicsWorld->dynamicsWorld->getNumCollisionObjects(); }
    bool inWorld(btCollisionObject* object) const
    {
        const btCollisionObjectArray& objects = physicsWorld->dynamicsWorld->getCollisionObjectArray();
        return objects.findLinearSearch(object) < objects.size();
    }
};

TEST_F(PhysicsWorldTest, FixtureTerrainHasOneVertexPerCorner)
{
    build({});
    ASSERT_NE(terrain->getSurface(), nullptr);
    EXPECT_EQ(terrain->getSurface()->getVertices().size(), 6u);
}

TEST_F(PhysicsWorldTest, ATerrainThatIsNoTriangleListGivesNoGroundAsAMissingOne)
{
    const std::string directory = fixtureDirectory();
    std::filesystem::create_directories(directory);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(directory + "/" + name) << text;
        return directory + "/" + name;
    };
    // Two materials, so the import cannot merge the two meshes into one.
    write("two-meshes.mtl", "newmtl grass\nKd 0 1 0\nnewmtl rock\nKd 0.5 0.5 0.5\n");
    const std::string twoMeshes =
        write("two-meshes.obj", "mtllib two-meshes.mtl\nv -100 0 -100\nv -100 0 100\nv 100 0 100\n"
                                "v -100 0 -100\nv 100 0 100\nv 100 0 -100\nvn 0 1 0\no a\nusemtl grass\n"
                                "f 1//1 2//1 3//1\no b\nusemtl rock\nf 4//1 5//1 6//1\n");
    // One triangle and a stray line: 5 vertices, which do not make triangles of 3 in order.
    const std::string looseCorners =
        write("loose-corners.obj", "v -100 0 -100\nv -100 0 100\nv 100 0 100\nv 100 0 -100\nvn 0 1 0\n"
                                   "f 1//1 2//1 3//1\nl 3 4\n");
    const std::string missing = directory + "/no-such-terrain.obj";
    const std::string noGround = "ERROR in PhysicsWorld: terrain has no single surface with triangles, no ground collider\n";

    struct Case {
        const char* name;
        std::string path;
        bool ground;
    };
    const Case cases[] = {
        {"missing", missing, false},
        {"two meshes", twoMeshes, false},
        {"loose corners", looseCorners, false},
        {"one triangle list", terrainObj("flat.obj", 0.0f), true},
    };
    int missingBodies = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldSpec spec;
        spec.terrainPath = c.path;
        testing::internal::CaptureStderr();
        build(spec);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.ground) {
            EXPECT_NE(physicsWorld->terrainBody, nullptr);
            EXPECT_NE(physicsWorld->terrainMesh, nullptr);
            EXPECT_EQ(errors.find(noGround), std::string::npos) << errors;
            // The ground, and the boundary's four walls inside its edge.
            EXPECT_EQ(physicsWorld->boundaryBodies.size(), 4u);
            EXPECT_EQ(bodyCount(), missingBodies + 1 + 4);
        } else {
            EXPECT_EQ(physicsWorld->terrainBody, nullptr);
            EXPECT_EQ(physicsWorld->terrainMesh, nullptr);
            EXPECT_TRUE(physicsWorld->boundary.empty());
            EXPECT_TRUE(physicsWorld->boundaryBodies.empty());
            EXPECT_NE(errors.find(noGround), std::string::npos) << errors;
            if (missingBodies < 0)
                missingBodies = bodyCount();
            EXPECT_EQ(bodyCount(), missingBodies);
        }
        tearDownWorld();
    }
}

TEST_F(PhysicsWorldTest, InitPhysicsBuildsEveryColliderWithItsFlags)
{
    WorldSpec spec;
    spec.trees = {{10, 3, 0}, {-10, 7, 5}};
    spec.carrots = {{3, 0, 3}, {-3, 0, 3}, {3, 0, -3}};
    spec.shrubs = {{15, 0, 15}, {-15, 0, 15}};
    spec.cavePosition = {20, 0, -20};
    build(spec);
    PhysicsWorld& world = *physicsWorld;

    EXPECT_EQ(bodyCount(), 1 + 2 + 3 + 2 + 1 + 5 + 4);
    ASSERT_EQ(world.carrotBodies.size(), 3u);
    ASSERT_EQ(world.bushBodies.size(), 2u);
    EXPECT_TRUE(world.gatheredCarrotBodies.empty());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(world.carrotBodies[i]->getUserPointer(), carrots[i].get());
        const btVector3& o = world.carrotBodies[i]->getWorldTransform().getOrigin();
        EXPECT_EQ(glm::vec3(o.x(), o.y(), o.z()), spec.carrots[i]);
        EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(world.carrotBodies[i]->getCollisionShape())->getRadius(), 0.3f);
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(world.bushBodies[i]->getUserPointer(), shrubs[i].get());
        EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(world.bushBodies[i]->getCollisionShape())->getRadius(), 2.0f);
    }

    std::set<btCollisionObject*> sensors(world.carrotBodies.begin(), world.carrotBodies.end());
    sensors.insert(world.bushBodies.begin(), world.bushBodies.end());
    sensors.insert(world.caveBody);
    sensors.insert(world.caveAreaBody);
    const std::set<btCollisionObject*> boundaryWalls(world.boundaryBodies.begin(), world.boundaryBodies.end());
    EXPECT_EQ(boundaryWalls.size(), 4u);
    int statics = 0;
    int treeCount = 0;
    std::vector<glm::vec3> wallOrigins;
    for (int i = 0; i < bodyCount(); ++i) {
        btCollisionObject* object = world.dynamicsWorld->getCollisionObjectArray()[i];
        EXPECT_EQ(object->getActivationState(), DISABLE_DEACTIVATION);
        if (object == player->body)
            continue;
        EXPECT_EQ(btRigidBody::upcast(object)->getInvMass(), 0.0f);
        if (sensors.count(object)) {
            EXPECT_EQ(object->getCollisionFlags(), 12);
            continue;
        }
        EXPECT_TRUE(object->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT);
        ++statics;
        const btVector3& o = object->getWorldTransform().getOrigin();
        if (boundaryWalls.count(object)) {
            // A box from 4 inside the terrain's edge (x, z +-100) outwards, without friction,
            // in the boundary's filter group.
            ASSERT_EQ(object->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
            btVector3 low, high;
            object->getCollisionShape()->getAabb(object->getWorldTransform(), low, high);
            const int across = std::fabs(o.x()) > std::fabs(o.z()) ? 0 : 2;   // the axis the wall faces along
            const float innerFace = std::min(std::fabs(low[across]), std::fabs(high[across]));
            EXPECT_NEAR(innerFace, 96.0f, 0.1f);
            EXPECT_GT(std::max(std::fabs(low[across]), std::fabs(high[across])), 100.0f);
            EXPECT_EQ(object->getFriction(), 0.0f);
            EXPECT_TRUE(object->getBroadphaseHandle()->m_collisionFilterGroup & BOUNDARY_FILTER);
            continue;
        }
        const int shapeType = object->getCollisionShape()->getShapeType();
        if (shapeType == CYLINDER_SHAPE_PROXYTYPE) {
            // Centred at the radius, whatever the ground under the tree.
            const btVector3 half = static_cast<btCylinderShape*>(object->getCollisionShape())->getHalfExtentsWithMargin();
            EXPECT_NEAR(half.y(), 10.0f, 1e-5f);
            EXPECT_NEAR(half.x(), 0.6f, 1e-5f);
            EXPECT_FLOAT_EQ(o.y(), 0.6f);
            EXPECT_TRUE(o.x() == 10.0f || o.x() == -10.0f);
            ++treeCount;
        } else if (shapeType == BOX_SHAPE_PROXYTYPE) {
            wallOrigins.emplace_back(o.x(), o.y(), o.z());
        }
    }
    EXPECT_EQ(statics, 2 + 1 + 3 + 4);
    EXPECT_EQ(treeCount, 2);
    const std::set<std::vector<float>> expectedWalls = {{20, 0, -22.5f}, {22, 0, -20}, {18, 0, -20}};
    std::set<std::vector<float>> walls;
    for (const glm::vec3& w : wallOrigins)
        walls.insert({w.x, w.y, w.z});
    EXPECT_EQ(walls, expectedWalls);

    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(world.caveAreaBody->getCollisionShape())->getRadius(), 3.0f);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(world.caveBody->getCollisionShape())->getRadius(), 1.5f);
    ASSERT_NE(world.terrainBody, nullptr);
    EXPECT_FLOAT_EQ(world.terrainBody->getWorldTransform().getOrigin().y(), -1.0f);
    EXPECT_FLOAT_EQ(world.terrainBody->getFriction(), 10.0f);
    EXPECT_EQ(world.dynamicsWorld->getDebugDrawer(), static_cast<btIDebugDraw*>(world.debugDrawer));
    EXPECT_EQ(world.dynamicsWorld->getDebugDrawer()->getDebugMode(), 0);
    EXPECT_EQ(world.dynamicsWorld->getGravity(), btVector3(0, -10, 0));
}

TEST_F(PhysicsWorldTest, SkunkRestsOnTheDrawnSurfaceAndWalksOverIt)
{
    build({});
    // With no key the velocity is zeroed every frame: the sphere sinks one step of gravity
    // per frame (1/360 unit) from its start 0.5 up, and then rests on the ground.
    frames(60);
    EXPECT_NEAR(player->position().y, 0.5f - 60.0f / 360.0f, 0.01f);
    frames(200);
    EXPECT_NEAR(player->position().y, 0.0f, 0.02f);
    EXPECT_NEAR(player->position().z, 0.0f, 1e-3f);   // no key: no sliding
    heldKeys = {GLFW_KEY_W};
    frames(60);
    EXPECT_NEAR(player->position().y, 0.0f, 0.05f);   // pressed down, not through the ground
    // 8 units per second; the velocity set in a frame acts from the next step on.
    EXPECT_GT(player->position().z, 7.5f);
    EXPECT_LE(player->position().z, 8.0f);
}

TEST_F(PhysicsWorldTest, ColliderIgnoresTheTerrainsScaleAndHorizontalPlacement)
{
    WorldSpec spec;
    spec.terrainMatrix = at(glm::vec3(5.0f, 3.0f, 7.0f)) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    spec.playerStart = {0.0f, 3.0f, 0.0f};
    build(spec);
    heldKeys = {GLFW_KEY_W};   // pressed onto the ground
    frames(30);
    EXPECT_NEAR(player->position().y, 3.0f, 0.05f);
    EXPECT_FLOAT_EQ(physicsWorld->terrainBody->getWorldTransform().getOrigin().x(), 0.0f);
}

TEST_F(PhysicsWorldTest, SkunkClimbsASlope)
{
    WorldSpec spec;
    spec.terrainPath = terrainObj("ramp.obj", 0.25f);
    build(spec);
    heldKeys = {GLFW_KEY_W};
    frames(150);
    const glm::vec3 p = player->position();
    EXPECT_GT(p.z, 10.0f);
    // The sphere's centre stays 1 from the slope: 1 / cos(slope angle) - 1 = 0.03 above it.
    EXPECT_NEAR(p.y, 0.25f * p.z + 0.03f, 0.1f);
}

// Walking with W from a start and heading into colliders: where the skunk ends.
struct BlockCase {
    const char* name;
    glm::vec3 start;
    float yaw;
    std::vector<glm::vec3> trees;
    glm::vec3 cave;
    int axis;      // 0 = x, 2 = z
    float low;     // the coordinate ends within [low, high]
    float high;
};

TEST_F(PhysicsWorldTest, SolidCollidersStopTheSkunkSensorsDoNot)
{
    const float pi = static_cast<float>(M_PI);
    const BlockCase cases[] = {
        // Inside the pen: back wall at z -2.5 (+0.15), side walls at x +-2 (-0.15).
        {"back wall from inside", {0, 0, 0}, pi, {}, {0, 0, 0}, 2, -1.4f, -1.3f},
        {"side wall +x from inside", {0, 0, 0}, pi / 2, {}, {0, 0, 0}, 0, 0.8f, 0.9f},
        {"side wall -x from inside", {0, 0, 0}, -pi / 2, {}, {0, 0, 0}, 0, -0.9f, -0.8f},
        // From outside: only the open +z side lets the skunk in, through the cave's sensors.
        {"enters from +z", {0, 0, 8}, pi, {}, {0, 0, 0}, 2, -1.4f, -1.3f},
        {"kept out from -z", {0, 0, -8}, 0, {}, {0, 0, 0}, 2, -3.7f, -3.6f},
        {"kept out from +x", {8, 0, 0}, -pi / 2, {}, {0, 0, 0}, 0, 3.1f, 3.2f},
        {"kept out from -x", {-8, 0, 0}, pi / 2, {}, {0, 0, 0}, 0, -3.2f, -3.1f},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorldSpec spec;
        spec.playerStart = c.start;
        spec.playerYaw = c.yaw;
        spec.trees = c.trees;
        spec.cavePosition = c.cave;
        build(spec);
        heldKeys = {GLFW_KEY_W};
        frames(180);   // 24 units of walking
        const float coordinate = player->position()[c.axis];
        EXPECT_GE(coordinate, c.low);
        EXPECT_LE(coordinate, c.high);
        EXPECT_NEAR(player->position().y, 0.0f, 0.1f);   // not pushed over the obstacle
        tearDownWorld();
    }
}

// The boundary's walls stand 4 inside the fixture terrain's edge (x, z +-100). The skunk's
// sphere, driven at a wall 30 degrees off straight, stops against it (its centre 1 short of
// the inner face at 96) and keeps its way along it; pressed there, it is neither hidden nor in
// the cave. The camera's boom sweeps through the wall, while a tree still stops it.
TEST_F(PhysicsWorldTest, TheBoundaryStopsTheSkunkWhichSlidesAlongItAndNotTheCamerasBoom)
{
    const float pi = static_cast<float>(M_PI);
    struct Case {
        const char* name;
        glm::vec3 start;
        float yaw;        // heading (sin yaw, 0, cos yaw)
        int across;       // the axis the wall stops
        float limit;      // where the sphere's centre stops on it
        int along;        // the axis it slides on
        float direction;  // +1 or -1 along it
    };
    const Case cases[] = {
        {"+x wall, sliding to +z", {88, 0, 0}, pi / 3, 0, 95.0f, 2, 1.0f},
        {"-z wall, sliding to -x", {0, 0, -88}, pi + pi / 6, 2, -95.0f, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldSpec spec;
        spec.playerStart = c.start;
        spec.playerYaw = c.yaw;
        spec.trees = {{0, 0, 90}};
        build(spec);
        heldKeys = {GLFW_KEY_W};
        frames(90);   // 1.5 s: at the wall since about 1 s
        const float pressedAt = player->position()[c.along];
        EXPECT_NEAR(player->position()[c.across], c.limit, 0.1f) << "against the wall";
        for (int second = 0; second < 3; ++second) {
            const float before = player->position()[c.along];
            for (int i = 0; i < 60; ++i) {
                frame();
                EXPECT_FALSE(player->isHidden);
                EXPECT_FALSE(player->isInCave);
            }
            // 8 units a second at 30 degrees off straight: 4 along the wall, friction-free.
            EXPECT_GT(c.direction * (player->position()[c.along] - before), 3.0f) << "second " << second;
            EXPECT_LE(std::fabs(player->position()[c.across]), std::fabs(c.limit) + 0.05f) << "second " << second;
        }
        EXPECT_GT(c.direction * (player->position()[c.along] - pressedAt), 9.0f);

        // The eye's sphere out through the wall: free all the way; through a trunk it is not.
        const StaticWorldObstacles obstacles(*physicsWorld);
        EXPECT_EQ(obstacles.freeFraction({90, 3, 0}, {110, 3, 0}, 0.4f), 1.0f);
        EXPECT_EQ(obstacles.freeFraction({0, 3, -90}, {0, 3, -110}, 0.4f), 1.0f);
        EXPECT_LT(obstacles.freeFraction({-10, 3, 90}, {10, 3, 90}, 0.4f), 0.6f);
        tearDownWorld();
    }
}

TEST_F(PhysicsWorldTest, TreesAreSolidWhateverTheirHeight)
{
    // Walking straight at a trunk: the sphere does not enter it (0.6 + 1 from the axis), is held
    // up, and at best slides round it. The cylinder stands at y 0.6 whatever the tree's own
    // height, so a tree placed at y 40 blocks just the same.
    for (float treeHeight : {0.0f, 40.0f}) {
        SCOPED_TRACE(treeHeight);
        WorldSpec spec;
        spec.trees = {{0.0f, treeHeight, 6.0f}};
        build(spec);
        heldKeys = {GLFW_KEY_W};
        float closest = 100.0f;
        for (int i = 0; i < 180; ++i) {
            frame();
            const glm::vec3 c = bodyCentre();
            closest = std::min(closest, glm::length(glm::vec2(c.x, c.z - 6.0f)));
        }
        EXPECT_GE(closest, 1.6f - 0.1f);   // contact tolerance: a few hundredths
        EXPECT_LT(player->position().z, 20.0f);   // 24 units if nothing were in the way
        tearDownWorld();
    }
}

TEST_F(PhysicsWorldTest, SkunkWalksThroughBushesAndUngatherableCarrots)
{
    WorldSpec spec;
    spec.shrubs = {{0, 0, 5}};
    spec.carrots = {{0, 0, 10}};
    build(spec);
    // While a carrot is being eaten another one cannot be gathered: it stays a sensor.
    Geometry eaten(glm::mat4(1.0f), propObj());
    player->heldCarrot = &eaten;
    player->eatTimer = 0.01f;
    player->eatDuration = 1000.0f;
    heldKeys = {GLFW_KEY_W};
    frames(180);
    EXPECT_GT(player->position().z, 20.0f);
    EXPECT_EQ(player->carrotsEaten, 0);
    EXPECT_EQ(physicsWorld->carrotBodies.size(), 1u);
    EXPECT_TRUE(inWorld(physicsWorld->carrotBodies[0]));
}

TEST_F(PhysicsWorldTest, HiddenExactlyOnStepsTouchingABushOrTheCaveArea)
{
    // Through a bush at z 6, then into the cave's area at z 20 from its open side.
    WorldSpec spec;
    spec.playerStart = {0, 0, 30};
    spec.playerYaw = static_cast<float>(M_PI);
    spec.shrubs = {{0, 0, 22}};
    spec.cavePosition = {0, 0, 0};
    build(spec);
    heldKeys = {GLFW_KEY_W};
    const glm::vec3 bush(0, 0, 22);
    const glm::vec3 cavePosition(0, 0, 0);
    int hiddenFrames = 0;
    int openFrames = 0;
    int inCaveFrames = 0;
    for (int i = 0; i < 300; ++i) {
        stepPhysics(FRAME);
        const glm::vec3 c = bodyCentre();
        const float toBush = glm::length(c - bush);
        const float toCave = glm::length(c - cavePosition);
        // Skip steps within a hair of a sphere's edge, where rounding decides.
        const bool nearEdge = std::fabs(toBush - 3.0f) < 0.01f || std::fabs(toCave - 4.0f) < 0.01f ||
                              std::fabs(toCave - 2.5f) < 0.01f;
        if (!nearEdge) {
            const bool expectedHidden = toBush <= 3.0f || toCave <= 4.0f;
            ASSERT_EQ(player->isHidden, expectedHidden) << "step " << i << " z " << c.z;
            ASSERT_EQ(player->isInCave, toCave <= 2.5f) << "step " << i << " z " << c.z;
            hiddenFrames += expectedHidden;
            openFrames += !expectedHidden;
            inCaveFrames += toCave <= 2.5f;
        }
        player->advance(FRAME);
    }
    EXPECT_GT(hiddenFrames, 40);
    EXPECT_GT(openFrames, 40);
    EXPECT_GT(inCaveFrames, 0);
    EXPECT_LT(player->position().z, -1.0f);   // ended in the pen, against the back wall
}

TEST_F(PhysicsWorldTest, GatheringOneCarrotMovesItFromTheWorldToTheSkunk)
{
    WorldSpec spec;
    spec.carrots = {{20, 0, 0}, {0, 0, 1}, {-20, 0, 0}};
    build(spec);
    Geometry* touched = carrots[1].get();
    btRigidBody* touchedBody = physicsWorld->carrotBodies[1];
    const int before = bodyCount();
    frame();
    EXPECT_EQ(player->carrotsEaten, 1);
    EXPECT_EQ(player->heldCarrot, touched);
    ASSERT_FALSE(player->gatheredCarrots.empty());
    EXPECT_EQ(player->gatheredCarrots.back(), touched);
    EXPECT_EQ(bodyCount(), before - 1);
    EXPECT_FALSE(inWorld(touchedBody));
    ASSERT_EQ(physicsWorld->carrotBodies.size(), 2u);
    EXPECT_EQ(physicsWorld->carrotBodies[0]->getUserPointer(), carrots[0].get());
    EXPECT_EQ(physicsWorld->carrotBodies[1]->getUserPointer(), carrots[2].get());
    EXPECT_EQ(physicsWorld->gatheredCarrotBodies, std::vector<btRigidBody*>{touchedBody});
    // The carrot hovers over the skunk, where this frame draws it, while it is eaten.
    EXPECT_EQ(touched->position(), player->position() + glm::vec3(0.0f, 2.0f, 0.0f));
}

TEST_F(PhysicsWorldTest, TwoCarrotsTouchedTogetherAreGatheredOneAfterTheOther)
{
    // Both touch the skunk's sphere from the first step on.
    WorldSpec spec;
    spec.carrots = {{0, 0, 1}, {0.5f, 0, -0.8f}};
    build(spec);
    player->carrotsEaten = 9;
    Geometry* first = carrots[0].get();
    Geometry* second = carrots[1].get();
    btRigidBody* secondBody = physicsWorld->carrotBodies[1];
    const int before = bodyCount();

    frame();
    EXPECT_EQ(player->carrotsEaten, 10);
    EXPECT_FALSE(player->isOverfull);   // the 10th fills, it does not overfill
    EXPECT_EQ(player->heldCarrot, first);
    EXPECT_EQ(physicsWorld->carrotBodies, std::vector<btRigidBody*>{secondBody});
    EXPECT_TRUE(inWorld(secondBody));
    EXPECT_EQ(bodyCount(), before - 1);

    // Touching while eating changes nothing; once the first is eaten the second is gathered.
    int framesEating = 1;
    while (player->heldCarrot == first && framesEating < 300) {
        frame();
        ++framesEating;
        if (player->heldCarrot == first) {
            ASSERT_EQ(player->carrotsEaten, 10);
            ASSERT_TRUE(inWorld(secondBody));
        }
    }
    EXPECT_EQ(player->heldCarrot, nullptr);   // released: nothing held for one step
    EXPECT_NEAR(framesEating, 1.75f * 60.0f + 1.0f, 2.0f);
    frame();
    EXPECT_EQ(player->heldCarrot, second);
    EXPECT_EQ(player->carrotsEaten, 11);
    EXPECT_TRUE(player->isOverfull);
    EXPECT_TRUE(physicsWorld->carrotBodies.empty());
    EXPECT_EQ(physicsWorld->gatheredCarrotBodies.size(), 2u);
    EXPECT_EQ(player->gatheredCarrots, (std::vector<Geometry*>{first, second}));
    EXPECT_EQ(bodyCount(), before - 2);
    EXPECT_FALSE(inWorld(secondBody));
}

// One frame of a given length, the skunk walking at 8 units a second along +z. The world
// keeps the frame's time in 1/60 s steps, up to half a second; the pair tests run after every
// step, so carrots passed in the middle of a long frame are gathered (one at a time), and the
// hidden flag says where the frame ends.
struct FrameTimeCase {
    const char* name;
    float frameTime;     // seconds
    float gameTime;      // seconds the world should advance (within one step: Bullet's remainder)
    bool longPath;       // the walk is long enough to pass carrots in the middle
};

TEST_F(PhysicsWorldTest, AFrameAdvancesItsTimeUpToHalfASecondAndTestsContactsOnTheWay)
{
    const FrameTimeCase cases[] = {
        {"no time", 0.0f, 0.0f, false},          {"120 fps", 1.0f / 120.0f, 1.0f / 120.0f, false},
        {"60 fps", 1.0f / 60.0f, 1.0f / 60.0f, false}, {"20 fps", 1.0f / 20.0f, 1.0f / 20.0f, false},
        {"4 fps", 0.25f, 0.25f, true},           {"a 2 s stall", 2.0f, 0.5f, true},
    };
    const float speed = 8.0f;
    for (const FrameTimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        build({});
        heldKeys = {GLFW_KEY_W};
        frames(60);   // walking at full speed; the velocity the last frame set holds for the next

        const float z0 = bodyCentre().z;
        const float path = speed * c.gameTime;
        // Carrots beside the path, touched only while the sphere passes them (within 0.5 of
        // their z): one half-way, one at three quarters, neither touched at the start or end.
        // A bush beside where the frame ends (touched within 0.77 of its z).
        if (c.longPath) {
            carrots.push_back(std::make_shared<Geometry>(at({1.2f, 0.0f, z0 + 0.5f * path}), propObj()));
            carrots.push_back(std::make_shared<Geometry>(at({-1.2f, 0.0f, z0 + 0.75f * path}), propObj()));
            for (const auto& carrot : carrots) physicsWorld->addCarrotCollider(0.3f, carrot.get());
            shrubs.push_back(std::make_shared<Geometry>(at({2.9f, 0.0f, z0 + path}), propObj()));
            physicsWorld->addBushCollider(2.0f, shrubs.back().get());
            stepPhysics(0.0f);   // a frame without a step tests where the skunk stands
            ASSERT_FALSE(player->isHidden);
            ASSERT_EQ(player->carrotsEaten, 0);
        }
        const double timeBefore = physicsWorld->simulatedTime;

        stepPhysics(c.frameTime);

        const double advanced = physicsWorld->simulatedTime - timeBefore;
        if (c.frameTime == 0.0f) {
            EXPECT_EQ(advanced, 0.0);
        }
        if (c.frameTime == PHYSICS_STEP) {
            EXPECT_NEAR(advanced, PHYSICS_STEP, 1e-6);   // a frame of one step takes it
        }
        EXPECT_NEAR(advanced, c.gameTime, PHYSICS_STEP + 1e-6);
        const float walked = bodyCentre().z - z0;
        EXPECT_NEAR(walked, speed * static_cast<float>(advanced), 0.05f + 0.02f * walked);
        if (c.longPath) {
            // The first carrot is gathered; the second, touched while the first is held, stays.
            EXPECT_EQ(player->carrotsEaten, 1);
            EXPECT_EQ(player->heldCarrot, carrots[0].get());
            ASSERT_EQ(physicsWorld->carrotBodies.size(), 1u);
            EXPECT_EQ(physicsWorld->carrotBodies[0]->getUserPointer(), carrots[1].get());
            EXPECT_TRUE(inWorld(physicsWorld->carrotBodies[0]));
            EXPECT_EQ(physicsWorld->gatheredCarrotBodies.size(), 1u);
            EXPECT_TRUE(player->isHidden);   // the frame ends in the bush
        }
        EXPECT_EQ(pendingCarrotBody, nullptr);
        tearDownWorld();
    }
}

// Many frames of one length: the steps the world takes add up to the frames' time (each frame
// capped at half a second) within one step, and the day's clock counts the same steps. A
// world that took no step at 60 fps, or a whole step at 120 fps, is off by many steps.
TEST_F(PhysicsWorldTest, ManyFramesAdvanceTheWorldByTheirTimeWithinOneStep)
{
    struct Case {
        const char* name;
        double frameTime;   // seconds
        int frames;
    };
    const Case cases[] = {
        {"144 fps", 1.0 / 144.0, 288}, {"120 fps", 1.0 / 120.0, 240}, {"60 fps", 1.0 / 60.0, 120},
        {"59 fps", 1.0 / 59.0, 118},   {"20 fps", 1.0 / 20.0, 40},     {"4 fps", 0.25, 8},
        {"1.5 s stalls", 1.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build({});
        heldKeys = {GLFW_KEY_W};
        const double timeBefore = physicsWorld->simulatedTime;
        const long stepsBefore = dayClock.steps();
        double expected = 0.0;
        // The frame times as a frame loop reads them off a clock.
        double clock = 0.0;
        for (int i = 0; i < c.frames; ++i) {
            const double last = clock;
            clock += c.frameTime;
            stepPhysics(static_cast<float>(clock - last));
            expected += std::min(c.frameTime, 0.5);
        }
        const double advanced = physicsWorld->simulatedTime - timeBefore;
        EXPECT_NEAR(advanced, expected, PHYSICS_STEP + 1e-5);
        EXPECT_NEAR(static_cast<double>(dayClock.steps() - stepsBefore) * PHYSICS_STEP, advanced, 1e-4);
        tearDownWorld();
    }
}

TEST_F(PhysicsWorldTest, TheCarrotBeingEatenHoversOverTheSkunkOnSlowFrames)
{
    // Walking at 4 frames a second, 2 units a frame, through a carrot: while it is eaten it
    // hovers 2 units over the skunk as each frame draws it, not where the skunk stood before.
    WorldSpec spec;
    spec.carrots = {{0, 0, 3}};
    build(spec);
    heldKeys = {GLFW_KEY_W};
    const float slowFrame = 0.25f;
    int eatingFrames = 0;
    for (int i = 0; i < 12; ++i) {
        stepPhysics(slowFrame);
        player->advance(slowFrame);
        if (player->heldCarrot == nullptr) continue;
        ++eatingFrames;
        const glm::vec3 over = player->position() + glm::vec3(0.0f, 2.0f, 0.0f);
        EXPECT_LT(glm::distance(player->heldCarrot->position(), over), 1e-4f) << "frame " << i;
        EXPECT_EQ(player->heldCarrot->inverseModelMatrix, glm::inverse(player->heldCarrot->modelMatrix));
    }
    EXPECT_GE(eatingFrames, 6);   // 1.75 s of eating
    EXPECT_GT(player->position().z, 15.0f);   // the skunk walked on while eating
}

TEST_F(PhysicsWorldTest, GameTerrainCarriesTheSkunkOutOfItsCave)
{
    // The generated world: the terrain and the cave at the origin, the skunk starting in the pen.
    const std::string terrainPath = "../data/models/world/terrain.dae";
    if (!std::filesystem::exists(terrainPath) || !std::filesystem::exists("../data/models/cave/cave.dae"))
        GTEST_SKIP() << "no generated data under ../data";
    WorldSpec spec;
    spec.terrainPath = terrainPath;
    spec.cavePosition = {0, 0, 0};
    build(spec);
    ASSERT_NE(terrain->getSurface(), nullptr);
    const size_t corners = terrain->getSurface()->getVertices().size();
    ASSERT_NE(physicsWorld->terrainMesh, nullptr);
    EXPECT_EQ(static_cast<size_t>(physicsWorld->terrainMesh->getNumTriangles()), corners / 3);

    heldKeys = {GLFW_KEY_W};
    frames(120);   // 16 units towards +z, out through the pen's opening
    const glm::vec3 p = player->position();
    EXPECT_GT(p.z, 8.0f);
    // Resting on the drawn surface: 1 above the collider under it.
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(p.x, 200, p.z), btVector3(p.x, -200, p.z));
    ray.m_collisionFilterMask = btBroadphaseProxy::StaticFilter;   // not the skunk's own sphere
    physicsWorld->dynamicsWorld->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    ASSERT_TRUE(ray.hasHit());
    EXPECT_EQ(ray.m_collisionObject, physicsWorld->terrainBody);
    EXPECT_NEAR(p.y, ray.m_hitPointWorld.y() + 1.0f, 0.25f);
}

// Every Bullet allocation made while installed, until freed again.
std::set<void*> liveBlocks;
void* trackedAlloc(size_t size)
{
    void* block = std::malloc(size);
    liveBlocks.insert(block);
    return block;
}
void trackedFree(void* block)
{
    liveBlocks.erase(block);
    std::free(block);
}

TEST_F(PhysicsWorldTest, TeardownReleasesTheTerrainMeshAndEveryBody)
{
    liveBlocks.clear();
    btAlignedAllocSetCustom(trackedAlloc, trackedFree);
    WorldSpec spec;
    spec.carrots = {{0, 0, 1}, {5, 0, 5}};
    spec.trees = {{-5, 0, -5}};
    spec.shrubs = {{8, 0, 0}};
    build(spec);
    frames(3);
    EXPECT_EQ(physicsWorld->gatheredCarrotBodies.size(), 1u);
    const size_t whileRunning = liveBlocks.size();
    tearDownWorld();
    const size_t afterTeardown = liveBlocks.size();
    btAlignedAllocSetCustom(nullptr, nullptr);
    EXPECT_GT(whileRunning, 20u);
    EXPECT_EQ(afterTeardown, 0u);
}

}   // namespace
