// Scene-object transforms (each step undone by its inverse, the inverse kept in step) and the
// sun's day cycle (its path, its colour keys, its reset at the end of the evening).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "globals.h"
#include "scene/Light.h"
#include "scene/SceneObject.h"

namespace {

constexpr float EPS = 1e-4f;

::testing::AssertionResult matricesNear(const glm::mat4& a, const glm::mat4& b, float eps)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(a[c][r] - b[c][r]) > eps)
                return ::testing::AssertionFailure()
                       << "element [" << c << "][" << r << "]: " << a[c][r] << " vs " << b[c][r];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult vectorsNear(const glm::vec3& a, const glm::vec3& b, float eps)
{
    if (glm::length(a - b) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// A start that is neither the identity nor a pure translation, so local and world steps differ.
glm::mat4 skewedStart()
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -2.0f, 5.0f));
    m = glm::rotate(m, 0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f)));
    return glm::scale(m, glm::vec3(0.5f, 2.0f, 1.5f));
}

using Step = std::function<void(SceneObject&)>;

struct InversePair {
    std::string name;
    Step forward;
    Step backward;
};

std::vector<InversePair> inversePairs()
{
    const glm::vec3 v(1.5f, -0.25f, 4.0f);
    const glm::vec3 axis(0.3f, 1.0f, -2.0f);
    return {
        {"translateLocal", [=](SceneObject& o) { o.translate(v, true); }, [=](SceneObject& o) { o.translate(-v, true); }},
        {"translateWorld", [=](SceneObject& o) { o.translate(v, false); }, [=](SceneObject& o) { o.translate(-v, false); }},
        {"rotateX", [](SceneObject& o) { o.rotateX(0.9f); }, [](SceneObject& o) { o.rotateX(-0.9f); }},
        {"rotateYLocal", [](SceneObject& o) { o.rotateY(1.2f, true); }, [](SceneObject& o) { o.rotateY(-1.2f, true); }},
        {"rotateYWorld", [](SceneObject& o) { o.rotateY(1.2f, false); }, [](SceneObject& o) { o.rotateY(-1.2f, false); }},
        {"rotateZ", [](SceneObject& o) { o.rotateZ(-2.1f); }, [](SceneObject& o) { o.rotateZ(2.1f); }},
        {"rotateAroundAxis", [=](SceneObject& o) { o.rotateAroundAxis(0.6f, axis); },
         [=](SceneObject& o) { o.rotateAroundAxis(-0.6f, axis); }},
    };
}

TEST(SceneObjectTransforms, EachStepIsUndoneByItsInverseStep)
{
    for (const InversePair& pair : inversePairs()) {
        SCOPED_TRACE(pair.name);
        SceneObject object(skewedStart());
        const glm::mat4 model = object.modelMatrix;
        const glm::mat4 inverse = object.inverseModelMatrix;
        pair.forward(object);
        // The step must change something, or undoing it proves nothing.
        EXPECT_FALSE(matricesNear(object.modelMatrix, model, 1e-3f));
        pair.backward(object);
        EXPECT_TRUE(matricesNear(object.modelMatrix, model, EPS));
        EXPECT_TRUE(matricesNear(object.inverseModelMatrix, inverse, EPS));
    }
}

TEST(SceneObjectTransforms, ModelTimesInverseStaysIdentityOverAMixedSequence)
{
    SceneObject object(skewedStart());
    const std::vector<InversePair> pairs = inversePairs();
    for (int round = 0; round < 20; ++round) {
        pairs[static_cast<size_t>(round) % pairs.size()].forward(object);
        pairs[static_cast<size_t>(round * 3 + 1) % pairs.size()].forward(object);
        ASSERT_TRUE(matricesNear(object.modelMatrix * object.inverseModelMatrix, glm::mat4(1.0f), 1e-3f))
            << "after round " << round;
        ASSERT_TRUE(matricesNear(object.inverseModelMatrix * object.modelMatrix, glm::mat4(1.0f), 1e-3f))
            << "after round " << round;
    }
    object.setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(7.0f, 8.0f, 9.0f)));
    EXPECT_TRUE(vectorsNear(glm::vec3(object.inverseModelMatrix[3]), glm::vec3(-7.0f, -8.0f, -9.0f), EPS));
}

