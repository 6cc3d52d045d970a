// Model builders (see models.h). Round things get smooth normals, rock and feathers flat ones.
// Every model but the terrain and the cave is coloured from a palette: a 4 x 4 grid of detail cells.
#include "models.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "noise.h"
#include "textures.h"

namespace {

constexpr int paletteCellsPerRow = 4;
constexpr int paletteCellPixels = 64;

glm::mat4 place(const glm::vec3& at, const glm::vec3& scale)
{
    return glm::scale(glm::translate(glm::mat4(1.0f), at), scale);
}

// A lumpy sphere: radius r at `at`, surface pushed in and out by noise of the given amplitude.
Shape blob(const glm::vec3& at, const glm::vec3& radii, int levels, float lumpiness, unsigned seed)
{
    Shape s = icosphere(levels);
    return deformed(s, [&](const glm::vec3& p) {
        float n = fractal3(p * 2.2f + glm::vec3(static_cast<float>(seed) * 3.1f), 3, seed) - 0.5f;
        return at + p * radii * (1.0f + lumpiness * n);
    });
}

// Pushes every point of a shape out from or in towards `centre` by noise: lumps on a skin.
Shape lumpy(const Shape& s, const glm::vec3& centre, float amount, unsigned seed)
{
    return deformed(s, [&](const glm::vec3& p) {
        float n = fractal3(p * 0.9f + glm::vec3(static_cast<float>(seed) * 3.1f), 2, seed) - 0.5f;
        return centre + (p - centre) * (1.0f + amount * n);
    });
}

// A unit sphere whose bands crowd towards the top (y = 1): for shapes that stand sunk in the ground,
// whose underside nobody sees. `crowding` 1 leaves the bands even.
Shape domeSphere(int segments, int rings, float crowding)
{
    return deformed(uvSphere(segments, rings), [crowding](const glm::vec3& p) {
        float polar = std::acos(glm::clamp(p.y, -1.0f, 1.0f));
        float warped = 3.1415927f * std::pow(polar / 3.1415927f, crowding);
        float around = std::atan2(p.z, p.x);
        return glm::vec3(std::sin(warped) * std::cos(around), std::cos(warped), std::sin(warped) * std::sin(around));
    });
}

Shape tube(const std::vector<glm::vec3>& controls, const std::vector<float>& radii, int steps, int segments)
{
    std::vector<glm::vec3> path;
    std::vector<float> r;
    smoothPath(controls, radii, steps, path, r);
    return sweep(path, r, segments);
}

PreviewView view(const glm::vec3& eye, const glm::vec3& target, float fov = 0.7f)
{
    PreviewView v;
    v.eye = eye;
    v.target = target;
    v.fieldOfView = fov;
    return v;
}

} // namespace

std::string levelModelPath(const std::string& modelPath, int level)
{
    if (level == 0)
        return modelPath;
    const size_t dot = modelPath.rfind('.');
    return modelPath.substr(0, dot) + "_lod" + std::to_string(level) + modelPath.substr(dot);
}

// ---------------------------------------------------------------- terrain

float terrainHeight(float x, float z)
{
    // Rolling hills: a few long waves in fixed directions, with a little noise on top.
    float waves = 0.0f, weight = 0.0f;
    for (int i = 0; i < 7; ++i) {
        float angle = 6.2831853f * hashUnit(i, 0, 0, 5u);
        float wavelength = 32.0f + 60.0f * hashUnit(i, 1, 0, 5u);
        float phase = 6.2831853f * hashUnit(i, 2, 0, 5u);
        float amplitude = wavelength / 90.0f;
        waves += amplitude * std::sin((x * std::cos(angle) + z * std::sin(angle)) * 6.2831853f / wavelength + phase);
        weight += amplitude;
    }
    waves /= weight * 0.55f;   // roughly -1..1
    float detail = fractal2(x / 12.0f + 57.3f, z / 12.0f + 21.9f, 3, 6u) - 0.5f;
    float h = 3.8f + 3.6f * waves + 1.2f * detail;
    // A ring of higher ground along the world's edge closes the view.
    float edge = smoothStep(82.0f, 100.0f, glm::max(std::fabs(x), std::fabs(z)));
    h = glm::mix(h, 7.0f + detail, edge);
    // The cave's clearing: flat at 0 within 9 of the origin, rising gently beyond.
    float r = std::sqrt(x * x + z * z);
    h *= smoothStep(9.0f, 28.0f, r);
    return glm::clamp(h, 0.0f, 8.0f);
}

