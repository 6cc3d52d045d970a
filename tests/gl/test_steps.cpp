// The drawing between the game's fixed steps, on the seeded world: after a step the skunk, the
// eagle and the carrot being eaten are drawn where the frame stands between that step and the
// one before (a quarter of the way when a quarter of the next step's time has gone by), the
// eagle's jump home is drawn at once, a turn is drawn as a turn at the stepped size (and a
// larger turn than any step's, or the eagle's change of state, at the new pose), the stepped
// poses come back for whatever reads the game
// after the frame, and nothing moves while the game is over or before the day's first step.
// Each step is taken from known poses and leaves known poses, so every drawn pose is a figure.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "SavedGlobals.h"
#include "TestWorld.h"
#include "app/GameSteps.h"
#include "app/Input.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/Player.h"
#include "globals.h"
#include "scene/Geometry.h"

namespace {

// A pose at position, turned by heading (radians) about the vertical.
glm::mat4 pose(const glm::vec3& position, float heading)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), position), heading, glm::vec3(0.0f, 1.0f, 0.0f));
}

// Which way a drawn pose faces: the heading of its own z axis.
float headingOf(const glm::mat4& model) { return std::atan2(model[2][0], model[2][2]); }

// The drawn pose is a position and a heading, and still a rotation to the eye: its axes keep
// their length and stay square to one another, to a thousandth.
void expectDrawnAt(const glm::mat4& drawn, const glm::vec3& position, float heading, const std::string& what)
{
    SCOPED_TRACE(what);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(drawn[3][axis], position[axis], 1e-4f) << "position " << axis;
        EXPECT_NEAR(glm::length(glm::vec3(drawn[axis])), 1.0f, 1e-3f) << "axis " << axis;
    }
    EXPECT_NEAR(glm::dot(glm::vec3(drawn[0]), glm::vec3(drawn[2])), 0.0f, 1e-3f);
    EXPECT_NEAR(headingOf(drawn), heading, 1e-3f);
}

// The poses of the three things drawn between steps.
struct Poses {
    glm::mat4 skunk;
    glm::mat4 eagle;
    glm::mat4 carrot;
};

class Steps : public ::testing::Test {
protected:
    void SetUp() override
    {
        SeededWorldOptions options;
        options.seed = 5;
        if (!testWorld(options))
            GTEST_SKIP();
        saved.emplace();
        restartGame();
        ASSERT_FALSE(carrots.empty());
        carrot = carrots.front().get();
        carrotPlaced = carrot->modelMatrix;
        // A carrot being eaten, a tenth of a second into its meal.
        player->heldCarrot = carrot;
        player->eatTimer = 0.1f;
    }

    void TearDown() override
    {
        if (!saved)
            return;
        restoreSteppedPoses();
        player->heldCarrot = nullptr;
        player->eatTimer = 0.0f;
        carrot->setModelMatrix(carrotPlaced);
        saved->restore();
        restartGame();
    }

    // One step of the game taken from the poses from; what the step made of them is then
    // replaced by the poses to, as if the rules had moved them there.
    void stepBetween(const Poses& from, const Poses& to)
    {
        player->setModelMatrix(from.skunk);
        eagle->setModelMatrix(from.eagle);
        carrot->setModelMatrix(from.carrot);
        gameStep();
        ASSERT_FALSE(gameOver);
        ASSERT_EQ(player->heldCarrot, carrot);
        player->setModelMatrix(to.skunk);
        eagle->setModelMatrix(to.eagle);
        carrot->setModelMatrix(to.carrot);
    }

    // After restoreSteppedPoses: the stepped poses exactly, matrices and inverses alike.
    void expectStepped(const Poses& to) const
    {
        EXPECT_EQ(player->modelMatrix, to.skunk);
        EXPECT_EQ(eagle->modelMatrix, to.eagle);
        EXPECT_EQ(carrot->modelMatrix, to.carrot);
        EXPECT_EQ(player->inverseModelMatrix, glm::inverse(to.skunk));
        EXPECT_EQ(eagle->inverseModelMatrix, glm::inverse(to.eagle));
        EXPECT_EQ(carrot->inverseModelMatrix, glm::inverse(to.carrot));
    }

