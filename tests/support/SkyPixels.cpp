// The sky along a pixel's ray, from the frame's view and the sky's colours.
#include "SkyPixels.h"

#include <cmath>
#include <cstdlib>

#include "globals.h"
#include "render/SceneRenderer.h"
#include "render/SkyRenderer.h"

glm::vec3 rayThroughPixel(int x, int y)
{
    // Cutting the view to its 3x3 part drops the camera's position, so the unprojected point is
    // already a direction from the eye.
    const glm::mat4 turn = glm::mat4(glm::mat3(sceneViewMatrix()));
    // The half moves to the pixel's centre: in a window 800 wide, x 400 gives 400.5 / 800 * 2 - 1
    // = 0.00125.
    const glm::vec2 ndc = (glm::vec2(x + 0.5f, y + 0.5f) / glm::vec2(windowWidth, windowHeight)) * 2.0f - 1.0f;
    const glm::vec4 far = glm::inverse(sceneProjectionMatrix() * turn) * glm::vec4(ndc, 1.0f, 1.0f);
    return glm::normalize(glm::vec3(far) / far.w);
}

glm::vec3 skySeenAt(int x, int y, const SkyColours& colours)
{
    return glm::clamp(skyColourAlong(colours, rayThroughPixel(x, y), frameSky().sunDirection), 0.0f, 1.0f);
}

glm::vec3 skySeenAt(int x, int y) { return skySeenAt(x, y, frameSky().colours); }

bool showsTheSky(const Pixels& pixels, int x, int y, const SkyColours& colours, int tolerance)
{
    const glm::vec3 sky = skySeenAt(x, y, colours);
    // The sky is rounded to a byte level before comparing: 0.5 becomes 128, so a tolerance of 2
    // accepts 126 to 130.
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(pixels.at(x, y, channel) - static_cast<int>(std::lround(sky[channel] * 255.0f))) > tolerance)
            return false;
    return true;
}

bool showsTheSky(const Pixels& pixels, int x, int y, int tolerance)
{
    return showsTheSky(pixels, x, y, frameSky().colours, tolerance);
}