ModelAsset buildTerrain()
{
    ModelAsset a;
    a.name = "terrain";
    a.modelPath = "models/world/terrain.dae";
    a.textureName = "terrain.png";
    a.mesh.name = "terrain";
    const int n = terrainCells;
    const float step = 2.0f * terrainHalfExtent / n;
    const float unitsPerRepeat = 8.0f;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float x = -terrainHalfExtent + i * step, z = -terrainHalfExtent + j * step;
            float dx = terrainHeight(x + step, z) - terrainHeight(x - step, z);
            float dz = terrainHeight(x, z + step) - terrainHeight(x, z - step);
            glm::vec3 normal = glm::normalize(glm::vec3(-dx, 2.0f * step, -dz));
            a.mesh.vertices.push_back({{x, terrainHeight(x, z), z}, normal, {x / unitsPerRepeat, z / unitsPerRepeat}});
        }
    auto id = [n](int i, int j) { return static_cast<unsigned>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Counter-clockwise seen from above; every face is written as a triangle.
            a.mesh.triangles.push_back({id(i, j), id(i, j + 1), id(i + 1, j)});
            a.mesh.triangles.push_back({id(i + 1, j), id(i, j + 1), id(i + 1, j + 1)});
        }
    a.texture = makeGroundTexture(512);
    a.views = {view({110, 95, 130}, {0, 0, 0}, 0.9f), view({0, 9, 26}, {0, 1, 0}, 0.9f)};
    return a;
}

// ---------------------------------------------------------------- cave

ModelAsset buildCave()
{
    ModelAsset a;
    a.name = "cave";
    a.modelPath = "models/cave/cave.dae";
    a.textureName = "cave.png";
    a.mesh.name = "cave";
    // Origin at the floor, which the game sinks 0.4 below the ground; walls stand about 4 above it.
    // Inner faces follow the colliders: back wall at z -2.35 (box -2.65..-2.35), side walls at
    // x +-1.85 (boxes 1.85..2.15); the rock is thicker outwards and open towards +z.
    auto rough = [](const Shape& s, float amount, unsigned seed) {
        return deformed(s, [=](const glm::vec3& p) {
            glm::vec3 d(fractal3(p * 0.9f, 3, seed), fractal3(p * 0.9f, 3, seed + 1u), fractal3(p * 0.9f, 3, seed + 2u));
            return p + (d - 0.5f) * amount;
        });
    };
    // Cells of about 0.75 follow the roughness, whose noise varies over a few units; the buried
    // undersides are left open.
    const float cell = 0.75f;
    Shape back = rough(gridBox({-2.8f, -0.3f, -3.2f}, {2.8f, 4.4f, -2.35f}, cell, false), 0.45f, 41u);
    Shape right = rough(gridBox({1.85f, -0.3f, -3.1f}, {2.7f, 4.2f, 2.4f}, cell, false), 0.45f, 44u);
    Shape left = rough(gridBox({-2.7f, -0.3f, -3.1f}, {-1.85f, 4.3f, 2.4f}, cell, false), 0.45f, 47u);
    Shape roof = rough(gridBox({-3.0f, 4.0f, -3.4f}, {3.0f, 4.7f, -0.9f}, cell), 0.5f, 50u);
    for (const Shape* s : {&back, &right, &left, &roof})
        paintTiled(a.mesh, *s, Shading::Flat, 2.5f);
    const glm::vec3 boulders[] = {{2.55f, 0.3f, 2.75f}, {-2.6f, 0.25f, 2.7f}, {3.1f, 0.2f, -1.0f}, {-3.2f, 0.2f, 0.6f}};
    const float sizes[] = {0.8f, 0.7f, 0.6f, 0.55f};
    for (int i = 0; i < 4; ++i)
        paintTiled(a.mesh, blob(boulders[i], glm::vec3(sizes[i], sizes[i] * 0.8f, sizes[i]), 1, 0.5f, 60u + i),
                   Shading::Flat, 2.5f);
    a.texture = makeRockTexture(256);
    a.views = {view({6, 5, 10}, {0, 1.6f, 0}), view({-7, 9, -8}, {0, 1.5f, 0})};
    return a;
}

// ---------------------------------------------------------------- carrot

