// The skunk's controller without a window: keys and the cursor come through the input seam,
// the body is read back for the velocity the controller sets. No GL: the model path does not
// exist, so the player has no surfaces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "game/Player.h"   // brings GLEW before GLFW
#include "game/GameEvents.h"
#include "game/Settings.h"
#include "globals.h"
#include "scene/Camera.h"

#include <GLFW/glfw3.h>

namespace {

const char* NO_MODEL = "no-such-dir/skunk.dae";

std::set<int> heldKeys;
double cursorX = 0.0;
double cursorY = 0.0;

int fakeKey(GLFWwindow*, int key) { return heldKeys.count(key) ? GLFW_PRESS : GLFW_RELEASE; }
void fakeCursor(GLFWwindow*, double* x, double* y)
{
    *x = cursorX;
    *y = cursorY;
}
void fakeSetCursor(GLFWwindow*, double x, double y)
{
    cursorX = x;
    cursorY = y;
}

bool finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

void expectNear(const glm::mat4& a, const glm::mat4& b, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "[" << c << "][" << r << "]";
}

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest()
    {
        heldKeys.clear();
        cursorX = cursorY = 0.0;
        queryKey = fakeKey;
        queryCursorPos = fakeCursor;
        setCursorPos = fakeSetCursor;
        cameraMode = 0;
        cameraFollows = true;
        scrollAccumulator = 0.0;
        player = new Player(playerStartMatrix, new Camera(glm::mat4(1.0f), 0.785398f, 1280.0f / 768.0f, 0.1f, 500.0f),
                            nullptr, NO_MODEL);
    }
    ~PlayerTest() override
    {
        delete player;
        queryKey = glfwGetKey;
        queryCursorPos = glfwGetCursorPos;
        setCursorPos = glfwSetCursorPos;
        cameraMode = 0;
        cameraFollows = true;
        scrollAccumulator = 0.0;
    }
    glm::vec3 velocity() const
    {
        const btVector3 v = player->body->getLinearVelocity();
        return glm::vec3(v.x(), v.y(), v.z());
    }
    // The skunk's heading in the ground plane (its local z axis).
    glm::vec3 heading() const { return glm::normalize(glm::vec3(player->modelMatrix[2])); }
    // The first two cursor readings with focus only re-centre the cursor.
    void primeCursor()
    {
        player->advance(0.01f);
        player->advance(0.01f);
    }
    // One frame of frameTime as the game runs it, with the sphere carried along the ground at
    // the velocity the keys command (there is no collision world here to move it).
    void walkFrame(float frameTime)
    {
        player->commandMotion();
        const btVector3 v = player->body->getLinearVelocity();
        player->body->translate(btVector3(v.x(), 0, v.z()) * frameTime);
        player->stepRules(frameTime);
        player->placeCamera(frameTime);
    }
    // The frame's eye and unit view direction, from the view matrix.
    glm::vec3 eye() const { return glm::vec3(glm::inverse(player->viewMatrix)[3]); }
    glm::vec3 viewDirection() const { return -glm::normalize(glm::vec3(glm::inverse(player->viewMatrix)[2])); }
    // Degrees the view looks below the horizon (negative: above it).
    float degreesBelowHorizon() const { return -std::asin(std::clamp(viewDirection().y, -1.0f, 1.0f)) * 180.0f / 3.14159265f; }
    glm::vec3 anchorOffset() const { return player->camera->position() - player->position(); }
    // A new skunk at the start, for a case of a table (the fixture's settings stay).
    void newPlayer()
    {
        delete player;
        player = nullptr;
        cursorX = cursorY = 0.0;
        player = new Player(playerStartMatrix, new Camera(glm::mat4(1.0f), 1.3962634f, 1280.0f / 768.0f, 0.2f, 500.0f),
                            nullptr, NO_MODEL);
    }

    Player* player;
};

