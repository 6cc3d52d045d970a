// The generator's textures: the tiling grass-and-earth ground, the cave's rock, the smoke puff
// and the per-model palettes (a grid of cells, each a small patch of coloured detail).
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "image.h"

Image makeGroundTexture(int size);   // tiles in both directions
Image makeRockTexture(int size);     // tiles in both directions
Image makeSmokeTexture(int size);    // alpha 0 on and beyond the inscribed circle's edge

enum class Pattern { Mottled, Fur, Bark, Leaves, Rings, Plain };

struct PaletteCell {
    glm::vec3 color;
    glm::vec3 accent;          // the detail's second colour
    Pattern pattern;
};

// cellsPerRow x cellsPerRow cells of cellPixels each; cell i sits at column i % cellsPerRow,
// row i / cellsPerRow counted from the bottom (texture t = 0).
Image makePalette(const std::vector<PaletteCell>& cells, int cellsPerRow, int cellPixels, unsigned seed);
