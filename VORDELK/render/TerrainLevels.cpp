// Terrain levels of detail: pieces, their levels and edge variants, the error of each level,
// and the choice of level per piece for a pass.
#include "render/TerrainLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

TerrainDetail TerrainDetail::fromCamera(const glm::vec3& viewpoint, float fieldOfView, float viewportHeight)
{
    TerrainDetail detail;
    detail.viewpoint = viewpoint;
    detail.errorPerDistance = viewportHeight > 0.0f ? std::tan(fieldOfView / 2.0f) / (viewportHeight / 2.0f) : 0.0f;
    return detail;
}

TerrainDetail TerrainDetail::fromWorldError(float worldError)
{
    TerrainDetail detail;
    detail.fixedError = worldError;
    return detail;
}

float TerrainDetail::allowedError(const glm::vec3& low, const glm::vec3& high) const
{
    const glm::vec3 nearest = glm::clamp(viewpoint, low, high);
    return fixedError + errorPerDistance * glm::length(nearest - viewpoint);
}

std::vector<int> TerrainLevels::keptLines(int first, int last, int level)
{
    const int step = 1 << level;
    std::vector<int> lines;
    for (int line = first; line < last; line += step)
        lines.push_back(line);
    lines.push_back(last);
    return lines;
}

TerrainLevels::TerrainLevels(int columns_, int rows_, const std::vector<glm::vec3>& positions, int piecesPerSide,
                             int levelCount)
    : columns(columns_), rows(rows_), grid(positions), sideCount(std::max(piecesPerSide, 1)),
      levels(std::max(levelCount, 1))
{
    if (columns < 2 || rows < 2 || grid.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        sideCount = 0;
        return;
    }
    // A piece never has more vertices than a 16-bit index reaches, nor more pieces per side
    // than the grid has cells.
    while (sideCount > 1 && (sideCount > columns - 1 || sideCount > rows - 1))
        --sideCount;
    const auto fits = [&] {
        const long long across = (columns - 1) / sideCount + 2;
        const long long along = (rows - 1) / sideCount + 2;
        return across * along <= 65536;
    };
    while (!fits())
        ++sideCount;

    // Piece boundaries spread the cells as evenly as whole cells allow; neighbours share the
    // line between them.
    const auto boundary = [&](int k, int lineCount) {
        return static_cast<int>(std::lround(static_cast<double>(k) * (lineCount - 1) / sideCount));
    };
    // About the full grid's triangles four times: the rings' edge variants and the levels.
    indices.reserve(static_cast<size_t>(columns - 1) * static_cast<size_t>(rows - 1) * 6 * 4);
    for (int j = 0; j < sideCount; ++j)
        for (int i = 0; i < sideCount; ++i) {
            Piece piece;
            piece.column0 = boundary(i, columns);
            piece.column1 = boundary(i + 1, columns);
            piece.row0 = boundary(j, rows);
            piece.row1 = boundary(j + 1, rows);
            buildPiece(piece);
            pieces.push_back(std::move(piece));
        }
}