TEST_F(PlayerTest, ConstructionPlacesCameraAndBody)
{
    // The skunk's camera behind the skunk, which faces the cave's opening (+z); the free camera
    // parked in front of the opening, looking into the cave.
    EXPECT_EQ(player->camera->position(), glm::vec3(0.0f, 2.0f, -6.0f));
    EXPECT_EQ(player->savedCameraMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 6.0f)));
    btTransform transform;
    player->motionState->getWorldTransform(transform);
    EXPECT_FLOAT_EQ(transform.getOrigin().y(), 0.5f);
    EXPECT_FLOAT_EQ(player->body->getInvMass(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(player->body->getFriction(), 10.0f);
    EXPECT_TRUE(player->body->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    EXPECT_EQ(player->body->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_EQ(player->body->getUserPointer(), player);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(player->collisionShape)->getRadius(), 1.0f);
    EXPECT_TRUE(player->isHidden);
    EXPECT_TRUE(player->isInCave);
}

// Which keys are held, and the velocity the controller then sets (heading +z, no sprint).
struct KeyCase {
    const char* name;
    std::set<int> keys;
    glm::vec3 expected;
};

TEST_F(PlayerTest, MovementKeysSetTheBodyVelocity)
{
    const KeyCase cases[] = {
        {"W", {GLFW_KEY_W}, {0, -8, 8}},
        {"S", {GLFW_KEY_S}, {0, -8, -8}},
        {"W over S", {GLFW_KEY_W, GLFW_KEY_S}, {0, -8, 8}},
        {"none", {}, {0, 0, 0}},
        {"shift W", {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT}, {0, -16, 16}},
        {"shift alone", {GLFW_KEY_LEFT_SHIFT}, {0, 0, 0}},
    };
    for (const KeyCase& c : cases) {
        player->sprintTime = 0.0f;
        heldKeys = c.keys;
        player->advance(0.01f);
        const glm::vec3 v = velocity();
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.name;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.name;
    }
}

TEST_F(PlayerTest, VelocityFollowsTheTurnedHeading)
{
    heldKeys = {GLFW_KEY_A};
    player->advance(0.45f);   // 0.45 s x 200 degrees per second = 90 degrees to the left
    heldKeys = {GLFW_KEY_W};
    player->advance(0.01f);
    EXPECT_NEAR(velocity().x, 8.0f, 1e-3f);
    EXPECT_NEAR(velocity().z, 0.0f, 1e-3f);
}

TEST_F(PlayerTest, AOverDAndTheTurnRate)
{
    heldKeys = {GLFW_KEY_A, GLFW_KEY_D};
    player->advance(0.1f);
    const glm::vec3 both = heading();
    const float angle = 0.1f * 3.4906585f;
    EXPECT_NEAR(both.x, std::sin(angle), 1e-5f);
    EXPECT_NEAR(both.z, std::cos(angle), 1e-5f);

    Player right(playerStartMatrix, new Camera(glm::mat4(1.0f), 0.785398f, 1.6f, 0.1f, 500.0f), nullptr, NO_MODEL);
    heldKeys = {GLFW_KEY_D};
    right.advance(0.1f);
    EXPECT_NEAR(glm::normalize(glm::vec3(right.modelMatrix[2])).x, -std::sin(angle), 1e-5f);
    // Turning keeps the model's scale.
    EXPECT_NEAR(glm::length(glm::vec3(right.modelMatrix[2])), 0.5f, 1e-6f);
}

TEST_F(PlayerTest, SprintRunsOutAndRecoversAfterFiveSeconds)
{
    // 0.25 s frames add up exactly. Frames 1-9 sprint (the 9th passes the 2 s limit and still
    // runs at 16); recovery counts 0.25 per frame from the 9th on and reaches 5 s on frame 28.
    // A sprint's start is an event (for its sound): on frame 1, and again on frame 29.
    heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
    for (int frame = 1; frame <= 29; ++frame) {
        frameEvents.clear();
        player->advance(0.25f);
        const bool starts = frame == 1 || frame == 29;
        EXPECT_EQ(frameEvents, starts ? std::vector<GameEvent>{{GameEventType::SPRINT_STARTED}} : std::vector<GameEvent>{})
            << "frame " << frame;
        const float expectedSpeed = (frame <= 9 || frame == 29) ? 16.0f : 8.0f;
        ASSERT_NEAR(velocity().z, expectedSpeed, 1e-5f) << "frame " << frame;
        if (frame >= 9 && frame <= 27) {
            EXPECT_FALSE(player->canSprint) << "frame " << frame;
        }
        if (frame == 28) {
            EXPECT_TRUE(player->canSprint);
            EXPECT_FLOAT_EQ(player->sprintTime, 0.0f);
            EXPECT_FLOAT_EQ(player->recoveryTime, 0.0f);
        }
    }
}

TEST_F(PlayerTest, OverfullSkunkCannotSprint)
{
    player->isOverfull = true;
    player->carrotsEaten = 11;
    heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
    player->advance(0.5f);
    EXPECT_NEAR(velocity().z, 8.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player->sprintTime, 0.0f);
    EXPECT_EQ(player->carrotsEaten, 11);
}

TEST_F(PlayerTest, MovingSprintBurnsOneCarrotPerSecondStandingSprintNone)
{
    player->carrotsEaten = 3;
    heldKeys = {GLFW_KEY_LEFT_SHIFT};
    for (int i = 0; i < 7; ++i)
        player->advance(0.25f);
    EXPECT_EQ(player->carrotsEaten, 3);
    EXPECT_GT(player->sprintTime, 1.5f);   // standing sprint still uses stamina

    player->sprintTime = 0.0f;
    heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
    for (int i = 0; i < 4; ++i)
        player->advance(0.25f);   // exactly 1 s: not yet more than a second
    EXPECT_EQ(player->carrotsEaten, 3);
    player->advance(0.25f);
    EXPECT_EQ(player->carrotsEaten, 2);
    // What ran past the second counts towards the next carrot.
    EXPECT_FLOAT_EQ(player->sprintHungerTime, 0.25f);
}

TEST_F(PlayerTest, ASprintBeginsOnlyWhenTheSkunkMovesAtSprintSpeed)
{
    // Shift held standing: stamina goes, but no sprint begins (no event, no sound).
    heldKeys = {GLFW_KEY_LEFT_SHIFT};
    frameEvents.clear();
    for (int i = 0; i < 3; ++i) player->advance(0.1f);
    EXPECT_TRUE(frameEvents.empty());
    EXPECT_FALSE(player->isSprinting);
    EXPECT_GT(player->sprintTime, 0.25f);
    // Then W: the sprint begins, once.
    heldKeys = {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_W};
    for (int i = 0; i < 3; ++i) player->advance(0.1f);
    EXPECT_EQ(frameEvents, std::vector<GameEvent>{{GameEventType::SPRINT_STARTED}});
    EXPECT_TRUE(player->isSprinting);
}

TEST_F(PlayerTest, ReleasingTheKeysStopsTheSphereSpinIncluded)
{
    heldKeys = {GLFW_KEY_W};
    player->advance(0.1f);
    player->body->setAngularVelocity(btVector3(3, 0, 1));   // rolling, as on the ground
    heldKeys.clear();
    player->commandMotion();
    EXPECT_EQ(player->body->getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(player->body->getAngularVelocity(), btVector3(0, 0, 0));
    // Standing, it may only fall straight down; walking again frees it.
    EXPECT_EQ(player->body->getLinearFactor(), btVector3(0, 1, 0));
    EXPECT_EQ(player->body->getAngularFactor(), btVector3(0, 0, 0));
    heldKeys = {GLFW_KEY_S};
    player->commandMotion();
    EXPECT_EQ(player->body->getLinearFactor(), btVector3(1, 1, 1));
    EXPECT_EQ(player->body->getAngularFactor(), btVector3(1, 1, 1));
}

TEST_F(PlayerTest, HungerWithNothingToBurnWaitsForTheNextCarrot)
{
    heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
    for (int i = 0; i < 6; ++i)
        player->advance(0.25f);
    EXPECT_EQ(player->carrotsEaten, 0);
    EXPECT_GT(player->sprintHungerTime, 1.0f);
    player->carrotsEaten = 1;   // a carrot is gathered
    heldKeys.clear();
    player->advance(0.01f);
    EXPECT_EQ(player->carrotsEaten, 0);
}

TEST_F(PlayerTest, BurningBelowTheNeedClearsOverfull)
{
    player->carrotsEaten = 10;
    player->isOverfull = true;
    player->sprintHungerTime = 1.5f;
    player->advance(0.01f);
    EXPECT_EQ(player->carrotsEaten, 9);
    EXPECT_FALSE(player->isOverfull);
}

TEST_F(PlayerTest, ZoomIsClampedAndScrollIsConsumedOnce)
{
    const float start = player->camera->fieldOfView;
    scrollAccumulator = 1.0;
    player->advance(0.01f);
    EXPECT_NEAR(player->camera->fieldOfView, start - 0.1f, 1e-6f);
    EXPECT_EQ(scrollAccumulator, 0.0);
    player->advance(0.01f);
    EXPECT_NEAR(player->camera->fieldOfView, start - 0.1f, 1e-6f);

    scrollAccumulator = 100.0;
    player->advance(0.01f);
    EXPECT_FLOAT_EQ(player->camera->fieldOfView, 0.5235988f);
    scrollAccumulator = -100.0;
    player->advance(0.01f);
    EXPECT_FLOAT_EQ(player->camera->fieldOfView, 1.3962634f);

    cameraMode = 1;   // the free camera zooms the same way
    scrollAccumulator = 3.0;
    player->advance(0.01f);
    EXPECT_NEAR(player->camera->fieldOfView, 1.3962634f - 0.3f, 1e-6f);
}

TEST_F(PlayerTest, ScrollCallbackCollectsVerticalOffsets)
{
    scrollCallback(nullptr, 5.0, 1.5);
    scrollCallback(nullptr, 0.0, -0.5);
    EXPECT_DOUBLE_EQ(scrollAccumulator, 1.0);
}

TEST_F(PlayerTest, ProjectionFollowsTheLens)
{
    player->advance(0.01f);
    const glm::mat4 expected = glm::perspective(player->camera->fieldOfView, player->camera->aspectRatio,
                                                player->camera->nearPlane, player->camera->farPlane);
    EXPECT_EQ(player->projectionMatrix, expected);
    EXPECT_FLOAT_EQ(player->projectionMatrix[2][3], -1.0f);
}

TEST_F(PlayerTest, ViewLooksOverTheSkunkFromFiveUnitsTowardsTheCamera)
{
    player->advance(0.01f);
    const glm::vec3 p = player->position();
    const glm::vec3 c = player->camera->position();
    const glm::vec3 eye = p - 5.0f * glm::normalize(p - c);
    expectNear(player->viewMatrix, glm::lookAt(eye, p + glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)), 1e-5f);
}

TEST_F(PlayerTest, FirstTwoReadingsIgnoreTheCursorThenTheMouseOrbitsTheCamera)
{
    // Where the cursor happened to be before the game took it over, and the jump the window
    // system gives it when it captures the cursor on the focus event.
    // The anchor starts behind the skunk (0, 2, -6) and comes along as the skunk drops onto
    // its sphere's centre, 0.5 up; the ignored readings leave it there.
    const glm::vec3 start = anchorOffset();
    for (double jump : {100.0, 320.0}) {
        cursorX = jump;
        player->advance(0.01f);
        EXPECT_NEAR(glm::length(anchorOffset() - start), 0.0f, 1e-5f) << jump;
        EXPECT_EQ(cursorX, 0.0);   // put back for the next reading
    }

    cursorX = 50.0;   // half a radian of yaw, to the right
    player->advance(0.01f);
    const glm::vec3 v = anchorOffset();
    EXPECT_NEAR(v.x, start.z * std::sin(-0.5f), 1e-4f);
    EXPECT_NEAR(v.z, start.z * std::cos(-0.5f), 1e-4f);
    EXPECT_NEAR(v.y, start.y, 1e-4f);
}

// The keys come from the settings: the arrows beside W/S/A/D by default, and a key bound in
// the options in place of the first.
TEST_F(PlayerTest, TheBoundKeysWalkAndTurnTheArrowsToo)
{
    const KeyCase cases[] = {
        {"Up", {GLFW_KEY_UP}, {0, -8, 8}},
        {"Down", {GLFW_KEY_DOWN}, {0, -8, -8}},
        {"Up with Shift", {GLFW_KEY_UP, GLFW_KEY_LEFT_SHIFT}, {0, -16, 16}},
    };
    for (const KeyCase& c : cases) {
        player->sprintTime = 0.0f;
        heldKeys = c.keys;
        player->advance(0.01f);
        EXPECT_NEAR(velocity().z, c.expected.z, 1e-5f) << c.name;
    }
    heldKeys = {GLFW_KEY_LEFT};
    player->advance(0.45f);   // a quarter turn to the left, as A
    EXPECT_NEAR(heading().x, 1.0f, 1e-3f);

    // Walking forward bound to I (the Up arrow stays): W walks no more, I does.
    bindKey(settings, KeyAction::WALK_FORWARD, GLFW_KEY_I);
    newPlayer();
    heldKeys = {GLFW_KEY_W};
    player->advance(0.01f);
    const glm::vec3 still = velocity();
    heldKeys = {GLFW_KEY_I};
    player->advance(0.01f);
    const glm::vec3 walking = velocity();
    settings = Settings();
    EXPECT_NEAR(glm::length(still), 0.0f, 1e-5f);
    EXPECT_NEAR(walking.z, 8.0f, 1e-5f);
}

// The mouse's sensitivity scales the orbit, invert flips its vertical axis, and while paused
// (the options free the cursor) it is neither read nor put back.
TEST_F(PlayerTest, SensitivityScalesTheOrbitInvertFlipsItAndAPauseLeavesTheCursor)
{
    cameraFollows = false;   // the plain orbit: the mouse alone moves the anchor
    struct Case {
        const char* name;
        float sensitivity;
        bool invert;
        double x, y;
    };
    const Case cases[] = {{"1x", 1.0f, false, 20.0, 10.0}, {"2x", 2.0f, false, 20.0, 10.0},
                          {"0.25x", 0.25f, false, 20.0, 10.0}, {"2x inverted", 2.0f, true, 20.0, 10.0},
                          {"4x inverted", 4.0f, true, 20.0, 10.0}};
    float yawAtOne = 0.0f;
    float riseAtOne = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.mouseSensitivity = c.sensitivity;
        settings.invertMouse = c.invert;
        newPlayer();
        primeCursor();
        // Sideways alone (a turn about the vertical), then up or down alone (about the side).
        const glm::vec3 before = anchorOffset();
        cursorX = c.x;
        player->advance(0.01f);
        const glm::vec3 turned = anchorOffset();
        cursorY = c.y;
        player->advance(0.01f);
        const glm::vec3 raised = anchorOffset();
        const float yaw = std::atan2(turned.x, turned.z) - std::atan2(before.x, before.z);
        const float rise = std::asin(raised.y / glm::length(raised)) - std::asin(turned.y / glm::length(turned));
        if (c.sensitivity == 1.0f) {
            yawAtOne = yaw;
            riseAtOne = rise;
            EXPECT_NEAR(std::abs(yaw), 0.2f, 1e-4f);    // 20 cursor units of 0.01 radians
            EXPECT_NEAR(std::abs(rise), 0.1f, 1e-4f);
            continue;
        }
        EXPECT_NEAR(yaw, yawAtOne * c.sensitivity, 1e-4f);
        EXPECT_NEAR(rise, riseAtOne * c.sensitivity * (c.invert ? -1.0f : 1.0f), 1e-4f);
    }
    settings = Settings();

    // Paused: the cursor stays where the player moved it.
    newPlayer();
    primeCursor();
    const glm::vec3 before = anchorOffset();
    paused = true;
    cursorX = 40.0;
    player->advance(0.01f);
    player->placeCamera(0.01f);
    paused = false;
    EXPECT_EQ(cursorX, 40.0);
    EXPECT_NEAR(glm::length(anchorOffset() - before), 0.0f, 1e-5f);
}

TEST_F(PlayerTest, OrbitPitchStaysWithinEightyFiveDegrees)
{
    primeCursor();
    const float radius = glm::length(player->camera->position() - player->position());
    for (double dy : {40.0, 400.0, -4000.0, 4000.0}) {
        cursorY = dy;
        player->advance(0.01f);
        const glm::vec3 v = player->camera->position() - player->position();
        const float elevation = std::asin(v.y / glm::length(v));
        EXPECT_LE(std::fabs(elevation), 1.4835299f + 1e-4f) << dy;
        EXPECT_NEAR(glm::length(v), radius, 1e-3f) << dy;
        EXPECT_TRUE(finite(player->viewMatrix));
    }
    cursorY = 400.0;
    player->advance(0.01f);
    const glm::vec3 v = player->camera->position() - player->position();
    EXPECT_NEAR(std::asin(v.y / glm::length(v)), 1.4835299f, 1e-3f);
}

TEST_F(PlayerTest, CameraStraightAboveOrOnTheSkunkGivesNoNaN)
{
    primeCursor();
    const glm::mat4 before = player->viewMatrix;
    for (const glm::vec3& offset : {glm::vec3(0, 5, 0), glm::vec3(0, -5, 0), glm::vec3(0, 0, 0)}) {
        player->camera->modelMatrix[3] = glm::vec4(player->position() + offset, 1.0f);
        cursorX = 30.0;
        cursorY = 30.0;
        player->advance(0.01f);
        EXPECT_TRUE(finite(player->viewMatrix)) << offset.y;
        EXPECT_TRUE(finite(player->camera->modelMatrix)) << offset.y;
        // The last usable direction is kept: the view is the one from before.
        expectNear(player->viewMatrix, before, 1e-4f);
    }
}

TEST_F(PlayerTest, SwitchingCameraModeTwiceRestoresBothPoses)
{
    primeCursor();
    cursorX = 80.0;
    player->advance(0.01f);   // orbit the player camera somewhere
    cursorX = 0.0;
    const glm::mat4 playerPose = player->camera->modelMatrix;

    cameraMode = 1;
    player->advance(0.01f);
    // The free camera starts where it was parked at construction, in front of the cave.
    EXPECT_NEAR(glm::length(player->camera->position() - glm::vec3(0, 2, 6)), 0.0f, 1e-5f);
    heldKeys = {GLFW_KEY_W, GLFW_KEY_Q};
    cursorX = 20.0;
    player->advance(0.5f);
    heldKeys.clear();
    cursorX = 0.0;
    const glm::mat4 freePose = player->camera->modelMatrix;
    EXPECT_EQ(player->viewMatrix, player->camera->inverseModelMatrix);

    cameraMode = 0;
    player->advance(0.01f);
    expectNear(player->camera->modelMatrix, playerPose, 1e-5f);

    cameraMode = 1;
    player->advance(0.01f);
    expectNear(player->camera->modelMatrix, freePose, 1e-5f);
}

TEST_F(PlayerTest, FreeCameraFliesAlongItsOwnAxesAndLeavesTheSkunk)
{
    heldKeys = {GLFW_KEY_W};
    player->advance(0.01f);   // the skunk walks off with (0, -8, 8)
    cameraMode = 1;
    heldKeys.clear();
    player->advance(0.01f);
    const glm::vec3 start = player->camera->position();
    heldKeys = {GLFW_KEY_S};
    player->advance(0.5f);
    EXPECT_NEAR(player->camera->position().z, start.z + 5.0f, 1e-4f);   // speed 10 along +z
    heldKeys = {GLFW_KEY_E, GLFW_KEY_LEFT_SHIFT};
    player->advance(0.1f);
    EXPECT_NEAR(player->camera->position().y, start.y - 5.0f, 1e-4f);   // speed 50 down
    // The skunk is not steered in this mode: its body keeps the last velocity set.
    EXPECT_NEAR(velocity().z, 8.0f, 1e-6f);
    EXPECT_NEAR(velocity().y, -8.0f, 1e-6f);
    EXPECT_FLOAT_EQ(player->sprintTime, 0.0f);
}

TEST_F(PlayerTest, HeldCarrotHoversSpinsThenDropsOutOfSight)
{
    Geometry carrot(glm::translate(glm::mat4(1.0f), glm::vec3(4.0f, 0.0f, 4.0f)), "no-such-dir/carrot.dae");
    player->advance(0.01f);   // the skunk takes its body's place
    player->heldCarrot = &carrot;
    player->advance(0.5f);
    EXPECT_EQ(glm::vec3(carrot.position()), player->position() + glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_NEAR(glm::normalize(glm::vec3(carrot.modelMatrix[2])).x, std::sin(0.5f * M_PI), 1e-5f);
    for (int i = 0; i < 3; ++i)
        player->advance(0.5f);   // eatTimer reaches 2.0
    ASSERT_EQ(player->heldCarrot, &carrot);
    const glm::vec3 hovering = carrot.position();
    player->advance(0.5f);
    EXPECT_EQ(player->heldCarrot, nullptr);
    EXPECT_FLOAT_EQ(player->eatTimer, 0.0f);
    EXPECT_NEAR(glm::length(carrot.position() - (hovering - glm::vec3(0.0f, 300.0f, 0.0f))), 0.0f, 1e-3f);
}

TEST_F(PlayerTest, FullOnceEnoughCarrotsAndSprayWearsOff)
{
    player->carrotsEaten = 10;
    player->isSpraying = true;
    player->advance(1.5f);
    EXPECT_TRUE(player->isFull);
    EXPECT_TRUE(player->isSpraying);
    player->advance(1.5f);   // exactly 3 s: not yet over
    EXPECT_TRUE(player->isSpraying);
    player->advance(0.1f);
    EXPECT_FALSE(player->isSpraying);
    EXPECT_FLOAT_EQ(player->sprayTime, 0.0f);
    player->carrotsEaten = 2;
    player->advance(0.1f);
    EXPECT_TRUE(player->isFull);   // never cleared by play
}

// ---- the follow camera ----

TEST_F(PlayerTest, WalkingOutOfTheCaveLooksAheadOverTheSkunkEveryFrame)
{
    // Three seconds of W from the start, out through the opening (+z), at 60, 20 and 4 frames a
    // second. From the day's start, and from an anchor left in front of the opening (where the
    // orbit used to start it, and where a restart used to keep it): the skunk no longer passes
    // under the anchor, so the view never swings down through the vertical; it comes round and
    // looks ahead over the skunk.
    struct Case {
        std::string name;
        bool anchorInFront;
        float framesPerSecond;
    };
    const std::vector<Case> cases = {
        {"from the day's start, 60 fps", false, 60.0f},
        {"from the day's start, 20 fps", false, 20.0f},
        {"from the day's start, 4 fps", false, 4.0f},
        {"anchor in front of the opening, 60 fps", true, 60.0f},
        {"anchor in front of the opening, 4 fps", true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newPlayer();
        if (c.anchorInFront)
            player->camera->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 6.0f)));
        heldKeys = {GLFW_KEY_W};
        const float frame = 1.0f / c.framesPerSecond;
        float steepest = -90.0f;
        const int frames = static_cast<int>(3.0f * c.framesPerSecond);
        for (int i = 0; i < frames; ++i) {
            walkFrame(frame);
            steepest = std::max(steepest, degreesBelowHorizon());
            ASSERT_LT(degreesBelowHorizon(), 60.0f) << "frame " << i;
            ASSERT_TRUE(finite(player->viewMatrix)) << "frame " << i;
            // From the day's start the eye is behind the skunk and looks the way it walks,
            // every frame.
            if (!c.anchorInFront) {
                ASSERT_LT(eye().z, player->position().z) << "frame " << i;
                ASSERT_GT(viewDirection().z, 0.9f) << "frame " << i;
            }
        }
        // Either way it ends behind the skunk, looking ahead over it.
        EXPECT_GT(player->position().z, 20.0f);
        EXPECT_LT(eye().z, player->position().z - 4.0f);
        EXPECT_GT(viewDirection().z, 0.9f);
        std::printf("%s: steepest view %.1f degrees below the horizon\n", c.name.c_str(), steepest);
        heldKeys.clear();
    }
}

