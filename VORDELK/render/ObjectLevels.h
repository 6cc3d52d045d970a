// ObjectLevels: the level of detail each pass draws a tree or bush at (see scene/DetailLevels):
// the camera passes (the occlusion's geometry and the lit pass) from the object's nearest point
// to the eye at each pass's resolution, coarsest while the object is well outside the view,
// with each pass's choice kept in the object over the frames; the sun's pass at its map's texel size.
#pragma once

#include <glm/glm.hpp>

#include "scene/DetailLevels.h"

class Camera;
class Geometry;

// The camera passes' level of an object this frame, and the level it fades from.
struct CameraLevel {
    int level = 0;
    int fadingFrom = -1;   // -1: no fade; else the lit pass dithers from it to level
    float progress = 1.0f; // of the fade, 0 to 1
};

// Whether the camera passes' view jumped since the frame before (a restart, a camera switch, a
// tool or test that puts the camera elsewhere): then the picture changes whole, and levels are
// taken without a fade. Asked again at the same time (the frame's second camera pass), the
// same answer.
struct ViewCut {
    static constexpr float CUT_DISTANCE = 4.0f;   // world units the eye moved in one frame
    static constexpr float CUT_COSINE = 0.866f;   // the view turned by over 30 degrees in one frame
    bool jumped(const glm::mat4& view, double now);

    bool known = false;
    bool cut = true;
    double time = 0.0;
    glm::vec3 lastEye{0.0f};
    glm::vec3 lastForward{0.0f, 0.0f, -1.0f};
};

// Chooses the object's level in a camera pass at now (seconds of the game clock) and sets its
// drawnLevel to it; an object without levels keeps level 0. The eye at eye, the pass seen through
// viewer with view (no viewer: every object counts as seen), detail that of the pass's own
// resolution; after a cut the level is taken without a fade. Each pass keeps its own choice
// (the occlusion's, at half the lit pass's resolution, never fades); choosing again with the
// same figures keeps the level. An object the pass draws at drawnGrowth times its size (a carrot
// kept at a least size on the screen) has its error, and its bounds, that much larger.
CameraLevel chooseCameraLevel(Geometry& object, const DetailView& detail, const glm::vec3& eye, const Camera* viewer,
                              const glm::mat4& view, double now, bool cut, bool occlusionPass, float drawnGrowth = 1.0f);

// A carrot's least size on the screen: the lit pass draws each carrot on the ground grown about its
// base until its bounding diameter covers CARROT_MIN_PIXELS of the pass's height, at most
// CARROT_MAX_GROWTH times its size. The growth for a carrot of that bounding radius (world units)
// at that depth ahead of the eye, in a pass where one unit one unit ahead covers pixelsAtUnit
// pixels: 1 for one big enough already, or for a depth or radius of 0 or less.
constexpr float CARROT_MIN_PIXELS = 12.0f;
constexpr float CARROT_MAX_GROWTH = 2.5f;
float carrotGrowth(float radius, float depth, float pixelsAtUnit);

// The level of the object in the sun's map drawn with lightVP, mapSize texels square: the coarsest
// whose error stays within a texel. 0 for an object without levels.
int shadowLevel(const Geometry& object, const glm::mat4& lightVP, int mapSize);
