// The camera's view-frustum test: a bounding sphere (centre, and a bound point on it) against
// the eye plane, the far plane and the four side planes of the view volume.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "scene/Camera.h"

namespace {

constexpr float FOV_80 = 1.3962634f;
constexpr float FOV_30 = 0.5235988f;

Camera makeCamera(float fieldOfView = FOV_80, float aspectRatio = 1.0f)
{
    return Camera(glm::mat4(1.0f), fieldOfView, aspectRatio, 0.2f, 200.0f);
}

// The outward unit normal of a side plane of the lens in view space (the eye at the origin
// looking down -z); every side plane passes through the eye.
enum class Side { Right, Left, Top, Bottom };
glm::vec3 outwardNormal(const Camera& camera, Side side)
{
    const float halfHeight = std::tan(camera.fieldOfView / 2.0f);   // at a depth of 1
    const float halfWidth = halfHeight * camera.aspectRatio;
    switch (side) {
    case Side::Right: return glm::normalize(glm::vec3(1.0f, 0.0f, halfWidth));
    case Side::Left: return glm::normalize(glm::vec3(-1.0f, 0.0f, halfWidth));
    case Side::Top: return glm::normalize(glm::vec3(0.0f, 1.0f, halfHeight));
    default: return glm::normalize(glm::vec3(0.0f, -1.0f, halfHeight));
    }
}

// The point of a side plane at the given depth, halfway along the plane's other extent.
glm::vec3 pointOnSide(const Camera& camera, Side side, float depth)
{
    const float halfHeight = std::tan(camera.fieldOfView / 2.0f) * depth;
    const float halfWidth = halfHeight * camera.aspectRatio;
    switch (side) {
    case Side::Right: return {halfWidth, 0.0f, -depth};
    case Side::Left: return {-halfWidth, 0.0f, -depth};
    case Side::Top: return {0.0f, halfHeight, -depth};
    default: return {0.0f, -halfHeight, -depth};
    }
}

// Whether a point of view space lies in the view volume (between the near and far planes and
// inside the four side planes), i.e. may be seen.
bool pointIsSeen(const Camera& camera, const glm::vec3& p)
{
    const float depth = -p.z;
    if (depth < camera.nearPlane || depth > camera.farPlane)
        return false;
    const float halfHeight = std::tan(camera.fieldOfView / 2.0f) * depth;
    const float halfWidth = halfHeight * camera.aspectRatio;
    return std::fabs(p.x) <= halfWidth && std::fabs(p.y) <= halfHeight;
}

TEST(CameraFrustum, SpheresAgainstTheSidePlanes)
{
    // A sphere of radius 2 whose centre lies `out` radii outside a side plane (negative:
    // inside), 30 units ahead; the bound point lies straight behind the centre, so a test
    // that measured the radius after projection would see a circle of radius 0.
    struct Case {
        std::string name;
        Side side;
        float out;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"right, just reaching in", Side::Right, 0.95f, true},
        {"right, just clear of it", Side::Right, 1.05f, false},
        {"left, just reaching in", Side::Left, 0.95f, true},
        {"left, just clear of it", Side::Left, 1.05f, false},
        {"top, just reaching in", Side::Top, 0.95f, true},
        {"top, just clear of it", Side::Top, 1.05f, false},
        {"bottom, just reaching in", Side::Bottom, 0.95f, true},
        {"bottom, just clear of it", Side::Bottom, 1.05f, false},
        {"right, centre on the plane", Side::Right, 0.0f, true},
        {"right, wholly inside", Side::Right, -3.0f, true},
        {"top, far outside", Side::Top, 20.0f, false},
    };
    const float radius = 2.0f;
    for (const float aspectRatio : {1.0f, 1.6667f}) {
        const Camera camera = makeCamera(FOV_80, aspectRatio);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", aspect " + std::to_string(aspectRatio));
            const glm::vec3 center =
                pointOnSide(camera, c.side, 30.0f) + c.out * radius * outwardNormal(camera, c.side);
            const glm::vec3 bound = center * (1.0f + radius / glm::length(center));
            EXPECT_EQ(camera.isInViewFrustum(center, bound, glm::mat4(1.0f)), c.visible);
        }
    }
}

TEST(CameraFrustum, SpheresAgainstTheEyeAndTheFarPlane)
{
    // Along the view axis (down -z, far plane at 200); the bound point lies to the side.
    struct Case {
        std::string name;
        float centerDepth;   // in front of the eye, negative behind it
        float radius;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"ahead", 10.0f, 1.0f, true},
        {"behind the eye", -10.0f, 1.0f, false},
        {"behind the eye, reaching in front of it", -10.0f, 10.5f, true},
        {"behind the eye, touching its plane", -10.0f, 10.0f, false},
        {"around the eye", 0.0f, 0.5f, true},
        {"beyond the far plane, reaching back", 260.0f, 61.0f, true},
        {"beyond the far plane", 260.0f, 59.0f, false},
        {"inside, reaching beyond the far plane", 150.0f, 110.0f, true},
    };
    const Camera camera = makeCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 center(0.0f, 0.0f, -c.centerDepth);
        EXPECT_EQ(camera.isInViewFrustum(center, center + glm::vec3(c.radius, 0.0f, 0.0f), glm::mat4(1.0f)),
                  c.visible);
    }
}

