// Follow camera: where the anchor of the skunk's camera goes each frame, as an offset from the
// skunk. The anchor keeps the distance and height the orbit gave it; the mouse orbits it at once,
// and while the skunk walks with the mouse still it eases round behind the skunk's heading. Its
// pitch never reaches the vertical, so the view cannot swing through straight down. Plain
// arithmetic, no GL; the player hands it the frame's inputs and writes the anchor back.
#pragma once

#include <glm/glm.hpp>

class FollowCamera {
public:
    // Radians of orbit per cursor unit, the same for both cameras.
    static constexpr float MOUSE_SENSITIVITY = 0.01f;
    // The steepest the anchor goes above or below the skunk's horizon (85 degrees): short of
    // straight up and down, where the view would have no horizontal direction to keep.
    static constexpr float MAX_PITCH = 1.4835299f;
    // Time constant (seconds) of the ease round behind the heading: 95 % of a turn is made up in
    // about a second, and no frame snaps (at 60 frames a second a frame takes under 5 % of the gap).
    static constexpr float FOLLOW_TIME = 0.35f;
    // Where a day starts the anchor: this far behind the skunk along the ground, this high over
    // it (the orbit's own start, 18.4 degrees over the skunk's horizon).
    static constexpr float START_DISTANCE = 6.0f;
    static constexpr float START_HEIGHT = 2.0f;

    // The anchor's offset from the skunk for this frame. offset: anchor - skunk as the last frame
    // left it (the anchor has moved with the skunk since); heading: the skunk's facing (its x and
    // z); walking: W or S held; mouse: cursor movement this frame; frameTime: seconds since the
    // last frame. An offset with no direction (zero, or straight above or below the skunk) is
    // replaced by the last usable one, as it was.
    glm::vec3 follow(const glm::vec3& offset, const glm::vec3& heading, bool walking, const glm::vec2& mouse,
                     float frameTime);
    // The offset behind a heading at the start distance and height; also remembered as the last
    // usable offset.
    glm::vec3 placeBehind(const glm::vec3& heading);

    // The pitch change (radians) to make of a requested one, for a view or anchor pitched at
    // `pitch` (above the horizon positive): the result stays within +-limit; one already beyond
    // it (placed there from outside) may only come back towards the horizon.
    static float limitedPitchStep(float pitch, float requested, float limit);
    // The shortest turn from one yaw to another, in (-pi, pi].
    static float shortestTurn(float from, float to);

private:
    glm::vec3 lastOffset{0.0f, START_HEIGHT, -START_DISTANCE};   // the last usable offset returned
};
