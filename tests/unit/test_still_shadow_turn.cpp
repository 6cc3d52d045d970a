// When the sun has turned far enough for the still shadow map to be drawn again, without GL:
// pairs of sun positions a known angle apart, just short of STILL_SHADOW_TURN and just past
// it, from the sun's own path and from elsewhere, near the origin and far out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "globals.h"
#include "render/ShadowMaps.h"

namespace {

// from turned by angle (radians) about axis, keeping its length.
glm::vec3 turned(const glm::vec3& from, const glm::vec3& axis, float angle)
{
    return glm::vec3(glm::rotate(glm::mat4(1.0f), angle, glm::normalize(axis)) * glm::vec4(from, 0.0f));
}

struct SunCase {
    std::string name;
    glm::vec3 drawnFrom;   // where the sun stood when the map was drawn
    glm::vec3 axis;        // what it turns about (its part across drawnFrom)
};

TEST(StillShadowTurn, TheMapServesUntilTheSunHasTurnedByTheLimit)
{
    const std::vector<SunCase> cases = {
        {"the day's start, along its path", lightStartPosition, glm::vec3(0.0f, 0.0f, 1.0f)},
        {"noon, along its path", lightNoonPosition, glm::vec3(0.0f, 0.0f, 1.0f)},
        {"noon, across its path", lightNoonPosition, glm::vec3(1.0f, 0.0f, 0.0f)},
        {"a low sun far out", glm::vec3(900.0f, 40.0f, -300.0f), glm::vec3(0.0f, 1.0f, 0.0f)},
        {"a unit direction, turned about a slant", glm::normalize(glm::vec3(-0.3f, 0.9f, 0.2f)),
         glm::vec3(1.0f, 0.2f, 0.5f)},
    };
    // A hundredth of the limit either side: far more than single precision loses over these
    // lengths, far less than a doubled or halved limit.
    for (const SunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // About an axis square to the sun's direction, a turn by an angle turns the direction
        // by that angle.
        const glm::vec3 direction = glm::normalize(c.drawnFrom);
        const glm::vec3 across = c.axis - glm::dot(c.axis, direction) * direction;
        ASSERT_GT(glm::length(across), 0.1f);
        for (const float sign : {1.0f, -1.0f}) {
            const glm::vec3 shortOf = turned(c.drawnFrom, sign * across, 0.99f * STILL_SHADOW_TURN);
            const glm::vec3 pastIt = turned(c.drawnFrom, sign * across, 1.01f * STILL_SHADOW_TURN);
            EXPECT_FALSE(sunTurnedTooFar(c.drawnFrom, shortOf));
            EXPECT_TRUE(sunTurnedTooFar(c.drawnFrom, pastIt));
            // Only the direction counts: the sun nearer or farther along the same line is the same sun.
            EXPECT_FALSE(sunTurnedTooFar(c.drawnFrom, 2.5f * shortOf));
            EXPECT_TRUE(sunTurnedTooFar(c.drawnFrom, 0.4f * pastIt));
            // And either way round.
            EXPECT_FALSE(sunTurnedTooFar(shortOf, c.drawnFrom));
            EXPECT_TRUE(sunTurnedTooFar(pastIt, c.drawnFrom));
        }
        // The smallest turns serve, the largest do not.
        EXPECT_FALSE(sunTurnedTooFar(c.drawnFrom, c.drawnFrom));
        EXPECT_FALSE(sunTurnedTooFar(c.drawnFrom, turned(c.drawnFrom, across, 1e-5f)));
        EXPECT_TRUE(sunTurnedTooFar(c.drawnFrom, turned(c.drawnFrom, across, 0.5f)));
        EXPECT_TRUE(sunTurnedTooFar(c.drawnFrom, -c.drawnFrom));
    }
}

// The limit is what moves the shadow of a caster 10 units above the ground it falls on (the
// top of a large tree) by about a texel: a sun at an angle a from the zenith lays that shadow
// 10 tan(a) from the caster's foot, which moves by 10 / cos^2(a) per radian of turn; 0.8 of a
// texel at noon and 1.1 at the day's start, 34 degrees from the zenith.
TEST(StillShadowTurn, TheLimitMovesATallCastersShadowByAboutATexel)
{
    const auto texelsMoved = [](const glm::vec3& sun) {
        const float fromZenith = std::acos(glm::normalize(sun).y);
        return 10.0f / (std::cos(fromZenith) * std::cos(fromZenith)) * STILL_SHADOW_TURN / SHADOW_TEXEL_SIZE;
    };
    EXPECT_NEAR(std::acos(glm::normalize(lightStartPosition).y), 34.0f * 3.14159265f / 180.0f, 0.01f);
    EXPECT_NEAR(texelsMoved(lightNoonPosition), 0.8f, 0.05f);
    EXPECT_NEAR(texelsMoved(lightStartPosition), 1.1f, 0.05f);
}

} // namespace
