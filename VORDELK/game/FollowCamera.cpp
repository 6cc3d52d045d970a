// Follow camera: the orbit in yaw and pitch about the skunk, the ease behind its heading and the
// pitch limit.
#include "game/FollowCamera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace {
// Below this share of its length horizontal, an offset is taken to be straight up or down.
const float LEAST_HORIZONTAL_SHARE = 1e-4f;
}

float FollowCamera::limitedPitchStep(float pitch, float requested, float limit)
{
    // The band is widened to where the pitch already is, so a pitch beyond the limit never jumps
    // back to it and a move towards the horizon never overshoots the other limit.
    const float lowest = std::min(-limit, pitch);
    const float highest = std::max(limit, pitch);
    return std::clamp(pitch + requested, lowest, highest) - pitch;
}

float FollowCamera::shortestTurn(float from, float to)
{
    const float turn = std::remainder(to - from, glm::two_pi<float>());
    return turn <= -glm::pi<float>() ? turn + glm::two_pi<float>() : turn;
}

glm::vec3 FollowCamera::placeBehind(const glm::vec3& heading)
{
    glm::vec2 along(heading.x, heading.z);
    along = glm::length(along) > 1e-6f ? glm::normalize(along) : glm::vec2(0.0f, 1.0f);
    lastOffset = glm::vec3(-along.x * START_DISTANCE, START_HEIGHT, -along.y * START_DISTANCE);
    return lastOffset;
}

glm::vec3 FollowCamera::follow(const glm::vec3& offset, const glm::vec3& heading, bool walking,
                               const glm::vec2& mouse, float frameTime)
{
    // No direction to orbit or follow from: the last usable offset, as it was.
    const float distance = glm::length(offset);
    const float horizontal = glm::length(glm::vec2(offset.x, offset.z));
    if (distance < 1e-5f || horizontal < LEAST_HORIZONTAL_SHARE * distance)
        return lastOffset;

    const glm::vec2 facing(heading.x, heading.z);
    const bool mouseMoved = mouse.x != 0.0f || mouse.y != 0.0f;
    const bool easing = !mouseMoved && walking && frameTime > 0.0f && glm::length(facing) > 1e-6f;
    if (!mouseMoved && !easing) {
        // Nothing turns it: the anchor stays exactly where it is beside the skunk.
        lastOffset = offset;
        return offset;
    }

    // Yaw about the vertical (0 with the anchor on +z) and pitch over the skunk's horizon.
    const float yaw = std::atan2(offset.x, offset.z);
    if (mouseMoved) {
        // The mouse orbits at once, as the orbit always has: moving it right turns the anchor
        // about the vertical by -0.01 radians a unit, moving it down raises it by 0.01.
        const float pitch = std::atan2(offset.y, horizontal);
        const float turned = yaw - mouse.x * MOUSE_SENSITIVITY;
        const float raised = pitch + limitedPitchStep(pitch, mouse.y * MOUSE_SENSITIVITY, MAX_PITCH);
        lastOffset = distance
            * glm::vec3(std::cos(raised) * std::sin(turned), std::sin(raised), std::cos(raised) * std::cos(turned));
    } else {
        // Walking with the mouse still: round behind the heading about the vertical (the height
        // stays exactly), by the same share of the gap in every equal stretch of time whatever
        // the frame rate.
        const float behind = std::atan2(-facing.x, -facing.y);
        const float turn = shortestTurn(yaw, behind) * (1.0f - std::exp(-frameTime / FOLLOW_TIME));
        const float c = std::cos(turn);
        const float s = std::sin(turn);
        lastOffset = glm::vec3(offset.x * c + offset.z * s, offset.y, offset.z * c - offset.x * s);
    }
    return lastOffset;
}
