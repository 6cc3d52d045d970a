// WorldBoundary: the square of the skunk's way, its four walls and the rocks along them.
#include "game/WorldBoundary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace {

// The rocks: spaced along the wall closer than they are long, so neighbours overlap into one
// row; as high as a grown skunk and then some, so the row reads as a barrier from the skunk's
// camera and as a line along the rim from a hilltop.
const float ROCK_LENGTH_MIN = 1.8f, ROCK_LENGTH_MAX = 2.4f;   // radius along the wall
// Centres this share of the two rocks' radii apart: a lumpy rock reaches at least 0.7 of its
// radius along the wall, so two neighbours always overlap.
const float ROCK_STEP_MIN = 0.55f, ROCK_STEP_MAX = 0.65f;
const float ROCK_HEIGHT_MIN = 1.3f, ROCK_HEIGHT_MAX = 2.0f;   // radius upwards
const float ROCK_DEPTH_MIN = 1.3f, ROCK_DEPTH_MAX = 1.8f;     // radius across the wall
const float ROCK_LUMPINESS = 0.35f;   // each corner pushed out or in by up to half of this
const float ROCK_SINK = 0.35f;        // share of its height a rock stands in the ground
// The rock's centre stands outside the inner face by this share of its depth: its inner side
// comes to about the face, its bulk lies over the wall.
const float ROCK_OUTSET = 0.9f;
const float TEXTURE_REPEAT = 2.5f;   // world units per repeat of the stone texture
const std::size_t ROCKS_PER_PIECE = 10;
const std::uint32_t ROCK_SEED = 20261219u;

// A draw in [0, 1) from the rocks' own engine.
float unitDraw(std::mt19937& engine) { return static_cast<float>(engine()) / 4294967296.0f; }
float between(std::mt19937& engine, float low, float high) { return low + (high - low) * unitDraw(engine); }

