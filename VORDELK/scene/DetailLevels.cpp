// The choice of a level of detail from its error's size on the screen, with hysteresis and fade.
#include "scene/DetailLevels.h"

#include <algorithm>

DetailView DetailView::perspective(float focal, float passHeight)
{
    return {focal * 0.5f * passHeight, false};
}

DetailView DetailView::orthographic(float texelsPerUnit)
{
    return {texelsPerUnit, true};
}

float DetailView::pixelsPerUnit(float distance) const
{
    if (parallel)
        return pixelsAtUnit;
    // Nearer than a tenth of a unit is as near as the near plane lets anything be.
    return pixelsAtUnit / std::max(distance, 0.1f);
}

int coarsestLevelWithin(const std::vector<float>& errors, float pixelsPerUnit, float allowedPixels)
{
    int chosen = 0;
    for (size_t level = 1; level < errors.size(); ++level)
        if (errors[level] * pixelsPerUnit <= allowedPixels)
            chosen = static_cast<int>(level);
    return chosen;
}

int chooseLevel(const std::vector<float>& errors, float pixelsPerUnit, int current)
{
    const int last = static_cast<int>(errors.size()) - 1;
    if (last <= 0)
        return 0;
    if (current < 0 || current > last)
        return coarsestLevelWithin(errors, pixelsPerUnit);
    const float coarserBelow = LEVEL_ALLOWED_PIXELS * (1.0f - LEVEL_HYSTERESIS);
    const float finerAbove = LEVEL_ALLOWED_PIXELS * (1.0f + LEVEL_HYSTERESIS);
    int level = current;
    while (level < last && errors[static_cast<size_t>(level + 1)] * pixelsPerUnit <= coarserBelow)
        ++level;
    while (level > 0 && errors[static_cast<size_t>(level)] * pixelsPerUnit > finerAbove)
        --level;
    return level;
}

void LevelChoice::take(int wanted, double now)
{
    if (wanted == level)
        return;
    fadingFrom = level;   // -1 for the first choice: nothing to fade from
    fadeStart = now;
    level = wanted;
}

float LevelChoice::fadeProgress(double now)
{
    if (fadingFrom < 0)
        return 1.0f;
    const double elapsed = now - fadeStart;
    if (elapsed < 0.0 || elapsed >= LEVEL_FADE_SECONDS) {
        fadingFrom = -1;
        return 1.0f;
    }
    return static_cast<float>(elapsed / LEVEL_FADE_SECONDS);
}
