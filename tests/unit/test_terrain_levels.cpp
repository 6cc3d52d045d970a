// Terrain levels of detail without GL: the lines each level keeps, the measured errors against
// what the levels' triangles really draw, the level chosen for a viewer, and edges that meet
// without cracks between neighbours one level apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "render/TerrainLevels.h"

namespace {

// A grid of columns x rows vertices one unit apart, heights from height(column, row).
template <typename Height>
std::vector<glm::vec3> grid(int columns, int rows, Height height)
{
    std::vector<glm::vec3> positions;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            positions.emplace_back(static_cast<float>(column), height(column, row), static_cast<float>(row));
    return positions;
}

// Rough hills: a fixed jumble of waves, so that every level has an error of its own.
float hills(int column, int row)
{
    const float x = static_cast<float>(column);
    const float z = static_cast<float>(row);
    return 2.0f * std::sin(0.31f * x + 0.17f * z) + 0.7f * std::cos(0.83f * z - 0.4f * x) + 0.3f * std::sin(2.1f * x * z);
}

// The triangles a piece draws at a level with an edge mask (its inner range and its ring),
// as grid indices.
std::vector<unsigned int> levelTriangles(const TerrainLevels& levels, const TerrainLevels::Piece& piece, int level,
                                         unsigned int mask)
{
    std::vector<unsigned int> list;
    for (const TerrainLevels::Range* range :
         {&piece.innerRanges[static_cast<size_t>(level)], &piece.ranges[level * TerrainLevels::MASK_COUNT + mask]})
        for (unsigned int i = 0; i < range->indexCount; ++i)
            list.push_back(levels.getVertexOrder()[piece.firstVertex + levels.getIndices()[range->firstIndex + i]]);
    return list;
}

} // namespace

