// The day's sky keys, the sky's gradient and glow, and the fog's curve, as the shaders have them.
#include "render/Sky.h"

#include <algorithm>
#include <cmath>

namespace {
// The keys, in the light's order: dawn, noon, sunset, night. Dawn is orange low down under a
// pale blue, noon a deep blue over a pale horizon, sunset red under violet, night dark blue.
const SkyColours KEYS[4] = {
    {{0.34f, 0.46f, 0.72f}, {0.98f, 0.71f, 0.47f}, {1.00f, 0.60f, 0.30f}},
    {{0.20f, 0.43f, 0.86f}, {0.68f, 0.81f, 0.95f}, {1.00f, 0.93f, 0.78f}},
    {{0.24f, 0.25f, 0.52f}, {0.93f, 0.47f, 0.23f}, {1.00f, 0.45f, 0.15f}},
    {{0.02f, 0.03f, 0.09f}, {0.10f, 0.12f, 0.22f}, {0.06f, 0.06f, 0.09f}},
};
}

SkyColours skyColoursAt(float dayFraction)
{
    float f = dayFraction - std::floor(dayFraction);
    const float quarters = f * 4.0f;
    const int key = std::min(3, static_cast<int>(quarters));
    const float t = quarters - static_cast<float>(key);
    const SkyColours& from = KEYS[key];
    const SkyColours& to = KEYS[(key + 1) % 4];
    return {glm::mix(from.zenith, to.zenith, t), glm::mix(from.horizon, to.horizon, t), glm::mix(from.glow, to.glow, t)};
}

glm::vec3 skyColourAlong(const SkyColours& sky, const glm::vec3& direction, const glm::vec3& sunDirection)
{
    // The gradient leaves the horizon at a steady rate and eases into the zenith's colour, so
    // the pale band is low and has no crease at the horizon.
    const float up = std::max(direction.y, 0.0f);
    const glm::vec3 gradient = glm::mix(sky.horizon, sky.zenith, up * (2.0f - up));
    // The glow: a wide halo and a tighter one round the sun.
    const float towardSun = std::max(glm::dot(direction, sunDirection), 0.0f);
    const float halo = 0.22f * std::pow(towardSun, 6.0f) + 0.35f * std::pow(towardSun, 64.0f);
    return glm::mix(gradient + sky.glow * halo, cloudColour(sky), cloudCover(direction));
}

float cloudCover(const glm::vec3& direction)
{
    // Waves over a plane of cloud high above, seen along the ray, thinning out toward the
    // horizon (none within about 5 degrees of it, where the far ground meets the sky).
    if (direction.y <= CLOUD_LOWEST)
        return 0.0f;
    const glm::vec2 p = glm::vec2(direction.x, direction.z) / direction.y * 3.0f;
    const float waves = std::sin(p.x * 0.9f + 1.5f * std::sin(p.y * 0.6f)) * std::sin(p.y * 0.8f + 1.3f * std::sin(p.x * 0.5f));
    const auto smooth = [](float from, float to, float x) {
        const float t = std::clamp((x - from) / (to - from), 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    };
    return 0.7f * smooth(0.35f, 0.85f, waves) * smooth(CLOUD_LOWEST, 0.3f, direction.y);
}

glm::vec3 cloudColour(const SkyColours& sky)
{
    // The horizon's light, a little brighter, and warmed by the sun's glow.
    return glm::min(sky.horizon * 1.2f + 0.1f * sky.glow, glm::vec3(1.0f));
}

float fogAmount(float distance, float fogEnd)
{
    if (fogEnd <= 0.0f)
        return 0.0f;
    // A smooth step over the square of the share of the way: the near ground keeps its colours
    // (under 1 % within a fifth of the way), the far third fades, and the last of it meets the
    // sky with no crease.
    float t = std::clamp(distance / fogEnd, 0.0f, 1.0f);
    t *= t;
    return t * t * (3.0f - 2.0f * t);
}

float fogEndFor(float minX, float maxX, float minZ, float maxZ, float farPlane)
{
    const float halfDiagonal = 0.5f * std::sqrt((maxX - minX) * (maxX - minX) + (maxZ - minZ) * (maxZ - minZ));
    return std::min(halfDiagonal, farPlane);
}
