// The player camera's boom over small fixed Bullet worlds (no GL): a wall, an overhang, a slope
// with the orbit pitched 85 degrees down, the cave's pen, open ground. The ground collider lies
// 1 unit under the ground as drawn, as the game's terrain does. The eye must never be inside a
// solid or under the ground, and keeps the orbit's eye where nothing is in the way.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include "game/CameraBoom.h"
#include "game/FollowCamera.h"
#include "game/StaticWorldObstacles.h"

namespace {

const float GROUND_RAISE = 1.0f;   // the ground collider lies this far under the drawn ground

// A collision world of static solids, a ground drawn at y = slope * z (collider 1 lower), a
// sensor sphere and a moving body where the skunk stands (neither of which may stop the eye).
class FixedWorld {
public:
    explicit FixedWorld(float slope = 0.0f)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration)
    {
        // The ground: a 60 x 60 grid of triangles.
        const float half = 30.0f;
        const int cells = 30;
        const float step = 2.0f * half / cells;
        auto corner = [&](int i, int j) {
            const float x = -half + i * step, z = -half + j * step;
            return btVector3(x, slope * z, z);
        };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                groundMesh.addTriangle(corner(i, j), corner(i, j + 1), corner(i + 1, j));
                groundMesh.addTriangle(corner(i + 1, j), corner(i, j + 1), corner(i + 1, j + 1));
            }
        groundShape = std::make_unique<btBvhTriangleMeshShape>(&groundMesh, true, true);
        ground = add(groundShape.get(), glm::vec3(0.0f, -GROUND_RAISE, 0.0f), btCollisionObject::CF_STATIC_OBJECT);
    }
    ~FixedWorld()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    FixedWorld(const FixedWorld&) = delete;
    FixedWorld& operator=(const FixedWorld&) = delete;

    // A static box from low to high corner.
    btCollisionObject* box(const glm::vec3& low, const glm::vec3& high)
    {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3((high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2)));
        return add(shapes.back().get(), (low + high) * 0.5f, btCollisionObject::CF_STATIC_OBJECT);
    }
    // A sensor (no response) and a moving body: not obstacles.
    void sensor(const glm::vec3& centre, float radius)
    {
        shapes.push_back(std::make_unique<btSphereShape>(radius));
        add(shapes.back().get(), centre, btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
    void movingBody(const glm::vec3& centre, float radius)
    {
        shapes.push_back(std::make_unique<btSphereShape>(radius));
        add(shapes.back().get(), centre, 0);
    }
    void remove(btCollisionObject* object) { world.removeCollisionObject(object); }

    StaticWorldObstacles obstacles() const { return StaticWorldObstacles(&world, ground, GROUND_RAISE); }
    float groundAt(float z, float slope) const { return slope * z; }

    // Whether a sphere of the given radius at p overlaps any static solid (the ground where it
    // is drawn included).
    bool insideSolid(const glm::vec3& p, float radius)
    {
        btSphereShape sphere(radius);
        btCollisionObject probe;
        probe.setCollisionShape(&sphere);
        bool touched = false;
        for (auto& object : objects) {
            if (!object->isStaticObject())
                continue;
            btTransform where;
            where.setIdentity();
            where.setOrigin(btVector3(p.x, p.y, p.z) - (object.get() == ground ? btVector3(0, GROUND_RAISE, 0) : btVector3(0, 0, 0)));
            probe.setWorldTransform(where);
            struct Touch : btCollisionWorld::ContactResultCallback {
                bool hit = false;
                btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                         const btCollisionObjectWrapper*, int, int) override
                {
                    if (point.getDistance() < 0)
                        hit = true;
                    return 0;
                }
            } touch;
            world.contactPairTest(&probe, object.get(), touch);
            touched = touched || touch.hit;
        }
        return touched;
    }

private:
    btCollisionObject* add(btCollisionShape* shape, const glm::vec3& origin, int flags)
    {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape);
        btTransform where;
        where.setIdentity();
        where.setOrigin(btVector3(origin.x, origin.y, origin.z));
        object->setWorldTransform(where);
        object->setCollisionFlags(flags);
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
        return objects.back().get();
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    btTriangleMesh groundMesh;
    std::unique_ptr<btBvhTriangleMeshShape> groundShape;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btCollisionObject* ground = nullptr;
};