TEST_F(PlayerTest, TurningWhileWalkingBringsTheEyeRoundBehindWithinASecond)
{
    // W held throughout; A for 0.45 s turns the skunk 90 degrees to the left. A second after
    // the turn has ended, the eye is behind the new heading. While walking straight on the
    // anchor comes along without turning.
    for (const float framesPerSecond : {60.0f, 20.0f, 4.0f}) {
        SCOPED_TRACE(framesPerSecond);
        newPlayer();
        const float frame = 1.0f / framesPerSecond;
        heldKeys = {GLFW_KEY_W};
        walkFrame(frame);
        const glm::vec3 straight = anchorOffset();
        for (int i = 0; i < 3; ++i)
            walkFrame(frame);
        EXPECT_NEAR(glm::distance(anchorOffset(), straight), 0.0f, 1e-4f) << "walking straight turned the anchor";

        heldKeys = {GLFW_KEY_W, GLFW_KEY_A};
        for (float t = 0.0f; t < 0.45f - 1e-4f; t += frame)
            walkFrame(frame);
        heldKeys = {GLFW_KEY_W};
        for (float t = 0.0f; t < 1.0f - 1e-4f; t += frame)
            walkFrame(frame);
        const glm::vec3 h = heading();
        const glm::vec3 toEye = eye() - player->position();
        const glm::vec2 behind = -glm::normalize(glm::vec2(h.x, h.z));
        const float degreesOff =
            std::acos(std::clamp(glm::dot(glm::normalize(glm::vec2(toEye.x, toEye.z)), behind), -1.0f, 1.0f)) * 57.29578f;
        EXPECT_LT(degreesOff, 15.0f);
        // The anchor kept its distance and height over the skunk.
        EXPECT_NEAR(glm::length(anchorOffset()), glm::length(straight), 1e-3f);
        EXPECT_NEAR(anchorOffset().y, straight.y, 1e-3f);
        heldKeys.clear();
    }
}