// The coarser levels keep the root's line and the blades' outline: a root of four sides without
// its lowest ring and blades pointed at the base, then three sides and narrow blades of one face a
// side; the last keeps the two longer blades.
ModelAsset buildCarrot(int level)
{
    ModelAsset a;
    a.name = level ? "carrot_lod" + std::to_string(level) : "carrot";
    a.modelPath = levelModelPath("models/world/carrot.dae", level);
    a.textureName = "carrot.png";
    a.mesh.name = "carrot";
    enum { Root, RootTip, Leaf, LeafDark };
    std::vector<PaletteCell> cells = {{{0.95f, 0.45f, 0.06f}, {0.78f, 0.3f, 0.03f}, Pattern::Rings},
                                      {{0.85f, 0.38f, 0.05f}, {0.6f, 0.26f, 0.05f}, Pattern::Rings},
                                      {{0.25f, 0.62f, 0.15f}, {0.15f, 0.45f, 0.08f}, Pattern::Leaves},
                                      {{0.14f, 0.42f, 0.08f}, {0.1f, 0.3f, 0.05f}, Pattern::Leaves}};
    PaletteLayout layout{paletteCellsPerRow, 0.35f};
    // Root: tip down at the origin, shoulders at 0.4; six smooth sides read as round at its size.
    const int rootSides[] = {6, 4, 3, 3};
    Shape root = level < 1 ? sweep({{0, 0, 0}, {0, 0.12f, 0}, {0, 0.26f, 0}, {0, 0.37f, 0}, {0, 0.42f, 0}},
                                   {0.0f, 0.055f, 0.09f, 0.105f, 0.0f}, rootSides[level])
                           : sweep({{0, 0, 0}, {0, 0.26f, 0}, {0, 0.37f, 0}, {0, 0.42f, 0}}, {0.0f, 0.09f, 0.105f, 0.0f},
                                   rootSides[level]);
    paintShape(a.mesh, root, Shading::Smooth, layout,
               [](const glm::vec3& c, const glm::vec3&) { return c.y < 0.12f ? RootTip : Root; });
    // Leaves: four thin blades fanning up and out from the top.
    for (int i = 0; i < 4; ++i) {
        if (level >= 3 && i % 2)
            continue;
        float turn = 6.2831853f * i / 4.0f + 0.3f;
        float length = i % 2 ? 0.2f : 0.24f;
        // A blade widest a little over half way up; coarser, a point at its base (the same widest
        // point and tip, two faces a side), then a narrow triangle (one face a side).
        Shape blade = level == 0 ? leaf({{0.018f, 0.0f}, {0.03f, length * 0.6f}}, {0.0f, length}, 0.01f)
                    : level == 1 ? leaf({{0.0f, 0.0f}, {0.03f, length * 0.6f}}, {0.0f, length}, 0.01f)
                                 : leaf({{0.026f, 0.0f}}, {0.0f, length}, 0.01f);
        // Lay the blade along +y, lean it outwards, turn it about the stem.
        glm::mat4 m = glm::translate(glm::mat4(1.0f), {0, 0.4f, 0});
        m = glm::rotate(m, turn, {0, 1, 0});
        m = glm::rotate(m, 0.35f + 0.1f * (i % 3), {1, 0, 0});
        m = glm::rotate(m, -1.5707963f, {1, 0, 0});
        paintShape(a.mesh, transformed(blade, m), Shading::Flat, layout, oneCell(i % 2 ? Leaf : LeafDark));
    }
    a.texture = makePalette(cells, paletteCellsPerRow, paletteCellPixels, 70u);
    a.views = {view({0.9f, 0.65f, 1.1f}, {0, 0.3f, 0})};
    return a;
}

// ---------------------------------------------------------------- tree

