// Eagle: the hunt. Circles its home ring, dives at the target point, breaks off when the
// target hides or sprays it within reach, climbs away and jumps back home.
#include "game/Eagle.h"

#include <algorithm>
#include <cmath>

#include "game/GameEvents.h"
#include "globals.h"

Eagle::Eagle(const glm::mat4& model, const std::string& path)
    : Geometry(model, path),
      catchDistance(1.0f),
      abortRadius(13.0f),
      minCircleTime(15.0f),
      maxCircleTime(25.0f),
      homeMatrix(model),
      state(CIRCLING),
      circleTimer(0.0f),
      circleDuration(15.0f),
      target(0.0f),
      targetHidden(false),
      targetSpraying(false)
{
}

void Eagle::hunt(float deltaTime, const glm::vec3& targetPoint, bool hidden, bool spraying)
{
    target = targetPoint;
    targetHidden = hidden;
    targetSpraying = spraying;

    switch (state) {
    case CIRCLING: {
        // A turn about the world's vertical axis: from home, a ring of radius 45 at height 30.
        rotateAroundAxis(deltaTime * 0.5f, glm::vec3(0.0f, 1.0f, 0.0f));
        circleTimer += deltaTime;
        // The timer runs on while the target hides, so an overdue attack starts on the first
        // frame it shows itself again.
        if (!targetHidden && circleTimer > circleDuration) {
            circleTimer = 0.0f;
            state = ATTACKING;
            recordEvent(GameEventType::DIVE_STARTED);
            const float w = static_cast<float>(gameRand()) / static_cast<float>(GAME_RAND_MAX);
            circleDuration = (1.0f - w) * maxCircleTime + w * minCircleTime;
        }
        break;
    }
    case ATTACKING: {
        const glm::vec3 toTarget = target - position();
        const float dist = glm::length(toTarget);
        if (targetHidden || (targetSpraying && abortRadius > dist)) {
            state = RETREATING;   // this frame still dives
            recordEvent(GameEventType::EAGLE_RETREAT);
        }
        if (dist <= 0.0f) {
            break;   // on the target: nowhere to turn or move
        }
        const glm::vec3 n = toTarget / dist;
        // Face the target: local -x points at it horizontally, y stays vertical. Straight
        // above the target that frame has no horizontal direction: keep the last facing.
        if (n.x != 0.0f || n.z != 0.0f) {
            glm::mat4 facing(1.0f);
            facing[0] = glm::vec4(-n.x, 0.0f, -n.z, 0.0f);
            facing[1] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
            facing[2] = glm::vec4(n.z, 0.0f, -n.x, 0.0f);
            facing[3] = modelMatrix[3];
            setModelMatrix(facing);
        }
        const float speed = std::max(10.0f, 2.0f * std::sqrt(dist));
        // Never past the target: a long frame would otherwise leap across it again and again.
        translate(n * std::min(speed * deltaTime, dist), false);
        break;
    }
    case RETREATING: {
        const glm::vec3 away = position() - target;
        const float dist = glm::length(away);
        if (3.0f * abortRadius > dist) {
            // Climb at 6 units per second, drifting away at up to 1.5 (straight up when the
            // target is exactly here).
            const glm::vec3 e = dist > 0.0f ? away / dist : glm::vec3(0.0f);
            translate(glm::vec3(e.x * 1.5f * deltaTime, 6.0f * deltaTime, e.z * 1.5f * deltaTime), false);
        } else {
            state = CIRCLING;
            setModelMatrix(homeMatrix);
        }
        break;
    }
    }
}
