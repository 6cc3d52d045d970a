// WorldBoundary: where the skunk's way ends. A square a little inside the terrain's edge and
// outside the area carrots, trees and bushes are placed in (7 units in from the edge): the
// collision world stands a wall on each side of it (PhysicsWorld), whose inner face is that
// side, and a row of rocks along the walls shows the player why the way ends there. Plain
// arithmetic, no GL and no physics: the walls' boxes and the rocks' triangles.
#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "scene/Geometry.h"

struct WorldBoundary {
    // From the terrain's edge in to the walls' inner faces: the skunk's sphere (radius 1)
    // stops with its centre 5 units in from the edge, on the terrain's rim and 2 units short of
    // the placement area.
    static constexpr float INSET = 4.0f;
    // How high and deep the walls reach above and below the ground: far past the terrain's
    // hills (0 to 8 high), so nothing goes over or under them.
    static constexpr float WALL_HALF_HEIGHT = 100.0f;

    float minX = 0.0f, maxX = -1.0f, minZ = 0.0f, maxZ = -1.0f;   // the inner faces; empty by default
    float edgeMinX = 0.0f, edgeMaxX = -1.0f, edgeMinZ = 0.0f, edgeMaxZ = -1.0f;   // the terrain's edge

    // The boundary of a terrain of that x/z extent; empty when the extent is too small to
    // hold one (less than twice the inset across).
    static WorldBoundary insideTerrain(float minX, float maxX, float minZ, float maxZ);
    bool empty() const { return !(minX < maxX && minZ < maxZ); }
    // Whether (x, z) lies within the inner faces.
    bool contains(float x, float z) const { return minX <= x && x <= maxX && minZ <= z && z <= maxZ; }
};

// One wall: a box, centre and half extents in world units, axis-aligned.
struct BoundaryWall {
    glm::vec3 centre;
    glm::vec3 halfExtents;
};

// The four walls: each from its side of the boundary out to the terrain's edge, long enough to
// overlap its neighbours at the corners (no gap a sphere could squeeze through), centred at
// height 0 and WALL_HALF_HEIGHT up and down. None for an empty boundary.
std::vector<BoundaryWall> boundaryWalls(const WorldBoundary& boundary);

// One piece of the row of rocks: triangles with one vertex per corner (flat-shaded faces),
// world coordinates, indices 0, 1, 2, ...
struct BoundaryPiece {
    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
};

// The rocks along the walls, as a few pieces of about RocksPerPiece rocks each (so a view and a
// culling test can leave out the far ones). Every rock is a lumpy twenty-faced boulder sitting
// on the ground (groundHeight(x, z): the drawn ground's height there), overlapping its
// neighbours, its inner side about on the wall's inner face and its bulk over the wall: it
// stays out of the placement area. The same boundary gives the same rocks (no random source
// of the game is drawn from). None for an empty boundary.
// seenOnly leaves out the faces nobody can see from anywhere above the ground: those wholly inside
// another rock of the row and those wholly under the ground (a little below it at every point
// tested); the picture is the same, with about an eighth fewer triangles. The frame draws those.
std::vector<BoundaryPiece> boundaryRockPieces(const WorldBoundary& boundary,
                                         const std::function<float(float, float)>& groundHeight, bool seenOnly = false);
