// Camera: the lens (field of view, aspect, near, far) on top of a scene object whose model
// matrix places the eye; answers the view-frustum test used for culling surfaces.
#pragma once

#include "scene/SceneObject.h"

class Camera : public SceneObject {
public:
    Camera(const glm::mat4& model, float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    ~Camera() override = default;

    virtual void advance(float deltaTime) { (void)deltaTime; }

    // True when the sphere around center through boundPoint (both world space) may reach into
    // the view volume of view and this lens: in front of the eye, not beyond the far plane and
    // inside each side plane. Never false for a sphere that reaches a visible point; view must
    // be rigid (turn and move only), as the player's is.
    bool isInViewFrustum(const glm::vec3& center, const glm::vec3& boundPoint, const glm::mat4& view) const;

    float fieldOfView;   // radians, vertical
    float aspectRatio;   // width / height at start-up
    float nearPlane;
    float farPlane;
};
