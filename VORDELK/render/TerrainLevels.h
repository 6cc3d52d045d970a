// Terrain levels of detail: the terrain's height grid cut into square pieces, each piece
// triangulated at several levels (every vertex, every 2nd, 4th, ...), the largest height error
// of every level measured once when it is built, and the choice, each pass, of the coarsest
// level per piece that the eye cannot tell from the full grid. Plain arithmetic, no GL: the
// terrain renderer uploads what this builds and draws what it chooses.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

// What detail a pass needs: the height error it may leave at a point, growing with the
// distance from its viewpoint (a perspective camera: one pixel there) or fixed (the sun's
// parallel view: a share of a shadow-map texel).
struct TerrainDetail {
    glm::vec3 viewpoint{0.0f};    // model space of the terrain
    float errorPerDistance = 0.0f;   // allowed error per unit of distance from viewpoint
    float fixedError = 0.0f;         // allowed error at any distance

    // A camera pass whose target is viewportHeight pixels high (the pass's own resolution: a
    // smaller target allows a larger error) with a vertical field of view fieldOfView
    // (radians): an error e at distance d covers e * (viewportHeight / 2) / tan(fieldOfView / 2) / d
    // pixels, at most one.
    static TerrainDetail fromCamera(const glm::vec3& viewpoint, float fieldOfView, float viewportHeight);
    // A parallel view in which an error of worldError is as much as may be lost.
    static TerrainDetail fromWorldError(float worldError);

    // The error allowed anywhere in the box low..high (the box's nearest point counts).
    float allowedError(const glm::vec3& low, const glm::vec3& high) const;
};

class TerrainLevels {
public:
    // Sides of a piece, as bits of an edge mask: the side whose neighbour is one level coarser
    // draws its edge at that neighbour's level, so that both meet on the same vertices.
    enum Side : unsigned int { LOW_Z = 1u, HIGH_X = 2u, HIGH_Z = 4u, LOW_X = 8u };
    static constexpr unsigned int MASK_COUNT = 16;

    // A run of the index list: the triangles of one piece at one level with one edge mask.
    // Indices count from the piece's first vertex; lowest..highest bound the ones it uses.
    struct Range {
        unsigned int firstIndex = 0;
        unsigned int indexCount = 0;
        unsigned int lowestIndex = 0;
        unsigned int highestIndex = 0;
    };

    struct Piece {
        int column0 = 0, column1 = 0;   // grid columns (along x) of its first and last vertex
        int row0 = 0, row1 = 0;         // grid rows (along z) likewise
        glm::vec3 low{0.0f};            // its vertices' bounds, model space
        glm::vec3 high{0.0f};
        unsigned int firstVertex = 0;   // its block in vertexOrder
        // Its vertices as grid indices (row * columns + column), the coarsest level's first:
        // level L uses the first levelVertexCount[L] of them.
        std::vector<unsigned int> levelVertexCount;
        std::vector<float> levelError;   // largest height difference to the full grid, per level
        // Per level and edge mask (level * MASK_COUNT + mask), the cells along the sides (or
        // all of them); per level, the cells away from the sides that every mask shares
        // (empty where they are few and the ranges hold them). A piece draws both.
        std::vector<Range> ranges;
        std::vector<Range> innerRanges;
    };

    // A grid of columns x rows vertices, positions row by row (rows along z, columns along x,
    // as the terrain's generator writes them), cut into piecesPerSide x piecesPerSide pieces
    // and built at levelCount levels (level L keeps every 2^L-th vertex of a piece, and its
    // last). Triangles keep the grid's winding and diagonal: two per cell, (i, j), (i, j + 1),
    // (i + 1, j) and (i + 1, j), (i, j + 1), (i + 1, j + 1). Level 0 is the grid's own mesh.
    TerrainLevels(int columns, int rows, const std::vector<glm::vec3>& positions, int piecesPerSide, int levelCount);

    const std::vector<Piece>& getPieces() const { return pieces; }
    // Every piece's vertex block one after the other, as grid indices.
    const std::vector<unsigned int>& getVertexOrder() const { return vertexOrder; }
    // Every range's indices, each counting from its piece's first vertex.
    const std::vector<std::uint16_t>& getIndices() const { return indices; }

    // Per piece, the coarsest level whose error detail allows, then made finer where needed
    // so that neighbours differ by at most one level.
    std::vector<int> chooseLevels(const TerrainDetail& detail) const;
    // The edge mask of piece given every piece's level: the sides whose neighbour is coarser.
    unsigned int edgeMask(const std::vector<int>& levelOfPiece, int piece) const;
    // The piece's ranges at its level and edge mask: the ring for the mask, the inner part.
    const Range& rangeOf(const std::vector<int>& levelOfPiece, int piece) const;
    const Range& innerRangeOf(const std::vector<int>& levelOfPiece, int piece) const;

    // The grid columns (or rows) level keeps between first and last: every 2^level-th, and last.
    static std::vector<int> keptLines(int first, int last, int level);

private:
    void buildPiece(Piece& piece);
    // The triangles of piece at level whose sides in mask meet a coarser neighbour, three
    // vertices per triangle, each named by its place in the piece's block of the grid
    // ((row - row0) * width + column - column0).
    // They go into ring (the cells along the sides, or all of them) and inner (the cells
    // away from the sides, which no mask changes, when they are kept apart; else empty).
    void triangles(const Piece& piece, int level, unsigned int mask, std::vector<unsigned int>& ring,
                   std::vector<unsigned int>& inner) const;
    float measureError(const Piece& piece, int level) const;
    glm::vec3 position(int column, int row) const { return grid[static_cast<size_t>(row * columns + column)]; }

    int columns;
    int rows;
    std::vector<glm::vec3> grid;
    int sideCount;
    int levels;
    std::vector<Piece> pieces;   // row by row along z, like the grid
    std::vector<unsigned int> vertexOrder;
    std::vector<std::uint16_t> indices;
};