// The coarser levels of detail keep the silhouette and the palette: the same clumps and trunk
// line, the same cells, fewer segments and facets (see levelModelPath).
ModelAsset buildTree(int level)
{
    ModelAsset a;
    a.name = level ? "tree_lod" + std::to_string(level) : "tree";
    a.modelPath = levelModelPath("models/world/tree.dae", level);
    a.textureName = "tree.png";
    a.mesh.name = "tree";
    enum { Bark, BarkDark, LeavesLight, LeavesMid, LeavesDark };
    std::vector<PaletteCell> cells = {{{0.42f, 0.3f, 0.19f}, {0.25f, 0.17f, 0.1f}, Pattern::Bark},
                                      {{0.3f, 0.21f, 0.13f}, {0.18f, 0.12f, 0.07f}, Pattern::Bark},
                                      {{0.36f, 0.6f, 0.18f}, {0.22f, 0.45f, 0.12f}, Pattern::Leaves},
                                      {{0.22f, 0.46f, 0.13f}, {0.13f, 0.32f, 0.08f}, Pattern::Leaves},
                                      {{0.12f, 0.3f, 0.08f}, {0.07f, 0.2f, 0.05f}, Pattern::Leaves}};
    PaletteLayout layout{paletteCellsPerRow, 4.8f};
    // Trunk: radius 0.5 at the ground (the collider is 0.6), starting below it since trees are sunk.
    // Seven sides with smooth normals read as round; it ends open at 5.6, a unit and more inside
    // the canopy's underside at every level, where nobody sees its top.
    // Coarser levels follow the same line with fewer sides and, at the last, fewer joints.
    const int trunkSides[] = {7, 5, 4, 3};
    Shape trunk = level < 3 ? tube({{0, -1.2f, 0}, {0, 0.0f, 0}, {0.05f, 2.0f, 0.05f}, {0.2f, 4.0f, 0.1f}, {0.15f, 5.6f, 0.05f}},
                                   {0.52f, 0.5f, 0.38f, 0.28f, 0.18f}, 1, trunkSides[level])
                            : tube({{0, -1.2f, 0}, {0.05f, 2.0f, 0.05f}, {0.15f, 5.6f, 0.05f}}, {0.52f, 0.38f, 0.18f}, 1,
                                   trunkSides[level]);
    paintShape(a.mesh, trunk, Shading::Smooth, layout,
               [](const glm::vec3& c, const glm::vec3&) { return c.y < 0.6f ? BarkDark : Bark; });
    // Canopy: one skin over overlapping clumps, so the lumpy outline costs no hidden inner faces;
    // darker where it faces down, lighter on top.
    const std::vector<Clump> clumps = {{{0.0f, 6.6f, 0.0f}, glm::vec3(2.3f, 1.95f, 2.3f)},
                                       {{1.5f, 5.8f, 0.6f}, glm::vec3(1.6f, 1.36f, 1.6f)},
                                       {{-1.4f, 5.9f, -0.5f}, glm::vec3(1.7f, 1.45f, 1.7f)},
                                       {{0.3f, 5.7f, -1.5f}, glm::vec3(1.5f, 1.28f, 1.5f)},
                                       {{-0.5f, 5.6f, 1.5f}, glm::vec3(1.5f, 1.28f, 1.5f)},
                                       {{0.2f, 8.0f, 0.2f}, glm::vec3(1.5f, 1.28f, 1.5f)},
                                       {{1.0f, 7.3f, -0.9f}, glm::vec3(1.3f, 1.1f, 1.3f)},
                                       {{-1.0f, 7.2f, 0.9f}, glm::vec3(1.3f, 1.1f, 1.3f)}};
    const glm::vec3 canopyCentre(0.0f, 6.6f, 0.0f);
    // The skin's sphere: 320 faces, then 168, 80 and 42 over the same clumps and lumps.
    const Shape skin = level == 0 ? icosphere(2) : level == 1 ? uvSphere(12, 8) : level == 2 ? icosphere(1) : uvSphere(7, 4);
    Shape canopy = lumpy(shrinkWrap(skin, canopyCentre, clumps), canopyCentre, 0.2f, 80u);
    paintShape(a.mesh, canopy, Shading::Smooth, layout, [](const glm::vec3& p, const glm::vec3& n) {
        if (n.y < -0.25f)
            return static_cast<int>(LeavesDark);
        float v = valueNoise3(p * 1.3f, 90u) + 0.4f * n.y;
        return static_cast<int>(v > 0.75f ? LeavesLight : LeavesMid);
    });
    a.texture = makePalette(cells, paletteCellsPerRow, paletteCellPixels, 71u);
    a.views = {view({13, 8, 15}, {0, 4.5f, 0})};
    return a;
}

// ---------------------------------------------------------------- shrubs

