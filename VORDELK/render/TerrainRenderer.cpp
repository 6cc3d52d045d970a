// The terrain's levels of detail on the GPU: one vertex buffer with every piece's block, one
// element buffer with every piece's levels and edge variants, drawn per piece and per pass.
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
    // 1. The surface as a grid of records, or nothing to draw.
    int columns = 0;
    int rows = 0;
    std::vector<unsigned int> recordOfPoint;
    if (!readGrid(surface, columns, rows, recordOfPoint)) {
        std::cerr << "ERROR in TerrainRenderer: the terrain is not a regular grid; it is drawn whole, without levels of detail"
                  << std::endl;
        return;
    }
    std::vector<glm::vec3> positions;
    positions.reserve(recordOfPoint.size());
    for (unsigned int record : recordOfPoint)
        positions.push_back(surface.vertices[record].position);

    // 2. The pieces, their levels and their errors.
    levels = std::make_unique<TerrainLevels>(columns, rows, positions, piecesPerSide, levelCount);
    diffuseTexture = surface.diffuseTexture;

    // 3. Each piece's vertices in its own order, with the imported records unchanged (normals
    // and texture coordinates as the full surface has them), and every range's indices.
    std::vector<Vertex> gpuVertices;
    gpuVertices.reserve(levels->getVertexOrder().size());
    for (unsigned int point : levels->getVertexOrder())
        gpuVertices.push_back(surface.vertices[recordOfPoint[point]]);
    const std::vector<std::uint16_t>& indices = levels->getIndices();

    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gpuVertices.size() * sizeof(Vertex)), gpuVertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    // Position at 0, normal at 1, texCoord at 2, as every surface has them.
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, texCoord)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    levelOfPiece.assign(levels->getPieces().size(), 0);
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
    // 1. The distinct x and z values make the columns and rows.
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

    // 2. One record per grid point: a point with two different records (a seam) is no grid.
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

    // 3. Two triangles per cell, as the levels draw them, in any rotation of their corners.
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
    std::vector<VisiblePiece> visible;
    if (!levels)
        return visible;
    // The viewpoint in the terrain's own space, where its pieces' boxes are.
    TerrainDetail local = detail;
    local.viewpoint = glm::vec3(glm::inverse(model) * glm::vec4(detail.viewpoint, 1.0f));
    levelOfPiece = levels->chooseLevels(local);

    const std::vector<TerrainLevels::Piece>& pieces = levels->getPieces();
    for (size_t p = 0; p < pieces.size(); ++p) {
        const glm::vec3 low = pieces[p].low;
        const glm::vec3 high = pieces[p].high;
        if (viewer) {
            const glm::vec3 center = glm::vec3(model * glm::vec4((low + high) * 0.5f, 1.0f));
            const glm::vec3 corner = glm::vec3(model * glm::vec4(high, 1.0f));
            if (!viewer->isInViewFrustum(center, corner, view))
                continue;
        }
        visible.push_back({static_cast<int>(p), glm::length(glm::clamp(local.viewpoint, low, high) - local.viewpoint)});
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

void TerrainRenderer::draw(const Shader& shader, const glm::mat4& model, const TerrainDetail& detail,
                           const Camera* viewer, const glm::mat4& view, unsigned int samplingMode)
{
    const std::vector<VisiblePiece> visible = choosePieces(detail, model, viewer, view);
    if (visible.empty())
        return;
    bind(shader, model, samplingMode);
    for (const VisiblePiece& piece : visible)
        drawPiece(piece.piece);
    endPieces();
    glBindVertexArray(0);
}
