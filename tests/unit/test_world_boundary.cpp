// The world's boundary as arithmetic: its square 4 inside the terrain's edge, the four walls
// that close it without a gap at the corners, and the row of rocks that shows it: few
// triangles, sitting on the ground, without a hole along any side, and out of the area where
// carrots, trees and bushes are placed (7 inside the edge); and the same rocks without the faces
// nobody can see, which show the same from every eye above the ground.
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
// The same hills with creases like the drawn ground's: its slope turns by half a unit per unit
// from one cell to the next.
float creasedHills(float x, float z) { return hills(x, z) + 0.2f * std::fabs(std::sin(1.3f * x + 0.7f * z)); }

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

// Where a ray from the eye through the point first meets one of the triangles (a vertex per
// corner), as a share of the way to the point and beyond; a large number for none.
float firstHit(const glm::vec3& eye, const glm::vec3& through, const std::vector<BoundaryPiece>& pieces)
{
    const glm::vec3 d = through - eye;
    float nearest = 1e9f;
    for (const BoundaryPiece& piece : pieces)
        for (std::size_t i = 0; i + 2 < piece.vertices.size(); i += 3) {
            const glm::vec3 a = piece.vertices[i].position, e1 = piece.vertices[i + 1].position - a,
                            e2 = piece.vertices[i + 2].position - a;
            const glm::vec3 p = glm::cross(d, e2);
            const float det = glm::dot(e1, p);
            if (std::fabs(det) < 1e-12f)
                continue;
            const glm::vec3 s = eye - a;
            const float u = glm::dot(s, p) / det;
            const glm::vec3 q = glm::cross(s, e1);
            const float v = glm::dot(d, q) / det;
            const float t = glm::dot(e2, q) / det;
            if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && t > 1e-4f)
                nearest = std::min(nearest, t);
        }
    return nearest;
}

// Where the same ray first goes under the hills, in the same measure; a large number for never
// (up to twice the way).
float groundHit(const glm::vec3& eye, const glm::vec3& through, float (*ground)(float, float))
{
    const auto below = [&](float t) {
        const glm::vec3 p = eye + (through - eye) * t;
        return p.y < ground(p.x, p.z);
    };
    const int steps = 2000;
    for (int i = 1; i <= steps; ++i) {
        float t = 2.0f * i / steps;
        if (!below(t))
            continue;
        float low = 2.0f * (i - 1) / steps;
        for (int k = 0; k < 30; ++k) {
            const float middle = 0.5f * (low + t);
            (below(middle) ? t : low) = middle;
        }
        return t;
    }
    return 1e9f;
}