ModelAsset buildShrub1(int level)
{
    ModelAsset a;
    a.name = level ? "shrub1_lod" + std::to_string(level) : "shrub1";
    a.modelPath = levelModelPath("models/world/shrub1.dae", level);
    a.textureName = "shrub1.png";
    a.mesh.name = "shrub1";
    enum { Leaves, LeavesDark, Berry, Twig };
    std::vector<PaletteCell> cells = {{{0.2f, 0.45f, 0.14f}, {0.12f, 0.32f, 0.09f}, Pattern::Leaves},
                                      {{0.1f, 0.27f, 0.07f}, {0.06f, 0.18f, 0.05f}, Pattern::Leaves},
                                      {{0.75f, 0.08f, 0.1f}, {0.5f, 0.04f, 0.06f}, Pattern::Mottled},
                                      {{0.35f, 0.25f, 0.15f}, {0.22f, 0.15f, 0.09f}, Pattern::Bark}};
    PaletteLayout layout{paletteCellsPerRow, 1.9f};
    // A round, dense bush about 1.7 in radius and 1.7 high: clumps in a ring and one on top, under
    // one skin whose bands crowd upwards (the bush stands 0.4 deep in the ground).
    std::vector<Clump> clumps = {{{0.0f, 0.9f, 0.0f}, glm::vec3(1.05f, 0.95f, 1.05f)}};
    for (int i = 0; i < 6; ++i) {
        float t = 6.2831853f * i / 6.0f + 0.4f;
        float r = 0.85f + 0.12f * (i % 2), size = 0.8f + 0.08f * (i % 2);
        clumps.push_back({{r * std::cos(t), 0.55f + 0.1f * (i % 3), r * std::sin(t)}, glm::vec3(size, 0.9f * size, size)});
    }
    const glm::vec3 centre(0.0f, 0.6f, 0.0f);
    auto onSkin = [&](const Shape& unitShape) { return lumpy(shrinkWrap(unitShape, centre, clumps), centre, 0.2f, 100u); };
    // 288 faces, then 132, 64 and 36 over the same clumps.
    const int segments[] = {16, 11, 8, 6}, rings[] = {10, 7, 5, 4};
    Shape bush = onSkin(domeSphere(segments[level], rings[level], 1.35f));
    paintShape(a.mesh, bush, Shading::Smooth, layout, [](const glm::vec3& p, const glm::vec3& n) {
        return static_cast<int>(n.y < -0.3f || p.y < 0.25f ? LeavesDark : Leaves);
    });
    // Berries on the skin, half out of it: small eight-sided beads, six-sided at the third level;
    // the last level leaves them out (a red fleck of a pixel or less).
    for (int i = 0; i < (level < 3 ? 6 : 0); ++i) {
        float t = 6.2831853f * (i + 0.5f * hashUnit(i, 0, 0, 110u)) / 6.0f, rise = 0.15f + 0.5f * hashUnit(i, 1, 0, 110u);
        Shape direction;
        direction.points = {glm::normalize(glm::vec3(std::cos(t), rise, std::sin(t)))};
        glm::vec3 at = onSkin(direction).points[0];
        Shape berry = transformed(uvSphere(level < 2 ? 4 : 3, 2), place(at, glm::vec3(0.11f)));
        paintShape(a.mesh, berry, Shading::Flat, layout, oneCell(Berry));
    }
    a.texture = makePalette(cells, paletteCellsPerRow, paletteCellPixels, 72u);
    a.views = {view({4.2f, 3.2f, 5.2f}, {0, 0.8f, 0})};
    return a;
}

