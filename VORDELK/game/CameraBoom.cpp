// Camera boom: lifting the wanted eye over the ground, pulling it in before obstacles at once,
// and easing it back out when they are gone.
#include "game/CameraBoom.h"

#include <algorithm>
#include <cmath>

namespace {
bool clearOfGround(const glm::vec3& eye, const CameraObstacles& obstacles)
{
    float ground = 0.0f;
    return !obstacles.groundHeight(eye.x, eye.z, ground) || eye.y >= ground + CameraBoom::GROUND_CLEARANCE;
}
}

glm::vec3 CameraBoom::liftOverGround(const glm::vec3& orbitCentre, const glm::vec3& wantedEye,
                                     const CameraObstacles& obstacles)
{
    if (clearOfGround(wantedEye, obstacles))
        return wantedEye;

    // Swing up on the orbit's sphere, on the same side of the skunk, in small steps (the ground
    // is hilly, so the first clear elevation is searched for, not solved for).
    const glm::vec3 offset = wantedEye - orbitCentre;
    const float distance = glm::length(offset);
    const glm::vec2 across(offset.x, offset.z);
    const float horizontal = glm::length(across);
    if (distance > 1e-4f && horizontal > 1e-4f * distance) {
        const glm::vec2 side = across / horizontal;
        for (float elevation = std::atan2(offset.y, horizontal) + LIFT_STEP; elevation <= MAX_LIFT_ELEVATION;
             elevation += LIFT_STEP) {
            const glm::vec3 eye = orbitCentre
                + distance * glm::vec3(std::cos(elevation) * side.x, std::sin(elevation), std::cos(elevation) * side.y);
            if (clearOfGround(eye, obstacles))
                return eye;
        }
    }
    // Straight below the skunk, or no clear elevation on this side: straight up out of the ground.
    glm::vec3 eye = wantedEye;
    float ground = 0.0f;
    if (obstacles.groundHeight(eye.x, eye.z, ground))
        eye.y = ground + GROUND_CLEARANCE;
    return eye;
}

glm::vec3 CameraBoom::place(const glm::vec3& orbitCentre, const glm::vec3& pivot, const glm::vec3& wantedEye,
                            float deltaTime, const CameraObstacles& obstacles)
{
    // Never under the ground: an eye the orbit puts below it (or too close over it) is swung up
    // over the ground, and still looks at the skunk.
    const glm::vec3 target = liftOverGround(orbitCentre, wantedEye, obstacles);
    float ground = 0.0f;

    const glm::vec3 boom = target - pivot;
    const float length = glm::length(boom);
    if (length < 1e-4f) {
        extension = 1.0f;
        return target;
    }

    // The longest free boom: short of the first solid thing by the margin.
    const float free = obstacles.freeFraction(pivot, target, EYE_RADIUS);
    const float shortest = std::min(MIN_LENGTH / length, 1.0f);
    const float allowed = free >= 1.0f ? 1.0f : std::clamp((free * length - MARGIN) / length, shortest, 1.0f);

    // In at once (a surface must never come between the skunk and the eye); out again eased,
    // fast while far from full length and no slower than the return time allows.
    if (allowed <= extension) {
        extension = allowed;
    } else {
        const float dt = std::max(deltaTime, 0.0f);
        const float eased = (allowed - extension) * (1.0f - std::exp(-dt / RETURN_EASE));
        extension = std::min(allowed, extension + std::max(eased, dt / RETURN_TIME));
    }

    // At full length the eye is exactly where it was wanted.
    if (extension >= 1.0f)
        return target;
    glm::vec3 eye = pivot + boom * extension;

    // A pivot close to a slope may still leave the shortened eye low over the ground under it.
    if (obstacles.groundHeight(eye.x, eye.z, ground) && eye.y < ground + MARGIN)
        eye.y = ground + MARGIN;
    return eye;
}
