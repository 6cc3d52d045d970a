// Eagle: the predator. Circles the world high above, dives at the skunk at intervals, breaks
// off when the skunk hides or sprays it, climbs away and returns home. No physics body.
#pragma once

#include "scene/Geometry.h"

enum EagleState : int { CIRCLING = 0, ATTACKING = 1, RETREATING = 2 };

class Eagle : public Geometry {
public:
    Eagle(const glm::mat4& model, const std::string& path);
    ~Eagle() override = default;

    virtual void hunt(float deltaTime, const glm::vec3& targetPoint, bool hidden, bool spraying);

    float catchDistance;    // 1
    float abortRadius;      // 13; a retreat ends at 3 times this
    float minCircleTime;    // 15 s
    float maxCircleTime;    // 25 s
    glm::mat4 homeMatrix;
    EagleState state;
    float circleTimer;      // seconds circled since the last attack began
    float circleDuration;   // seconds of circling before the next attack
    glm::vec3 target;
    bool targetHidden;
    bool targetSpraying;
};
