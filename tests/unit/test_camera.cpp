// The camera's view-frustum test: a bounding circle measured after projection against the
// normalised cube, with points on or behind the eye plane counted as visible.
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

// The world point (view = identity) that this lens projects to the given normalised coordinates.
glm::vec3 worldFromNdc(const Camera& camera, const glm::vec3& ndc)
{
    const glm::mat4 projection =
        glm::perspective(camera.fieldOfView, camera.aspectRatio, camera.nearPlane, camera.farPlane);
    const glm::vec4 p = glm::inverse(projection) * glm::vec4(ndc, 1.0f);
    return glm::vec3(p) / p.w;
}

struct NdcCase {
    std::string name;
    glm::vec3 center;   // normalised device coordinates
    glm::vec3 bound;
    bool visible;
};

TEST(CameraFrustum, CirclesAgainstTheNormalisedCube)
{
    const std::vector<NdcCase> cases = {
        {"centred", {0.0f, 0.0f, 0.5f}, {0.1f, 0.0f, 0.5f}, true},
        {"right edge, radius reaches in", {1.05f, 0.0f, 0.5f}, {1.05f, 0.1f, 0.5f}, true},
        {"right edge, radius falls short", {1.05f, 0.0f, 0.5f}, {1.05f, 0.04f, 0.5f}, false},
        {"left edge, radius reaches in", {-1.05f, 0.0f, 0.5f}, {-1.05f, -0.1f, 0.5f}, true},
        {"left edge, radius falls short", {-1.05f, 0.0f, 0.5f}, {-1.09f, 0.0f, 0.5f}, false},
        {"top edge, radius reaches in", {0.0f, 1.05f, 0.5f}, {0.1f, 1.05f, 0.5f}, true},
        {"top edge, radius falls short", {0.0f, 1.05f, 0.5f}, {0.04f, 1.05f, 0.5f}, false},
        {"bottom edge, radius reaches in", {0.3f, -1.05f, 0.5f}, {0.3f, -1.15f, 0.5f}, true},
        {"bottom edge, radius falls short", {0.3f, -1.05f, 0.5f}, {0.3f, -1.01f, 0.5f}, false},
        {"far off to the side, huge depth spread", {3.0f, 0.0f, 0.5f}, {3.0f, 0.0f, 0.99f}, false},
        // Bound point straight behind the centre: screen radius 0, only the depth widens.
        {"bound behind the centre, centre inside", {0.5f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.9f}, true},
        {"bound behind the centre, centre outside", {1.05f, 0.0f, 0.2f}, {1.05f, 0.0f, 0.9f}, false},
        // Between the eye and the near plane the depth lies below -1.
        {"before near, depth radius falls short", {0.0f, 0.0f, -1.3f}, {0.0f, 0.0f, -1.2f}, false},
        {"before near, depth radius reaches in", {0.0f, 0.0f, -1.3f}, {0.0f, 0.0f, -0.5f}, true},
    };
    const Camera camera = makeCamera();
    const glm::mat4 view(1.0f);
    for (const NdcCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(camera.isInViewFrustum(worldFromNdc(camera, c.center), worldFromNdc(camera, c.bound), view),
                  c.visible);
    }
}

TEST(CameraFrustum, BeyondTheFarPlaneOnlyTheDepthRadiusReachesBack)
{
    // Straight ahead (view = identity looks down -z); the far plane is at 200.
    struct DepthCase {
        std::string name;
        float centerDepth;
        float boundDepth;
        bool visible;
    };
    const std::vector<DepthCase> cases = {
        {"centre beyond far, bound inside", 260.0f, 150.0f, true},
        {"centre beyond far, bound beyond too", 260.0f, 230.0f, false},
        {"centre inside, bound beyond far", 150.0f, 260.0f, true},
    };
    const Camera camera = makeCamera();
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(camera.isInViewFrustum({0.0f, 0.0f, -c.centerDepth}, {0.0f, 0.0f, -c.boundDepth}, glm::mat4(1.0f)),
                  c.visible);
    }
}

TEST(CameraFrustum, PointsOnOrBehindTheEyePlaneCountAsVisible)
{
    // The projection mirrors such points; a surface reaching behind the eye may fill the view.
    struct WorldCase {
        std::string name;
        glm::vec3 center;
        glm::vec3 bound;
    };
    const std::vector<WorldCase> cases = {
        {"centre behind, mirrored far off screen", {5.0f, 0.0f, 3.0f}, {5.0f, 0.1f, 3.0f}},
        {"centre in front off screen, bound behind", {30.0f, 0.0f, -5.0f}, {30.0f, 0.0f, 5.0f}},
        {"centre on the eye plane", {1.0f, 0.0f, 0.0f}, {1.0f, 0.5f, -0.5f}},
    };
    const Camera camera = makeCamera();
    for (const WorldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(camera.isInViewFrustum(c.center, c.bound, glm::mat4(1.0f)));
    }
    // Control: the first case's circle, put in front of the eye at the same side, is culled.
    EXPECT_FALSE(camera.isInViewFrustum({50.0f, 0.0f, -3.0f}, {50.0f, 0.1f, -3.0f}, glm::mat4(1.0f)));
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
    // Behind the eye of the view counts as visible (see above), so looking away keeps it.
    EXPECT_TRUE(camera.isInViewFrustum(center, bound, lookingAway));
}

}   // namespace
