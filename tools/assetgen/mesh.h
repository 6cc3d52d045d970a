// Shapes and model meshes of the asset generator. A Shape is an indexed, closed-where-possible
// triangle set with counter-clockwise outward faces; a ModelMesh is what gets exported: one vertex
// record per triangle corner (or shared, for the terrain) with position, normal and texture coordinate.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

struct Shape {
    std::vector<glm::vec3> points;
    std::vector<glm::uvec3> triangles;   // counter-clockwise seen from outside
};

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 texCoord;
};

struct ModelMesh {
    std::string name;
    std::vector<MeshVertex> vertices;
    std::vector<glm::uvec3> triangles;
};

// ---- shape builders ----
// A tube along `path` with one radius per path point; a radius of 0 at an end closes it in a point.
Shape sweep(const std::vector<glm::vec3>& path, const std::vector<float>& radii, int segments);
// A unit sphere subdivided from an icosahedron `levels` times.
Shape icosphere(int levels);
// A unit sphere of `segments` meridians and `rings` latitude bands, poles on the y axis: a sphere
// whose triangle count (2 * segments * (rings - 1)) can be chosen finer than the icosphere's steps.
Shape uvSphere(int segments, int rings);
// A box split into cells of about `cell` units on every face; without `bottom` the -y face is left
// open (for rock that stands in the ground, whose underside nobody sees).
Shape gridBox(const glm::vec3& lo, const glm::vec3& hi, float cell, bool bottom = true);
// A convex outline in the x/z plane extruded to thickness along y (centred on y = 0).
Shape slab(const std::vector<glm::vec2>& outlineXZ, float thickness);
// A thin leaf in the x/z plane with a face on either side (y up and y down) and no rim: the strip
// runs between the left and right edge points, pair by pair from the base, and closes in `tip`.
// Both edges hold the same number of points; the two faces lie `thickness` apart.
Shape leaf(const std::vector<glm::vec2>& rightEdgeXZ, const glm::vec2& tipXZ, float thickness);

// One ellipsoid of a clumped outline: centre and radii.
struct Clump {
    glm::vec3 centre;
    glm::vec3 radii;
};
// A single closed skin over a union of clumps: each point of the unit sphere `sphere` is pushed
// from `centre` along its direction out to where that ray leaves the union for the last time.
// The canopy of many overlapping blobs keeps its lumpy outline without the hidden inner faces.
// `centre` must lie inside at least one clump.
Shape shrinkWrap(const Shape& sphere, const glm::vec3& centre, const std::vector<Clump>& clumps);

// ---- shape operations ----
Shape transformed(const Shape& shape, const glm::mat4& m);   // keeps faces outward under mirroring
Shape deformed(const Shape& shape, const std::function<glm::vec3(const glm::vec3&)>& f);
std::vector<glm::vec3> smoothNormals(const Shape& shape);

// ---- painting shapes into a model with a palette ----
enum class Shading { Smooth, Flat };

// Chooses a palette cell from a triangle's centroid and face normal (model space).
using CellChooser = std::function<int(const glm::vec3& centroid, const glm::vec3& normal)>;

struct PaletteLayout {
    int cellsPerRow = 4;
    float halfSize = 1.0f;     // the model's extent is mapped into each cell's interior
};

// Appends the shape as unjoined triangles; texture coordinates point into the chosen cell, projected
// along the face's main axis so that the cell's texture detail lies on the surface.
void paintShape(ModelMesh& mesh, const Shape& shape, Shading shading, const PaletteLayout& layout,
                const CellChooser& chooseCell);
inline CellChooser oneCell(int cell)
{
    return [cell](const glm::vec3&, const glm::vec3&) { return cell; };
}

// Appends the shape as unjoined triangles with texture coordinates projected along each face's main
// axis at one texture repeat per `unitsPerRepeat` (for tiling textures such as rock).
void paintTiled(ModelMesh& mesh, const Shape& shape, Shading shading, float unitsPerRepeat);

// A smooth curve through the control points (Catmull-Rom), `steps` samples per span, with the
// radii interpolated linearly alongside; for sweep().
void smoothPath(const std::vector<glm::vec3>& controls, const std::vector<float>& controlRadii, int steps,
                std::vector<glm::vec3>& path, std::vector<float>& radii);

// How far apart two meshes' surfaces lie at most, both ways: the greatest distance from a point
// of either to the nearest triangle of the other, over every corner, edge middle and centroid of
// its triangles (model units). 0 for the same mesh; the error of a coarser level of detail.
float surfaceDistance(const ModelMesh& a, const ModelMesh& b);