TEST(TerrainLevels, EachLevelKeepsEveryOtherLineOfTheOneBeforeAndThePiecesLastLine)
{
    struct Case {
        const char* name;
        int first, last, level;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"the full grid", 0, 5, 0, {0, 1, 2, 3, 4, 5}},
        {"every 2nd, the odd last line kept", 0, 5, 1, {0, 2, 4, 5}},
        {"every 8th of 17 cells", 0, 17, 3, {0, 8, 16, 17}},
        {"a piece that starts inside the grid", 34, 51, 2, {34, 38, 42, 46, 50, 51}},
        {"coarser than the piece", 0, 5, 4, {0, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerrainLevels::keptLines(c.first, c.last, c.level), c.expected) << c.name;
}

TEST(TerrainLevels, ErrorOfASingleRaisedVertexIsMeasuredPerLevel)
{
    // Five by five vertices, flat but for the middle one at height 1: every 2nd vertex keeps
    // it, but the halfway vertices on its lines are drawn half way up; every 4th loses it.
    const TerrainLevels levels(5, 5, grid(5, 5, [](int c, int r) { return c == 2 && r == 2 ? 1.0f : 0.0f; }), 1, 3);
    ASSERT_EQ(levels.getPieces().size(), 1u);
    const std::vector<float> expected = {0.0f, 0.5f, 1.0f};
    EXPECT_EQ(levels.getPieces()[0].levelError, expected);
}

TEST(TerrainLevels, MeasuredErrorIsTheLargestHeightDifferenceOfTheDrawnTriangles)
{
    // An 18 x 18 grid (17 cells, as the game's pieces, so that coarse levels end in a narrow
    // strip), against an independent look-up: each full-grid vertex under the level's drawn
    // triangles, found by barycentric coordinates.
    const std::vector<glm::vec3> positions = grid(18, 18, hills);
    const TerrainLevels levels(18, 18, positions, 1, 5);
    const TerrainLevels::Piece& piece = levels.getPieces()[0];
    for (int level = 0; level < 5; ++level) {
        const std::vector<unsigned int> list = levelTriangles(levels, piece, level, 0);
        float largest = 0.0f;
        for (const glm::vec3& vertex : positions) {
            bool found = false;
            for (size_t t = 0; t < list.size() && !found; t += 3) {
                const glm::vec3 a = positions[list[t]], b = positions[list[t + 1]], c = positions[list[t + 2]];
                const float d = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
                const float s = ((vertex.x - a.x) * (c.z - a.z) - (vertex.z - a.z) * (c.x - a.x)) / d;
                const float u = ((b.x - a.x) * (vertex.z - a.z) - (b.z - a.z) * (vertex.x - a.x)) / d;
                if (s < -1e-5f || u < -1e-5f || s + u > 1.0f + 1e-5f)
                    continue;
                found = true;
                largest = std::max(largest, std::fabs(a.y + s * (b.y - a.y) + u * (c.y - a.y) - vertex.y));
            }
            ASSERT_TRUE(found) << "level " << level << " leaves a hole at " << vertex.x << ", " << vertex.z;
        }
        EXPECT_NEAR(piece.levelError[static_cast<size_t>(level)], largest, 1e-4f) << "level " << level;
        if (level == 0) {
            EXPECT_NEAR(largest, 0.0f, 1e-5f);
        } else {
            EXPECT_GT(largest, 0.01f) << "level " << level;
        }
    }
}

TEST(TerrainLevels, ChoosesTheCoarsestLevelUnderOnePixel)
{
    // Errors 0, 0.5 and 1 (the raised vertex above); a 90 degree field of view 200 pixels
    // high makes one pixel 1/100 of the distance.
    const TerrainLevels levels(5, 5, grid(5, 5, [](int c, int r) { return c == 2 && r == 2 ? 1.0f : 0.0f; }), 1, 3);
    struct Case {
        const char* name;
        glm::vec3 viewpoint;
        int expected;
    };
    const Case cases[] = {
        {"standing on the piece", glm::vec3(2.0f, 3.0f, 2.0f), 0},
        {"10 away: half a unit is 5 pixels", glm::vec3(2.0f, 11.0f, 2.0f), 0},
        {"49 away: just over a pixel", glm::vec3(-49.0f, 0.5f, 2.0f), 0},
        {"51 away: half a unit is under a pixel", glm::vec3(-51.0f, 0.5f, 2.0f), 1},
        {"99 away: a unit is just over a pixel", glm::vec3(2.0f, 0.5f, 103.0f), 1},
        {"101 away, along a diagonal", glm::vec3(4.0f + 60.6f, 0.5f, 4.0f + 80.8f), 2},
    };
    for (const Case& c : cases) {
        const std::vector<int> chosen =
            levels.chooseLevels(TerrainDetail::fromCamera(c.viewpoint, 1.5707963f, 200.0f));
        EXPECT_EQ(chosen, std::vector<int>{c.expected}) << c.name;
    }
    // A parallel view allows the same error everywhere.
    EXPECT_EQ(levels.chooseLevels(TerrainDetail::fromWorldError(0.6f)), std::vector<int>{1});
    EXPECT_EQ(levels.chooseLevels(TerrainDetail::fromWorldError(0.4f)), std::vector<int>{0});
}

TEST(TerrainLevels, AnErrorJustAsLargeAsTheAllowedOneIsAllowed)
{
    // Errors 0, 0.5 and 1 (the raised vertex above), against allowed errors that are exactly
    // one of them: a fixed one, and one that grows by 1/8 a unit of distance seen from 4 units
    // beside the piece (every figure a power of two, so nothing rounds).
    const TerrainLevels levels(5, 5, grid(5, 5, [](int c, int r) { return c == 2 && r == 2 ? 1.0f : 0.0f; }), 1, 3);
    TerrainDetail beside;
    beside.viewpoint = glm::vec3(-4.0f, 0.5f, 2.0f);
    beside.errorPerDistance = 0.125f;
    ASSERT_EQ(beside.allowedError(levels.getPieces()[0].low, levels.getPieces()[0].high), 0.5f);
    struct Case {
        const char* name;
        TerrainDetail detail;
        int expected;
    };
    const Case cases[] = {
        {"half a unit anywhere", TerrainDetail::fromWorldError(0.5f), 1},
        {"a unit anywhere", TerrainDetail::fromWorldError(1.0f), 2},
        {"half a unit at 4 units", beside, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levels.chooseLevels(c.detail), std::vector<int>{c.expected}) << c.name;
}

TEST(TerrainLevels, NeighboursAreAtMostOneLevelApart)
{
    // Rough hills seen from a corner with a coarse eye: the far pieces would jump several
    // levels from their near neighbours, and give way.
    const TerrainLevels levels(69, 69, grid(69, 69, hills), 4, 5);
    const TerrainDetail detail = TerrainDetail::fromCamera(glm::vec3(0.0f, 3.0f, 0.0f), 1.5707963f, 8.0f);
    const std::vector<int> chosen = levels.chooseLevels(detail);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int p = j * 4 + i;
            if (i + 1 < 4) {
                EXPECT_LE(std::abs(chosen[p] - chosen[p + 1]), 1) << "pieces " << p << " and " << p + 1;
            }
            if (j + 1 < 4) {
                EXPECT_LE(std::abs(chosen[p] - chosen[p + 4]), 1) << "pieces " << p << " and " << p + 4;
            }
            // Never coarser than its own error allows.
            const TerrainLevels::Piece& piece = levels.getPieces()[p];
            EXPECT_LE(piece.levelError[chosen[p]], detail.allowedError(piece.low, piece.high)) << "piece " << p;
        }
    EXPECT_EQ(chosen[0], 0);

    // Where each piece's own level is known by making: 4 x 4 flat pieces of 17 cells, whose
    // every level is exact and may be the coarsest (4), but for one spike 4 high inside the
    // second piece of the second row, which every coarser level spreads over its neighbours by
    // at least 2: that piece needs the full grid (0). Each other piece is then as coarse as its
    // distance in pieces from the spike allows, one level a piece.
    const TerrainLevels spiked(69, 69, grid(69, 69, [](int c, int r) { return c == 25 && r == 25 ? 4.0f : 0.0f; }), 4, 5);
    const std::vector<int> expected = {2, 1, 2, 3,
                                       1, 0, 1, 2,
                                       2, 1, 2, 3,
                                       3, 2, 3, 4};
    EXPECT_EQ(spiked.chooseLevels(TerrainDetail::fromWorldError(0.5f)), expected);
}

TEST(TerrainLevels, EachCameraPassChoosesForItsOwnTargetHeight)
{
    // The game's camera (80 degrees high) low over rolling hills, 8 x 8 pieces of 8 cells, seen
    // by the passes of one frame: the lit pass at the full scale, 50 % and 35 % of a 768-pixel
    // window, and the occlusion's geometry pass at half of each. A smaller target covers the same
    // view with fewer pixels, so a piece is never finer there than in a larger one, and some
    // are coarser; every choice keeps its own pixel and the joins between pieces.
    const auto rolling = [](int column, int row) {
        const float x = static_cast<float>(column);
        const float z = static_cast<float>(row);
        return 1.5f * std::sin(0.11f * x + 0.07f * z) + 0.8f * std::cos(0.09f * z - 0.13f * x);
    };
    const TerrainLevels levels(65, 65, grid(65, 65, rolling), 8, 5);
    const glm::vec3 eye(2.0f, 4.0f, 2.0f);
    const float fieldOfView = 1.3962634f;
    struct Case {
        const char* name;
        float passHeight;
    };
    const Case cases[] = {   // largest first
        {"lit pass at the full scale", 768.0f},
        {"occlusion at the full scale, lit pass at 50 %", 384.0f},
        {"lit pass at 35 %", 269.0f},
        {"occlusion at 50 %", 192.0f},
        {"occlusion at 35 %", 135.0f},
    };
    const auto trianglesOf = [&](const std::vector<int>& chosen) {
        size_t count = 0;
        for (int p = 0; p < 64; ++p)
            count += levels.innerRangeOf(chosen, p).indexCount + levels.rangeOf(chosen, p).indexCount;
        return count / 3;
    };
    std::vector<int> larger;
    size_t largerTriangles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainDetail detail = TerrainDetail::fromCamera(eye, fieldOfView, c.passHeight);
        const std::vector<int> chosen = levels.chooseLevels(detail);
        ASSERT_EQ(chosen.size(), 64u);
        for (int p = 0; p < 64; ++p) {
            const TerrainLevels::Piece& piece = levels.getPieces()[p];
            EXPECT_LE(piece.levelError[chosen[p]], detail.allowedError(piece.low, piece.high)) << "piece " << p;
            if (!larger.empty()) {
                EXPECT_GE(chosen[p], larger[p]) << "piece " << p << " finer than in the larger target";
            }
            if (p % 8 < 7) {
                EXPECT_LE(std::abs(chosen[p] - chosen[p + 1]), 1) << "pieces " << p << " and " << p + 1;
            }
            if (p / 8 < 7) {
                EXPECT_LE(std::abs(chosen[p] - chosen[p + 8]), 1) << "pieces " << p << " and " << p + 8;
            }
        }
        const size_t triangles = trianglesOf(chosen);
        if (!larger.empty()) {
            EXPECT_LT(triangles, largerTriangles) << "no piece coarser than in the larger target";
        }
        larger = chosen;
        largerTriangles = triangles;
    }
    // The pixel scales the allowed error exactly: half the height, twice the error at any distance.
    const TerrainLevels::Piece& far = levels.getPieces().back();
    EXPECT_FLOAT_EQ(TerrainDetail::fromCamera(eye, fieldOfView, 384.0f).allowedError(far.low, far.high),
                    2.0f * TerrainDetail::fromCamera(eye, fieldOfView, 768.0f).allowedError(far.low, far.high));
}

