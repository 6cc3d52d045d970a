// DetailLevels: which level of detail of a model a pass draws. Each level has an error, the
// largest distance of its surface from the full model's (world units once scaled); a pass
// may leave about a pixel of it (at its own resolution) and takes the coarsest level that stays
// within that, with a margin either way so that an object standing near a boundary does not
// flicker between two levels, and a short crossfade when the level changes. Plain arithmetic,
// no GL: the traversal and the shadow pass apply it.
#pragma once

#include <vector>

// The pixels a pass may leave of a level's error, and the share either side of it that a change
// of level must pass first (a level is left for a coarser one only when that one's error is
// under (1 - margin) pixels, and for a finer one only when its own is over (1 + margin)).
constexpr float LEVEL_ALLOWED_PIXELS = 1.0f;
constexpr float LEVEL_HYSTERESIS = 0.25f;
// Seconds the lit pass takes to crossfade from one level to the next (a dither of both).
constexpr float LEVEL_FADE_SECONDS = 0.3f;

// How much one world unit of error covers in a pass: for a perspective camera pixelsAtUnit
// over the distance to the object's nearest point (its bounding sphere's), for a parallel view
// (the sun's) the same at any distance.
struct DetailView {
    float pixelsAtUnit = 0.0f;   // pixels one world unit covers one unit ahead (or anywhere, parallel)
    bool parallel = false;

    // A perspective camera whose pass is passHeight pixels high, with projection[1][1] (the
    // cotangent of half its vertical field of view) focal: focal * passHeight / 2.
    static DetailView perspective(float focal, float passHeight);
    // A parallel view of texelsPerUnit texels per world unit.
    static DetailView orthographic(float texelsPerUnit);

    // Pixels per world unit of error at distance (to the object's nearest point; a distance
    // of 0 or less, the eye inside its bounds, counts as very near).
    float pixelsPerUnit(float distance) const;
};

// The coarsest level whose error (world units, errors ascending from level 0's 0) covers at most
// allowedPixels at pixelsPerUnit; 0 when none does, the last level when pixelsPerUnit is 0 (an
// object nobody sees). An empty list: level 0.
int coarsestLevelWithin(const std::vector<float>& errors, float pixelsPerUnit, float allowedPixels = LEVEL_ALLOWED_PIXELS);

// The level to draw now, given the one drawn before (-1: none yet, the choice is made afresh):
// coarser only while the next one's error is under (1 - LEVEL_HYSTERESIS) of the allowed pixels,
// finer only while the current one's is over (1 + LEVEL_HYSTERESIS). Choosing again with the
// same figures keeps the level.
int chooseLevel(const std::vector<float>& errors, float pixelsPerUnit, int current);

// One object's level in a pass over time: the level drawn, and while a change fades in, the
// level it comes from and when it began.
struct LevelChoice {
    int level = -1;        // -1: not drawn yet
    int fadingFrom = -1;   // -1: no change in progress
    double fadeStart = 0.0;

    // Takes wanted as the level from now on; a change starts a fade from the level drawn (none
    // for the very first choice). The same level again changes nothing.
    void take(int wanted, double now);
    // How far the fade from fadingFrom has come at now, 0 to 1; 1 (and fadingFrom cleared) once
    // it is over, or if the clock went back (a restart).
    float fadeProgress(double now);
};
