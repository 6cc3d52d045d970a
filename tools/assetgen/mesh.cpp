// Shape builders and the palette painter (see mesh.h).
#include "mesh.h"

#include <cmath>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

// The cross product is left unnormalised: its direction follows the winding and its length is
// twice the triangle's area. smoothNormals uses that length as a weight, the painters test it to
// find degenerate triangles, and slab and leaf need only its sign.
static glm::vec3 faceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c)
{
    return glm::cross(b - a, c - a);
}

// Each path point gives a ring of points and each pair of neighbours a band of triangles. Ends
// with a radius above 0 stay open. Radii 0, 0.055, 0.09, 0.105, 0 with six segments give 2 poles
// and 3 rings: 20 points and 36 triangles.
Shape sweep(const std::vector<glm::vec3>& path, const std::vector<float>& radii, int segments)
{
    Shape s;
    const int n = static_cast<int>(path.size());
    std::vector<int> ringStart(n, -1);
    glm::vec3 normal(0.0f);
    for (int i = 0; i < n; ++i) {
        // The direction runs from the previous point to the next; clamping the indices makes it
        // one-sided at the ends. Those two points must differ, or there is no direction to
        // normalise.
        glm::vec3 t = glm::normalize(path[glm::min(i + 1, n - 1)] - path[glm::max(i - 1, 0)]);
        if (i == 0) {
            // Any axis not nearly parallel to the path will do to start the frame. The y axis
            // fails for an upright path, where the cross product would vanish, so x takes over
            // there.
            glm::vec3 helper = std::fabs(t.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
            normal = glm::normalize(glm::cross(helper, t));
        } else {
            // Keeping what is left of the last ring's normal, rather than choosing a new one,
            // stops the tube from twisting: point j of one ring stays opposite point j of the
            // next.
            normal = glm::normalize(normal - t * glm::dot(normal, t));   // parallel transport
        }
        glm::vec3 binormal = glm::cross(t, normal);
        ringStart[i] = static_cast<int>(s.points.size());
        // A closed end needs one shared point instead of a ring of coincident ones. The frame has
        // been updated by now, so the following ring still continues from it.
        if (radii[i] <= 0.0f) {
            s.points.push_back(path[i]);
            continue;
        }
        for (int j = 0; j < segments; ++j) {
            float a = 6.2831853f * j / segments;
            s.points.push_back(path[i] + radii[i] * (std::cos(a) * normal + std::sin(a) * binormal));
        }
    }
    // Wrapping j makes the last segment reuse the ring's first point, so the seam is closed and
    // smooth. At a pole every j gives the same single point.
    auto ring = [&](int i, int j) {
        return static_cast<unsigned>(ringStart[i] + (radii[i] <= 0.0f ? 0 : (j % segments)));
    };
    for (int i = 0; i + 1 < n; ++i) {
        bool pole0 = radii[i] <= 0.0f, pole1 = radii[i + 1] <= 0.0f;
        for (int j = 0; j < segments; ++j) {
            if (pole0 && pole1)
                continue;
            if (pole0) {
                s.triangles.push_back({ring(i, 0), ring(i + 1, j + 1), ring(i + 1, j)});
            } else if (pole1) {
                s.triangles.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, 0)});
            } else {
                // Rings run counter-clockwise around the path's direction, so going around first
                // and then forward makes the faces point outwards. Running the path backwards
                // keeps this true, as the frame turns with it.
                s.triangles.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, j)});
                s.triangles.push_back({ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
            }
        }
    }
    return s;
}