    std::optional<SavedGlobals> saved;
    Geometry* carrot = nullptr;
    glm::mat4 carrotPlaced{1.0f};
};

// A step's moves: the skunk 0.4 along x and 0.8 along z, turning 0.04 rad; the eagle 0.3, 0.1
// and -0.4; the carrot hovering over the skunk, turning 3 degrees as the meal turns it. A
// quarter and three quarters of the next step's time on, each is drawn a quarter and three
// quarters of the way.
TEST_F(Steps, TheFrameDrawsTheSkunkTheEagleAndTheCarrotWhereItStandsBetweenTwoSteps)
{
    const float turn = 3.14159265f / 60.0f;
    const Poses from{pose({10.0f, 2.0f, 5.0f}, 0.3f), pose({5.0f, 20.0f, -3.0f}, -1.0f), pose({10.0f, 4.0f, 5.0f}, 0.5f)};
    const Poses to{pose({10.4f, 2.0f, 5.8f}, 0.34f), pose({5.3f, 20.1f, -3.4f}, -1.0f),
                   pose({10.4f, 4.0f, 5.8f}, 0.5f + turn)};
    stepBetween(from, to);

    struct Case {
        const char* name;
        double frameTime;   // of the frame after the step, in steps: where it leaves the frame
        float between;
        glm::vec3 skunk, eagle, carrot;   // drawn here
        float skunkHeading, carrotHeading;
    };
    const Case cases[] = {
        {"a quarter of a step on", 0.25, 0.25f, {10.1f, 2.0f, 5.2f}, {5.075f, 20.025f, -3.1f}, {10.1f, 4.0f, 5.2f},
         0.31f, 0.5f + 0.25f * turn},
        // Half a step more: three quarters between the same two steps.
        {"three quarters of a step on", 0.5, 0.75f, {10.3f, 2.0f, 5.6f}, {5.225f, 20.075f, -3.3f}, {10.3f, 4.0f, 5.6f},
         0.33f, 0.5f + 0.75f * turn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dayClock.addFrame(c.frameTime * FixedStep::STEP), 0);
        ASSERT_NEAR(dayClock.betweenSteps(), c.between, 1e-5f);
        placeForDrawing();
        expectDrawnAt(player->modelMatrix, c.skunk, c.skunkHeading, "skunk");
        expectDrawnAt(eagle->modelMatrix, c.eagle, -1.0f, "eagle");
        expectDrawnAt(carrot->modelMatrix, c.carrot, c.carrotHeading, "carrot");
        EXPECT_NEAR(glm::length(glm::vec3(player->inverseModelMatrix * player->modelMatrix * glm::vec4(1.0f, 2.0f, 3.0f, 1.0f))
                                - glm::vec3(1.0f, 2.0f, 3.0f)),
                    0.0f, 1e-4f)
            << "the inverse follows the drawn pose";
        restoreSteppedPoses();
        expectStepped(to);
    }
}

// A step moves the eagle half a unit at most; more than 3 units in one step is its jump home
// after a retreat, drawn where it lands at once, while the skunk and the carrot are still drawn
// between their steps.
TEST_F(Steps, TheEaglesJumpHomeIsDrawnAtOnce)
{
    struct Case {
        const char* name;
        glm::vec3 eagleMove;
        bool blended;
    };
    const Case cases[] = {
        {"half a unit: a step's flight", {0.3f, 0.0f, -0.4f}, true},
        {"2.9 units", {0.0f, 2.9f, 0.0f}, true},
        {"3.1 units", {3.1f, 0.0f, 0.0f}, false},
        {"home, across the sky", {-40.0f, 10.0f, 30.0f}, false},
    };
    ASSERT_EQ(dayClock.addFrame(0.25 * FixedStep::STEP), 0);
    const glm::vec3 eagleFrom(5.0f, 20.0f, -3.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Poses from{pose({10.0f, 2.0f, 5.0f}, 0.0f), pose(eagleFrom, 0.0f), pose({10.0f, 4.0f, 5.0f}, 0.0f)};
        const Poses to{pose({10.4f, 2.0f, 5.0f}, 0.0f), pose(eagleFrom + c.eagleMove, 0.0f),
                       pose({10.4f, 4.0f, 5.0f}, 0.0f)};
        stepBetween(from, to);
        ASSERT_NEAR(dayClock.betweenSteps(), 0.25f, 1e-5f);
        placeForDrawing();
        expectDrawnAt(eagle->modelMatrix, eagleFrom + (c.blended ? 0.25f : 1.0f) * c.eagleMove, 0.0f, "eagle");
        expectDrawnAt(player->modelMatrix, {10.1f, 2.0f, 5.0f}, 0.0f, "skunk");
        expectDrawnAt(carrot->modelMatrix, {10.1f, 4.0f, 5.0f}, 0.0f, "carrot");
        restoreSteppedPoses();
        expectStepped(to);
    }
}

