// Scatter placement of carrots, trees and shrubs over the terrain, once at start-up.
#include "app/Placement.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "globals.h"

namespace {

// The per-kind constants of placement.
struct KindRule {
    unsigned int count;
    float spacing;
    float minOriginDistance;   // the cave stands at the origin
    float heightTolerance;
    float heightOffset;
};

KindRule ruleOf(PlacedKind kind)
{
    switch (kind) {
    case PlacedKind::Carrot: return {80, 0.4f, 10.0f, 0.5f, -0.2f};
    case PlacedKind::Tree: return {60, 0.4f, 7.0f, 1.5f, -1.0f};
    case PlacedKind::Shrub: break;
    }
    return {40, 0.6f, 10.0f, 1.0f, -0.4f};
}

const char* const carrotModel = "../data/models/world/carrot.dae";
const char* const treeModel = "../data/models/world/tree.dae";
const char* const shrub1Model = "../data/models/world/shrub1.dae";
const char* const shrub2Model = "../data/models/world/shrub2.dae";

// One draw of the placement engine in [0, 1]: its 32-bit output over 2^32.
float unitDraw(std::mt19937& engine)
{
    return static_cast<float>(engine()) / 4294967296.0f;
}

const float fullTurn = 2.0f * 3.1415927f;

// The levels of detail of a carrot's, tree's or bush's model, loaded with the first object of it and
// shared by the others while any lives. A model whose levels could not be read is tried (and
// its ERROR line printed) once a placement, not once for every object of it.
std::shared_ptr<const ModelLevels> levelsOf(const std::string& modelPath, const Geometry& object,
                                            std::set<std::string>& unreadable)
{
    static std::map<std::string, std::weak_ptr<const ModelLevels>> loaded;
    std::shared_ptr<const ModelLevels> levels = loaded[modelPath].lock();
    if (!levels && !object.surfaces.empty() && unreadable.count(modelPath) == 0) {
        levels = ModelLevels::load(modelPath, object.surfaces,
                                   modelPath == carrotModel ? &carrotLevelCounters : &levelCounters);
        loaded[modelPath] = levels;
        if (!levels)
            unreadable.insert(modelPath);
    }
    return levels;
}

} // namespace

std::vector<glm::vec2> scatterPoints(unsigned int count, float spacing)
{
    std::vector<glm::vec2> result;
    std::vector<glm::vec2> active;

    // The first draw is y, the second x.
    const float firstY = unitDistribution(sampleEngine);
    const float firstX = unitDistribution(sampleEngine);
    result.emplace_back(firstX, firstY);
    active.emplace_back(firstX, firstY);

    while (!active.empty() && result.size() < count) {
        std::uniform_int_distribution<std::size_t> pick(0, active.size() - 1);
        const std::size_t k = pick(sampleEngine);
        const glm::vec2 parent = active[k];
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(k));

        for (int attempt = 0; attempt < 30; ++attempt) {
            const float r = spacing * (1.0f + unitDistribution(sampleEngine));
            const float theta = 6.2831855f * unitDistribution(sampleEngine);
            const glm::vec2 candidate(parent.x + r * std::cos(theta), parent.y + r * std::sin(theta));
            // Only the square bounds a candidate; no distance to other samples is tested.
            if (insideUnitSquare(candidate)) {
                active.push_back(candidate);
                result.push_back(candidate);
            }
        }
    }
    return result;
}

bool insideUnitSquare(const glm::vec2& point)
{
    return point.x >= 0.0f && point.x <= 1.0f && point.y >= 0.0f && point.y <= 1.0f;
}

std::vector<Vertex> terrainVertices()
{
    if (terrain == nullptr) {
        return {};
    }
    Surface* surface = terrain->getSurface();
    if (surface == nullptr) {
        return {};
    }
    return surface->getVertices();
}

void terrainBounds(const std::vector<Vertex>& vertices, float& minX, float& maxX, float& minZ, float& maxZ)
{
    minX = 99999.0f;
    minZ = 99999.0f;
    maxX = -99999.0f;
    maxZ = -99999.0f;
    for (const Vertex& v : vertices) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minZ = std::min(minZ, v.position.z);
        maxZ = std::max(maxZ, v.position.z);
    }
    // Keep objects off the terrain's rim.
    minX += 7.0f;
    maxX -= 7.0f;
    minZ += 7.0f;
    maxZ -= 7.0f;
}

void terrainBounds(float& minX, float& maxX, float& minZ, float& maxZ)
{
    terrainBounds(terrainVertices(), minX, maxX, minZ, maxZ);
}

float groundHeight(const std::vector<Vertex>& vertices, float x, float z, float tolerance, float offset)
{
    for (const Vertex& v : vertices) {
        const glm::vec3& p = v.position;
        if (p.x - tolerance < x && x < p.x + tolerance && p.z - tolerance < z && z < p.z + tolerance) {
            return p.y + offset;
        }
    }
    return 0.0f;
}

