// The sun's day: colour keys per quarter, and a straight path reset at the end of the evening.
#include "scene/Light.h"

#include <algorithm>

Light::Light(const glm::mat4& model, const glm::vec3& noonPosition_, const glm::vec3& sunriseColor_,
             const glm::vec3& sunsetColor_, float cycleDuration_)
    : SceneObject(model),
      phase(3),
      startPosition(glm::vec3(model[3])),
      noonPosition(noonPosition_),
      direction(0.0f),
      sunriseColor(sunriseColor_),
      sunsetColor(sunsetColor_),
      currentColor(sunriseColor_),
      cycleDuration(cycleDuration_),
      travelDistance(0.0f),
      phaseTime(0.0f),
      noonColor(0.51f, 0.74f, 0.96f),
      nightColor(0.3f, 0.3f, 0.3f)
{
    const glm::vec3 path = noonPosition - startPosition;
    travelDistance = glm::length(path);
    // A light whose noon is its start has no path; it then stays where it is.
    direction = travelDistance > 0.0f ? path / travelDistance : glm::vec3(0.0f);
}

void Light::advance(float deltaTime)
{
    phaseTime += deltaTime;
    const float quarter = cycleDuration * 0.25f;
    if (quarter <= 0.0f)
        return;   // a zero-length day never advances
    currentColor = phaseColor(phaseTime / quarter);

    // Past its quarter the phase hands over to the next, without the time beyond; the
    // evening's end also puts the sun back at the start of its path.
    if (phaseTime > quarter) {
        phaseTime = 0.0f;
        phase = (phase + 1) % 4;
        if (phase == 3) {
            modelMatrix[3] = glm::vec4(startPosition, 1.0f);
            inverseModelMatrix = glm::inverse(modelMatrix);
        }
    }

    translate(direction * (deltaTime / (2.0f * quarter)) * travelDistance, true);
}

void Light::matchColorToCycle()
{
    const float quarter = cycleDuration * 0.25f;
    if (quarter > 0.0f)
        currentColor = phaseColor(phaseTime / quarter);
}

glm::vec3 Light::phaseColor(float t) const
{
    // Morning: sunrise -> noon; afternoon: noon -> sunset; evening: sunset -> night; night:
    // night -> sunrise.
    switch (phase) {
    case 0: return (1.0f - t) * sunriseColor + t * noonColor;
    case 1: return (1.0f - t) * noonColor + t * sunsetColor;
    case 2: return (1.0f - t) * sunsetColor + t * nightColor;
    default: return (1.0f - t) * nightColor + t * sunriseColor;
    }
}

float Light::dayFraction() const
{
    // Each phase is a quarter of the day and ends on its colour key: sunrise -> noon (0),
    // noon -> sunset (1), sunset -> night (2), night -> sunrise (3).
    const float quarter = cycleDuration * 0.25f;
    const float quarterDone = quarter > 0.0f ? std::clamp(phaseTime / quarter, 0.0f, 1.0f) : 0.0f;
    return (static_cast<float>(phase) + quarterDone) / 4.0f;
}
