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
    const float t = phaseTime / quarter;
    const bool switching = phaseTime > quarter;

    switch (phase) {
    case 0:
        currentColor = (1.0f - t) * sunriseColor + t * noonColor;
        if (switching) { phase = 1; phaseTime = 0.0f; }
        break;
    case 1:
        currentColor = (1.0f - t) * noonColor + t * sunsetColor;
        if (switching) { phase = 2; phaseTime = 0.0f; }
        break;
    case 2:
        currentColor = (1.0f - t) * sunsetColor + t * nightColor;
        if (switching) {
            phase = 3;
            phaseTime = 0.0f;
            modelMatrix[3] = glm::vec4(startPosition, 1.0f);
            inverseModelMatrix = glm::inverse(modelMatrix);
        }
        break;
    default:
        currentColor = (1.0f - t) * nightColor + t * sunriseColor;
        if (switching) { phase = 0; phaseTime = 0.0f; }
        break;
    }

    translate(direction * (deltaTime / (2.0f * quarter)) * travelDistance, true);
}

float Light::dayFraction() const
{
    // Each phase is a quarter of the day and ends on its colour key: sunrise -> noon (0),
    // noon -> sunset (1), sunset -> night (2), night -> sunrise (3).
    const float quarter = cycleDuration * 0.25f;
    const float quarterDone = quarter > 0.0f ? std::clamp(phaseTime / quarter, 0.0f, 1.0f) : 0.0f;
    return (static_cast<float>(phase) + quarterDone) / 4.0f;
}