float groundHeight(float x, float z, float tolerance, float offset)
{
    // Only the vertex list is needed; the surface is read without copying it.
    if (terrain == nullptr) {
        return 0.0f;
    }
    Surface* surface = terrain->getSurface();
    if (surface == nullptr) {
        return 0.0f;
    }
    return groundHeight(surface->vertices, x, z, tolerance, offset);
}

bool checkTerrain(const Geometry& terrainModel, const std::string& path)
{
    const std::size_t meshCount = terrainModel.surfaces.size();
    if (meshCount == 0) {
        std::cerr << "ERROR in terrain: " << path << " has no mesh; nothing is placed on it" << std::endl;
        return false;
    }
    if (meshCount > 1) {
        std::cerr << "ERROR in terrain: " << path << " has " << meshCount
                  << " meshes but must have exactly one; nothing is placed on it" << std::endl;
        return false;
    }
    const std::size_t vertexCount = terrainModel.surfaces.front()->vertices.size();
    if (!terrainModel.surfaces.front()->hasOneVertexPerCorner()) {
        std::cerr << "ERROR in terrain: " << path << " has " << vertexCount
                  << " vertices, not one per triangle corner (a multiple of 3)" << std::endl;
        return false;
    }
    return true;
}

glm::mat4 placedModelMatrix(const glm::vec3& position, float angle, float scale)
{
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), position);
    matrix = glm::rotate(matrix, angle, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::scale(matrix, glm::vec3(scale));
}

std::vector<PlannedObject> planPlacement(PlacedKind kind, const std::vector<glm::vec2>& samples,
                                         const std::vector<Vertex>& vertices,
                                         const PlacementBounds& bounds, std::mt19937& placementEngine)
{
    const KindRule rule = ruleOf(kind);
    // 1. The upper bounds after the margin, not the extents.
    const float size = std::max(bounds.maxX, bounds.maxZ);

    std::vector<PlannedObject> planned;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const glm::vec2& s = samples[i];
        // 3.1 Onto the terrain.
        const float x = (s.x - 0.5f) * size * 1.8f;
        const float z = (s.y - 0.5f) * size * 1.8f;
        // 3.2 Inside the area and away from the cave.
        if (!(bounds.minX < x && x < bounds.maxX && bounds.minZ < z && z < bounds.maxZ)) {
            continue;
        }
        if (!(std::sqrt(x * x + z * z) > rule.minOriginDistance)) {
            continue;
        }
        // 3.3 On the ground.
        const float y = groundHeight(vertices, x, z, rule.heightTolerance, rule.heightOffset);

        // 3.4 Turn and scale; the shrub kind follows the sample index, not the placed count.
        float angle = 0.0f;
        float scale = 1.0f;
        const char* model = carrotModel;
        switch (kind) {
        case PlacedKind::Carrot:
            break;
        case PlacedKind::Tree: {
            angle = fullTurn * unitDraw(placementEngine);
            const float half = 0.5f * unitDraw(placementEngine);
            scale = static_cast<float>(0.75 + static_cast<double>(half));
            model = treeModel;
            break;
        }
        case PlacedKind::Shrub:
            if (i % 2 == 0) {
                scale = 1.0f + 0.5f * unitDraw(placementEngine);
                model = shrub1Model;
            } else {
                angle = fullTurn * unitDraw(placementEngine);
                scale = 1.0f + 0.5f * unitDraw(placementEngine);
                model = shrub2Model;
            }
            break;
        }

        // 3.5 Carrots get the pure translation (angle 0, scale 1).
        planned.push_back({model, placedModelMatrix(glm::vec3(x, y, z), angle, scale)});
    }
    return planned;
}

void placeObjects(float minX, float maxX, float minZ, float maxZ, std::mt19937& placementEngine)
{
    const PlacementBounds bounds{minX, maxX, minZ, maxZ};
    // Read once: every height look-up scans this list from its start.
    const std::vector<Vertex> vertices = terrainVertices();

    std::set<std::string> unreadableLevels;
    const PlacedKind kinds[] = {PlacedKind::Carrot, PlacedKind::Tree, PlacedKind::Shrub};
    for (PlacedKind kind : kinds) {
        const KindRule rule = ruleOf(kind);
        const std::vector<glm::vec2> samples = scatterPoints(rule.count, rule.spacing);
        std::vector<std::shared_ptr<Geometry>>& list =
            kind == PlacedKind::Carrot ? carrots : (kind == PlacedKind::Tree ? trees : shrubs);
        for (const PlannedObject& object : planPlacement(kind, samples, vertices, bounds, placementEngine)) {
            list.push_back(std::make_shared<Geometry>(object.modelMatrix, object.modelPath));
            // Every object comes with its model's levels of detail, read once per model.
            list.back()->levels = levelsOf(object.modelPath, *list.back(), unreadableLevels);
        }
    }
}