TEST_F(PlayerTest, TheMouseOrbitsAtOnceWhileTheSkunkWalksAndTurns)
{
    // In the middle of a turn an ease is due; the mouse's half radian comes instead, whole, in
    // the same frame.
    primeCursor();
    heldKeys = {GLFW_KEY_W, GLFW_KEY_A};
    for (int i = 0; i < 10; ++i)
        walkFrame(1.0f / 60.0f);
    const glm::vec3 before = anchorOffset();
    cursorX = 50.0;
    walkFrame(1.0f / 60.0f);
    const glm::vec3 after = anchorOffset();
    const float turned = std::remainder(std::atan2(after.x, after.z) - std::atan2(before.x, before.z), 6.2831853f);
    EXPECT_NEAR(turned, -0.5f, 1e-4f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    heldKeys.clear();
}

TEST_F(PlayerTest, NeitherCameraLooksPastStraightUpOrDown)
{
    // A huge flick of the mouse, or a long drag, up or down, in the skunk's camera (following
    // or staying) and in the free camera: the view stops short of the vertical, upright and
    // still facing the way it did over the ground (past the vertical it would face back, the
    // world upside down). The free camera stops 85 degrees from the horizon; the skunk's camera
    // pitches its anchor 85 degrees, so its view, aimed over the skunk, stops at about that.
    struct Case {
        std::string name;
        int mode;
        bool follows;
        double perFrame;   // cursor units down a frame
        int frames;
    };
    const std::vector<Case> cases = {
        {"skunk's camera, huge flick down", 0, true, 1e5, 1},
        {"skunk's camera, huge flick up", 0, true, -1e5, 1},
        {"skunk's camera, long drag down", 0, true, 25.0, 80},
        {"skunk's camera staying, huge flick down", 0, false, 1e5, 1},
        {"skunk's camera staying, huge flick up", 0, false, -1e5, 1},
        {"free camera, huge flick down", 1, true, 1e5, 1},
        {"free camera, huge flick up", 1, true, -1e5, 1},
        {"free camera, four thousand down", 1, true, 4000.0, 1},
        {"free camera, long drag up", 1, true, -25.0, 80},
        {"free camera, long drag down", 1, true, 25.0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cameraMode = c.mode;
        cameraFollows = c.follows;
        newPlayer();
        primeCursor();
        const glm::vec3 facing = viewDirection();
        const glm::vec2 across = glm::normalize(glm::vec2(facing.x, facing.z));
        const float steepest = c.mode == 1 ? 85.0f : 87.0f;
        for (int i = 0; i < c.frames; ++i) {
            cursorY = c.perFrame;
            player->advance(1.0f / 60.0f);
            ASSERT_TRUE(finite(player->viewMatrix)) << "frame " << i;
            ASSERT_LE(std::fabs(degreesBelowHorizon()), steepest + 1e-2f) << "frame " << i;
            ASSERT_GT(glm::inverse(player->viewMatrix)[1].y, 0.0f) << "upside down, frame " << i;
            const glm::vec3 now = viewDirection();
            ASSERT_GT(glm::dot(glm::vec2(now.x, now.z), across), 0.0f) << "turned over the top, frame " << i;
        }
        // Far enough to reach the limit: it stops there.
        if (c.mode == 1) {
            EXPECT_NEAR(std::fabs(degreesBelowHorizon()), 85.0f, 1e-2f);
        } else {
            EXPECT_GT(std::fabs(degreesBelowHorizon()), 80.0f);
        }
    }
}

TEST_F(PlayerTest, ARestartPutsTheCameraBehindTheSkunkFacingTheOpening)
{
    // The last day left the camera in front of the skunk, far from the start; the restart puts
    // the skunk back (as restartGame does) and the camera behind it, whichever camera is active.
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        newPlayer();
        primeCursor();
        heldKeys = {GLFW_KEY_W, GLFW_KEY_D};
        for (int i = 0; i < 60; ++i)
            walkFrame(1.0f / 30.0f);
        heldKeys.clear();
        cursorX = 314.0;   // half a turn: the camera in front of the skunk
        walkFrame(1.0f / 30.0f);
        cameraMode = mode;
        walkFrame(1.0f / 30.0f);
        const glm::mat4 freePose = player->camera->modelMatrix;

        player->setModelMatrix(playerStartMatrix);
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(0.0f, 0.5f, 0.0f));
        player->body->setCenterOfMassTransform(start);
        player->placeCameraBehind();
        if (mode == 1) {
            // The free camera stays where it was; the skunk's camera is behind on the way back.
            EXPECT_EQ(player->camera->modelMatrix, freePose);
            cameraMode = 0;
        }
        walkFrame(1.0f / 30.0f);
        EXPECT_NEAR(glm::distance(anchorOffset(), glm::vec3(0.0f, 2.0f, -6.0f)), 0.0f, 1e-4f);
        EXPECT_LT(eye().z, -4.0f);
        EXPECT_NEAR(eye().x, 0.0f, 1e-4f);
        EXPECT_GT(viewDirection().z, 0.99f);   // out of the opening
        EXPECT_LT(degreesBelowHorizon(), 10.0f);
    }
}