TEST(TerrainLevels, NeighboursOneLevelApartShareEveryEdgeVertex)
{
    // Three by three pieces of 17 and 16 cells. For every piece, level and edge mask: the
    // triangles cover the piece once, turned as the grid's; and on every side the vertices
    // used are exactly the ones the neighbour uses there, the coarser one's edge vertices where
    // the mask says the neighbour is coarser, its own level's otherwise.
    const int columns = 51;
    const std::vector<glm::vec3> positions = grid(columns, columns, hills);
    const TerrainLevels levels(columns, columns, positions, 3, 4);
    ASSERT_EQ(levels.getPieces().size(), 9u);
    const auto onLine = [&](const std::vector<unsigned int>& list, bool alongRow, int line) {
        std::set<int> used;
        for (unsigned int index : list) {
            const int column = static_cast<int>(index) % columns, row = static_cast<int>(index) / columns;
            if (alongRow && row == line)
                used.insert(column);
            if (!alongRow && column == line)
                used.insert(row);
        }
        return std::vector<int>(used.begin(), used.end());
    };
    for (const TerrainLevels::Piece& piece : levels.getPieces()) {
        const double pieceArea = static_cast<double>(piece.column1 - piece.column0) * (piece.row1 - piece.row0);
        for (int level = 0; level < 4; ++level)
            for (unsigned int mask = 0; mask < TerrainLevels::MASK_COUNT; ++mask) {
                const std::string name = "piece at " + std::to_string(piece.column0) + "," + std::to_string(piece.row0)
                                         + " level " + std::to_string(level) + " mask " + std::to_string(mask);
                const std::vector<unsigned int> list = levelTriangles(levels, piece, level, mask);
                double area = 0.0;
                for (size_t t = 0; t < list.size(); t += 3) {
                    const glm::vec3 a = positions[list[t]], b = positions[list[t + 1]], c = positions[list[t + 2]];
                    const double twice = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
                    // Flat seen from above is allowed: where two straightened sides meet at a
                    // corner, a standing sliver joins the inner vertex to the corner's long edge.
                    EXPECT_LE(twice, 0.0) << name << ": a triangle turned over";
                    area -= twice / 2.0;
                }
                EXPECT_NEAR(area, pieceArea, 1e-6) << name;
                const int edgeLevel[4] = {
                    mask & TerrainLevels::LOW_Z && level + 1 < 4 ? level + 1 : level,
                    mask & TerrainLevels::HIGH_X && level + 1 < 4 ? level + 1 : level,
                    mask & TerrainLevels::HIGH_Z && level + 1 < 4 ? level + 1 : level,
                    mask & TerrainLevels::LOW_X && level + 1 < 4 ? level + 1 : level,
                };
                EXPECT_EQ(onLine(list, true, piece.row0),
                          TerrainLevels::keptLines(piece.column0, piece.column1, edgeLevel[0])) << name << " low z";
                EXPECT_EQ(onLine(list, false, piece.column1),
                          TerrainLevels::keptLines(piece.row0, piece.row1, edgeLevel[1])) << name << " high x";
                EXPECT_EQ(onLine(list, true, piece.row1),
                          TerrainLevels::keptLines(piece.column0, piece.column1, edgeLevel[2])) << name << " high z";
                EXPECT_EQ(onLine(list, false, piece.column0),
                          TerrainLevels::keptLines(piece.row0, piece.row1, edgeLevel[3])) << name << " low x";
            }
    }
    // And the choice hands out the variants that match: a coarser neighbour's edge is the
    // finer piece's edge, vertex for vertex.
    const std::vector<int> chosen = {0, 1, 2, 1, 1, 2, 2, 2, 3};
    for (int p = 0; p < 9; ++p) {
        const TerrainLevels::Piece& piece = levels.getPieces()[p];
        const std::vector<unsigned int> mine = levelTriangles(levels, piece, chosen[p], levels.edgeMask(chosen, p));
        if (p % 3 < 2) {
            const TerrainLevels::Piece& right = levels.getPieces()[p + 1];
            const std::vector<unsigned int> theirs =
                levelTriangles(levels, right, chosen[p + 1], levels.edgeMask(chosen, p + 1));
            EXPECT_EQ(onLine(mine, false, piece.column1), onLine(theirs, false, right.column0))
                << "pieces " << p << " and " << p + 1;
        }
        if (p / 3 < 2) {
            const TerrainLevels::Piece& above = levels.getPieces()[p + 3];
            const std::vector<unsigned int> theirs =
                levelTriangles(levels, above, chosen[p + 3], levels.edgeMask(chosen, p + 3));
            EXPECT_EQ(onLine(mine, true, piece.row1), onLine(theirs, true, above.row0))
                << "pieces " << p << " and " << p + 3;
        }
    }
}

