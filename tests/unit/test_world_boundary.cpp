// The world's boundary as arithmetic: its square 4 inside the terrain's edge, the four walls
// that close it without a gap at the corners, and the row of rocks that shows it: few
// triangles, sitting on the ground, without a hole along any side, and out of the area where
// carrots, trees and bushes are placed (7 inside the edge).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/WorldBoundary.h"

namespace {

const int CORNERS_PER_ROCK = 60;   // twenty faces, a vertex per corner
const float PLACEMENT_MARGIN = 7.0f;

float hills(float x, float z) { return 7.0f + 0.8f * std::sin(0.3f * x) * std::cos(0.2f * z); }

bool insideWall(const BoundaryWall& wall, const glm::vec3& p)
{
    const glm::vec3 d = glm::abs(p - wall.centre);
    return d.x <= wall.halfExtents.x && d.y <= wall.halfExtents.y && d.z <= wall.halfExtents.z;
}

TEST(WorldBoundary, IsASquareFourInsideTheTerrainsEdgeOrNoneOnATinyTerrain)
{
    const WorldBoundary b = WorldBoundary::insideTerrain(-100.0f, 100.0f, -80.0f, 120.0f);
    ASSERT_FALSE(b.empty());
    EXPECT_FLOAT_EQ(b.minX, -96.0f);
    EXPECT_FLOAT_EQ(b.maxX, 96.0f);
    EXPECT_FLOAT_EQ(b.minZ, -76.0f);
    EXPECT_FLOAT_EQ(b.maxZ, 116.0f);
    EXPECT_TRUE(b.contains(0.0f, 20.0f));
    EXPECT_FALSE(b.contains(97.0f, 0.0f));
    EXPECT_TRUE(WorldBoundary::insideTerrain(0.0f, 7.0f, 0.0f, 100.0f).empty());
    EXPECT_TRUE(boundaryWalls(WorldBoundary()).empty());
    EXPECT_TRUE(boundaryRockPieces(WorldBoundary(), hills).empty());
}

TEST(WorldBoundary, FourWallsCloseTheSquareFromItsSidesPastTheEdgeWithTheCornersCovered)
{
    const WorldBoundary b = WorldBoundary::insideTerrain(-100.0f, 100.0f, -100.0f, 100.0f);
    const std::vector<BoundaryWall> walls = boundaryWalls(b);
    ASSERT_EQ(walls.size(), 4u);
    const auto inAnyWall = [&](const glm::vec3& p) {
        return std::any_of(walls.begin(), walls.end(), [&](const BoundaryWall& w) { return insideWall(w, p); });
    };
    // Everything just outside the square, round all of it and high over the hills, is wall,
    // out to the terrain's edge and a little past it; nothing just inside is.
    for (float t = -100.0f; t <= 100.0f; t += 0.5f)
        for (float y : {-20.0f, 0.0f, 8.0f, 60.0f}) {
            for (float out : {96.05f, 98.0f, 101.0f}) {
                EXPECT_TRUE(inAnyWall({out, y, t}) && inAnyWall({-out, y, t}) && inAnyWall({t, y, out})
                            && inAnyWall({t, y, -out}))
                    << "at " << t << ", " << out << " out, height " << y;
            }
            if (std::fabs(t) < 95.9f) {
                EXPECT_FALSE(inAnyWall({95.9f, y, t}) || inAnyWall({-95.9f, y, t}) || inAnyWall({t, y, 95.9f})
                             || inAnyWall({t, y, -95.9f}));
            }
        }
}

TEST(WorldBoundary, TheRocksSitOnTheGroundAlongEverySideWithoutAHoleAndOutOfThePlacementArea)
{
    const WorldBoundary b = WorldBoundary::insideTerrain(-100.0f, 100.0f, -100.0f, 100.0f);
    const std::vector<BoundaryPiece> pieces = boundaryRockPieces(b, hills);
    ASSERT_GT(pieces.size(), 4u);
    std::size_t triangles = 0;
    // Per side: the stretch of the wall each rock covers at the height of the skunk's back.
    std::vector<std::pair<float, float>> covered[4];
    for (const BoundaryPiece& piece : pieces) {
        ASSERT_EQ(piece.vertices.size() % CORNERS_PER_ROCK, 0u);
        ASSERT_EQ(piece.indices.size(), piece.vertices.size());
        triangles += piece.indices.size() / 3;
        for (std::size_t first = 0; first < piece.vertices.size(); first += CORNERS_PER_ROCK) {
            glm::vec3 low(1e9f), high(-1e9f), sum(0.0f);
            for (std::size_t i = first; i < first + CORNERS_PER_ROCK; ++i) {
                const Vertex& v = piece.vertices[i];
                low = glm::min(low, v.position);
                high = glm::max(high, v.position);
                sum += v.position;
                // Out of the placement area, and no farther in than a little inside the walls.
                const float out = std::max(std::fabs(v.position.x), std::fabs(v.position.z));
                EXPECT_GT(out, 100.0f - PLACEMENT_MARGIN + 1.0f) << "vertex " << i;
                EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
            }
            const glm::vec3 centre = sum / static_cast<float>(CORNERS_PER_ROCK);
            // Each face turned outwards from its rock, wound counter-clockwise seen from there.
            for (std::size_t i = first; i < first + CORNERS_PER_ROCK; i += 3) {
                const glm::vec3& p0 = piece.vertices[i].position;
                const glm::vec3& p1 = piece.vertices[i + 1].position;
                const glm::vec3& p2 = piece.vertices[i + 2].position;
                const glm::vec3 wound = glm::cross(p1 - p0, p2 - p0);
                EXPECT_GT(glm::dot(wound, piece.vertices[i].normal), 0.0f);
                EXPECT_GT(glm::dot(piece.vertices[i].normal, (p0 + p1 + p2) / 3.0f - centre), 0.0f);
            }
            // Sunk into the ground under it, standing well over it.
            const float ground = hills(centre.x, centre.z);
            EXPECT_LT(low.y, ground - 0.3f);
            EXPECT_GT(high.y, ground + 1.0f);
            const bool onX = std::fabs(centre.x) > std::fabs(centre.z);
            const int side = onX ? (centre.x > 0.0f ? 0 : 1) : (centre.z > 0.0f ? 2 : 3);
            covered[side].push_back(onX ? std::make_pair(low.z, high.z) : std::make_pair(low.x, high.x));
        }
    }
    // Few triangles: about three hundred rocks of twenty.
    EXPECT_LT(triangles, 8000u);
    for (int side = 0; side < 4; ++side) {
        SCOPED_TRACE(side);
        std::vector<std::pair<float, float>>& stretches = covered[side];
        std::sort(stretches.begin(), stretches.end());
        ASSERT_FALSE(stretches.empty());
        float reached = stretches.front().second;
        EXPECT_LT(stretches.front().first, -95.0f);
        for (const auto& stretch : stretches) {
            EXPECT_LT(stretch.first, reached) << "a hole from " << reached << " to " << stretch.first;
            reached = std::max(reached, stretch.second);
        }
        EXPECT_GT(reached, 95.0f);
    }
    // The same boundary, the same rocks.
    const std::vector<BoundaryPiece> again = boundaryRockPieces(b, hills);
    ASSERT_EQ(again.size(), pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_EQ(again[i].vertices.size(), pieces[i].vertices.size());
        for (std::size_t k = 0; k < pieces[i].vertices.size(); ++k)
            EXPECT_EQ(again[i].vertices[k].position, pieces[i].vertices[k].position);
    }
}

} // namespace
