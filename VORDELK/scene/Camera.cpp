// The camera's frustum test: a bounding sphere against the planes of the view volume.
#include "scene/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

Camera::Camera(const glm::mat4& model, float fieldOfView_, float aspectRatio_, float nearPlane_, float farPlane_)
    : SceneObject(model), fieldOfView(fieldOfView_), aspectRatio(aspectRatio_), nearPlane(nearPlane_), farPlane(farPlane_)
{
}

bool Camera::isInViewFrustum(const glm::vec3& center, const glm::vec3& boundPoint, const glm::mat4& view) const
{
    const glm::mat4 projection = glm::perspective(fieldOfView, aspectRatio, nearPlane, farPlane);
    const glm::vec4 c = projection * view * glm::vec4(center, 1.0f);
    // The view only turns and moves the world, so the sphere keeps its world radius.
    const float radius = glm::distance(center, boundPoint);

    // Clip w is the distance in front of the eye: a sphere wholly behind the eye, or wholly
    // beyond the far plane, shows nothing.
    if (c.w + radius <= 0.0f || c.w - radius > farPlane)
        return false;

    // The side planes pass through the eye. In clip space the right plane is x = w, and
    // x - w is the centre's distance from it scaled by the length of the plane's normal,
    // sqrt(P[0][0]^2 + 1); likewise for the other three.
    const float sideX = radius * std::sqrt(projection[0][0] * projection[0][0] + 1.0f);
    const float sideY = radius * std::sqrt(projection[1][1] * projection[1][1] + 1.0f);
    if (c.x - c.w > sideX || -c.x - c.w > sideX)
        return false;
    if (c.y - c.w > sideY || -c.y - c.w > sideY)
        return false;
    return true;
}
