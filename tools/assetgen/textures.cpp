// Texture synthesis (see textures.h). All detail comes from periodic noise so the ground and the
// rock repeat without seams.
#include "textures.h"

#include <cmath>

#include "noise.h"

// Works out a full grass colour and a full earth colour for each pixel, then blends them by a
// mask, so a border pixel has both to mix.
Image makeGroundTexture(int size)
{
    Image image(size, size);
    const glm::vec3 grassDark(0.16f, 0.30f, 0.08f), grassLight(0.38f, 0.56f, 0.16f), grassDry(0.55f, 0.58f, 0.25f);
    const glm::vec3 earthDark(0.30f, 0.21f, 0.12f), earthLight(0.50f, 0.39f, 0.25f), pebble(0.62f, 0.58f, 0.52f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            // Patches of bare earth and of drier grass, a few per tile.
            float patch = fractal2(u * 3.0f, v * 3.0f, 4, 11u, 3);
            float dry = fractal2(u * 2.0f, v * 2.0f, 3, 12u, 2);
            // Grass: short blades as streaks stretched along one axis, plus fine speckle.
            float blades = fractal2(u * 160.0f, v * 40.0f, 2, 13u, 40);
            float blades2 = fractal2(u * 48.0f, v * 190.0f, 2, 19u, 48);
            float speck = hashUnit(x, y, 0, 14u);
            // The two blade layers weigh 1 together and the speck adds up to 0.125 either way, so
            // the sum can leave the mix range: blades of 0.95 with a speck of 1 give 1.075,
            // clamped to 1.
            float g = glm::clamp(0.55f * blades + 0.45f * blades2 + 0.25f * (speck - 0.5f), 0.0f, 1.0f);
            glm::vec3 grass = glm::mix(grassDark, grassLight, g);
            grass = glm::mix(grass, grassDry, smoothStep(0.45f, 0.75f, dry) * 0.5f);
            // Earth: mottled soil with small pebbles from cellular noise.
            float soil = fractal2(u * 24.0f, v * 24.0f, 4, 15u, 24);
            glm::vec3 earth = glm::mix(earthDark, earthLight, soil);
            float f1, f2;
            cellular2(u * 36.0f, v * 36.0f, 16u, 36, f1, f2);
            // f1 is the distance to the nearest cell point, in cells: full stone within 0.05, none
            // past 0.1, which is 1/360 of the tile's width.
            float stone = 1.0f - smoothStep(0.05f, 0.1f, f1);
            earth = glm::mix(earth, pebble * (0.8f + 0.3f * soil), stone * 0.6f);
            earth *= 0.9f + 0.2f * speck;
            // The blades shift the threshold by up to 0.04, which frays the border. At patch 0.67,
            // blades of 0.5 give half earth, blades of 1 give 0.71 and bare earth, blades of 0
            // give 0.63 and pure grass.
            float bare = smoothStep(0.64f, 0.7f, patch + 0.08f * (blades - 0.5f));
            image.at(x, y) = glm::vec4(glm::mix(grass, earth, bare), 1.0f);
        }
    return image;
}

// Every noise frequency here equals its period (6, 32, 6 and 4), so the pattern meets itself at
// the tile's edges; change the two together.
Image makeRockTexture(int size)
{
    Image image(size, size);
    const glm::vec3 dark(0.25f, 0.23f, 0.21f), light(0.56f, 0.52f, 0.47f), moss(0.27f, 0.36f, 0.16f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            float f1, f2;
            cellular2(u * 6.0f, v * 6.0f, 21u, 6, f1, f2);
            // f2 - f1 falls to 0 where two cell points are equally near, which is the border
            // between two stones.
            float crack = smoothStep(0.0f, 0.07f, f2 - f1);          // dark seams between stones
            float grain = fractal2(u * 32.0f, v * 32.0f, 4, 22u, 32);
            float stoneShade = fractal2(u * 6.0f, v * 6.0f, 2, 24u, 6);
            glm::vec3 c = glm::mix(dark, light, 0.35f * grain + 0.65f * stoneShade);
            c *= 0.85f + 0.15f * hashUnit(x, y, 0, 25u);
            float mossy = smoothStep(0.62f, 0.75f, fractal2(u * 4.0f, v * 4.0f, 3, 26u, 4));
            c = glm::mix(c, moss * (0.7f + 0.6f * grain), mossy * 0.7f);
            // Applied after the moss, so the seams stay dark, down to 0.35, under moss too.
            c *= 0.35f + 0.65f * crack;
            image.at(x, y) = glm::vec4(c, 1.0f);
        }
    return image;
}

