// The game's icon: the skunk's head from the front (black fur, the white stripe from the crown
// down between the eyes, pink ears and nose) on a round meadow-green badge, drawn at each of the
// desktop's icon sizes and readable at 32 pixels.
#pragma once

#include <string>
#include <vector>

#include "image.h"

// The sizes written, in pixels (the hicolor theme's folders of the same names).
const std::vector<int>& iconSizes();

// The icon at size x size pixels, every pixel averaged over 8 x 8 samples so that the small sizes
// keep soft edges; alpha 0 outside the badge.
Image makeIcon(int size);

// Writes folder/<size>x<size>/apps/vordelk.png for every size; prints "ERROR ..." and returns
// false when one could not be written.
bool writeIcons(const std::string& folder);
