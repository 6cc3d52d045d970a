// Camera boom: where the eye of the player's camera goes once the world has its say. The orbit
// wants the eye at a point on a sphere round the skunk; the boom swings a point under the ground
// up over it (same distance, same side), pulls the eye in front of the first solid thing between
// a pivot just above the skunk and that point, and lets it glide back out when the way is free
// again. Plain arithmetic over an obstacle query, no GL.
#pragma once

#include <glm/glm.hpp>

// What the boom asks of the world: how far a small sphere gets along a segment, and how high
// the drawn ground is under a point.
class CameraObstacles {
public:
    virtual ~CameraObstacles() = default;
    // Share (0..1) of the way from `from` to `to` a sphere of `radius` travels before it
    // touches something solid; 1 when nothing is in the way.
    virtual float freeFraction(const glm::vec3& from, const glm::vec3& to, float radius) const = 0;
    // The drawn ground's height under (x, z); false where there is no ground.
    virtual bool groundHeight(float x, float z, float& height) const = 0;
};

class CameraBoom {
public:
    // The sphere swept along the boom: it holds the near plane (0.2 units out, 80 degrees of
    // field of view at the start-up aspect ratio reach 0.38 from the eye) clear of any surface.
    static constexpr float EYE_RADIUS = 0.4f;
    // How far short of the first touch the eye stops, so it never rests on a surface.
    static constexpr float MARGIN = 0.1f;
    // The least height of a wanted eye over the ground under it: an orbit pitched below the
    // skunk's horizon swings the eye up over the ground instead of under it.
    static constexpr float GROUND_CLEARANCE = 0.6f;
    // Steps in which the eye is swung up over the ground (radians), and the steepest it goes.
    static constexpr float LIFT_STEP = 0.04f;
    static constexpr float MAX_LIFT_ELEVATION = 1.4835299f;   // 85 degrees
    // The shortest boom: an eye on the point it looks at would have no view direction.
    static constexpr float MIN_LENGTH = 0.25f;
    // Back out to full length: the eye eases out, and takes at most this long (seconds).
    static constexpr float RETURN_TIME = 0.35f;
    static constexpr float RETURN_EASE = 0.1f;   // seconds, time constant of the easing

    // The eye for this frame: wantedEye is where the orbit puts it, on a sphere round
    // orbitCentre (the skunk); pivot is the point above the skunk the boom hangs from;
    // deltaTime the time since the last placement.
    glm::vec3 place(const glm::vec3& orbitCentre, const glm::vec3& pivot, const glm::vec3& wantedEye,
                    float deltaTime, const CameraObstacles& obstacles);
    // The wanted eye swung up about orbitCentre, keeping its distance and side, until it stands
    // GROUND_CLEARANCE over the ground; unchanged when it already does.
    static glm::vec3 liftOverGround(const glm::vec3& orbitCentre, const glm::vec3& wantedEye,
                                    const CameraObstacles& obstacles);
    // The boom at full length at once (a new game, the other camera mode).
    void reset() { extension = 1.0f; }
    // Share of its full length the boom had at the last placement (1: the eye the orbit wanted).
    float currentExtension() const { return extension; }

private:
    float extension = 1.0f;   // 0..1 of the way from the pivot to the (lifted) wanted eye
};
