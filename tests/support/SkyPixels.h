// What the sky shows in the window's pixels: the colour shaders/sky.frag draws along the ray
// through a pixel, worked out from the sky's own colours (render/Sky) and the frame's view and
// projection, so that tests can tell the sky from what stands in front of it.
#pragma once

#include <glm/glm.hpp>

#include "GLTestContext.h"
#include "render/Sky.h"

// The ray through the centre of a window pixel (bottom row 0) in the frame's view, unit.
glm::vec3 rayThroughPixel(int x, int y);

// The sky along that ray with the given colours (the sun where it stands now), or with this
// frame's (frameSky), each channel 0..1 as the window stores it; the sun's disc is left out.
glm::vec3 skySeenAt(int x, int y, const SkyColours& colours);
glm::vec3 skySeenAt(int x, int y);

// Whether the picture's pixel is that sky, each channel within tolerance levels of 255.
bool showsTheSky(const Pixels& pixels, int x, int y, const SkyColours& colours, int tolerance = 2);
bool showsTheSky(const Pixels& pixels, int x, int y, int tolerance = 2);
