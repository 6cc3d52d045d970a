// Terrain renderer: draws the terrain's height grid at the levels of detail each pass needs
// (see TerrainLevels), piece by piece, nearest first, each piece with its index range's bounds;
// a terrain that is no such grid it draws whole, as one piece.
// Owns its vao/vbo/ebo (released by the destructor, which the clean-up runs while the context
// lives), the terrain's only copy on the GPU, and shares the terrain's diffuse texture. The
// terrain Geometry keeps its full surface on the CPU alone: the collision mesh and every height
// the game reads come from there, never from here.
#pragma once

#include <memory>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "render/TerrainLevels.h"

class Camera;
class Shader;
class Surface;
class Texture;

class TerrainRenderer {
public:
    static constexpr int PIECES_PER_SIDE = 12;   // the game's 204 cells: pieces of 17 cells
    static constexpr int LEVEL_COUNT = 5;        // every 1st, 2nd, 4th, 8th and 16th vertex

    // Reads surface as a regular grid (one record per grid point, two triangles per cell in the
    // generator's winding and diagonal) and draws it at its levels of detail. A surface that is
    // not one is drawn whole, as one piece of one level, after a line that says so; one
    // without a whole triangle makes a renderer that is not usable and draws nothing.
    TerrainRenderer(const std::shared_ptr<Surface>& surface, int piecesPerSide = PIECES_PER_SIDE,
                    int levelCount = LEVEL_COUNT);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    bool usable() const { return !boxes.empty(); }
    // Whether it draws the grid at levels of detail; false: the surface whole, as one piece.
    bool hasLevels() const { return levels != nullptr; }
    // Whether it draws surface: it was built from it, and that surface still lives (a terrain
    // replaced since is not drawn from the one before it).
    bool draws(const Surface* surface) const { return usable() && surface && source.lock().get() == surface; }

    // The box around a piece's vertices, model space.
    struct Box {
        glm::vec3 low;
        glm::vec3 high;
    };
    // Every piece's box, by piece (row by row along z, like the grid).
    const std::vector<Box>& getPieceBoxes() const { return boxes; }

    // A piece to draw this pass and how far it is from the viewpoint.
    struct VisiblePiece {
        int piece;
        float distance;   // world units from the pass's viewpoint to the piece's box
    };
    // Chooses every piece's level for detail (model space) and lists the pieces viewer's
    // frustum keeps (with view; all of them for a null viewer), nearest first. The surface
    // drawn whole is its one piece at its one level, whatever the detail.
    std::vector<VisiblePiece> choosePieces(const TerrainDetail& detail, const glm::mat4& model, const Camera* viewer,
                                           const glm::mat4& view);
    // Makes the terrain's matrices, texture (with samplingMode, 0..5) and vertex array current
    // for shader; then drawPiece draws one piece at the level choosePieces gave it.
    void bind(const Shader& shader, const glm::mat4& model, unsigned int samplingMode) const;
    void drawPiece(int piece);
    // The triangles drawPiece would send for a piece at the level choosePieces gave it.
    unsigned long long pieceTriangleCount(int piece) const;
    // After the last piece: the lift back to 0 for the objects drawn next with the program.
    void endPieces() const;

    // Triangles sent since the renderer was made (every pass adds its own).
    unsigned long long sentTriangleCount = 0;

    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;

private:
    // Where bind found "shadowLift" (-1 in programs without it) and the model's height scale,
    // for drawPiece to lift each piece's shadow lookups by its level's error in world units.
    mutable GLint shadowLiftLocation = -1;
    mutable float heightScale = 1.0f;
    bool readGrid(const Surface& surface, int& columns, int& rows, std::vector<unsigned int>& recordOfPoint) const;
    // The two ways to fill the buffers: the grid's pieces at their levels, or the surface whole.
    void uploadLevels(const Surface& surface, int columns, int rows, const std::vector<unsigned int>& recordOfPoint,
                      int piecesPerSide, int levelCount);
    void uploadWhole(const Surface& surface);
    // The vertex array over vbo and ebo with the attributes of every surface, once both are filled.
    void recordAttributes() const;

    std::weak_ptr<Surface> source;
    std::unique_ptr<TerrainLevels> levels;   // null: the surface is drawn whole
    std::shared_ptr<Texture> diffuseTexture;
    std::vector<Box> boxes;          // per piece; empty when there is nothing to draw
    unsigned int wholeIndexCount = 0;   // 32-bit indices of the surface drawn whole
    std::vector<int> levelOfPiece;   // the last choosePieces's
};