// Nothing is drawn between steps when there are no two steps of this game to draw between: the
// game is over (the end's pose stays as the end left it), or a new day has taken no step yet.
TEST_F(Steps, NothingMovesWhileTheGameIsOverOrBeforeTheDaysFirstStep)
{
    const Poses from{pose({10.0f, 2.0f, 5.0f}, 0.0f), pose({5.0f, 20.0f, -3.0f}, 0.0f), pose({10.0f, 4.0f, 5.0f}, 0.0f)};
    const Poses to{pose({10.4f, 2.0f, 5.0f}, 0.2f), pose({5.3f, 20.0f, -3.0f}, 0.0f), pose({10.4f, 4.0f, 5.0f}, 0.1f)};
    stepBetween(from, to);
    ASSERT_EQ(dayClock.addFrame(0.5 * FixedStep::STEP), 0);
    gameOver = true;
    placeForDrawing();
    expectStepped(to);
    restoreSteppedPoses();
    expectStepped(to);
    gameOver = false;

    restartGame();
    const Poses start{player->modelMatrix, eagle->modelMatrix, carrot->modelMatrix};
    ASSERT_EQ(dayClock.addFrame(0.5 * FixedStep::STEP), 0);
    placeForDrawing();
    expectStepped(start);
    restoreSteppedPoses();
    expectStepped(start);
}

// The axes' lengths of a pose: its size along each of them.
glm::vec3 sizeOf(const glm::mat4& model)
{
    return glm::vec3(glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), glm::length(glm::vec3(model[2])));
}

// The drawn eagle is whole: its size that of its stepped pose, and the normal matrix the draw
// makes of it (the transposed inverse's upper 3 x 3) finite.
void expectWhole(const glm::mat4& stepped, const std::string& what)
{
    SCOPED_TRACE(what);
    const glm::vec3 drawn = sizeOf(eagle->modelMatrix);
    const glm::vec3 own = sizeOf(stepped);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(drawn[axis], own[axis], 1e-4f) << "axis " << axis;
    const glm::mat3 normalMatrix = glm::transpose(glm::mat3(eagle->inverseModelMatrix));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_TRUE(std::isfinite(normalMatrix[c][r]) && std::fabs(normalMatrix[c][r]) < 10.0f)
                << "normal matrix " << c << " " << r << ": " << normalMatrix[c][r];
}

