// The sky's colours and the distance fog, no OpenGL: the day's zenith, horizon and sun-glow
// colours, the colour the sky shows in a direction, how much of a surface's colour the fog
// takes at a distance, and where the fog ends for a world. shaders/sky.frag, the lit pass's
// fog (textured_blinnphong.frag), the ground's skirt and the smoke compute the same in GLSL;
// the tests and the smoke's tint use these.
#pragma once

#include <glm/glm.hpp>

// The sky at one time of day.
struct SkyColours {
    glm::vec3 zenith;    // straight up
    glm::vec3 horizon;   // at the horizon and below it, and what the fog fades toward
    glm::vec3 glow;      // added round the sun's direction, strongest at the sun
};

// The sky's colours for the light's time of day (Light::dayFraction: 0 dawn, 0.25 noon,
// 0.5 sunset, 0.75 night), blended between those four keys as the light blends its own.
SkyColours skyColoursAt(float dayFraction);

// The sky's colour seen along direction (unit, world space) with the sun along sunDirection
// (unit): the gradient from the horizon (at and below it) to the zenith, the glow round the
// sun and the clouds over it. The sun's disc is not in it (the sky program draws that over it); the fog fades
// toward exactly this, so a surface fully in the fog is the sky behind it.
glm::vec3 skyColourAlong(const SkyColours& sky, const glm::vec3& direction, const glm::vec3& sunDirection);

// A few soft clouds: the share of the sky's colour along direction that is cloud (0 up to
// CLOUD_LOWEST above the horizon and below it, at most 0.7), and their colour for the sky.
constexpr float CLOUD_LOWEST = 0.08f;   // the ray's height over a unit of its length
float cloudCover(const glm::vec3& direction);
glm::vec3 cloudColour(const SkyColours& sky);

// The share of a surface's colour the fog replaces at distance (world units from the eye):
// 0 at the eye, rising smoothly to 1 at fogEnd and beyond (a smooth step over the square of
// distance / fogEnd); no fog at all for a fogEnd of 0.
float fogAmount(float distance, float fogEnd);

// Where the fog ends for a world whose ground spans minX..maxX by minZ..maxZ, seen through a
// lens whose far plane is farPlane: at the farthest corner of the ground from its middle, so
// that the farthest corner seen from anywhere within is fully faded, and never beyond the far
// plane, so that what the far plane cuts is already fog.
float fogEndFor(float minX, float maxX, float minZ, float maxZ, float farPlane);