ModelAsset buildShrub2(int level)
{
    ModelAsset a;
    a.name = level ? "shrub2_lod" + std::to_string(level) : "shrub2";
    a.modelPath = levelModelPath("models/world/shrub2.dae", level);
    a.textureName = "shrub2.png";
    a.mesh.name = "shrub2";
    enum { Core, Blade, BladeDark, Flower };
    std::vector<PaletteCell> cells = {{{0.3f, 0.45f, 0.12f}, {0.2f, 0.33f, 0.08f}, Pattern::Leaves},
                                      {{0.52f, 0.66f, 0.2f}, {0.36f, 0.5f, 0.13f}, Pattern::Bark},
                                      {{0.34f, 0.5f, 0.14f}, {0.24f, 0.38f, 0.1f}, Pattern::Bark},
                                      {{0.98f, 0.85f, 0.25f}, {0.9f, 0.6f, 0.1f}, Pattern::Mottled}};
    PaletteLayout layout{paletteCellsPerRow, 2.0f};
    // A tussock: a low lumpy core with long blades arching up and out to a radius of about 1.8.
    const glm::vec3 coreCentre(0.0f, 0.4f, 0.0f);
    const glm::mat4 coreShape = place(coreCentre, glm::vec3(1.05f, 0.85f, 1.05f));
    const float coreLumps = 0.5f;
    // The core: 72 faces, then 48, 36 and 20.
    const int coreSegments[] = {9, 8, 6, 5}, coreRings[] = {5, 4, 4, 3};
    Shape core = lumpy(transformed(domeSphere(coreSegments[level], coreRings[level], 1.3f), coreShape), coreCentre, coreLumps, 120u);
    paintShape(a.mesh, core, Shading::Flat, layout, oneCell(Core));
    for (int i = 0; i < 22; ++i) {
        float turn = 6.2831853f * i / 22.0f + 0.7f * hashUnit(i, 0, 0, 121u);
        float length = 1.5f + 0.5f * hashUnit(i, 1, 0, 121u);
        float lean = 0.45f + 0.5f * hashUnit(i, 2, 0, 121u);
        float width = 0.12f + 0.05f * hashUnit(i, 3, 0, 121u);
        // A leaf widest a third of the way up, narrowing to its tip; two faces, no rim. Coarser
        // levels keep the base, the widest point and the tip (6 faces), then the widest point
        // and the tip alone (2 faces), so the outline stays where it was.
        std::vector<glm::vec2> edge = {{width * 0.6f, 0.0f}, {width * 1.7f, length * 0.4f}, {width * 1.1f, length * 0.75f}};
        if (level >= 1)
            edge = {{width * 0.6f, 0.0f}, {width * 1.5f, length * 0.5f}};
        if (level >= 2)
            edge = {{width * 1.3f, length * 0.3f}};
        Shape blade = leaf(edge, {0.0f, length}, 0.02f);
        // Bend the blade: it rises along y and curves outwards (+z) the further it goes.
        blade = deformed(blade, [&](const glm::vec3& p) {
            float s = p.z / length;
            float angle = lean + 0.9f * s * s;
            return glm::vec3(p.x, 0.2f + p.z * std::cos(angle) * 0.9f, p.z * std::sin(angle) - p.y);
        });
        glm::mat4 m = glm::rotate(glm::mat4(1.0f), turn, {0, 1, 0});
        paintShape(a.mesh, transformed(blade, m), Shading::Flat, layout, oneCell(i % 3 ? Blade : BladeDark));
    }
    // Flowers sit on the core's skin, found the way its points were moved; six-sided at the third
    // level, left out at the last.
    for (int i = 0; i < (level < 3 ? 6 : 0); ++i) {
        float t = 6.2831853f * hashUnit(i, 0, 0, 122u), rise = 0.5f + 1.2f * hashUnit(i, 1, 0, 122u);
        Shape spot;
        spot.points = {glm::normalize(glm::vec3(std::cos(t), rise, std::sin(t)))};
        glm::vec3 at = lumpy(transformed(spot, coreShape), coreCentre, coreLumps, 120u).points[0];
        Shape flower = transformed(uvSphere(level < 2 ? 4 : 3, 2), place(at, {0.14f, 0.09f, 0.14f}));
        paintShape(a.mesh, flower, Shading::Flat, layout, oneCell(Flower));
    }
    a.texture = makePalette(cells, paletteCellsPerRow, paletteCellPixels, 73u);
    a.views = {view({4.2f, 3.2f, 5.2f}, {0, 0.8f, 0})};
    return a;
}

// ---------------------------------------------------------------- skunk