void TerrainLevels::buildPiece(Piece& piece)
{
    // Bounds over every vertex of the piece.
    piece.low = piece.high = position(piece.column0, piece.row0);
    for (int row = piece.row0; row <= piece.row1; ++row)
        for (int column = piece.column0; column <= piece.column1; ++column) {
            piece.low = glm::min(piece.low, position(column, row));
            piece.high = glm::max(piece.high, position(column, row));
        }

    // Vertices from the coarsest level down, each once, so that every level uses a prefix
    // of the block: the driver then shades only vertices the level draws.
    const int width = piece.column1 - piece.column0 + 1;
    const int height = piece.row1 - piece.row0 + 1;
    std::vector<int> localIndex(static_cast<size_t>(width * height), -1);
    piece.firstVertex = static_cast<unsigned int>(vertexOrder.size());
    piece.levelVertexCount.assign(static_cast<size_t>(levels), 0u);
    unsigned int count = 0;
    for (int level = levels - 1; level >= 0; --level) {
        for (int row : keptLines(piece.row0, piece.row1, level))
            for (int column : keptLines(piece.column0, piece.column1, level)) {
                int& local = localIndex[static_cast<size_t>((row - piece.row0) * width + column - piece.column0)];
                if (local >= 0)
                    continue;
                local = static_cast<int>(count++);
                vertexOrder.push_back(static_cast<unsigned int>(row * columns + column));
            }
        piece.levelVertexCount[static_cast<size_t>(level)] = count;
    }

    // Every level with every edge variant its neighbours may ask for; the coarsest level
    // has no coarser neighbour, so its one variant serves every mask. Where the cells away
    // from the sides outnumber those along them, they go once into a range of their own that
    // every variant shares; the variants then hold only the ring of cells along the sides.
    const auto append = [&](const std::vector<unsigned int>& list, Range& range) {
        range.firstIndex = static_cast<unsigned int>(indices.size());
        range.indexCount = static_cast<unsigned int>(list.size());
        range.lowestIndex = list.empty() ? 0 : ~0u;
        range.highestIndex = 0;
        for (unsigned int blockIndex : list) {
            const auto local = static_cast<unsigned int>(localIndex[blockIndex]);
            indices.push_back(static_cast<std::uint16_t>(local));
            range.lowestIndex = std::min(range.lowestIndex, local);
            range.highestIndex = std::max(range.highestIndex, local);
        }
    };
    piece.ranges.assign(static_cast<size_t>(levels) * MASK_COUNT, Range{});
    piece.innerRanges.assign(static_cast<size_t>(levels), Range{});
    piece.levelError.assign(static_cast<size_t>(levels), 0.0f);
    std::vector<unsigned int> ring;
    std::vector<unsigned int> inner;
    for (int level = 0; level < levels; ++level) {
        piece.levelError[static_cast<size_t>(level)] = measureError(piece, level);
        for (unsigned int mask = 0; mask < MASK_COUNT; ++mask) {
            Range& range = piece.ranges[static_cast<size_t>(level) * MASK_COUNT + mask];
            if (level == levels - 1 && mask > 0) {
                range = piece.ranges[static_cast<size_t>(level) * MASK_COUNT];
                continue;
            }
            triangles(piece, level, mask, ring, inner);
            if (mask == 0 && !inner.empty())
                append(inner, piece.innerRanges[static_cast<size_t>(level)]);
            append(ring, range);
        }
    }
}

