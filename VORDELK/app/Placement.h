// Scatter placement: the random points in the unit square, the terrain's usable x/z extent,
// the ground height read from the terrain's vertices, and the carrots, trees and shrubs put
// on the terrain once at start-up. Each placed object is a shared Geometry appended to
// carrots, trees or shrubs (globals), which own them until the process ends.
#pragma once

#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scene/Geometry.h"

// Random points in [0, 1]^2 grown outwards from a random first point: each parent throws 30
// candidates on the ring of radius spacing..2*spacing around it and keeps every one inside
// the square. Holds count..count+29 points unless the active list empties first.
// Reads and advances sampleEngine with unitDistribution.
std::vector<glm::vec2> scatterPoints(unsigned int count, float spacing);

// Whether a candidate lies in the unit square, both edges included.
bool insideUnitSquare(const glm::vec2& point);

// The terrain's vertex list: its single surface's vertices, empty when the terrain is
// missing, has no mesh or more than one.
std::vector<Vertex> terrainVertices();

// The x/z extent of the vertices shrunk by 7 on every side. Without vertices the bounds are
// empty (min > max), so nothing can be placed inside them.
void terrainBounds(const std::vector<Vertex>& vertices, float& minX, float& maxX, float& minZ, float& maxZ);
void terrainBounds(float& minX, float& maxX, float& minZ, float& maxZ);   // of the global terrain

// The y of the first vertex (storage order) within tolerance of (x, z) on both axes, plus
// offset; 0 when no vertex is that close (the offset is then not added).
float groundHeight(const std::vector<Vertex>& vertices, float x, float z, float tolerance, float offset);
float groundHeight(float x, float z, float tolerance, float offset);   // on the global terrain

// Checks the terrain model against what placement and the collision world read from it:
// exactly one mesh, one vertex per triangle corner. Prints one "ERROR" line naming the file
// and what is wrong; returns true when the terrain is fit.
bool checkTerrain(const Geometry& terrainModel, const std::string& path);

// The three kinds scattered over the terrain, in placement order.
enum class PlacedKind { Carrot, Tree, Shrub };

// One object to create: the model file and its model matrix.
struct PlannedObject {
    std::string modelPath;
    glm::mat4 modelMatrix;
};

// The placement area after the margin.
struct PlacementBounds {
    float minX, maxX, minZ, maxZ;
};

// Stands an object at position, turned by angle about its own vertical axis and scaled
// uniformly about its own origin: translate * rotateY * scale.
glm::mat4 placedModelMatrix(const glm::vec3& position, float angle, float scale);

// Maps the samples of one kind onto the terrain: the area and origin-distance filters, the
// height, the turn and scale drawn from placementEngine (only for samples that pass) and the
// model matrix translate * rotateY * scale. Creates no Geometry.
std::vector<PlannedObject> planPlacement(PlacedKind kind, const std::vector<glm::vec2>& samples,
                                         const std::vector<Vertex>& vertices,
                                         const PlacementBounds& bounds, std::mt19937& placementEngine);

// Scatters carrots, trees and shrubs (in this order) over the global terrain and appends one
// shared Geometry per placed object to carrots, trees and shrubs. Needs a current GL context.
void placeObjects(float minX, float maxX, float minZ, float maxZ, std::mt19937& placementEngine);
