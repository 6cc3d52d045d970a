// The icon's drawing: a few filled shapes laid over each other, sampled per pixel.
#include "icon.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
// One layer: the colour where a point lies inside the shape; later layers cover earlier ones.
// Points are in the badge's own square, -1..1 both ways, y up.
bool insideEllipse(glm::vec2 p, glm::vec2 centre, glm::vec2 radii)
{
    const glm::vec2 d = (p - centre) / radii;
    return glm::dot(d, d) <= 1.0f;
}

// The white stripe: wide on the crown, narrowing to a point between the eyes.
bool insideStripe(glm::vec2 p)
{
    const float top = 0.62f, bottom = -0.02f;
    if (p.y > top || p.y < bottom)
        return false;
    const float along = (p.y - bottom) / (top - bottom);   // 0 at the point, 1 on the crown
    const float halfWidth = 0.03f + 0.13f * along;
    return std::abs(p.x) <= halfWidth;
}

glm::vec4 iconColour(glm::vec2 p)
{
    const glm::vec4 clear(0.0f);
    const glm::vec4 rim(0.16f, 0.36f, 0.14f, 1.0f);
    const glm::vec4 meadow(0.47f, 0.72f, 0.33f, 1.0f);
    const glm::vec4 fur(0.06f, 0.06f, 0.07f, 1.0f);
    const glm::vec4 white(0.97f, 0.97f, 0.94f, 1.0f);
    const glm::vec4 pink(0.93f, 0.55f, 0.62f, 1.0f);

    // The badge, with a darker rim so it holds on a light panel as on a dark one.
    const float r = glm::length(p);
    if (r > 1.0f)
        return clear;
    glm::vec4 colour = r > 0.92f ? rim : meadow;

    // Ears, then the head and its snout over their lower halves.
    for (float side : {-1.0f, 1.0f}) {
        if (insideEllipse(p, {side * 0.44f, 0.44f}, {0.2f, 0.2f}))
            colour = fur;
        if (insideEllipse(p, {side * 0.44f, 0.46f}, {0.1f, 0.1f}))
            colour = pink;
    }
    if (insideEllipse(p, {0.0f, 0.02f}, {0.6f, 0.5f}) || insideEllipse(p, {0.0f, -0.3f}, {0.34f, 0.3f}))
        colour = fur;
    if (insideStripe(p) && insideEllipse(p, {0.0f, 0.02f}, {0.6f, 0.62f}))
        colour = white;

    // Eyes: white with a dark pupil, set wide enough apart to stay two dots at 32 pixels.
    for (float side : {-1.0f, 1.0f}) {
        if (insideEllipse(p, {side * 0.25f, -0.04f}, {0.1f, 0.1f}))
            colour = white;
        if (insideEllipse(p, {side * 0.23f, -0.06f}, {0.05f, 0.055f}))
            colour = fur;
    }
    // The nose at the snout's tip.
    if (insideEllipse(p, {0.0f, -0.44f}, {0.12f, 0.08f}))
        colour = pink;
    return colour;
}
}

const std::vector<int>& iconSizes()
{
    static const std::vector<int> sizes = {32, 48, 64, 128, 256};
    return sizes;
}

Image makeIcon(int size)
{
    const int samples = 8;
    Image image(size, size, glm::vec4(0.0f));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Colours are summed weighted by their alpha, so the badge's edge fades without a dark fringe.
            glm::vec3 colour(0.0f);
            float alpha = 0.0f;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const glm::vec2 p(((x + (sx + 0.5f) / samples) / size) * 2.0f - 1.0f,
                                      ((y + (sy + 0.5f) / samples) / size) * 2.0f - 1.0f);
                    const glm::vec4 c = iconColour(p);
                    colour += glm::vec3(c) * c.a;
                    alpha += c.a;
                }
            image.at(x, y) = alpha > 0.0f ? glm::vec4(colour / alpha, alpha / (samples * samples)) : glm::vec4(0.0f);
        }
    return image;
}

bool writeIcons(const std::string& folder)
{
    bool ok = true;
    for (int size : iconSizes()) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path apps = std::filesystem::path(folder) / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(apps, error);
        if (error) {
            std::fprintf(stderr, "ERROR in assetgen: could not make the icon folder '%s': %s\n", apps.string().c_str(),
                         error.message().c_str());
            ok = false;
            continue;
        }
        ok = saveRGBA(makeIcon(size), (apps / "vordelk.png").string()) && ok;
    }
    return ok;
}
