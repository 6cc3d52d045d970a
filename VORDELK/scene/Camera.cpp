// The camera's frustum test: a projected bounding circle against the normalised cube.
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
    const glm::mat4 m = projection * view;
    const glm::vec4 c = m * glm::vec4(center, 1.0f);
    const glm::vec4 p = m * glm::vec4(boundPoint, 1.0f);
    // A point on or behind the eye plane projects mirrored: the surface may fill the view.
    if (c.w <= 0.0f || p.w <= 0.0f)
        return true;
    const glm::vec3 a = glm::vec3(c) / c.w;
    const glm::vec3 b = glm::vec3(p) / p.w;

    const float r = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    const float rz = std::fabs(b.z - a.z);
    if (a.x - r > 1.0f || a.x + r < -1.0f || a.y - r > 1.0f || a.y + r < -1.0f)
        return false;
    if (a.z - rz > 1.0f || a.z + rz < -1.0f)
        return false;
    return true;
}