ModelAsset buildSkunk()
{
    ModelAsset a;
    a.name = "skunk";
    a.modelPath = "models/skunk/skunk.dae";
    a.textureName = "skunk.png";
    a.mesh.name = "skunk";
    enum { Black, White, Nose, Eye, Paw };
    std::vector<PaletteCell> cells = {{{0.07f, 0.07f, 0.08f}, {0.2f, 0.2f, 0.23f}, Pattern::Fur},
                                      {{0.95f, 0.95f, 0.93f}, {0.78f, 0.78f, 0.76f}, Pattern::Fur},
                                      {{0.35f, 0.22f, 0.24f}, {0.25f, 0.15f, 0.16f}, Pattern::Plain},
                                      {{0.02f, 0.02f, 0.02f}, {0.3f, 0.3f, 0.35f}, Pattern::Plain},
                                      {{0.15f, 0.13f, 0.12f}, {0.08f, 0.07f, 0.07f}, Pattern::Mottled}};
    PaletteLayout layout{paletteCellsPerRow, 2.1f};
    // Nose towards +z, origin on the ground under the body's centre. About 1.4 wide, 1.55 high,
    // 4 long with the tail; the game draws it at half this size.
    auto fur = [](const Shape& s, float amount, unsigned seed) {
        return deformed(s, [=](const glm::vec3& p) {
            return p * (1.0f + amount * (fractal3(p * 6.0f, 2, seed) - 0.5f));
        });
    };
    Shape body = transformed(fur(icosphere(2), 0.08f, 130u), place({0, 0.72f, 0.05f}, {0.64f, 0.5f, 1.0f}));
    paintShape(a.mesh, body, Shading::Smooth, layout, [](const glm::vec3& c, const glm::vec3& n) {
        return static_cast<int>(n.y > 0.3f && std::fabs(c.x) < 0.24f ? White : Black);
    });
    Shape head = transformed(fur(icosphere(2), 0.06f, 131u), place({0, 0.95f, 1.12f}, {0.4f, 0.36f, 0.44f}));
    paintShape(a.mesh, head, Shading::Smooth, layout, [](const glm::vec3& c, const glm::vec3& n) {
        return static_cast<int>(n.y > 0.2f && std::fabs(c.x) < 0.09f ? White : Black);
    });
    Shape snout = tube({{0, 0.9f, 1.3f}, {0, 0.85f, 1.6f}, {0, 0.8f, 1.87f}}, {0.23f, 0.14f, 0.0f}, 2, 8);
    paintShape(a.mesh, snout, Shading::Smooth, layout, [](const glm::vec3& c, const glm::vec3& n) {
        return static_cast<int>(n.y > 0.3f && std::fabs(c.x) < 0.05f && c.z < 1.7f ? White : Black);
    });
    paintShape(a.mesh, transformed(uvSphere(6, 3), place({0, 0.82f, 1.85f}, {0.065f, 0.05f, 0.05f})), Shading::Smooth, layout,
               oneCell(Nose));
    for (float side : {-1.0f, 1.0f}) {
        paintShape(a.mesh, transformed(uvSphere(5, 3), place({side * 0.2f, 1.04f, 1.45f}, glm::vec3(0.055f))), Shading::Smooth, layout,
                   oneCell(Eye));
        Shape ear = tube({{side * 0.22f, 1.16f, 1.02f}, {side * 0.27f, 1.38f, 0.98f}}, {0.11f, 0.0f}, 1, 6);
        paintShape(a.mesh, ear, Shading::Smooth, layout, oneCell(Black));
        for (float z : {0.55f, -0.45f}) {
            Shape leg = tube({{side * 0.33f, 0.62f, z}, {side * 0.35f, 0.3f, z + 0.03f}, {side * 0.36f, 0.07f, z + 0.06f},
                              {side * 0.36f, 0.0f, z + 0.12f}},
                             {0.2f, 0.16f, 0.13f, 0.0f}, 1, 6);
            paintShape(a.mesh, leg, Shading::Smooth, layout,
                       [](const glm::vec3& c, const glm::vec3&) { return static_cast<int>(c.y < 0.1f ? Paw : Black); });
        }
    }
    // The tail: a big plume rising from the rump and curling back, white along its top.
    Shape tail = tube({{0, 0.85f, -0.75f}, {0, 0.98f, -1.15f}, {0, 1.1f, -1.5f}, {0, 1.12f, -1.8f}, {0, 1.06f, -2.05f}},
                      {0.16f, 0.36f, 0.46f, 0.36f, 0.0f}, 2, 12);
    tail = deformed(tail, [](const glm::vec3& p) {
        glm::vec3 axis(0, 1.05f, p.z);
        return p + (p - axis) * (0.25f * (fractal3(p * 7.0f, 2, 132u) - 0.5f));
    });
    paintShape(a.mesh, tail, Shading::Smooth, layout, [](const glm::vec3& c, const glm::vec3& n) {
        return static_cast<int>(n.y > -0.05f && c.z < -0.95f ? White : Black);
    });
    a.texture = makePalette(cells, paletteCellsPerRow, paletteCellPixels, 74u);
    a.views = {view({3.2f, 2.2f, 4.0f}, {0, 0.75f, 0}), view({-3.0f, 3.0f, -3.8f}, {0, 0.75f, 0})};
    return a;
}

// ---------------------------------------------------------------- eagle

