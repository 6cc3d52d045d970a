// The skunk's controller without a window: keys and the cursor come through the input seam,
// the body is read back for the velocity the controller sets. No GL: the model path does not
// exist, so the player has no surfaces.
#include <cmath>
#include <set>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "game/Player.h"   // brings GLEW before GLFW
#include "game/GameEvents.h"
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

    Player* player;
};

TEST_F(PlayerTest, ConstructionPlacesCameraAndBody)
{
    EXPECT_EQ(player->camera->position(), glm::vec3(0.0f, 2.0f, 6.0f));
    EXPECT_EQ(player->savedCameraMatrix, player->camera->modelMatrix);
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
    for (double jump : {100.0, 320.0}) {
        cursorX = jump;
        player->advance(0.01f);
        EXPECT_NEAR(glm::length(player->camera->position() - glm::vec3(0, 2, 6)), 0.0f, 1e-5f) << jump;
        EXPECT_EQ(cursorX, 0.0);   // put back for the next reading
    }

    cursorX = 50.0;   // half a radian of yaw, to the right
    player->advance(0.01f);
    const glm::vec3 v = player->camera->position() - player->position();
    EXPECT_NEAR(v.x, 6.0f * std::sin(-0.5f), 1e-4f);
    EXPECT_NEAR(v.z, 6.0f * std::cos(-0.5f), 1e-4f);
    EXPECT_NEAR(v.y, 1.5f, 1e-4f);   // the skunk's sphere centre is at 0.5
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
    // The free camera starts where the camera was at construction.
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

}   // namespace
