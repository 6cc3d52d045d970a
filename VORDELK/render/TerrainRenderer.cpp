// The terrain's levels of detail on the GPU: one vertex buffer with every piece's block, one
// element buffer with every piece's levels and edge variants, drawn per piece and per pass; or,
// for a terrain that is no grid, its imported lists whole.
#include "render/TerrainRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>

#include <glm/gtc/type_ptr.hpp>

#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

TerrainRenderer::TerrainRenderer(const std::shared_ptr<Surface>& sourceSurface, int piecesPerSide, int levelCount)
    : source(sourceSurface)
{
    const Surface& surface = *sourceSurface;
    diffuseTexture = surface.diffuseTexture;
    // The surface as a grid of records at its levels of detail, or else whole.
    int columns = 0;
    int rows = 0;
    std::vector<unsigned int> recordOfPoint;
    if (readGrid(surface, columns, rows, recordOfPoint)) {
        uploadLevels(surface, columns, rows, recordOfPoint, piecesPerSide, levelCount);
        return;
    }
    std::cerr << "ERROR in TerrainRenderer: the terrain is not a regular grid; it is drawn whole, without levels of detail"
              << std::endl;
    uploadWhole(surface);
}

void TerrainRenderer::uploadLevels(const Surface& surface, int columns, int rows,
                                   const std::vector<unsigned int>& recordOfPoint, int piecesPerSide, int levelCount)
{
    // The pieces, their levels and their errors.
    std::vector<glm::vec3> positions;
    positions.reserve(recordOfPoint.size());
    for (unsigned int record : recordOfPoint)
        positions.push_back(surface.vertices[record].position);
    levels = std::make_unique<TerrainLevels>(columns, rows, positions, piecesPerSide, levelCount);
    for (const TerrainLevels::Piece& piece : levels->getPieces())
        boxes.push_back({piece.low, piece.high});
    levelOfPiece.assign(boxes.size(), 0);

    // Each piece's vertices in its own order, with the imported records unchanged (normals
    // and texture coordinates as the full surface has them), and every range's indices.
    std::vector<Vertex> gpuVertices;
    gpuVertices.reserve(levels->getVertexOrder().size());
    for (unsigned int point : levels->getVertexOrder())
        gpuVertices.push_back(surface.vertices[recordOfPoint[point]]);
    const std::vector<std::uint16_t>& indices = levels->getIndices();

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpuVertices.size() * sizeof(Vertex)), gpuVertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    recordAttributes();
}

void TerrainRenderer::uploadWhole(const Surface& surface)
{
    // The imported records and the whole triangles among the indices, as they came: the game's
    // own terrain is always a grid, so this serves damaged files and small test grounds. A
    // triangle with an index past the vertices (which the import never makes) is left out
    // rather than read past the buffer.
    const std::vector<Vertex>& vertices = surface.vertices;
    std::vector<unsigned int> indices;
    indices.reserve(surface.indices.size());
    for (size_t t = 0; t + 3 <= surface.indices.size(); t += 3) {
        const unsigned int* corner = &surface.indices[t];
        if (corner[0] < vertices.size() && corner[1] < vertices.size() && corner[2] < vertices.size())
            indices.insert(indices.end(), corner, corner + 3);
    }
    if (indices.empty())
        return;
    wholeIndexCount = static_cast<unsigned int>(indices.size());
    Box box{vertices[indices.front()].position, vertices[indices.front()].position};
    for (unsigned int index : indices) {
        box.low = glm::min(box.low, vertices[index].position);
        box.high = glm::max(box.high, vertices[index].position);
    }
    boxes.push_back(box);
    levelOfPiece.assign(1, 0);

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)),
                 indices.data(), GL_STATIC_DRAW);
    recordAttributes();
}

void TerrainRenderer::recordAttributes() const
{
    // Position at 0, normal at 1, texCoord at 2, as every surface has them, from the bound
    // vertex buffer; the vertex array is unbound first, so that it keeps its element buffer.
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, texCoord)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

TerrainRenderer::~TerrainRenderer()
{
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
}

bool TerrainRenderer::readGrid(const Surface& surface, int& columns, int& rows,
                               std::vector<unsigned int>& recordOfPoint) const
{
    const std::vector<Vertex>& vertices = surface.vertices;
    if (vertices.empty() || surface.indices.size() % 3 != 0)
        return false;
    // The distinct x and z values make the columns and rows.
    std::vector<float> xs;
    std::vector<float> zs;
    xs.reserve(vertices.size());
    zs.reserve(vertices.size());
    for (const Vertex& vertex : vertices) {
        xs.push_back(vertex.position.x);
        zs.push_back(vertex.position.z);
    }
    for (std::vector<float>* values : {&xs, &zs}) {
        std::sort(values->begin(), values->end());
        values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    columns = static_cast<int>(xs.size());
    rows = static_cast<int>(zs.size());
    if (columns < 2 || rows < 2)
        return false;

    // One record per grid point: a point with two different records (a seam) is no grid.
    const auto pointOf = [&](const Vertex& vertex) {
        const auto column = std::lower_bound(xs.begin(), xs.end(), vertex.position.x) - xs.begin();
        const auto row = std::lower_bound(zs.begin(), zs.end(), vertex.position.z) - zs.begin();
        return static_cast<unsigned int>(row * columns + column);
    };
    recordOfPoint.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), ~0u);
    std::vector<unsigned int> pointOfRecord(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const unsigned int point = pointOf(vertices[i]);
        pointOfRecord[i] = point;
        unsigned int& record = recordOfPoint[point];
        if (record == ~0u)
            record = static_cast<unsigned int>(i);
        else if (std::memcmp(&vertices[record], &vertices[i], sizeof(Vertex)) != 0)
            return false;
    }
    if (std::find(recordOfPoint.begin(), recordOfPoint.end(), ~0u) != recordOfPoint.end())
        return false;

    // Two triangles per cell, as the levels draw them, in any rotation of their corners.
    const std::vector<unsigned int>& indices = surface.indices;
    if (indices.size() != static_cast<size_t>(columns - 1) * static_cast<size_t>(rows - 1) * 6)
        return false;
    const unsigned int across = static_cast<unsigned int>(columns);
    for (size_t t = 0; t < indices.size(); t += 3) {
        unsigned int corner[3];
        for (int k = 0; k < 3; ++k) {
            if (indices[t + k] >= vertices.size())
                return false;
            corner[k] = pointOfRecord[indices[t + k]];
        }
        // Rotated to start at the lowest point: (i, j), (i, j + 1), (i + 1, j) is p, p + across,
        // p + 1; (i + 1, j), (i, j + 1), (i + 1, j + 1) is p, p + across - 1, p + across.
        std::rotate(corner, std::min_element(corner, corner + 3), corner + 3);
        const unsigned int p = corner[0];
        const bool first = corner[1] == p + across && corner[2] == p + 1 && p % across + 1 < across;
        const bool second = corner[1] == p + across - 1 && corner[2] == p + across && p % across >= 1;
        if (!first && !second)
            return false;
    }
    return true;
}