// The orbit's eye as the player makes it: 5 units from the skunk, at an elevation (radians,
// negative below the skunk's horizon) and on the side of the skunk given by a heading in x-z.
glm::vec3 orbitEye(const glm::vec3& skunk, float elevation, const glm::vec2& heading)
{
    const glm::vec2 side = glm::normalize(heading);
    return skunk + 5.0f * glm::vec3(std::cos(elevation) * side.x, std::sin(elevation), std::cos(elevation) * side.y);
}

const float DEGREE = glm::pi<float>() / 180.0f;
const float FRAME = 1.0f / 60.0f;

struct PlacementCase {
    std::string name;
    float slope;                                     // of the drawn ground, y = slope * z
    std::vector<std::pair<glm::vec3, glm::vec3>> boxes;   // low, high corners
    glm::vec3 skunk;                                 // on the drawn ground
    float elevation;                                 // of the wanted eye
    glm::vec2 heading;                               // side the wanted eye is on
    bool obstructed;                                 // whether the eye must come in
};

const std::vector<PlacementCase> placements = {
    {"OpenGround", 0.0f, {{{-10, 0, -12}, {10, 6, -11}}}, {0, 0, 0}, 18.4f * DEGREE, {0, 1}, false},
    {"EyeAgainstAWall", 0.0f, {{{-10, 0, 3}, {10, 6, 3.3f}}}, {0, 0, 0}, 18.4f * DEGREE, {0, 1}, true},
    {"UnderAnOverhang", 0.0f, {{{-4, 2.4f, -1}, {4, 3.4f, 8}}}, {0, 0, 0}, 50.0f * DEGREE, {0, 1}, true},
    {"SlopeUphillPitched85Down", 0.6f, {}, {0, 0, 0}, -85.0f * DEGREE, {0, 1}, false},
    {"SlopeDownhillPitched85Down", 0.6f, {}, {0, 0, 0}, -85.0f * DEGREE, {0, -1}, false},
    {"SlopeAcrossPitched40Down", 0.6f, {}, {0, 0, 0}, -40.0f * DEGREE, {1, 0}, false},
    // The cave's pen round the origin (floor 0.4 under the ground): back wall at z -2.5, side
    // walls at x +-2, open to +z; the eye wanted behind the back wall and behind a side wall.
    {"InsideTheCaveBehindTheBackWall", 0.0f,
     {{{-2, -2.4f, -2.65f}, {2, 1.6f, -2.35f}}, {{1.85f, -2.4f, -2.25f}, {2.15f, 1.6f, 2.25f}},
      {{-2.15f, -2.4f, -2.25f}, {-1.85f, 1.6f, 2.25f}}},
     {0, 0, 0}, 10.0f * DEGREE, {0, -1}, true},
    {"InsideTheCaveBehindASideWall", 0.0f,
     {{{-2, -2.4f, -2.65f}, {2, 1.6f, -2.35f}}, {{1.85f, -2.4f, -2.25f}, {2.15f, 1.6f, 2.25f}},
      {{-2.15f, -2.4f, -2.25f}, {-1.85f, 1.6f, 2.25f}}},
     {0, 0, 0}, 5.0f * DEGREE, {1, 0.3f}, true},
    {"InsideTheCaveLookingOut", 0.0f,
     {{{-2, -2.4f, -2.65f}, {2, 1.6f, -2.35f}}, {{1.85f, -2.4f, -2.25f}, {2.15f, 1.6f, 2.25f}},
      {{-2.15f, -2.4f, -2.25f}, {-1.85f, 1.6f, 2.25f}}},
     {0, 0, 0}, 18.4f * DEGREE, {0, 1}, false},
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class CameraPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(CameraPlacement, EyeStaysOutOfSolidsAndOverTheGround)
{
    const PlacementCase& c = GetParam();
    FixedWorld world(c.slope);
    for (const auto& [low, high] : c.boxes)
        world.box(low, high);
    // A carrot's sensor and the skunk's own body on the way do not stop the eye.
    world.sensor(c.skunk + glm::vec3(0.0f, 1.6f, 1.5f), 0.3f);
    world.movingBody(c.skunk, 1.0f);
    const StaticWorldObstacles obstacles = world.obstacles();

    CameraBoom boom;
    const glm::vec3 pivot = c.skunk + glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 wanted = orbitEye(c.skunk, c.elevation, c.heading);
    const glm::vec3 eye = boom.place(c.skunk, pivot, wanted, FRAME, obstacles);

    // Never inside a solid: the near plane's reach round the eye is clear.
    EXPECT_FALSE(world.insideSolid(eye, 0.38f)) << "eye " << eye.x << ", " << eye.y << ", " << eye.z;
    // The swept sphere itself is clear, and an eye drawn in stops the margin short of the first
    // touch: carried on along the boom by the margin (less the centimetre the sweep's own
    // precision may take), its sphere still touches nothing.
    EXPECT_FALSE(world.insideSolid(eye, CameraBoom::EYE_RADIUS));
    if (boom.currentExtension() < 1.0f) {
        const glm::vec3 along = glm::normalize(CameraBoom::liftOverGround(c.skunk, wanted, obstacles) - pivot);
        const glm::vec3 carried = eye + (CameraBoom::MARGIN - 0.01f) * along;
        EXPECT_FALSE(world.insideSolid(carried, CameraBoom::EYE_RADIUS))
            << "carried on " << carried.x << ", " << carried.y << ", " << carried.z;
    }
    // Never under the ground: the drawn ground under the eye is below it.
    float ground = 0.0f;
    ASSERT_TRUE(obstacles.groundHeight(eye.x, eye.z, ground));
    EXPECT_NEAR(ground, c.slope * eye.z, 1e-3f);
    EXPECT_GT(eye.y, ground + 0.3f);
    // It still looks at the skunk from the side the orbit chose.
    const glm::vec2 across(eye.x - c.skunk.x, eye.z - c.skunk.z);
    EXPECT_GT(glm::dot(across, c.heading), 0.0f);

    const glm::vec3 lifted = CameraBoom::liftOverGround(c.skunk, wanted, obstacles);
    if (c.obstructed) {
        // Drawn in towards the pivot, on the line to where the orbit wanted it.
        EXPECT_LT(glm::distance(eye, pivot), glm::distance(lifted, pivot) - 0.5f);
        EXPECT_NEAR(glm::length(glm::cross(glm::normalize(eye - pivot), glm::normalize(lifted - pivot))), 0.0f, 1e-3f);
    } else {
        // Nothing in the way: the orbit's eye (swung over the ground where it was under it),
        // 5 units from the skunk.
        EXPECT_EQ(eye, lifted);
        EXPECT_NEAR(glm::distance(eye, c.skunk), 5.0f, 1e-4f);
        EXPECT_FLOAT_EQ(boom.currentExtension(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(FixedWorlds, CameraPlacement, testing::ValuesIn(placements),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(CameraPlacement, WithNothingInTheWayTheEyeIsExactlyTheOrbits)
{
    FixedWorld world;
    const StaticWorldObstacles obstacles = world.obstacles();
    CameraBoom boom;
    const glm::vec3 skunk(3.0f, 0.0f, -2.0f);
    for (float elevation : {10.0f, 18.4f, 45.0f, 85.0f}) {
        const glm::vec3 wanted = orbitEye(skunk, elevation * DEGREE, {0.3f, -1.0f});
        EXPECT_EQ(boom.place(skunk, skunk + glm::vec3(0, 1, 0), wanted, FRAME, obstacles), wanted) << elevation;
    }
}

TEST(CameraPlacement, PitchedBelowTheHorizonOnFlatGroundTheEyeStandsOnTheGroundLookingAtTheSkunk)
{
    // As after moving the mouse up by 120 outside the cave: the orbit wants the eye 50 degrees
    // under the skunk's horizon; it stands just over the ground, 5 units away, so the lower
    // half of the view is ground.
    FixedWorld world;
    CameraBoom boom;
    const glm::vec3 skunk(0.0f, 0.0f, 10.0f);
    const glm::vec3 eye = boom.place(skunk, skunk + glm::vec3(0, 1, 0), orbitEye(skunk, -50.0f * DEGREE, {0, 1}),
                                     FRAME, world.obstacles());
    EXPECT_NEAR(glm::distance(eye, skunk), 5.0f, 1e-4f);
    EXPECT_GE(eye.y, CameraBoom::GROUND_CLEARANCE);
    EXPECT_LT(eye.y, 1.0f);   // no higher than the point it looks at: the view is level or up
}

TEST(CameraPlacement, AWallRightBehindThePivotLeavesTheShortestBoomNotAPointView)
{
    // The eye never reaches the point it looks at (lookAt would have no direction there).
    FixedWorld world;
    world.box({-10, 0, 0.3f}, {10, 6, 0.6f});
    CameraBoom boom;
    const glm::vec3 skunk(0.0f), pivot(0.0f, 1.0f, 0.0f);
    const glm::vec3 eye = boom.place(skunk, pivot, orbitEye(skunk, 18.4f * DEGREE, {0, 1}), FRAME, world.obstacles());
    EXPECT_NEAR(glm::distance(eye, pivot), CameraBoom::MIN_LENGTH, 1e-4f);
}

TEST(CameraPlacement, EyeEasesBackOverSeveralFramesOnceTheWallIsGone)
{
    FixedWorld world;
    btCollisionObject* wall = world.box({-10, 0, 3}, {10, 6, 3.3f});
    const StaticWorldObstacles obstacles = world.obstacles();
    CameraBoom boom;
    const glm::vec3 skunk(0.0f);
    const glm::vec3 pivot(0.0f, 1.0f, 0.0f);
    const glm::vec3 wanted = orbitEye(skunk, 18.4f * DEGREE, {0, 1});
    const float full = glm::distance(wanted, pivot);

    const float blocked = glm::distance(boom.place(skunk, pivot, wanted, FRAME, obstacles), pivot);
    ASSERT_LT(blocked, full - 1.5f);

    // The wall goes: the eye glides out, a little each frame (no snap), and is all the way out
    // after a few tenths of a second, where it then stays exactly.
    world.remove(wall);
    float last = blocked;
    int frames = 0;
    while (boom.currentExtension() < 1.0f && frames < 120) {
        const float now = glm::distance(boom.place(skunk, pivot, wanted, FRAME, obstacles), pivot);
        EXPECT_GT(now, last) << "frame " << frames;
        EXPECT_LT(now - last, 0.4f * full) << "frame " << frames;   // eased, not snapped
        last = now;
        ++frames;
    }
    EXPECT_GE(frames, 6);                                        // more than a tenth of a second
    EXPECT_LE(frames, static_cast<int>(CameraBoom::RETURN_TIME * 60.0f) + 1);
    EXPECT_EQ(boom.place(skunk, pivot, wanted, FRAME, obstacles), wanted);

    // The wall back: in at once, in one frame.
    world.box({-10, 0, 3}, {10, 6, 3.3f});
    EXPECT_NEAR(glm::distance(boom.place(skunk, pivot, wanted, FRAME, obstacles), pivot), blocked, 1e-3f);
}

TEST(CameraPlacement, TheReturnTakesAboutTheSameTimeAtEveryFrameRate)
{
    // At 60, 20 and 4 frames a second (the last as on the software rasteriser) the eye is back
    // within the return time (and the frame that ends it), never slower; where frames are short
    // enough to show it, the return is spread over at least a tenth of a second.
    for (float frame : {1.0f / 60.0f, 1.0f / 20.0f, 0.25f}) {
        SCOPED_TRACE(frame);
        FixedWorld world;
        btCollisionObject* wall = world.box({-10, 0, 3}, {10, 6, 3.3f});
        const StaticWorldObstacles obstacles = world.obstacles();
        CameraBoom boom;
        const glm::vec3 skunk(0.0f), pivot(0.0f, 1.0f, 0.0f);
        const glm::vec3 wanted = orbitEye(skunk, 18.4f * DEGREE, {0, 1});
        boom.place(skunk, pivot, wanted, frame, obstacles);
        ASSERT_LT(boom.currentExtension(), 0.6f);
        world.remove(wall);
        float elapsed = 0.0f;
        float last = boom.currentExtension();
        while (boom.currentExtension() < 1.0f && elapsed < 2.0f) {
            boom.place(skunk, pivot, wanted, frame, obstacles);
            elapsed += frame;
            EXPECT_GT(boom.currentExtension(), last);
            last = boom.currentExtension();
        }
        EXPECT_LE(elapsed, CameraBoom::RETURN_TIME + frame + 1e-4f);
        if (frame < 0.1f) {
            EXPECT_GE(elapsed, 0.1f);
        }
        EXPECT_EQ(boom.place(skunk, pivot, wanted, frame, obstacles), wanted);
    }
}

TEST(CameraPlacement, WalkingOutOfTheCaveTheFollowingEyeLooksAheadOverTheSkunk)
{
    // The skunk walks out of the cave's pen at 8 units a second for three seconds, with the
    // following camera's anchor behind it as a day starts, or in front of the opening (where the
    // orbit used to start it); at 60, 20 and 4 frames a second. Every frame the boom keeps the
    // eye out of the walls and the ground and the view never looks steeply down; at the end the
    // eye is behind the skunk at the full 5 units, looking ahead over it.
    struct Case {
        std::string name;
        glm::vec3 anchorOffset;
        float framesPerSecond;
    };
    const std::vector<Case> cases = {
        {"from the day's start, 60 fps", {0.0f, 2.0f, -6.0f}, 60.0f},
        {"from the day's start, 4 fps", {0.0f, 2.0f, -6.0f}, 4.0f},
        {"anchor in front of the opening, 60 fps", {0.0f, 2.0f, 6.0f}, 60.0f},
        {"anchor in front of the opening, 20 fps", {0.0f, 2.0f, 6.0f}, 20.0f},
        {"anchor in front of the opening, 4 fps", {0.0f, 2.0f, 6.0f}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedWorld world;
        world.box({-2, -2.4f, -2.65f}, {2, 1.6f, -2.35f});
        world.box({1.85f, -2.4f, -2.25f}, {2.15f, 1.6f, 2.25f});
        world.box({-2.15f, -2.4f, -2.25f}, {-1.85f, 1.6f, 2.25f});
        const StaticWorldObstacles obstacles = world.obstacles();
        CameraBoom boom;
        FollowCamera follow;
        const glm::vec3 heading(0.0f, 0.0f, 1.0f);
        const float frame = 1.0f / c.framesPerSecond;
        glm::vec3 skunk(0.0f);
        glm::vec3 offset = c.anchorOffset;
        glm::vec3 eye(0.0f);
        float steepest = -90.0f;
        for (int i = 0; i < static_cast<int>(3.0f * c.framesPerSecond); ++i) {
            skunk.z += 8.0f * frame;
            offset = follow.follow(offset, heading, true, glm::vec2(0.0f), frame);
            const glm::vec3 pivot = skunk + glm::vec3(0.0f, 1.0f, 0.0f);
            eye = boom.place(skunk, pivot, skunk + 5.0f * glm::normalize(offset), frame, obstacles);
            const glm::vec3 view = glm::normalize(pivot - eye);
            const float below = -std::asin(view.y) / DEGREE;
            steepest = std::max(steepest, below);
            ASSERT_LT(below, 60.0f) << "frame " << i;
            ASSERT_FALSE(world.insideSolid(eye, 0.38f)) << "frame " << i << ", eye " << eye.x << ", " << eye.y << ", " << eye.z;
            ASSERT_GT(eye.y, 0.3f) << "frame " << i;
        }
        EXPECT_LT(eye.z, skunk.z - 4.0f);
        EXPECT_NEAR(glm::distance(eye, skunk), 5.0f, 1e-3f);
        std::printf("%s: steepest view %.1f degrees below the horizon\n", c.name.c_str(), steepest);
    }
}

} // namespace