// The twenty-faced solid: twelve corners on the unit sphere, its faces by corner.
const float GOLDEN = 1.6180340f;
const glm::vec3 ICOSAHEDRON_CORNERS[12] = {
    {-1, GOLDEN, 0}, {1, GOLDEN, 0}, {-1, -GOLDEN, 0}, {1, -GOLDEN, 0},
    {0, -1, GOLDEN}, {0, 1, GOLDEN}, {0, -1, -GOLDEN}, {0, 1, -GOLDEN},
    {GOLDEN, 0, -1}, {GOLDEN, 0, 1}, {-GOLDEN, 0, -1}, {-GOLDEN, 0, 1},
};
const int ICOSAHEDRON_FACES[20][3] = {
    {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
    {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1},
};

// One rock: where it stands and how it is turned and sized.
struct Rock {
    glm::vec3 centre;
    glm::vec3 along;    // unit, the wall's direction
    glm::vec3 across;   // unit, outwards through the wall
    glm::vec3 radii;    // along, up, across
    float lump[12];     // each corner's own factor
};

// The stone texture projected along the face's steepest axis, so no face shows it stretched.
glm::vec2 projectedTexCoord(const glm::vec3& p, const glm::vec3& normal)
{
    const glm::vec3 n = glm::abs(normal);
    if (n.y >= n.x && n.y >= n.z)
        return glm::vec2(p.x, p.z) / TEXTURE_REPEAT;
    if (n.x >= n.z)
        return glm::vec2(p.z, p.y) / TEXTURE_REPEAT;
    return glm::vec2(p.x, p.y) / TEXTURE_REPEAT;
}

// One face of a rock, counter-clockwise seen from outside (front faces, as the lit pass culls),
// with its own flat normal.
struct RockFace {
    glm::vec3 corners[3];
    glm::vec3 normal;   // unit
};

// The rock's twenty faces. Each face's plane has the centre behind it, and the lumps only move
// the corners along their directions from the centre, so every ray from the centre leaves the
// rock through one face: what lies behind all twenty planes lies inside the rock.
std::vector<RockFace> rockFaces(const Rock& rock)
{
    glm::vec3 corners[12];
    for (int i = 0; i < 12; ++i) {
        const glm::vec3 unit = glm::normalize(ICOSAHEDRON_CORNERS[i]) * rock.lump[i];
        corners[i] = rock.centre + rock.along * (unit.x * rock.radii.x) + glm::vec3(0.0f, unit.y * rock.radii.y, 0.0f)
                     + rock.across * (unit.z * rock.radii.z);
    }
    std::vector<RockFace> faces;
    for (const auto& face : ICOSAHEDRON_FACES) {
        glm::vec3 a = corners[face[0]], b = corners[face[1]], c = corners[face[2]];
        glm::vec3 normal = glm::cross(b - a, c - a);
        // The wall's frame may be mirrored: a face that ends up turned inwards is wound back.
        if (glm::dot(normal, (a + b + c) / 3.0f - rock.centre) < 0.0f) {
            std::swap(b, c);
            normal = -normal;
        }
        const float length = glm::length(normal);
        normal = length > 0.0f ? normal / length : glm::vec3(0.0f, 1.0f, 0.0f);
        faces.push_back({{a, b, c}, normal});
    }
    return faces;
}

void addFace(const RockFace& face, BoundaryPiece& piece)
{
    for (const glm::vec3& p : face.corners) {
        piece.indices.push_back(static_cast<unsigned int>(piece.vertices.size()));
        piece.vertices.push_back({p, face.normal, projectedTexCoord(p, face.normal)});
    }
}

// Whether the point lies behind every face of the rock by the margin: inside it.
bool insideRock(const glm::vec3& p, const std::vector<RockFace>& faces, float margin)
{
    for (const RockFace& face : faces)
        if (glm::dot(p - face.corners[0], face.normal) > -margin)
            return false;
    return true;
}

// How far a face of a rock must lie inside another rock to be left out.
const float INSIDE_MARGIN = 0.05f;
// How far under the ground every point tested of a face must lie for it to be left out: the drawn
// ground has creases (its slope turns by up to about half a unit per unit between neighbouring
// cells near the rim), so between points tested 0.7 apart it may rise by a tenth of a unit at
// most; this is three times that.
const float UNDERGROUND_MARGIN = 0.3f;
// Points along each edge of a face tested against the ground (its corner included); besides
// these, its centre and the points halfway from there to each corner: no two more than about
// 0.7 apart on the rocks' lowest faces.
const int GROUND_SAMPLES_PER_EDGE = 2;
// The neighbours either side in the row (round the square) a face is tested against: three
// steps along a wall are past two rocks' reach, and round a corner the rocks two places away
// on either side still meet. A face inside a rock farther off would only be kept, never lost.
const std::size_t OVERLAPPING_NEIGHBOURS = 4;

// Whether nobody can see the face of the rock-th rock: it lies wholly inside a neighbour in the
// row (its three corners inside, so all of it), or wholly under the ground (every point tested
// well below it). under(p) says whether a point is that far under the ground; it is asked about
// the face's corners first, and only for a face wholly below the rock's centre (which stands
// over the ground under the rock): the faces above are kept without asking.
bool hiddenFace(const RockFace& face, std::size_t rock, const std::vector<Rock>& rocks,
                const std::vector<std::vector<RockFace>>& faces, const std::function<bool(const glm::vec3&)>& under)
{
    const std::size_t count = faces.size();
    for (std::size_t step = 1; step <= OVERLAPPING_NEIGHBOURS && step < count; ++step)
        for (const std::size_t other : {(rock + step) % count, (rock + count - step % count) % count}) {
            if (insideRock(face.corners[0], faces[other], INSIDE_MARGIN) &&
                insideRock(face.corners[1], faces[other], INSIDE_MARGIN) &&
                insideRock(face.corners[2], faces[other], INSIDE_MARGIN))
                return true;
        }
    for (const glm::vec3& corner : face.corners)
        if (corner.y >= rocks[rock].centre.y)
            return false;
    for (const glm::vec3& corner : face.corners)
        if (!under(corner))
            return false;
    const glm::vec3 centre = (face.corners[0] + face.corners[1] + face.corners[2]) / 3.0f;
    if (!under(centre))
        return false;
    for (int edge = 0; edge < 3; ++edge) {
        if (!under(0.5f * (centre + face.corners[edge])))
            return false;
        for (int step = 1; step < GROUND_SAMPLES_PER_EDGE; ++step)
            if (!under(glm::mix(face.corners[edge], face.corners[(edge + 1) % 3],
                                static_cast<float>(step) / GROUND_SAMPLES_PER_EDGE)))
                return false;
    }
    return true;
}

// The rocks along one wall: from one corner of the boundary to the next, the first and last
// standing on the corners so the rows of two walls meet.
void rocksAlong(const glm::vec3& from, const glm::vec3& to, const glm::vec3& across,
                const std::function<float(float, float)>& groundHeight, std::mt19937& engine,
                std::vector<Rock>& rocks)
{
    const glm::vec3 along = glm::normalize(to - from);
    const float length = glm::distance(from, to);
    float at = 0.0f;
    float lastLength = 0.0f;   // the radius along the wall of the rock before
    while (true) {
        Rock rock;
        rock.along = along;
        rock.across = across;
        rock.radii = glm::vec3(between(engine, ROCK_LENGTH_MIN, ROCK_LENGTH_MAX),
                               between(engine, ROCK_HEIGHT_MIN, ROCK_HEIGHT_MAX),
                               between(engine, ROCK_DEPTH_MIN, ROCK_DEPTH_MAX));
        if (lastLength > 0.0f)
            at += between(engine, ROCK_STEP_MIN, ROCK_STEP_MAX) * (lastLength + rock.radii.x);
        // The last one stands on the next corner.
        if (at > length)
            at = length;
        lastLength = rock.radii.x;
        for (float& factor : rock.lump)
            factor = 1.0f + ROCK_LUMPINESS * (unitDraw(engine) - 0.5f);
        const glm::vec3 foot = from + along * at + across * (ROCK_OUTSET * rock.radii.z);
        // On the lowest ground under it, so no side of it floats over a dip.
        float ground = groundHeight(foot.x, foot.z);
        for (const glm::vec3& side : {along * rock.radii.x, -along * rock.radii.x, across * rock.radii.z,
                                      -across * rock.radii.z})
            ground = std::min(ground, groundHeight(foot.x + side.x, foot.z + side.z));
        rock.centre = glm::vec3(foot.x, ground + (1.0f - 2.0f * ROCK_SINK) * rock.radii.y, foot.z);
        rocks.push_back(rock);
        if (at >= length)
            break;
    }
}

} // namespace

