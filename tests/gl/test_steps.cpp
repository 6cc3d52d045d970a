// The drawing between the game's fixed steps, on the seeded world: after a step the skunk, the
// eagle and the carrot being eaten are drawn where the frame stands between that step and the
// one before (a quarter of the way when a quarter of the next step's time has gone by), the
// eagle's jump home is drawn at once, the stepped poses come back for whatever reads the game
// after the frame, and nothing moves while the game is over or before the day's first step.
// Each step is taken from known poses and leaves known poses, so every drawn pose is a figure.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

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

} // namespace