TEST(CameraFrustum, WhatLiesBehindTheEyeIsCulled)
{
    // Each of these was counted visible when any point behind the eye meant "may fill the view".
    struct Case {
        std::string name;
        glm::vec3 center;
        glm::vec3 bound;
    };
    const std::vector<Case> cases = {
        {"centre behind, mirrored far off screen", {5.0f, 0.0f, 3.0f}, {5.0f, 0.1f, 3.0f}},
        {"centre in front far off to the side, bound behind", {30.0f, 0.0f, -5.0f}, {30.0f, 0.0f, 5.0f}},
        {"straight behind", {0.0f, 0.0f, 20.0f}, {0.0f, 3.0f, 20.0f}},
        {"beside the eye, wholly outside the right plane", {10.0f, 0.0f, 0.0f}, {10.0f, 0.5f, 0.0f}},
    };
    const Camera camera = makeCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(camera.isInViewFrustum(c.center, c.bound, glm::mat4(1.0f)));
    }
}

TEST(CameraFrustum, NothingVisibleIsEverCulled)
{
    // Random spheres around the view volume, each also sampled as points: whenever one of its
    // points is seen, the test must keep the sphere. The same spheres must also be culled often
    // enough that the test is not simply always true.
    std::mt19937 engine(7u);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> depth(-40.0f, 230.0f);
    std::uniform_real_distribution<float> size(0.1f, 25.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const float fieldOfView : {FOV_80, FOV_30}) {
        const Camera camera = makeCamera(fieldOfView, 1.6667f);
        // Rigid views only: a turn and a move, as the player's views are.
        const glm::mat4 view = glm::lookAt(glm::vec3(3.0f, 5.0f, -2.0f), glm::vec3(10.0f, 2.0f, -40.0f),
                                           glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::mat4 world = glm::inverse(view);
        int seen = 0;
        int culled = 0;
        for (int i = 0; i < 3000; ++i) {
            const glm::vec3 centerInView(coordinate(engine), coordinate(engine), -depth(engine));
            const float radius = size(engine);
            bool anySeen = false;
            for (int s = 0; s < 400 && !anySeen; ++s) {
                glm::vec3 direction(unit(engine), unit(engine), unit(engine));
                if (glm::length(direction) < 1e-3f)
                    continue;
                direction = glm::normalize(direction);
                // Points on the sphere's surface and inside it.
                const float reach = s % 2 == 0 ? radius : radius * std::fabs(unit(engine));
                anySeen = pointIsSeen(camera, centerInView + reach * direction);
            }
            const glm::vec3 center = glm::vec3(world * glm::vec4(centerInView, 1.0f));
            const glm::vec3 bound = glm::vec3(world * glm::vec4(centerInView + glm::vec3(0.0f, radius, 0.0f), 1.0f));
            const bool kept = camera.isInViewFrustum(center, bound, view);
            if (anySeen) {
                ++seen;
                ASSERT_TRUE(kept) << "sphere at " << centerInView.x << ", " << centerInView.y << ", "
                                  << centerInView.z << " radius " << radius << " is seen but culled";
            }
            if (!kept)
                ++culled;
        }
        EXPECT_GT(seen, 300);
        EXPECT_GT(culled, 300);
    }
}

TEST(CameraFrustum, UsesTheLensOfTheMoment)
{
    // A small object 30 degrees off the axis: inside at 80 degrees, outside at 30.
    const glm::vec3 center(std::tan(glm::radians(30.0f)) * 10.0f, 0.0f, -10.0f);
    const glm::vec3 bound = center + glm::vec3(0.0f, 0.05f, 0.0f);
    Camera camera = makeCamera();
    EXPECT_TRUE(camera.isInViewFrustum(center, bound, glm::mat4(1.0f)));
    camera.fieldOfView = FOV_30;
    EXPECT_FALSE(camera.isInViewFrustum(center, bound, glm::mat4(1.0f)));

    // The aspect widens the horizontal view: 50 degrees off is outside at 1:1, inside at 2:1.
    const glm::vec3 wide(std::tan(glm::radians(50.0f)) * 10.0f, 0.0f, -10.0f);
    const glm::vec3 wideBound = wide + glm::vec3(0.0f, 0.05f, 0.0f);
    EXPECT_FALSE(makeCamera(FOV_80, 1.0f).isInViewFrustum(wide, wideBound, glm::mat4(1.0f)));
    EXPECT_TRUE(makeCamera(FOV_80, 2.0f).isInViewFrustum(wide, wideBound, glm::mat4(1.0f)));
}

TEST(CameraFrustum, UsesTheViewItIsGiven)
{
    const Camera camera = makeCamera();
    const glm::vec3 center(5.0f, 0.0f, 10.0f);   // behind a camera at the origin looking down -z
    const glm::vec3 bound(5.0f, 0.2f, 10.0f);
    const glm::mat4 lookingAtIt =
        glm::lookAt(glm::vec3(0.0f, 0.0f, 20.0f), glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 lookingAway =
        glm::lookAt(glm::vec3(0.0f, 0.0f, 20.0f), glm::vec3(0.0f, 0.0f, 40.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 lookingSideways =
        glm::lookAt(glm::vec3(0.0f, 0.0f, 20.0f), glm::vec3(20.0f, 0.0f, 20.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(camera.isInViewFrustum(center, bound, lookingAtIt));
    EXPECT_FALSE(camera.isInViewFrustum(center, bound, lookingSideways));   // 63 degrees off its axis
    EXPECT_FALSE(camera.isInViewFrustum(center, bound, lookingAway));       // behind the eye
}

}   // namespace