WorldBoundary WorldBoundary::insideTerrain(float minX, float maxX, float minZ, float maxZ)
{
    WorldBoundary boundary;
    if (!(maxX - minX > 2.0f * INSET && maxZ - minZ > 2.0f * INSET))
        return boundary;
    boundary.edgeMinX = minX;
    boundary.edgeMaxX = maxX;
    boundary.edgeMinZ = minZ;
    boundary.edgeMaxZ = maxZ;
    boundary.minX = minX + INSET;
    boundary.maxX = maxX - INSET;
    boundary.minZ = minZ + INSET;
    boundary.maxZ = maxZ - INSET;
    return boundary;
}

std::vector<BoundaryWall> boundaryWalls(const WorldBoundary& b)
{
    if (b.empty())
        return {};
    // Each wall as thick as twice the inset: from its inner face past the terrain's edge, far
    // more than the skunk's sprint covers in a step, and long enough to cover both corners.
    const float half = WorldBoundary::INSET;
    const float h = WorldBoundary::WALL_HALF_HEIGHT;
    const float midX = 0.5f * (b.minX + b.maxX), midZ = 0.5f * (b.minZ + b.maxZ);
    const float spanX = 0.5f * (b.maxX - b.minX) + 2.0f * half;
    const float spanZ = 0.5f * (b.maxZ - b.minZ) + 2.0f * half;
    return {
        {{b.maxX + half, 0.0f, midZ}, {half, h, spanZ}},
        {{b.minX - half, 0.0f, midZ}, {half, h, spanZ}},
        {{midX, 0.0f, b.maxZ + half}, {spanX, h, half}},
        {{midX, 0.0f, b.minZ - half}, {spanX, h, half}},
    };
}

std::vector<BoundaryPiece> boundaryRockPieces(const WorldBoundary& b, const std::function<float(float, float)>& groundHeight,
                                              bool seenOnly)
{
    if (b.empty())
        return {};
    std::mt19937 engine(ROCK_SEED);
    std::vector<Rock> rocks;
    // Round the square, each wall from its corner to the next, with the outward direction.
    const glm::vec3 corners[4] = {{b.minX, 0.0f, b.minZ}, {b.maxX, 0.0f, b.minZ}, {b.maxX, 0.0f, b.maxZ},
                                  {b.minX, 0.0f, b.maxZ}};
    const glm::vec3 outwards[4] = {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}};
    for (int side = 0; side < 4; ++side)
        rocksAlong(corners[side], corners[(side + 1) % 4], outwards[side], groundHeight, engine, rocks);

    std::vector<std::vector<RockFace>> faces;
    for (const Rock& rock : rocks)
        faces.push_back(rockFaces(rock));
    // Whether a point lies well under the ground; the corners' answers are kept, each corner
    // being shared by five faces.
    std::map<std::pair<float, float>, float> groundAtCorner;
    const auto under = [&](const glm::vec3& p) {
        const auto key = std::make_pair(p.x, p.z);
        auto known = groundAtCorner.find(key);
        if (known == groundAtCorner.end())
            known = groundAtCorner.emplace(key, groundHeight(p.x, p.z)).first;
        return p.y < known->second - UNDERGROUND_MARGIN;
    };
    std::vector<BoundaryPiece> pieces;
    for (std::size_t first = 0; first < rocks.size(); first += ROCKS_PER_PIECE) {
        BoundaryPiece piece;
        for (std::size_t i = first; i < std::min(rocks.size(), first + ROCKS_PER_PIECE); ++i)
            for (const RockFace& face : faces[i])
                if (!seenOnly || !hiddenFace(face, i, rocks, faces, under))
                    addFace(face, piece);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}