TEST(SceneObjectTransforms, LocalAndWorldAgreeOnTheIdentity)
{
    SceneObject local(glm::mat4(1.0f));
    SceneObject world(glm::mat4(1.0f));
    local.rotateY(0.8f, true);
    world.rotateY(0.8f, false);
    EXPECT_TRUE(matricesNear(local.modelMatrix, world.modelMatrix, EPS));
    EXPECT_TRUE(matricesNear(local.inverseModelMatrix, world.inverseModelMatrix, EPS));

    SceneObject localMove(glm::mat4(1.0f));
    SceneObject worldMove(glm::mat4(1.0f));
    localMove.translate(glm::vec3(1.0f, 2.0f, 3.0f), true);
    worldMove.translate(glm::vec3(1.0f, 2.0f, 3.0f), false);
    EXPECT_TRUE(matricesNear(localMove.modelMatrix, worldMove.modelMatrix, EPS));
    EXPECT_TRUE(matricesNear(localMove.inverseModelMatrix, worldMove.inverseModelMatrix, EPS));
}

TEST(SceneObjectTransforms, LocalAndWorldDifferOnATurnedObject)
{
    // Turned a quarter about y: its own x axis is the world's -z.
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
    SceneObject local(turned);
    SceneObject world(turned);
    local.translate(glm::vec3(1.0f, 0.0f, 0.0f), true);
    world.translate(glm::vec3(1.0f, 0.0f, 0.0f), false);
    EXPECT_TRUE(vectorsNear(local.position(), glm::vec3(0.0f, 0.0f, -1.0f), EPS));
    EXPECT_TRUE(vectorsNear(world.position(), glm::vec3(1.0f, 0.0f, 0.0f), EPS));
}

