// The eagle's hunt: circling, the attack and its speed, breaking off, the retreat and the
// transition frames. No GL: the eagle's model path does not exist, so it has no surfaces.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "game/Eagle.h"
#include "globals.h"

namespace {

const char* NO_MODEL = "no-such-dir/eagle.dae";

glm::mat4 at(const glm::vec3& p) { return glm::translate(glm::mat4(1.0f), p); }

bool finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

class EagleTest : public ::testing::Test {
protected:
    EagleTest() : eagle(eagleStartMatrix, NO_MODEL) {}
    glm::vec3 position() const { return eagle.position(); }
    float distanceTo(const glm::vec3& p) const { return glm::length(p - eagle.position()); }
    Eagle eagle;
};

TEST_F(EagleTest, StartsCirclingAtHomeWithTheGivenConstants)
{
    EXPECT_EQ(eagle.state, CIRCLING);
    EXPECT_EQ(eagle.homeMatrix, eagleStartMatrix);
    EXPECT_FLOAT_EQ(eagle.circleDuration, 15.0f);
    EXPECT_FLOAT_EQ(eagle.catchDistance, 1.0f);
    EXPECT_FLOAT_EQ(eagle.abortRadius, 13.0f);
}

TEST_F(EagleTest, CirclesTheWorldAxisAtHalfARadianPerSecond)
{
    // From (0, 30, -45): a quarter turn about +y in pi seconds ends at (-45, 30, 0).
    const int frames = 100;
    const float dt = static_cast<float>(M_PI) / frames;
    for (int i = 0; i < frames; ++i)
        eagle.hunt(dt, glm::vec3(0.0f), true, false);
    EXPECT_NEAR(position().x, -45.0f, 1e-3f);
    EXPECT_NEAR(position().y, 30.0f, 1e-4f);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    EXPECT_EQ(eagle.state, CIRCLING);
}

TEST_F(EagleTest, FirstAttackStartsAfterFifteenSecondsOfVisibleCircling)
{
    // 0.25 s frames add up exactly: after 60 frames the timer is 15, not above it.
    for (int i = 0; i < 60; ++i) {
        eagle.hunt(0.25f, glm::vec3(0.0f), false, false);
        ASSERT_EQ(eagle.state, CIRCLING) << "frame " << i;
    }
    seedGameRand(777);
    const float w = static_cast<float>(gameRand()) / 32767.0f;
    seedGameRand(777);
    eagle.hunt(0.25f, glm::vec3(0.0f), false, false);
    EXPECT_EQ(eagle.state, ATTACKING);
    EXPECT_FLOAT_EQ(eagle.circleTimer, 0.0f);
    // The next round of circling lasts between 15 and 25 s, drawn from the game's rand.
    EXPECT_FLOAT_EQ(eagle.circleDuration, (1.0f - w) * 25.0f + w * 15.0f);
    EXPECT_GE(eagle.circleDuration, 15.0f);
    EXPECT_LE(eagle.circleDuration, 25.0f);
}

TEST_F(EagleTest, DrawnCircleDurationsStayWithinTheirRange)
{
    seedGameRand(1);
    for (int round = 0; round < 200; ++round) {
        eagle.state = CIRCLING;
        eagle.circleTimer = 100.0f;
        eagle.hunt(0.01f, glm::vec3(0.0f), false, false);
        ASSERT_EQ(eagle.state, ATTACKING);
        ASSERT_GE(eagle.circleDuration, 15.0f);
        ASSERT_LE(eagle.circleDuration, 25.0f);
    }
}

TEST_F(EagleTest, HiddenTargetNeverStartsAnAttackAndAnOverdueOneStartsWhenSeen)
{
    for (int i = 0; i < 400; ++i) {
        eagle.hunt(0.25f, glm::vec3(0.0f), true, false);
        ASSERT_EQ(eagle.state, CIRCLING);
    }
    EXPECT_FLOAT_EQ(eagle.circleTimer, 100.0f);   // the timer ran on while hidden
    eagle.hunt(0.01f, glm::vec3(0.0f), false, false);
    EXPECT_EQ(eagle.state, ATTACKING);
}

TEST_F(EagleTest, HuntRemembersWhatItWasGiven)
{
    eagle.hunt(0.1f, glm::vec3(1.0f, 2.0f, 3.0f), true, true);
    EXPECT_EQ(eagle.target, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(eagle.targetHidden);
    EXPECT_TRUE(eagle.targetSpraying);
}

// One frame of hunt from a given state and place: which state follows.
struct TransitionCase {
    std::string name;
    EagleState from;
    glm::vec3 eagleAt;
    bool hidden;
    bool spraying;
    EagleState expected;
};

class EagleTransition : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(EagleTransition, OneFrame)
{
    const TransitionCase& c = GetParam();
    Eagle eagle(at(c.eagleAt), NO_MODEL);
    eagle.state = c.from;
    eagle.hunt(0.01f, glm::vec3(0.0f), c.hidden, c.spraying);
    EXPECT_EQ(eagle.state, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hunt, EagleTransition,
    ::testing::Values(
        TransitionCase{"AttackGoesOnInTheOpen", ATTACKING, {0, 30, 40}, false, false, ATTACKING},
        TransitionCase{"HidingBreaksOffFarAway", ATTACKING, {0, 30, 40}, true, false, RETREATING},
        TransitionCase{"SprayWithinThirteenBreaksOff", ATTACKING, {5, 11.9f, 0}, false, true, RETREATING},
        // (5, 12, 0) is exactly 13 from the target: not within the abort radius.
        TransitionCase{"SprayAtThirteenDoesNot", ATTACKING, {5, 12, 0}, false, true, ATTACKING},
        TransitionCase{"SprayFarAwayDoesNot", ATTACKING, {0, 30, 40}, false, true, ATTACKING},
        TransitionCase{"RetreatCloseGoesOn", RETREATING, {0, 10, 0}, false, false, RETREATING},
        TransitionCase{"RetreatAtThirtyNineEnds", RETREATING, {0, 39, 0}, false, false, CIRCLING},
        TransitionCase{"RetreatFarEndsAtOnce", RETREATING, {0, 30, 40}, true, false, CIRCLING}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return info.param.name; });

// Attack speed: far away it grows with the square root of the distance, near it is 10.
struct SpeedCase {
    std::string name;
    float distance;
    float expectedSpeed;
};

class EagleDiveSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(EagleDiveSpeed, MovesStraightAtTheTarget)
{
    const SpeedCase& c = GetParam();
    const glm::vec3 target(3.0f, 1.0f, -2.0f);
    const glm::vec3 start = target + c.distance * glm::normalize(glm::vec3(0.6f, 0.5f, 0.8f));
    Eagle eagle(at(start), NO_MODEL);
    eagle.state = ATTACKING;
    const float dt = 0.01f;
    eagle.hunt(dt, target, false, false);
    const glm::vec3 moved = eagle.position() - start;
    EXPECT_NEAR(glm::length(moved), c.expectedSpeed * dt, 1e-3f);
    EXPECT_NEAR(glm::length(target - eagle.position()), c.distance - c.expectedSpeed * dt, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Hunt, EagleDiveSpeed,
                         ::testing::Values(SpeedCase{"AtHundred", 100.0f, 20.0f},
                                           SpeedCase{"AtTwentyFive", 25.0f, 10.0f},
                                           SpeedCase{"WithinTwentyFive", 16.0f, 10.0f},
                                           SpeedCase{"Close", 2.0f, 10.0f}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

TEST_F(EagleTest, LongFrameDiveStopsAtTheTargetInsteadOfLeapingAcross)
{
    // 2.5 away with 0.5 s frames: 5 units of speed x time, but it lands on the target.
    const glm::vec3 target(0.0f, 2.0f, 0.0f);
    eagle.setModelMatrix(at(target + glm::vec3(2.5f, 0.0f, 0.0f)));
    eagle.state = ATTACKING;
    eagle.hunt(0.5f, target, false, false);
    EXPECT_LT(distanceTo(target), eagle.catchDistance);
    EXPECT_TRUE(finite(eagle.modelMatrix));
}

TEST_F(EagleTest, AttackFacesTheTargetWithItsLocalMinusXAxis)
{
    const glm::vec3 target(10.0f, 0.0f, 20.0f);
    eagle.state = ATTACKING;
    eagle.hunt(0.01f, target, false, false);
    const glm::vec3 toTarget = target - eagle.position();
    const glm::vec3 horizontal = glm::normalize(glm::vec3(toTarget.x, 0.0f, toTarget.z));
    const glm::vec3 minusX = glm::vec3(eagle.modelMatrix * glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(glm::dot(glm::normalize(minusX), horizontal), 1.0f, 1e-4f);
    EXPECT_NEAR(minusX.y, 0.0f, 1e-6f);
    const glm::vec3 localY = glm::vec3(eagle.modelMatrix[1]);
    EXPECT_EQ(localY, glm::vec3(0.0f, 1.0f, 0.0f));
    // The inverse is kept in step with the new facing.
    const glm::mat4 product = eagle.modelMatrix * eagle.inverseModelMatrix;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
}

TEST_F(EagleTest, RetreatClimbsUntilThirtyNineAwayThenJumpsHome)
{
    const glm::vec3 target(0.0f, 0.0f, 0.0f);
    const glm::vec3 start(3.0f, 5.0f, 4.0f);
    eagle.setModelMatrix(at(start));
    eagle.state = RETREATING;
    const float dt = 0.1f;
    glm::vec3 previous = start;
    int frames = 0;
    while (eagle.state == RETREATING && frames < 1000) {
        const float before = distanceTo(target);
        eagle.hunt(dt, target, false, false);
        ++frames;
        if (eagle.state == RETREATING) {
            ASSERT_LT(before, 39.0f);
            const glm::vec3 step = eagle.position() - previous;
            const glm::vec3 away = glm::normalize(previous - target);
            EXPECT_NEAR(step.y, 6.0f * dt, 1e-4f);
            EXPECT_NEAR(step.x, away.x * 1.5f * dt, 1e-4f);
            EXPECT_NEAR(step.z, away.z * 1.5f * dt, 1e-4f);
            previous = eagle.position();
        } else {
            // The frame that ends the retreat only puts the eagle home.
            EXPECT_GE(before, 39.0f);
        }
    }
    EXPECT_EQ(eagle.state, CIRCLING);
    EXPECT_EQ(eagle.modelMatrix, eagle.homeMatrix);
    EXPECT_GT(frames, 50);   // about 5.8 s of climbing from 7 units away
}

TEST_F(EagleTest, CirclingFrameThatStartsTheAttackStillTurns)
{
    eagle.circleTimer = 20.0f;
    const glm::mat4 expected =
        glm::rotate(glm::mat4(1.0f), 0.1f * 0.5f, glm::vec3(0.0f, 1.0f, 0.0f)) * eagle.modelMatrix;
    eagle.hunt(0.1f, glm::vec3(0.0f), false, false);
    EXPECT_EQ(eagle.state, ATTACKING);
    EXPECT_NEAR(glm::length(eagle.position() - glm::vec3(expected[3])), 0.0f, 1e-4f);
}

TEST_F(EagleTest, AttackFrameThatTurnsIntoARetreatStillDives)
{
    const glm::vec3 target(0.0f, 2.0f, 0.0f);
    eagle.state = ATTACKING;
    const float before = distanceTo(target);
    eagle.hunt(0.1f, target, true, false);
    EXPECT_EQ(eagle.state, RETREATING);
    EXPECT_NEAR(before - distanceTo(target), 2.0f * std::sqrt(before) * 0.1f, 1e-3f);
}

TEST_F(EagleTest, TargetExactlyAtTheEagleGivesNoNaN)
{
    const glm::vec3 here = eagle.position();
    for (EagleState state : {ATTACKING, RETREATING}) {
        eagle.setModelMatrix(eagleStartMatrix);
        eagle.state = state;
        eagle.hunt(0.1f, here, false, false);
        EXPECT_TRUE(finite(eagle.modelMatrix)) << state;
        EXPECT_TRUE(finite(eagle.inverseModelMatrix)) << state;
    }
    // The retreat from a target exactly here climbs straight up.
    EXPECT_NEAR(eagle.position().x, here.x, 1e-6f);
    EXPECT_NEAR(eagle.position().y, here.y + 0.6f, 1e-5f);
}

TEST_F(EagleTest, DiveFromStraightAboveKeepsAnInvertibleFacing)
{
    eagle.setModelMatrix(at(glm::vec3(0.0f, 30.0f, 0.0f)));
    eagle.state = ATTACKING;
    eagle.hunt(0.1f, glm::vec3(0.0f, 2.0f, 0.0f), false, false);
    EXPECT_TRUE(finite(eagle.inverseModelMatrix));
    EXPECT_LT(eagle.position().y, 30.0f);
}

}   // namespace