TEST(TerrainLevels, EdgesEndingInANarrowCellFoldOntoTheCorner)
{
    // Sides of 3, 11 and 19 cells: every 2nd vertex keeps 0, 2, ... and the last line one cell
    // on, so the line before the last is one the next level drops. Where both high sides meet
    // coarser neighbours, the edge vertex beside the far corner cannot fold back along its side
    // without turning a triangle over (the other side's fold has already reached it): it folds
    // forward onto the corner. Every variant still covers its piece once, turned as the grid's,
    // and each side keeps exactly the lines its mask asks for.
    struct Case {
        const char* name;
        int columns, rows, piecesPerSide, levelCount;
    };
    const Case cases[] = {
        {"one piece of 3 by 3 cells", 4, 4, 1, 3},
        {"one piece of 11 by 19 cells", 12, 20, 1, 4},
        {"2 by 2 pieces of 19 cells", 39, 39, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<glm::vec3> positions = grid(c.columns, c.rows, hills);
        const TerrainLevels levels(c.columns, c.rows, positions, c.piecesPerSide, c.levelCount);
        ASSERT_EQ(levels.getPieces().size(), static_cast<size_t>(c.piecesPerSide * c.piecesPerSide));
        // The grid lines a variant uses along a row (or a column) of the grid.
        const auto onLine = [&](const std::vector<unsigned int>& list, bool alongRow, int line) {
            std::set<int> used;
            for (unsigned int index : list) {
                const int column = static_cast<int>(index) % c.columns, row = static_cast<int>(index) / c.columns;
                if (alongRow ? row == line : column == line)
                    used.insert(alongRow ? column : row);
            }
            return std::vector<int>(used.begin(), used.end());
        };
        for (const TerrainLevels::Piece& piece : levels.getPieces()) {
            const double pieceArea = static_cast<double>(piece.column1 - piece.column0) * (piece.row1 - piece.row0);
            for (int level = 0; level < c.levelCount; ++level)
                for (unsigned int mask = 0; mask < TerrainLevels::MASK_COUNT; ++mask) {
                    const std::string name = "piece at " + std::to_string(piece.column0) + "," + std::to_string(piece.row0)
                                             + " level " + std::to_string(level) + " mask " + std::to_string(mask);
                    const std::vector<unsigned int> list = levelTriangles(levels, piece, level, mask);
                    double area = 0.0;
                    int turnedOver = 0;
                    for (size_t t = 0; t < list.size(); t += 3) {
                        const glm::vec3 a = positions[list[t]], b = positions[list[t + 1]], d = positions[list[t + 2]];
                        const double twice = (b.x - a.x) * (d.z - a.z) - (b.z - a.z) * (d.x - a.x);
                        turnedOver += twice > 0.0 ? 1 : 0;
                        area -= twice / 2.0;
                    }
                    EXPECT_EQ(turnedOver, 0) << name;
                    EXPECT_NEAR(area, pieceArea, 1e-6) << name;
                    const auto edgeLevel = [&](unsigned int side) {
                        return mask & side && level + 1 < c.levelCount ? level + 1 : level;
                    };
                    EXPECT_EQ(onLine(list, true, piece.row0),
                              TerrainLevels::keptLines(piece.column0, piece.column1, edgeLevel(TerrainLevels::LOW_Z)))
                        << name << " low z";
                    EXPECT_EQ(onLine(list, false, piece.column1),
                              TerrainLevels::keptLines(piece.row0, piece.row1, edgeLevel(TerrainLevels::HIGH_X)))
                        << name << " high x";
                    EXPECT_EQ(onLine(list, true, piece.row1),
                              TerrainLevels::keptLines(piece.column0, piece.column1, edgeLevel(TerrainLevels::HIGH_Z)))
                        << name << " high z";
                    EXPECT_EQ(onLine(list, false, piece.column0),
                              TerrainLevels::keptLines(piece.row0, piece.row1, edgeLevel(TerrainLevels::LOW_X)))
                        << name << " low x";
                }
        }
    }
}

TEST(TerrainLevels, RangesBoundTheirIndicesAndLevelsUseAPrefixOfThePieceVertices)
{
    const TerrainLevels levels(35, 35, grid(35, 35, hills), 2, 4);
    int innerRanges = 0;
    for (const TerrainLevels::Piece& piece : levels.getPieces())
        for (int level = 0; level < 4; ++level)
            for (unsigned int mask = 0; mask < TerrainLevels::MASK_COUNT; ++mask) {
                const TerrainLevels::Range& inner = piece.innerRanges[static_cast<size_t>(level)];
                innerRanges += mask == 0 && inner.indexCount > 0 ? 1 : 0;
                for (const TerrainLevels::Range* range : {&inner, &piece.ranges[level * TerrainLevels::MASK_COUNT + mask]}) {
                    if (range->indexCount == 0)
                        continue;
                    unsigned int lowest = ~0u, highest = 0;
                    for (unsigned int i = 0; i < range->indexCount; ++i) {
                        lowest = std::min<unsigned int>(lowest, levels.getIndices()[range->firstIndex + i]);
                        highest = std::max<unsigned int>(highest, levels.getIndices()[range->firstIndex + i]);
                    }
                    EXPECT_EQ(range->lowestIndex, lowest);
                    EXPECT_EQ(range->highestIndex, highest);
                    EXPECT_LT(highest, piece.levelVertexCount[level]);
                }
            }
    // Pieces of 17 cells keep their inner cells apart at the full grid and every 2nd vertex.
    EXPECT_EQ(innerRanges, 4 * 2);
}