// Every level splits each triangle into four, so the counts go 20, 80, 320 while the points go 12,
// 42, 162.
Shape icosphere(int levels)
{
    // With the golden ratio the twelve corners are those of a regular icosahedron, all equally far
    // from the origin, so normalising them scales the solid without distorting it.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Shape s;
    s.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : s.points)
        p = glm::normalize(p);
    s.triangles = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                   {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        // Two triangles that share an edge walk it in opposite directions; the key puts the
        // smaller index first so that both find the same middle point. Separate copies would break
        // smoothNormals along the edge. The map starts empty at each level because the old edges
        // have all been split.
        std::map<std::pair<unsigned, unsigned>, unsigned> middle;
        auto mid = [&](unsigned a, unsigned b) {
            auto key = std::make_pair(glm::min(a, b), glm::max(a, b));
            auto found = middle.find(key);
            if (found != middle.end())
                return found->second;
            s.points.push_back(glm::normalize(s.points[a] + s.points[b]));
            unsigned index = static_cast<unsigned>(s.points.size() - 1);
            middle[key] = index;
            return index;
        };
        std::vector<glm::uvec3> finer;
        for (const auto& tri : s.triangles) {
            unsigned ab = mid(tri.x, tri.y), bc = mid(tri.y, tri.z), ca = mid(tri.z, tri.x);
            // Three corner triangles and the middle one, each in the parent's winding.
            finer.push_back({tri.x, ab, ca});
            finer.push_back({tri.y, bc, ab});
            finer.push_back({tri.z, ca, bc});
            finer.push_back({ab, bc, ca});
        }
        s.triangles.swap(finer);
    }
    return s;
}