// The rocks as the frame draws them: fewer triangles, every one of them one of the full rocks',
// and from eyes inside the square, on its rim, high over it and outside it, every ray toward a
// point of the full rocks meets the same surface first (rocks or ground) with or without the faces
// left out; on smooth hills and on creased ones.
TEST(WorldBoundary, TheRocksWithoutTheFacesNobodySeesShowTheSameFromEveryEyeAboveTheGround)
{
    for (float (*ground)(float, float) : {hills, creasedHills}) {
        SCOPED_TRACE(ground == hills ? "smooth hills" : "creased hills");
        const WorldBoundary b = WorldBoundary::insideTerrain(-100.0f, 100.0f, -100.0f, 100.0f);
        const std::vector<BoundaryPiece> full = boundaryRockPieces(b, ground);
        const std::vector<BoundaryPiece> seen = boundaryRockPieces(b, ground, true);
        ASSERT_EQ(seen.size(), full.size());
        std::size_t fullTriangles = 0, seenTriangles = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            fullTriangles += full[i].vertices.size() / 3;
            seenTriangles += seen[i].vertices.size() / 3;
            ASSERT_EQ(seen[i].indices.size(), seen[i].vertices.size());
            // Each face left is one of the piece's full faces, as it was.
            for (std::size_t k = 0; k + 2 < seen[i].vertices.size(); k += 3) {
                bool found = false;
                for (std::size_t f = 0; f + 2 < full[i].vertices.size() && !found; f += 3)
                    found = seen[i].vertices[k].position == full[i].vertices[f].position &&
                            seen[i].vertices[k + 1].position == full[i].vertices[f + 1].position &&
                            seen[i].vertices[k + 2].position == full[i].vertices[f + 2].position;
                EXPECT_TRUE(found) << "piece " << i << " face " << k / 3;
            }
        }
        EXPECT_LT(seenTriangles, fullTriangles * 19 / 20);
        EXPECT_GT(seenTriangles, fullTriangles / 2);

        // Every point of a face left out, finely sampled, lies under the ground or inside
        // another rock (behind all twenty of its faces).
        struct FullRock {
            glm::vec3 centre;
            const Vertex* corners;   // twenty faces, three corners each
        };
        std::vector<FullRock> rocks;
        for (const BoundaryPiece& piece : full)
            for (std::size_t first = 0; first < piece.vertices.size(); first += CORNERS_PER_ROCK) {
                glm::vec3 sum(0.0f);
                for (std::size_t i = first; i < first + CORNERS_PER_ROCK; ++i)
                    sum += piece.vertices[i].position;
                rocks.push_back({sum / static_cast<float>(CORNERS_PER_ROCK), &piece.vertices[first]});
            }
        const auto insideOther = [&](const glm::vec3& p, const glm::vec3& ownCentre) {
            for (const FullRock& rock : rocks) {
                if (rock.centre == ownCentre || glm::distance(rock.centre, p) > 4.0f)
                    continue;
                bool behindAll = true;
                for (int f = 0; f < 20 && behindAll; ++f)
                    behindAll = glm::dot(p - rock.corners[3 * f].position, rock.corners[3 * f].normal) < 0.0f;
                if (behindAll)
                    return true;
            }
            return false;
        };
        int leftOut = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            for (std::size_t f = 0; f + 2 < full[i].vertices.size(); f += 3) {
                const glm::vec3 a = full[i].vertices[f].position, b = full[i].vertices[f + 1].position,
                                c = full[i].vertices[f + 2].position;
                bool kept = false;
                for (std::size_t k = 0; k + 2 < seen[i].vertices.size() && !kept; k += 3)
                    kept = seen[i].vertices[k].position == a && seen[i].vertices[k + 1].position == b;
                if (kept)
                    continue;
                ++leftOut;
                glm::vec3 ownCentre(0.0f);
                for (const FullRock& rock : rocks)
                    if (rock.corners <= &full[i].vertices[f] && &full[i].vertices[f] < rock.corners + CORNERS_PER_ROCK)
                        ownCentre = rock.centre;
                const int n = 12;
                int shown = 0;
                for (int u = 0; u <= n; ++u)
                    for (int v = 0; u + v <= n; ++v) {
                        const glm::vec3 p = a + (b - a) * (static_cast<float>(u) / n) + (c - a) * (static_cast<float>(v) / n);
                        shown += p.y < ground(p.x, p.z) || insideOther(p, ownCentre) ? 0 : 1;
                    }
                EXPECT_EQ(shown, 0) << "points that show of the face left out at " << a.x << ", " << a.y << ", " << a.z;
            }
        EXPECT_EQ(static_cast<std::size_t>(leftOut), fullTriangles - seenTriangles);

        const glm::vec3 eyes[] = {{0.0f, 15.0f, 0.0f}, {80.0f, 9.0f, 75.0f}, {90.0f, 9.5f, -10.0f},
                                  {-20.0f, 70.0f, 30.0f}, {112.0f, 12.0f, 40.0f}, {-60.0f, 10.0f, -112.0f}};
        int rays = 0;
        for (const glm::vec3& eye : eyes)
            for (const BoundaryPiece& piece : full)
                for (std::size_t f = 0; f + 2 < piece.vertices.size(); f += 3 * 37) {
                    const glm::vec3 target =
                        (piece.vertices[f].position + piece.vertices[f + 1].position + piece.vertices[f + 2].position) / 3.0f;
                    const float underground = groundHit(eye, target, ground);
                    const float withAll = std::min(firstHit(eye, target, full), underground);
                    const float withSeen = std::min(firstHit(eye, target, seen), underground);
                    ++rays;
                    EXPECT_NEAR(withSeen, withAll, 1e-3f) << "from " << eye.x << ", " << eye.y << ", " << eye.z << " toward "
                                                          << target.x << ", " << target.y << ", " << target.z;
                }
        EXPECT_GT(rays, 500);
    }
}

} // namespace