void TerrainLevels::triangles(const Piece& piece, int level, unsigned int mask, std::vector<unsigned int>& ring,
                              std::vector<unsigned int>& inner) const
{
    const std::vector<int> keptColumns = keptLines(piece.column0, piece.column1, level);
    const std::vector<int> keptRows = keptLines(piece.row0, piece.row1, level);
    // Vertices are named by their place in the piece's block of the grid, row by row.
    const int width = piece.column1 - piece.column0 + 1;
    const auto gridIndex = [&](int column, int row) {
        return static_cast<unsigned int>((row - piece.row0) * width + column - piece.column0);
    };

    // The level's own grid: two triangles per cell, with the full grid's winding and diagonal.
    std::vector<unsigned int> list;
    list.reserve((keptColumns.size() - 1) * (keptRows.size() - 1) * 6);
    for (size_t b = 0; b + 1 < keptRows.size(); ++b)
        for (size_t a = 0; a + 1 < keptColumns.size(); ++a) {
            const unsigned int v00 = gridIndex(keptColumns[a], keptRows[b]);
            const unsigned int v10 = gridIndex(keptColumns[a + 1], keptRows[b]);
            const unsigned int v01 = gridIndex(keptColumns[a], keptRows[b + 1]);
            const unsigned int v11 = gridIndex(keptColumns[a + 1], keptRows[b + 1]);
            list.insert(list.end(), {v00, v01, v10, v10, v01, v11});
        }
    const size_t cellsAcross = keptColumns.size() - 1;
    const size_t cellsAlong = keptRows.size() - 1;
    // Apart when the inner cells outnumber the ring's.
    const size_t innerCells = cellsAcross > 2 && cellsAlong > 2 ? (cellsAcross - 2) * (cellsAlong - 2) : 0;
    const bool apart = innerCells > cellsAcross * cellsAlong - innerCells;
    const auto split = [&] {
        ring.clear();
        inner.clear();
        size_t t = 0;
        for (size_t b = 0; b < cellsAlong; ++b)
            for (size_t a = 0; a < cellsAcross; ++a) {
                const bool onRing = a == 0 || b == 0 || a + 1 == cellsAcross || b + 1 == cellsAlong;
                std::vector<unsigned int>& into = !apart || onRing ? ring : inner;
                for (const size_t end = t + 6; t < end; t += 3) {
                    const unsigned int p = list[t], q = list[t + 1], r = list[t + 2];
                    if (p == q || q == r || p == r)
                        continue;   // a triangle that became a line
                    into.push_back(p);
                    into.push_back(q);
                    into.push_back(r);
                }
            }
    };
    if (mask == 0 || level + 1 >= levels) {
        split();
        return;
    }

    // A side that meets a coarser neighbour keeps only the neighbour's edge vertices: each
    // other edge vertex is moved onto the kept vertex before or after it on the edge, which
    // straightens the edge onto the neighbour's and drops the triangles that become lines.
    // Of the two, the one that leaves every remaining triangle turned the grid's way and
    // covering the same ground is taken.
    const auto columnOf = [&](unsigned int index) { return static_cast<long long>(index % static_cast<unsigned int>(width)); };
    const auto rowOf = [&](unsigned int index) { return static_cast<long long>(index / static_cast<unsigned int>(width)); };
    const auto twiceArea = [&](unsigned int p, unsigned int q, unsigned int r) {
        return (columnOf(q) - columnOf(p)) * (rowOf(r) - rowOf(p)) - (rowOf(q) - rowOf(p)) * (columnOf(r) - columnOf(p));
    };
    const long long winding = twiceArea(list[0], list[1], list[2]) > 0 ? 1 : -1;
    // Only the triangles of the up to four cells around a vertex can hold it, and nothing is
    // ever moved onto a vertex that is moved itself.
    const auto trianglesAround = [&](size_t a, size_t b) {
        std::vector<size_t> slots;
        for (size_t cellRow = b > 0 ? b - 1 : 0; cellRow <= std::min(b, cellsAlong - 1); ++cellRow)
            for (size_t cellColumn = a > 0 ? a - 1 : 0; cellColumn <= std::min(a, cellsAcross - 1); ++cellColumn) {
                const size_t first = (cellRow * cellsAcross + cellColumn) * 6;
                slots.push_back(first);
                slots.push_back(first + 3);
            }
        return slots;
    };
    const auto movesCleanly = [&](const std::vector<size_t>& slots, unsigned int from, unsigned int to) {
        long long before = 0;
        long long after = 0;
        for (size_t t : slots) {
            unsigned int corner[3] = {list[t], list[t + 1], list[t + 2]};
            if (corner[0] != from && corner[1] != from && corner[2] != from)
                continue;
            before += winding * twiceArea(corner[0], corner[1], corner[2]);
            for (unsigned int& c : corner)
                if (c == from)
                    c = to;
            const long long moved = winding * twiceArea(corner[0], corner[1], corner[2]);
            if (moved < 0)
                return false;
            after += moved;
        }
        return before == after;
    };
    const std::vector<int> coarseColumns = keptLines(piece.column0, piece.column1, level + 1);
    const std::vector<int> coarseRows = keptLines(piece.row0, piece.row1, level + 1);
    // Along one side: kept holds its lines, coarse the neighbour's; at(k) is the k-th kept
    // vertex of the side as (kept column index, kept row index).
    const auto straighten = [&](const std::vector<int>& kept, const std::vector<int>& coarse, auto at) {
        for (size_t k = 1; k + 1 < kept.size(); ++k) {
            if (std::binary_search(coarse.begin(), coarse.end(), kept[k]))
                continue;
            const auto vertex = [&](size_t n) {
                const auto ab = at(n);
                return gridIndex(keptColumns[ab.first], keptRows[ab.second]);
            };
            const std::vector<size_t> slots = trianglesAround(at(k).first, at(k).second);
            const unsigned int from = vertex(k);
            const unsigned int to = movesCleanly(slots, from, vertex(k - 1)) || !movesCleanly(slots, from, vertex(k + 1))
                                        ? vertex(k - 1)
                                        : vertex(k + 1);
            for (size_t t : slots)
                for (size_t c = t; c < t + 3; ++c)
                    if (list[c] == from)
                        list[c] = to;
        }
    };
    using Cell = std::pair<size_t, size_t>;
    if (mask & LOW_Z)
        straighten(keptColumns, coarseColumns, [&](size_t k) { return Cell(k, 0); });
    if (mask & HIGH_Z)
        straighten(keptColumns, coarseColumns, [&](size_t k) { return Cell(k, cellsAlong); });
    if (mask & LOW_X)
        straighten(keptRows, coarseRows, [&](size_t k) { return Cell(0, k); });
    if (mask & HIGH_X)
        straighten(keptRows, coarseRows, [&](size_t k) { return Cell(cellsAcross, k); });

    split();
}

