// The pass's view frustum: its six planes from a view-projection, and the sphere and box tests
// that decide what a camera pass leaves out. A wrong answer either way is a fault: "outside" for
// anything that reaches the view loses pixels, "inside" for what is far off wastes triangles.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "scene/ViewFrustum.h"

namespace {

constexpr float RIGHT_ANGLE = 1.5707963f;

// A 90-degree square lens at the origin looking down -z, near 1, far 100: its side planes are
// x = +-z and y = +-z, which keeps the expected values easy to read.
glm::mat4 squareLens() { return glm::perspective(RIGHT_ANGLE, 1.0f, 1.0f, 100.0f); }

void expectPlane(const glm::vec4& actual, const glm::vec4& expected, const char* name)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << name << " plane, component " << i;
}

TEST(ViewFrustum, PlanesOfASquareLensPointIntoTheVolumeWithUnitNormals)
{
    const ViewFrustum frustum(squareLens());
    const float s = std::sqrt(0.5f);
    expectPlane(frustum.plane(0), {s, 0.0f, -s, 0.0f}, "left");
    expectPlane(frustum.plane(1), {-s, 0.0f, -s, 0.0f}, "right");
    expectPlane(frustum.plane(2), {0.0f, s, -s, 0.0f}, "bottom");
    expectPlane(frustum.plane(3), {0.0f, -s, -s, 0.0f}, "top");
    expectPlane(frustum.plane(4), {0.0f, 0.0f, -1.0f, -1.0f}, "near");
    expectPlane(frustum.plane(5), {0.0f, 0.0f, 1.0f, 100.0f}, "far");
}

struct SphereCase {
    std::string name;
    glm::vec3 center;
    float radius;
    bool reaches;
};

TEST(ViewFrustum, SpheresInsideOutsideStraddlingAndBehindTheEye)
{
    const ViewFrustum frustum(squareLens());
    const float s = std::sqrt(0.5f);
    const std::vector<SphereCase> cases = {
        {"in the middle of the view", {0.0f, 0.0f, -50.0f}, 1.0f, true},
        {"a point sphere just inside the right plane", {9.9f, 0.0f, -10.0f}, 0.0f, true},
        {"wholly right of the view", {20.0f, 0.0f, -10.0f}, 5.0f, false},
        // (20, -10) is 30 * s from the plane x = -z: a radius just over that touches it.
        {"straddling the right plane", {20.0f, 0.0f, -10.0f}, 30.0f * s + 0.1f, true},
        {"wholly above the view", {0.0f, 30.0f, -10.0f}, 10.0f, false},
        {"wholly below the view", {0.0f, -30.0f, -10.0f}, 10.0f, false},
        {"left of the view", {-30.0f, 0.0f, -10.0f}, 10.0f, false},
        {"behind the eye", {0.0f, 0.0f, 10.0f}, 5.0f, false},
        {"around the eye (the skunk's camera inside a bush)", {0.0f, 0.0f, 2.0f}, 4.0f, true},
        {"between the eye and the near plane, reaching past it", {0.0f, 0.0f, -0.5f}, 0.6f, true},
        {"between the eye and the near plane, short of it", {0.0f, 0.0f, -0.2f}, 0.3f, false},
        {"beyond the far plane", {0.0f, 0.0f, -120.0f}, 10.0f, false},
        {"straddling the far plane", {0.0f, 0.0f, -105.0f}, 10.0f, true},
        // Outside two planes at once near a corner, but within the margin of neither.
        {"at the corner, touching both side planes", {10.0f, 10.0f, -10.0f}, 0.0f, true},
    };
    for (const SphereCase& c : cases)
        EXPECT_EQ(frustum.mayReach(c.center, c.radius), c.reaches) << c.name;
}

TEST(ViewFrustum, AMovedAndTurnedViewTestsInWorldSpace)
{
    // The eye at (50, 5, 50) looking along +x: what lies at +x is in view, what lies at -x behind.
    const glm::mat4 view = glm::lookAt(glm::vec3(50.0f, 5.0f, 50.0f), glm::vec3(60.0f, 5.0f, 50.0f), glm::vec3(0, 1, 0));
    const ViewFrustum frustum(squareLens() * view);
    EXPECT_TRUE(frustum.mayReach(glm::vec3(70.0f, 5.0f, 50.0f), 1.0f));
    EXPECT_FALSE(frustum.mayReach(glm::vec3(30.0f, 5.0f, 50.0f), 1.0f));
    EXPECT_FALSE(frustum.mayReach(glm::vec3(60.0f, 5.0f, 80.0f), 1.0f));   // 30 to the side at a depth of 10
    EXPECT_TRUE(frustum.mayReach(glm::vec3(60.0f, 5.0f, 59.0f), 1.0f));    // just inside the side plane
}

TEST(ViewFrustum, BoxesLeaveOutOnlyWhenWhollyOutsideOnePlane)
{
    const ViewFrustum frustum(squareLens());
    EXPECT_TRUE(frustum.mayReach(glm::vec3(-1.0f, -1.0f, -20.0f), glm::vec3(1.0f, 1.0f, -10.0f)));
    // A long box beside the view whose bounding sphere would reach into it, but the box does not.
    EXPECT_FALSE(frustum.mayReach(glm::vec3(11.0f, -1.0f, -10.0f), glm::vec3(40.0f, 1.0f, -9.0f)));
    // One corner pokes across the right plane.
    EXPECT_TRUE(frustum.mayReach(glm::vec3(9.0f, -1.0f, -10.0f), glm::vec3(40.0f, 1.0f, -9.0f)));
    // The box around the eye reaches the view; one wholly behind does not.
    EXPECT_TRUE(frustum.mayReach(glm::vec3(-1.0f), glm::vec3(1.0f)));
    EXPECT_FALSE(frustum.mayReach(glm::vec3(-5.0f, -5.0f, 1.0f), glm::vec3(5.0f, 5.0f, 10.0f)));
}

TEST(ViewFrustum, AScaledModelGrowsTheSurfaceSphere)
{
    const ViewFrustum frustum(squareLens());
    // A unit sphere in its own space, placed at (13, 0, -10), 3 units right of the right plane
    // along x (3 * s from it): it misses the view at scale 1 and reaches it stretched 3 times
    // along any one axis, since the surface may extend that way.
    const glm::vec3 center(0.0f), boundPoint(1.0f, 0.0f, 0.0f);
    const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(13.0f, 0.0f, -10.0f));
    EXPECT_FALSE(frustum.mayReach(center, boundPoint, placed));
    EXPECT_TRUE(frustum.mayReach(center, boundPoint, glm::scale(placed, glm::vec3(1.0f, 1.0f, 3.0f))));
    EXPECT_TRUE(frustum.mayReach(center, boundPoint, glm::scale(placed, glm::vec3(3.0f))));
}

}  // namespace