TEST_F(PlayerTest, TheCameraBehindATurnedSkunk)
{
    // Behind whatever way the skunk faces, at the start distance and height.
    struct Case {
        std::string name;
        float turn;   // radians to the left
        glm::vec3 expected;
    };
    const std::vector<Case> cases = {
        {"facing the opening", 0.0f, {0.0f, 2.0f, -6.0f}},
        {"facing +x", 1.5707963f, {-6.0f, 2.0f, 0.0f}},
        {"facing the back wall", 3.14159265f, {0.0f, 2.0f, 6.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->setModelMatrix(glm::rotate(playerStartMatrix, c.turn, glm::vec3(0.0f, 1.0f, 0.0f)));
        player->placeCameraBehind();
        EXPECT_NEAR(glm::distance(anchorOffset(), c.expected), 0.0f, 1e-4f);
    }
}

TEST_F(PlayerTest, WithTheCameraStayingTheAnchorStaysPut)
{
    // The setting that keeps the orbit as it was: the anchor stays at its place in the world
    // while the skunk walks and turns; following, it comes along.
    for (const bool follows : {false, true}) {
        SCOPED_TRACE(follows ? "follows" : "stays");
        cameraFollows = follows;
        newPlayer();
        primeCursor();
        const glm::vec3 anchor = player->camera->position();
        heldKeys = {GLFW_KEY_W};
        for (int i = 0; i < 30; ++i)
            walkFrame(1.0f / 30.0f);
        heldKeys = {GLFW_KEY_W, GLFW_KEY_A};
        for (int i = 0; i < 15; ++i)
            walkFrame(1.0f / 30.0f);
        heldKeys.clear();
        if (follows) {
            EXPECT_GT(glm::distance(player->camera->position(), anchor), 5.0f);
        } else {
            EXPECT_NEAR(glm::distance(player->camera->position(), anchor), 0.0f, 1e-4f);
        }
        cameraFollows = true;
    }
}

}   // namespace