Image makeSmokeTexture(int size)
{
    Image image(size, size, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
    const float centre = 0.5f * size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The half pixel measures from pixel centres, which keeps the puff symmetric: at size
            // 64, dx runs from -0.984 to 0.984.
            float dx = (x + 0.5f - centre) / centre, dy = (y + 0.5f - centre) / centre;
            float r = std::sqrt(dx * dx + dy * dy);
            float puff = fractal2(x * 8.0f / size, y * 8.0f / size, 3, 31u);
            // Soft round falloff that reaches 0 before the edge of the inscribed circle.
            float alpha = (1.0f - smoothStep(0.15f, 0.92f, r + 0.15f * (puff - 0.5f))) * (0.65f + 0.35f * puff);
            // The noise can take 0.075 off r, so the falloff alone may leave a faint alpha here;
            // the cut makes it exactly 0.
            if (r >= 0.92f)
                alpha = 0.0f;
            float shade = 0.85f + 0.15f * puff;
            image.at(x, y) = glm::vec4(shade, shade, shade * 0.97f, alpha);
        }
    return image;
}

// Returns the blend weight from a cell's colour to its accent. u and v run over the cell, while px
// and py are image pixels, so the speckle differs from cell to cell.
static float patternValue(Pattern pattern, float u, float v, int px, int py, unsigned seed)
{
    float speck = hashUnit(px, py, 0, seed + 7u);
    switch (pattern) {
    case Pattern::Fur:
        // Four times the frequency across u as along v draws the noise out into hairs along v.
        return 0.6f * fractal2(u * 40.0f, v * 10.0f, 2, seed) + 0.4f * speck;
    case Pattern::Bark:
        return 0.7f * fractal2(u * 30.0f, v * 4.0f, 3, seed) + 0.3f * speck;
    case Pattern::Leaves: {
        float f1, f2;
        cellular2(u * 14.0f, v * 14.0f, seed, 0, f1, f2);
        return 0.55f * smoothStep(0.0f, 0.5f, f1) + 0.25f * fractal2(u * 6.0f, v * 6.0f, 2, seed + 1u) + 0.2f * speck;
    }
    case Pattern::Rings:
        // 90 radians make about 14 bands over the cell, and the noise bends them by up to 3
        // radians, about half a band.
        return 0.5f + 0.35f * std::sin(v * 90.0f + 3.0f * fractal2(u * 8.0f, v * 8.0f, 2, seed)) + 0.15f * (speck - 0.5f);
    case Pattern::Mottled:
        return 0.7f * fractal2(u * 12.0f, v * 12.0f, 3, seed) + 0.3f * speck;
    case Pattern::Plain:
        break;
    }
    // Plain ends here with 0.45 to 0.55, an even mix of both colours with a slight grain, not the
    // pure first colour.
    return 0.5f + 0.1f * (speck - 0.5f);
}

Image makePalette(const std::vector<PaletteCell>& cells, int cellsPerRow, int cellPixels, unsigned seed)
{
    const int size = cellsPerRow * cellPixels;
    // Cells without an entry stay magenta, which shows up at once on a model that uses one.
    Image image(size, size, glm::vec4(1.0f, 0.0f, 1.0f, 1.0f));
    for (size_t i = 0; i < cells.size(); ++i) {
        const PaletteCell& cell = cells[i];
        // With 4 cells per row of 32 pixels, cell 6 starts at (64, 32). The list must not exceed
        // cellsPerRow squared, or its rows leave the image.
        int ox = static_cast<int>(i % cellsPerRow) * cellPixels, oy = static_cast<int>(i / cellsPerRow) * cellPixels;
        for (int y = 0; y < cellPixels; ++y)
            for (int x = 0; x < cellPixels; ++x) {
                float u = static_cast<float>(x) / cellPixels, v = static_cast<float>(y) / cellPixels;
                // The step of 17 is wider than the offsets patternValue adds (1 and 7), so no two
                // cells share a seed. Inserting a cell moves the later ones and changes their
                // noise.
                float t = glm::clamp(patternValue(cell.pattern, u, v, ox + x, oy + y, seed + 17u * static_cast<unsigned>(i)), 0.0f, 1.0f);
                image.at(ox + x, oy + y) = glm::vec4(glm::mix(cell.color, cell.accent, t), 1.0f);
            }
    }
    return image;
}