// One face of a grid box: origin o, edges u and v with cross(u, v) pointing outwards.
static void addGridFace(Shape& s, const glm::vec3& o, const glm::vec3& u, const glm::vec3& v, int nu, int nv)
{
    // Faces are appended with points of their own, so normals are not smoothed across the box's
    // edges. A later deformation must therefore depend on position alone, or the faces would part
    // where they meet.
    unsigned base = static_cast<unsigned>(s.points.size());
    // Both bounds are inclusive: nu by nv cells need (nu + 1) * (nv + 1) points.
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i)
            s.points.push_back(o + u * (static_cast<float>(i) / nu) + v * (static_cast<float>(j) / nv));
    auto id = [&](int i, int j) { return base + static_cast<unsigned>(j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            s.triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            s.triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
}

// Needs at least 3 segments and 2 rings. With 2 rings the two caps meet at the equator and no
// bands lie between them: 4 segments then give an octahedron of 8 faces.
Shape uvSphere(int segments, int rings)
{
    Shape s;
    s.points.push_back({0, 1, 0});
    for (int r = 1; r < rings; ++r) {
        float polar = 3.1415927f * r / rings;
        for (int j = 0; j < segments; ++j) {
            float a = 6.2831853f * j / segments;
            s.points.push_back({std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)});
        }
    }
    s.points.push_back({0, -1, 0});
    const unsigned south = static_cast<unsigned>(s.points.size() - 1);
    // Index 0 is the north pole, so ring r starts at 1 + (r - 1) * segments. With 12 segments,
    // id(2, 12) wraps to 13, the same point as id(2, 0).
    auto id = [segments](int r, int j) { return static_cast<unsigned>(1 + (r - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) {
        // The angle runs from +x to +z, which is clockwise seen from above; hence j + 1 comes
        // before j at the north pole and after it at the south.
        s.triangles.push_back({0, id(1, j + 1), id(1, j)});
        s.triangles.push_back({south, id(rings - 1, j), id(rings - 1, j + 1)});
        for (int r = 1; r + 1 < rings; ++r) {
            s.triangles.push_back({id(r, j), id(r, j + 1), id(r + 1, j)});
            s.triangles.push_back({id(r, j + 1), id(r + 1, j + 1), id(r + 1, j)});
        }
    }
    return s;
}

Shape gridBox(const glm::vec3& lo, const glm::vec3& hi, float cell, bool bottom)
{
    Shape s;
    glm::vec3 size = hi - lo;
    // Rounding up keeps cells no larger than asked, and the lower bound keeps one cell on a flat
    // axis. For a box of 5.6 x 4.7 x 0.85 and cells of 0.75 this gives 8, 7 and 2.
    int nx = glm::max(1, static_cast<int>(std::ceil(size.x / cell)));
    int ny = glm::max(1, static_cast<int>(std::ceil(size.y / cell)));
    int nz = glm::max(1, static_cast<int>(std::ceil(size.z / cell)));
    glm::vec3 ex(size.x, 0, 0), ey(0, size.y, 0), ez(0, 0, size.z);
    // The order of the two edges decides which way a face looks: cross(ez, ey) points to -x. The
    // cell counts must be swapped along with the edges.
    addGridFace(s, lo, ez, ey, nz, ny);                       // -x
    addGridFace(s, lo + ex, ey, ez, ny, nz);                  // +x
    if (bottom)
        addGridFace(s, lo, ex, ez, nx, nz);                   // -y
    addGridFace(s, lo + ey, ez, ex, nz, nx);                  // +y
    addGridFace(s, lo, ey, ex, ny, nx);                       // -z
    addGridFace(s, lo + ez, ex, ey, nx, ny);                  // +z
    return s;
}

Shape slab(const std::vector<glm::vec2>& outlineXZ, float thickness)
{
    Shape s;
    const unsigned n = static_cast<unsigned>(outlineXZ.size());
    // The mean of the corners lies inside a convex outline and serves below to tell outwards from
    // inwards. The outline must not be empty, since the sum is divided by its size.
    glm::vec2 centre(0.0f);
    for (const auto& p : outlineXZ)
        centre += p;
    centre /= static_cast<float>(n);
    float h = thickness * 0.5f;
    // Upper corners take indices 0 to n - 1 and lower ones n to 2n - 1, so n + i lies straight
    // below i.
    for (const auto& p : outlineXZ)
        s.points.push_back({p.x, h, p.y});
    for (const auto& p : outlineXZ)
        s.points.push_back({p.x, -h, p.y});
    // Winding is settled per triangle against a known outward direction, so the outline may be
    // given in either sense of rotation.
    auto add = [&](unsigned a, unsigned b, unsigned c, const glm::vec3& outward) {
        if (glm::dot(faceNormal(s.points[a], s.points[b], s.points[c]), outward) < 0.0f)
            std::swap(b, c);
        s.triangles.push_back({a, b, c});
    };
    // Both faces are fans from corner 0, which cover the outline correctly only because it is
    // convex. With two triangles per side wall, n corners make 4n - 4 triangles: 16 for five
    // corners.
    for (unsigned i = 1; i + 1 < n; ++i) {
        add(0, i, i + 1, {0, 1, 0});
        add(n, n + i, n + i + 1, {0, -1, 0});
    }
    for (unsigned i = 0; i < n; ++i) {
        unsigned k = (i + 1) % n;
        glm::vec2 mid = (outlineXZ[i] + outlineXZ[k]) * 0.5f - centre;
        glm::vec3 outward(mid.x, 0, mid.y);
        add(i, k, n + k, outward);
        add(i, n + k, n + i, outward);
    }
    return s;
}

Shape leaf(const std::vector<glm::vec2>& rightEdgeXZ, const glm::vec2& tipXZ, float thickness)
{
    // Points: right edge, left edge (mirrored in x), tip; upper face first, then the lower one.
    Shape s;
    // At least one edge point is needed, as the closing triangle uses index n - 1. Within a face,
    // right points are 0 to n - 1, left ones n to 2n - 1, and the tip is 2n.
    const unsigned n = static_cast<unsigned>(rightEdgeXZ.size());
    const unsigned perFace = 2 * n + 1;
    for (float y : {0.5f * thickness, -0.5f * thickness}) {
        for (const auto& p : rightEdgeXZ)
            s.points.push_back({p.x, y, p.y});
        for (const auto& p : rightEdgeXZ)
            s.points.push_back({-p.x, y, p.y});
        s.points.push_back({tipXZ.x, y, tipXZ.y});
    }
    auto add = [&](unsigned a, unsigned b, unsigned c, float up) {
        if (faceNormal(s.points[a], s.points[b], s.points[c]).y * up < 0.0f)
            std::swap(b, c);
        s.triangles.push_back({a, b, c});
    };
    for (unsigned face = 0; face < 2; ++face) {
        const unsigned o = face * perFace;
        const float up = face == 0 ? 1.0f : -1.0f;
        // Each step between pairs adds two triangles and the tip one, so two edge points make 3
        // per face. If the first point has x = 0, left and right coincide and one triangle has no
        // area; the painters drop it, leaving a pointed base.
        for (unsigned i = 0; i + 1 < n; ++i) {
            add(o + i, o + i + 1, o + n + i, up);
            add(o + i + 1, o + n + i + 1, o + n + i, up);
        }
        add(o + n - 1, o + 2 * n, o + 2 * n - 1, up);
    }
    return s;
}

Shape shrinkWrap(const Shape& sphere, const glm::vec3& centre, const std::vector<Clump>& clumps)
{
    Shape out = sphere;
    for (auto& p : out.points) {
        // Only the direction of a point counts, so the input need not be of unit size, and a shape
        // of a single point works for finding one spot on the skin. A point at the origin has no
        // direction.
        glm::vec3 d = glm::normalize(p);
        float reach = 0.0f;
        for (const auto& c : clumps) {
            // The ray centre + t d in the clump's unit-sphere space: |o + t v| = 1, far root.
            glm::vec3 o = (centre - c.centre) / c.radii, v = d / c.radii;
            float a = glm::dot(v, v), b = glm::dot(o, v), k = glm::dot(o, o) - 1.0f;
            // A quarter of the usual discriminant, since b is half the linear coefficient. Below 0
            // the ray's line misses the clump.
            float disc = b * b - a * k;
            if (disc < 0.0f)
                continue;
            // The larger root is where the ray leaves this clump; the greatest over all clumps is
            // the outer skin. A clump behind the centre gives a negative root and loses to 0. From
            // the middle of a ball of radius 2.3, a = 1 / 5.29 and k = -1, which yields 2.3.
            reach = glm::max(reach, (-b + std::sqrt(disc)) / a);
        }
        p = centre + d * reach;
    }
    return out;
}

Shape transformed(const Shape& shape, const glm::mat4& m)
{
    Shape out = shape;
    for (auto& p : out.points)
        p = glm::vec3(m * glm::vec4(p, 1.0f));
    // A mirroring matrix, such as a scale of -1 along z, has a negative determinant and reverses
    // the winding; swapping two corners turns the faces outwards again.
    if (glm::determinant(glm::mat3(m)) < 0.0f)
        for (auto& t : out.triangles)
            std::swap(t.y, t.z);
    return out;
}

// Only points move and the triangles are kept, so f must not turn the shape inside out: unlike
// transformed, nothing here corrects the winding.
Shape deformed(const Shape& shape, const std::function<glm::vec3(const glm::vec3&)>& f)
{
    Shape out = shape;
    for (auto& p : out.points)
        p = f(p);
    return out;
}

std::vector<glm::vec3> smoothNormals(const Shape& shape)
{
    std::vector<glm::vec3> normals(shape.points.size(), glm::vec3(0.0f));
    // Adding unnormalised face normals weights each by its area, so slivers hardly tilt the
    // result. Smoothing follows shared indices, not equal positions.
    for (const auto& t : shape.triangles) {
        glm::vec3 n = faceNormal(shape.points[t.x], shape.points[t.y], shape.points[t.z]);
        normals[t.x] += n;
        normals[t.y] += n;
        normals[t.z] += n;
    }
    // Points that no triangle uses, or whose normals cancel out, get straight up instead of a
    // division by zero.
    for (auto& n : normals)
        n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0, 1, 0);
    return normals;
}

void paintShape(ModelMesh& mesh, const Shape& shape, Shading shading, const PaletteLayout& layout,
                const CellChooser& chooseCell)
{
    std::vector<glm::vec3> smooth;
    if (shading == Shading::Smooth)
        smooth = smoothNormals(shape);
    // At 4 cells per row a cell is 0.25 wide and the margin 0.02, so coordinates stay 0.02 to 0.23
    // into the cell and texture filtering is kept off the neighbouring colours.
    const float cellSize = 1.0f / layout.cellsPerRow;
    const float margin = cellSize * 0.08f;
    for (const auto& t : shape.triangles) {
        const glm::vec3 corners[3] = {shape.points[t.x], shape.points[t.y], shape.points[t.z]};
        glm::vec3 n = faceNormal(corners[0], corners[1], corners[2]);
        if (glm::length(n) < 1e-12f)
            continue;   // degenerate: nothing to draw
        n = glm::normalize(n);
        glm::vec3 centroid = (corners[0] + corners[1] + corners[2]) / 3.0f;
        int cell = chooseCell(centroid, n);
        // Cells are numbered row by row: with 4 per row, cell 6 is column 2, row 1, and starts at
        // (0.5, 0.25).
        glm::vec2 cellOrigin(static_cast<float>(cell % layout.cellsPerRow) * cellSize,
                             static_cast<float>(cell / layout.cellsPerRow) * cellSize);
        glm::vec3 a = glm::abs(n);
        unsigned base = static_cast<unsigned>(mesh.vertices.size());
        const unsigned ids[3] = {t.x, t.y, t.z};
        for (int k = 0; k < 3; ++k) {
            const glm::vec3& p = corners[k];
            // Dropping the axis the face looks along most gives the least stretched projection.
            // The choice rests on the face normal, not the smoothed one, so all three corners use
            // the same plane.
            glm::vec2 planar = a.x >= a.y && a.x >= a.z ? glm::vec2(p.z, p.y)
                             : a.y >= a.z               ? glm::vec2(p.x, p.z)
                                                        : glm::vec2(p.x, p.y);
            // Maps -halfSize..halfSize to 0..1. With a halfSize of 2, a coordinate of 1 becomes
            // 0.75, while 3 is held at 1 instead of running into the next cell.
            glm::vec2 local = glm::clamp(planar / (2.0f * layout.halfSize) + 0.5f, 0.0f, 1.0f);
            MeshVertex v;
            v.position = p;
            v.normal = shading == Shading::Smooth ? smooth[ids[k]] : n;
            v.texCoord = cellOrigin + glm::vec2(margin) + local * (cellSize - 2.0f * margin);
            mesh.vertices.push_back(v);
        }
        // Indices count from the vertices already present, so many shapes can be painted into one
        // mesh. Corners are not shared because neighbouring triangles may differ in cell,
        // projection or normal.
        mesh.triangles.push_back({base, base + 1, base + 2});
    }
}

void paintTiled(ModelMesh& mesh, const Shape& shape, Shading shading, float unitsPerRepeat)
{
    std::vector<glm::vec3> smooth;
    if (shading == Shading::Smooth)
        smooth = smoothNormals(shape);
    for (const auto& t : shape.triangles) {
        const unsigned ids[3] = {t.x, t.y, t.z};
        const glm::vec3 corners[3] = {shape.points[t.x], shape.points[t.y], shape.points[t.z]};
        glm::vec3 n = faceNormal(corners[0], corners[1], corners[2]);
        if (glm::length(n) < 1e-12f)
            continue;
        n = glm::normalize(n);
        glm::vec3 a = glm::abs(n);
        unsigned base = static_cast<unsigned>(mesh.vertices.size());
        for (int k = 0; k < 3; ++k) {
            const glm::vec3& p = corners[k];
            glm::vec2 planar = a.x >= a.y && a.x >= a.z ? glm::vec2(p.z, p.y)
                             : a.y >= a.z               ? glm::vec2(p.x, p.z)
                                                        : glm::vec2(p.x, p.y);
            // Nothing is clamped here: coordinates run below 0 and above 1 and rely on the texture
            // repeating. At 2.5 units per repeat, 5 units span it twice.
            mesh.vertices.push_back({p, shading == Shading::Smooth ? smooth[ids[k]] : n, planar / unitsPerRepeat});
        }
        mesh.triangles.push_back({base, base + 1, base + 2});
    }
}

void smoothPath(const std::vector<glm::vec3>& controls, const std::vector<float>& controlRadii, int steps,
                std::vector<glm::vec3>& path, std::vector<float>& radii)
{
    // The outputs are emptied before the controls are read, so they must not be the same vectors
    // as the inputs.
    path.clear();
    radii.clear();
    const int n = static_cast<int>(controls.size());
    for (int i = 0; i + 1 < n; ++i) {
        // The first and last spans lack an outer neighbour, so the end point stands in for it.
        glm::vec3 p0 = controls[glm::max(i - 1, 0)], p1 = controls[i], p2 = controls[i + 1];
        glm::vec3 p3 = controls[glm::min(i + 2, n - 1)];
        // The end of a span is left to the next one, and the last control is added after the loop,
        // so no point appears twice. Five controls at 2 steps give 9 points; at 1 step the path is
        // just the controls.
        for (int s = 0; s < steps; ++s) {
            float t = static_cast<float>(s) / steps, t2 = t * t, t3 = t2 * t;
            path.push_back(0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3));
            // Linear mixing cannot overshoot, so the radius never dips to 0 between two positive
            // ones, which sweep would take for a pole.
            radii.push_back(glm::mix(controlRadii[i], controlRadii[i + 1], t));
        }
    }
    path.push_back(controls.back());
    radii.push_back(controlRadii.back());
}