TEST(SceneObjectTransforms, RotationsTurnAboutTheRightAxes)
{
    const glm::mat4 away = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f));

    // About a world axis through the origin: the position swings round with it.
    SceneObject swung(away);
    swung.rotateAroundAxis(glm::half_pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(vectorsNear(swung.position(), glm::vec3(0.0f, 0.0f, -10.0f), EPS));

    // The world-frame rotateY does the same; the local one and rotateX/Z turn in place.
    SceneObject worldY(away);
    worldY.rotateY(glm::half_pi<float>(), false);
    EXPECT_TRUE(vectorsNear(worldY.position(), glm::vec3(0.0f, 0.0f, -10.0f), EPS));
    SceneObject inPlace(away);
    inPlace.rotateY(glm::half_pi<float>(), true);
    inPlace.rotateX(0.4f);
    inPlace.rotateZ(1.1f);
    EXPECT_TRUE(vectorsNear(inPlace.position(), glm::vec3(10.0f, 0.0f, 0.0f), EPS));

    // rotateX is about the object's own x axis: after a local quarter turn about y that is world -z.
    SceneObject turned(glm::mat4(1.0f));
    turned.rotateY(glm::half_pi<float>(), true);
    turned.rotateX(glm::half_pi<float>());
    const glm::vec3 ownY = glm::vec3(turned.modelMatrix * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(vectorsNear(ownY, glm::vec3(1.0f, 0.0f, 0.0f), EPS));
}

// ---- the sun ----

Light makeSun()
{
    return Light(glm::translate(glm::mat4(1.0f), lightStartPosition), lightNoonPosition, glm::vec3(1.0f, 0.89f, 0.6f),
                 glm::vec3(0.87f, 0.53f, 0.0f), 60.0f);
}

constexpr float FRAME = 1.0f / 60.0f;

TEST(LightCycle, ConstructionState)
{
    const Light sun = makeSun();
    EXPECT_EQ(sun.phase, 3);
    EXPECT_FLOAT_EQ(sun.phaseTime, 0.0f);
    EXPECT_TRUE(vectorsNear(sun.currentColor, glm::vec3(1.0f, 0.89f, 0.6f), 1e-6f));
    EXPECT_TRUE(vectorsNear(sun.direction, glm::vec3(1.0f, 0.0f, 0.0f), 1e-6f));
    EXPECT_FLOAT_EQ(sun.travelDistance, 120.0f);
    EXPECT_TRUE(vectorsNear(sun.startPosition, glm::vec3(-100.0f, 150.0f, 0.0f), 1e-6f));
}

TEST(LightCycle, FirstFrameStartsAtNight)
{
    Light sun = makeSun();
    sun.advance(FRAME);
    EXPECT_EQ(sun.phase, 3);
    EXPECT_TRUE(vectorsNear(sun.currentColor, glm::vec3(0.3f, 0.3f, 0.3f), 0.02f));
}

TEST(LightCycle, PathAndColourKeysOverTheDay)
{
    Light sun = makeSun();
    int frame = 0;
    auto runTo = [&](int lastFrame) {
        for (; frame < lastFrame; ++frame)
            sun.advance(FRAME);
    };

    runTo(900);   // 15 s: half way from start to noon, sunrise colour reached
    EXPECT_NEAR(sun.position().x, -40.0f, 0.1f);
    EXPECT_NEAR(sun.position().y, 150.0f, 1e-3f);
    EXPECT_NEAR(sun.position().z, 0.0f, 1e-3f);

    runTo(1800);   // 30 s: at noon, noon colour
    EXPECT_EQ(sun.phase, 0);
    EXPECT_NEAR(sun.position().x, 20.0f, 0.2f);
    EXPECT_TRUE(vectorsNear(sun.currentColor, glm::vec3(0.51f, 0.74f, 0.96f), 0.01f));

    // Each switch drops its frame's excess, so the reset comes just after 60 s, not before.
    runTo(3600);
    EXPECT_EQ(sun.phase, 2);
    EXPECT_GT(sun.position().x, 130.0f);
    int resetFrame = -1;
    for (; frame < 3700 && resetFrame < 0; ++frame) {
        sun.advance(FRAME);
        if (sun.phase == 3)
            resetFrame = frame;
    }
    ASSERT_GE(resetFrame, 3600);
    EXPECT_LE(resetFrame, 3610);
    // Put back to the start, plus that frame's step.
    EXPECT_NEAR(sun.position().x, -100.0f + 120.0f * FRAME / 30.0f, 1e-3f);
    EXPECT_TRUE(matricesNear(sun.modelMatrix * sun.inverseModelMatrix, glm::mat4(1.0f), 1e-4f));
}

TEST(LightCycle, OverLongFrameSwitchesOnceAndStillMovesFully)
{
    Light sun = makeSun();
    const float startX = sun.position().x;
    sun.advance(40.0f);   // longer than two quarters
    EXPECT_EQ(sun.phase, 0);
    EXPECT_FLOAT_EQ(sun.phaseTime, 0.0f);
    // The colour of the switching frame overshoots the key with t = 40 / 15.
    const float t = 40.0f / 15.0f;
    const glm::vec3 expected = (1.0f - t) * glm::vec3(0.3f) + t * glm::vec3(1.0f, 0.89f, 0.6f);
    EXPECT_TRUE(vectorsNear(sun.currentColor, expected, 1e-4f));
    EXPECT_NEAR(sun.position().x - startX, 40.0f * 4.0f, 1e-3f);
}

// The day's fraction follows the sun's colour: the darkest night where a game begins, dawn
// where the sunrise colour is reached, noon and sunset at their keys, evenly between.
TEST(LightCycle, DayFractionFollowsTheColourKeys)
{
    struct Moment {
        const char* name;
        float seconds;    // since the light was made, in 1/60 s frames
        float fraction;
    };
    const Moment moments[] = {
        {"the first night", 0.0f, 0.75f},  {"half way to dawn", 7.5f, 0.875f}, {"dawn", 15.0f, 1.0f},
        {"the morning", 22.5f, 0.125f},    {"noon", 30.0f, 0.25f},            {"sunset", 45.0f, 0.5f},
        {"the next night", 60.0f, 0.75f},
    };
    Light sun = makeSun();
    int frame = 0;
    for (const Moment& moment : moments) {
        for (; frame < static_cast<int>(std::lround(moment.seconds * 60.0f)); ++frame)
            sun.advance(FRAME);
        // At a key the fraction may stand at either end of the wrap (1 or 0 at dawn).
        const float fraction = sun.dayFraction();
        const float wrapped = std::fabs(fraction - moment.fraction) > 0.5f ? fraction + (fraction < 0.5f ? 1.0f : -1.0f)
                                                                            : fraction;
        EXPECT_NEAR(wrapped, moment.fraction, 0.01f) << moment.name;
        EXPECT_GE(fraction, 0.0f) << moment.name;
        EXPECT_LE(fraction, 1.0f) << moment.name;
    }
}

TEST(LightCycle, EachPhaseBlendsTowardsItsKey)
{
    struct Key {
        int phase;
        glm::vec3 color;
    };
    const std::vector<Key> keys = {
        {0, glm::vec3(0.51f, 0.74f, 0.96f)},   // end of morning: noon
        {1, glm::vec3(0.87f, 0.53f, 0.0f)},    // end of afternoon: sunset
        {2, glm::vec3(0.3f, 0.3f, 0.3f)},      // end of evening: night
        {3, glm::vec3(1.0f, 0.89f, 0.6f)},     // end of night: sunrise
    };
    Light sun = makeSun();
    // Finish the first night exactly: 15 s in steps, then the switching frame.
    for (int cycle = 0; cycle < 4; ++cycle) {
        const int phase = sun.phase;
        while (sun.phase == phase && sun.phaseTime + 0.5f <= 15.0f)
            sun.advance(0.5f);
        SCOPED_TRACE("phase " + std::to_string(phase));
        const Key& key = keys[static_cast<size_t>(phase)];
        EXPECT_TRUE(vectorsNear(sun.currentColor, key.color, 1e-3f));
        sun.advance(0.5f);   // over the quarter: switches
        EXPECT_EQ(sun.phase, (phase + 1) % 4);
    }
}

}   // namespace