std::vector<TerrainRenderer::VisiblePiece> TerrainRenderer::choosePieces(const TerrainDetail& detail,
                                                                         const glm::mat4& model, const Camera* viewer,
                                                                         const glm::mat4& view)
{
    // The viewpoint in the terrain's own space, where its pieces' boxes are.
    const glm::vec3 viewpoint = glm::vec3(glm::inverse(model) * glm::vec4(detail.viewpoint, 1.0f));
    if (levels) {
        TerrainDetail local = detail;
        local.viewpoint = viewpoint;
        levelOfPiece = levels->chooseLevels(local);
    }

    std::vector<VisiblePiece> visible;
    for (size_t p = 0; p < boxes.size(); ++p) {
        const glm::vec3 low = boxes[p].low;
        const glm::vec3 high = boxes[p].high;
        if (viewer) {
            const glm::vec3 center = glm::vec3(model * glm::vec4((low + high) * 0.5f, 1.0f));
            const glm::vec3 corner = glm::vec3(model * glm::vec4(high, 1.0f));
            if (!viewer->isInViewFrustum(center, corner, view))
                continue;
        }
        visible.push_back({static_cast<int>(p), glm::length(glm::clamp(viewpoint, low, high) - viewpoint)});
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const VisiblePiece& a, const VisiblePiece& b) { return a.distance < b.distance; });
    return visible;
}

void TerrainRenderer::bind(const Shader& shader, const glm::mat4& model, unsigned int samplingMode) const
{
    glUniformMatrix4fv(glGetUniformLocation(shader.program, "modelMat"), 1, GL_FALSE, glm::value_ptr(model));
    const glm::mat3 normalMatrix = glm::transpose(glm::mat3(glm::inverse(model)));
    glUniformMatrix3fv(glGetUniformLocation(shader.program, "normalMat"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
    if (diffuseTexture) {
        glUniform1i(glGetUniformLocation(shader.program, "material.diffuse"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, diffuseTexture->id);
        if (samplingMode <= 5)
            Texture::applySamplingMode(samplingMode);
    }
    shadowLiftLocation = glGetUniformLocation(shader.program, "shadowLift");
    heightScale = glm::length(glm::vec3(model[1]));
    glBindVertexArray(vao);
}

void TerrainRenderer::endPieces() const
{
    if (shadowLiftLocation >= 0)
        glUniform1f(shadowLiftLocation, 0.0f);
}

void TerrainRenderer::drawPiece(int piece)
{
    // The surface drawn whole is the full grid itself (or no grid at all): nothing to lift.
    if (!levels) {
        if (shadowLiftLocation >= 0)
            glUniform1f(shadowLiftLocation, 0.0f);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(wholeIndexCount), GL_UNSIGNED_INT, nullptr);
        sentTriangleCount += wholeIndexCount / 3;
        return;
    }
    // A coarser level may lie below the full grid, which the shadow map holds, by up to its
    // measured error: its shadow lookups are lifted by that much, so it does not shade itself.
    if (shadowLiftLocation >= 0) {
        const std::vector<float>& errors = levels->getPieces()[static_cast<size_t>(piece)].levelError;
        const int level = levelOfPiece[static_cast<size_t>(piece)];
        glUniform1f(shadowLiftLocation, errors[static_cast<size_t>(level)] * heightScale);
    }
    const GLint firstVertex = static_cast<GLint>(levels->getPieces()[static_cast<size_t>(piece)].firstVertex);
    for (const TerrainLevels::Range* range : {&levels->innerRangeOf(levelOfPiece, piece), &levels->rangeOf(levelOfPiece, piece)}) {
        if (range->indexCount == 0)
            continue;
        // The bounds let the driver shade just the vertices the range uses, each once.
        glDrawRangeElementsBaseVertex(GL_TRIANGLES, range->lowestIndex, range->highestIndex,
                                      static_cast<GLsizei>(range->indexCount), GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(range->firstIndex) * sizeof(std::uint16_t)),
                                      firstVertex);
        sentTriangleCount += range->indexCount / 3;
    }
}

unsigned long long TerrainRenderer::pieceTriangleCount(int piece) const
{
    if (!levels)
        return wholeIndexCount / 3;
    return (levels->innerRangeOf(levelOfPiece, piece).indexCount + levels->rangeOf(levelOfPiece, piece).indexCount) / 3;
}