ModelAsset buildEagle()
{
    ModelAsset a;
    a.name = "eagle";
    a.modelPath = "models/eagle/eagle.dae";
    a.textureName = "eagle.png";
    a.mesh.name = "eagle";
    enum { Brown, BrownDark, White, Beak, Eye };
    std::vector<PaletteCell> cells = {{{0.4f, 0.25f, 0.12f}, {0.26f, 0.15f, 0.07f}, Pattern::Fur},
                                      {{0.24f, 0.15f, 0.07f}, {0.14f, 0.08f, 0.04f}, Pattern::Fur},
                                      {{0.95f, 0.94f, 0.9f}, {0.78f, 0.77f, 0.73f}, Pattern::Fur},
                                      {{0.98f, 0.75f, 0.12f}, {0.85f, 0.6f, 0.05f}, Pattern::Plain},
                                      {{0.05f, 0.04f, 0.02f}, {0.3f, 0.2f, 0.05f}, Pattern::Plain}};
    PaletteLayout layout{paletteCellsPerRow, 2.9f};
    // Beak towards -x, wings spread along z (span 5.5), origin at the body's centre.
    // The body: a sphere with its poles on the x axis, stretched and tapering towards the tail.
    Shape body = deformed(transformed(uvSphere(14, 9), glm::rotate(glm::mat4(1.0f), -1.5707963f, {0, 0, 1})), [](const glm::vec3& p) {
        float taper = 1.0f - 0.35f * glm::max(0.0f, p.x);
        return glm::vec3(p.x * 0.85f, p.y * 0.34f * taper, p.z * 0.38f * taper);
    });
    paintShape(a.mesh, body, Shading::Smooth, layout, [](const glm::vec3& c, const glm::vec3&) {
        return static_cast<int>(c.x < -0.62f ? White : Brown);
    });
    paintShape(a.mesh, blob({-0.92f, 0.14f, 0}, glm::vec3(0.32f, 0.28f, 0.27f), 1, 0.0f, 0u), Shading::Smooth, layout,
               oneCell(White));
    Shape beak = tube({{-1.1f, 0.14f, 0}, {-1.32f, 0.1f, 0}, {-1.42f, 0.02f, 0}, {-1.44f, -0.06f, 0}},
                      {0.12f, 0.08f, 0.04f, 0.0f}, 1, 6);
    paintShape(a.mesh, beak, Shading::Smooth, layout, oneCell(Beak));
    for (float side : {-1.0f, 1.0f}) {
        paintShape(a.mesh, transformed(uvSphere(4, 2), place({-1.08f, 0.22f, side * 0.2f}, glm::vec3(0.05f))), Shading::Smooth, layout,
                   oneCell(Eye));
        Shape leg = tube({{0.15f, -0.2f, side * 0.13f}, {0.2f, -0.4f, side * 0.14f}, {0.28f, -0.52f, side * 0.14f}},
                         {0.07f, 0.05f, 0.0f}, 1, 5);
        paintShape(a.mesh, leg, Shading::Smooth, layout, oneCell(Beak));
    }
    // Tail fan.
    Shape tail = slab({{0.62f, -0.13f}, {0.62f, 0.13f}, {1.5f, 0.42f}, {1.62f, 0.0f}, {1.5f, -0.42f}}, 0.05f);
    paintShape(a.mesh, transformed(tail, glm::translate(glm::mat4(1.0f), {0, 0.06f, 0})), Shading::Flat, layout,
               oneCell(White));
    // Wings: a broad inner wing with a little dihedral and five splayed primaries at the tip.
    auto dihedral = [](const Shape& s) {
        return deformed(s, [](const glm::vec3& p) {
            float z = std::fabs(p.z);
            return glm::vec3(p.x, p.y + 0.1f + 0.12f * z - 0.02f * z * z, p.z);
        });
    };
    for (float side : {1.0f, -1.0f}) {
        glm::mat4 mirror = glm::scale(glm::mat4(1.0f), {1, 1, side});
        Shape wing = slab({{-0.35f, 0.22f}, {0.4f, 0.22f}, {0.55f, 1.1f}, {0.42f, 2.15f}, {-0.2f, 2.2f}, {-0.45f, 1.1f}}, 0.07f);
        paintShape(a.mesh, transformed(dihedral(wing), mirror), Shading::Flat, layout, [](const glm::vec3& c, const glm::vec3&) {
            return static_cast<int>(std::fabs(c.z) > 1.5f ? BrownDark : Brown);
        });
        for (int f = 0; f < 5; ++f) {
            float x = -0.15f + 0.13f * f;
            float spread = -0.35f + 0.17f * f;
            float length = 0.7f - 0.06f * std::fabs(f - 1.5f);
            Shape feather = leaf({{0.07f, 0.0f}, {0.06f, length * 0.7f}}, {0.0f, length}, 0.04f);
            glm::mat4 m = glm::translate(glm::mat4(1.0f), {x, 0.0f, 2.05f});
            m = glm::rotate(m, spread, {0, 1, 0});
            paintShape(a.mesh, transformed(dihedral(transformed(feather, m)), mirror), Shading::Flat, layout,
                       oneCell(BrownDark));
        }
    }
    a.texture = makePalette(cells, paletteCellsPerRow, paletteCellPixels, 75u);
    a.views = {view({-4.5f, 3.5f, 5.5f}, {0, 0, 0}), view({3.0f, -3.5f, -5.5f}, {0, 0, 0})};
    return a;
}