// A dive in the real hunt. The skunk stands in the open, the eagle circles with its dive due,
// the skunk 60 units away on the side its beak faces away from. In the step the dive begins (its state
// changes) the eagle is drawn at its new pose; in the next it turns half round to face the
// skunk, too large a turn for one step's flight: drawn at its new pose too. Home again after
// a retreat, it is drawn at home at once. Whole in every one of these frames.
TEST_F(Steps, TheEagleIsDrawnWholeInTheStepsItsDiveBeginsAndItComesHome)
{
    const glm::vec3 skunkAt(30.0f, 3.0f, 30.0f);
    btTransform open;
    open.setIdentity();
    open.setOrigin(btVector3(skunkAt.x, skunkAt.y, skunkAt.z));
    player->body->setWorldTransform(open);
    player->body->getMotionState()->setWorldTransform(open);
    player->setModelMatrix(glm::translate(glm::mat4(1.0f), skunkAt) * playerStartMatrix);
    player->heldCarrot = nullptr;
    eagle->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(-30.0f, 30.0f, 30.0f)));
    eagle->state = CIRCLING;
    eagle->circleTimer = eagle->circleDuration;

    struct Step {
        const char* name;
        EagleState before, after;
    };
    const Step steps[] = {{"the dive begins", CIRCLING, ATTACKING}, {"the turn to face the skunk", ATTACKING, ATTACKING}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(eagle->state, step.before);
        gameStep();
        ASSERT_FALSE(gameOver);
        ASSERT_EQ(eagle->state, step.after) << "the skunk was hidden";
        const glm::mat4 stepped = eagle->modelMatrix;
        // A quarter and half of the next step's time on.
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_EQ(dayClock.addFrame(0.25 * FixedStep::STEP), 0);
            placeForDrawing();
            EXPECT_EQ(eagle->modelMatrix, stepped) << "drawn at the step's pose";
            expectWhole(stepped, step.name);
            restoreSteppedPoses();
        }
        dayClock.addFrame(0.5 * FixedStep::STEP);   // on to the next step's time
    }
    // It faces the skunk: local -x along the way to it.
    const glm::vec3 minusX = -glm::normalize(glm::vec3(eagle->modelMatrix[0]));
    EXPECT_GT(glm::dot(minusX, glm::vec3(1.0f, 0.0f, 0.0f)), 0.95f);

    // A retreat that has climbed far enough: the next step ends it at home.
    eagle->state = RETREATING;
    glm::mat4 far = eagle->modelMatrix;
    far[3] = glm::vec4(skunkAt + glm::vec3(0.0f, 45.0f, 0.0f), 1.0f);
    eagle->setModelMatrix(far);
    gameStep();
    ASSERT_EQ(eagle->state, CIRCLING);
    ASSERT_EQ(dayClock.addFrame(0.5 * FixedStep::STEP), 0);
    placeForDrawing();
    EXPECT_EQ(eagle->modelMatrix, eagle->homeMatrix) << "drawn at home at once";
    expectWhole(eagle->homeMatrix, "home");
    restoreSteppedPoses();
}

// Between two steps of one flight a turn is drawn as a turn, at its share of the way round,
// with the stepped size: a dive's facing narrows the eagle (columns shorter than 1), a turn
// of 29 degrees is drawn a quarter of the way round, a turn of 172 degrees (larger than any
// step's) at the new pose at once.
TEST_F(Steps, ATurnBetweenTwoStepsIsDrawnAsATurnWithTheSteppedSize)
{
    const auto narrowed = [](glm::mat4 model, float share) {
        model[0] *= share;
        model[2] *= share;
        return model;
    };
    struct Case {
        const char* name;
        glm::mat4 eagleFrom, eagleTo;
        bool blended;
        float drawnHeading;
    };
    const glm::vec3 a(5.0f, 20.0f, -3.0f), b(5.3f, 20.1f, -3.4f);
    const Case cases[] = {
        {"29 degrees", pose(a, 0.0f), pose(b, 0.5f), true, 0.125f},
        {"29 degrees, narrowed by the dive", narrowed(pose(a, 0.0f), 0.8f), narrowed(pose(b, 0.5f), 0.7f), true, 0.125f},
        {"172 degrees", pose(a, 0.0f), pose(b, 3.0f), false, 3.0f},
    };
    ASSERT_EQ(dayClock.addFrame(0.25 * FixedStep::STEP), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Poses from{pose({10.0f, 2.0f, 5.0f}, 0.0f), c.eagleFrom, pose({10.0f, 4.0f, 5.0f}, 0.0f)};
        const Poses to{pose({10.4f, 2.0f, 5.0f}, 0.0f), c.eagleTo, pose({10.4f, 4.0f, 5.0f}, 0.0f)};
        stepBetween(from, to);
        ASSERT_NEAR(dayClock.betweenSteps(), 0.25f, 1e-5f);
        placeForDrawing();
        expectWhole(c.eagleTo, c.name);
        EXPECT_NEAR(headingOf(eagle->modelMatrix), c.drawnHeading, 1e-4f);
        const glm::vec3 at = c.blended ? a + 0.25f * (b - a) : b;
        EXPECT_NEAR(glm::distance(eagle->position(), at), 0.0f, 1e-4f);
        // The axes stay square to one another.
        EXPECT_NEAR(glm::dot(glm::vec3(eagle->modelMatrix[0]), glm::vec3(eagle->modelMatrix[2])), 0.0f, 1e-4f);
        restoreSteppedPoses();
        expectStepped(to);
    }
}

} // namespace
