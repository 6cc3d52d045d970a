// Light: the sun. It travels along a straight line across the sky and runs through a day of
// four colour phases (noon, sunset, night, sunrise), one quarter of the cycle each.
#pragma once

#include "scene/SceneObject.h"

class Light : public SceneObject {
public:
    Light(const glm::mat4& model, const glm::vec3& noonPosition, const glm::vec3& sunriseColor,
          const glm::vec3& sunsetColor, float cycleDuration);
    ~Light() override = default;

    virtual void advance(float deltaTime);   // one step of the light cycle

    // Puts the colour of the cycle where it stands in place, without moving on. A new light
    // holds the sunrise key until its first step, while its cycle begins in the night: a day
    // shown before any of it has been played (its first frame, a restart while paused) shows
    // the night it begins with through this.
    void matchColorToCycle();

    // The time of day by the sun's colour: 0 at dawn (the sunrise colour, phase 0 begins),
    // 0.25 at noon, 0.5 at sunset, 0.75 in the darkest night (phase 3 begins, as a new game
    // does) and 1 at the next dawn.
    float dayFraction() const;

    int phase;                 // 0..3, current quarter; 3 after construction
    glm::vec3 startPosition;   // put back here at the end of phase 2
    glm::vec3 noonPosition;    // reached at the end of phase 0
    glm::vec3 direction;       // unit vector start -> noon
    glm::vec3 sunriseColor;    // key at the end of phase 3
    glm::vec3 sunsetColor;     // key at the end of phase 1
    glm::vec3 currentColor;    // RGB now; also the sky's clear colour
    float cycleDuration;       // seconds for all four phases
    float travelDistance;      // |noon - start|
    float phaseTime;           // seconds spent in the current phase
    glm::vec3 noonColor;       // (0.51, 0.74, 0.96)
    glm::vec3 nightColor;      // (0.3, 0.3, 0.3)

private:
    // The colour of the current phase at t, its share of the quarter done (above 1 on the
    // frame that switches: the colour then overshoots the key, unclamped).
    glm::vec3 phaseColor(float t) const;
};