// ---- the distance between two meshes' surfaces ----

namespace {

// The point of triangle abc nearest p, by the region of the triangle's plane p projects into
// (a corner, an edge or the inside).
glm::vec3 nearestOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c)
{
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    // These are p's positions along ab and ac measured from a, scaled by the edge lengths. If
    // neither is positive, p lies behind the corner.
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    // Unnormalised weight of corner c; it is not positive when p projects onto or beyond edge ab.
    // The same holds for vb with ac and va with bc.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Inside, the three weights divided by their sum are the barycentric coordinates of the
    // projection.
    const float total = va + vb + vc;
    if (total <= 0.0f)   // a degenerate triangle: its corners are as near as it gets
        return glm::distance(p, a) < glm::distance(p, b) ? a : b;
    return a + ab * (vb / total) + ac * (vc / total);
}

// The greatest distance from the sample points of from's triangles to the surface of to.
float oneWayDistance(const ModelMesh& from, const ModelMesh& to)
{
    float greatest = 0.0f;
    for (const glm::uvec3& t : from.triangles) {
        const glm::vec3 a = from.vertices[t.x].position, b = from.vertices[t.y].position, c = from.vertices[t.z].position;
        // Seven samples stand for each triangle, so the result is a close estimate from below
        // rather than the exact maximum.
        const glm::vec3 samples[] = {a, b, c, 0.5f * (a + b), 0.5f * (b + c), 0.5f * (c + a), (a + b + c) / 3.0f};
        for (const glm::vec3& p : samples) {
            // If the other mesh has no triangles this start value stays, and the distance comes
            // out enormous instead of 0.
            float nearest = 1e30f;
            for (const glm::uvec3& u : to.triangles) {
                const glm::vec3 q = nearestOnTriangle(p, to.vertices[u.x].position, to.vertices[u.y].position,
                                                      to.vertices[u.z].position);
                nearest = glm::min(nearest, glm::dot(p - q, p - q));
                // Both sides are squared distances. nearest can only shrink further, so the rest
                // of the triangles cannot change the result; this spares much of the pairwise
                // search.
                if (nearest <= greatest * greatest)
                    break;   // this point cannot raise the greatest any more
            }
            greatest = glm::max(greatest, std::sqrt(nearest));
        }
    }
    return greatest;
}

} // namespace

// One direction is not enough: if a is merely a part of b, every sample of a lies on b and gives
// 0, while the rest of b may be far from a.
float surfaceDistance(const ModelMesh& a, const ModelMesh& b)
{
    return glm::max(oneWayDistance(a, b), oneWayDistance(b, a));
}