float TerrainLevels::measureError(const Piece& piece, int level) const
{
    // Every vertex of the full grid against the level's surface above it: the cell of kept
    // lines around it, the cell's triangle that holds it, the height interpolated there.
    const std::vector<int> keptColumns = keptLines(piece.column0, piece.column1, level);
    const std::vector<int> keptRows = keptLines(piece.row0, piece.row1, level);
    float largest = 0.0f;
    size_t b = 0;
    for (int row = piece.row0; row <= piece.row1; ++row) {
        while (b + 2 < keptRows.size() && keptRows[b + 1] <= row)
            ++b;
        const float v = static_cast<float>(row - keptRows[b]) / static_cast<float>(keptRows[b + 1] - keptRows[b]);
        size_t a = 0;
        for (int column = piece.column0; column <= piece.column1; ++column) {
            while (a + 2 < keptColumns.size() && keptColumns[a + 1] <= column)
                ++a;
            const float u =
                static_cast<float>(column - keptColumns[a]) / static_cast<float>(keptColumns[a + 1] - keptColumns[a]);
            const float h00 = position(keptColumns[a], keptRows[b]).y;
            const float h10 = position(keptColumns[a + 1], keptRows[b]).y;
            const float h01 = position(keptColumns[a], keptRows[b + 1]).y;
            const float h11 = position(keptColumns[a + 1], keptRows[b + 1]).y;
            const float surface = u + v <= 1.0f ? h00 + u * (h10 - h00) + v * (h01 - h00)
                                                : h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
            largest = std::max(largest, std::fabs(surface - position(column, row).y));
        }
    }
    return largest;
}

std::vector<int> TerrainLevels::chooseLevels(const TerrainDetail& detail) const
{
    // The coarsest level whose error is allowed at the piece's nearest point.
    std::vector<int> levelOfPiece(pieces.size(), 0);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const float allowed = detail.allowedError(pieces[p].low, pieces[p].high);
        for (int level = 1; level < levels; ++level)
            if (pieces[p].levelError[static_cast<size_t>(level)] <= allowed)
                levelOfPiece[p] = level;
    }
    // A piece at most one level coarser than any neighbour: only then does an edge variant
    // exist that meets it. Finer is always allowed, so coarse pieces give way.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int j = 0; j < sideCount; ++j)
            for (int i = 0; i < sideCount; ++i) {
                int& level = levelOfPiece[static_cast<size_t>(j * sideCount + i)];
                const int neighbours[4][2] = {{i, j - 1}, {i + 1, j}, {i, j + 1}, {i - 1, j}};
                for (const auto& n : neighbours) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= sideCount || n[1] >= sideCount)
                        continue;
                    const int limit = levelOfPiece[static_cast<size_t>(n[1] * sideCount + n[0])] + 1;
                    if (level > limit) {
                        level = limit;
                        changed = true;
                    }
                }
            }
    }
    return levelOfPiece;
}

unsigned int TerrainLevels::edgeMask(const std::vector<int>& levelOfPiece, int piece) const
{
    const int i = piece % sideCount;
    const int j = piece / sideCount;
    const int level = levelOfPiece[static_cast<size_t>(piece)];
    const struct {
        int column, row;
        Side side;
    } neighbours[4] = {{i, j - 1, LOW_Z}, {i + 1, j, HIGH_X}, {i, j + 1, HIGH_Z}, {i - 1, j, LOW_X}};
    unsigned int mask = 0;
    for (const auto& n : neighbours)
        if (n.column >= 0 && n.row >= 0 && n.column < sideCount && n.row < sideCount
            && levelOfPiece[static_cast<size_t>(n.row * sideCount + n.column)] > level)
            mask |= n.side;
    return mask;
}

const TerrainLevels::Range& TerrainLevels::rangeOf(const std::vector<int>& levelOfPiece, int piece) const
{
    const int level = levelOfPiece[static_cast<size_t>(piece)];
    return pieces[static_cast<size_t>(piece)].ranges[static_cast<size_t>(level) * MASK_COUNT + edgeMask(levelOfPiece, piece)];
}

const TerrainLevels::Range& TerrainLevels::innerRangeOf(const std::vector<int>& levelOfPiece, int piece) const
{
    return pieces[static_cast<size_t>(piece)].innerRanges[static_cast<size_t>(levelOfPiece[static_cast<size_t>(piece)])];
}
