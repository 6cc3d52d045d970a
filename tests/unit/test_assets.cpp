// Data files made by the asset generator, read the way the game reads them: models through Assimp
// with triangulation and pre-transformed vertices, images through FreeImagePlus, the font through
// FreeType, sounds through libsndfile measured against the generator's sound table. Runs from
// the build folder, so the data lies at "../data/".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <FreeImagePlus.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "SoundLevels.h"
#include "sound/SoundSystem.h"
#include "soundtable.h"

namespace {

const unsigned gameImportFlags = aiProcess_Triangulate | aiProcess_PreTransformVertices;   // 0x108

struct LoadedModel {
    std::unique_ptr<Assimp::Importer> importer = std::make_unique<Assimp::Importer>();
    const aiScene* scene = nullptr;
    std::string directory;
};

LoadedModel loadModel(const std::string& path)
{
    LoadedModel model;
    model.scene = model.importer->ReadFile(path, gameImportFlags);
    model.directory = path.substr(0, path.find_last_of('/'));
    return model;
}

glm::vec3 toVec(const aiVector3D& v) { return {v.x, v.y, v.z}; }

struct Bounds {
    glm::vec3 lo{1e9f}, hi{-1e9f};
    glm::vec3 size() const { return hi - lo; }
};

Bounds boundsOf(const aiScene* scene)
{
    Bounds b;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned i = 0; i < scene->mMeshes[m]->mNumVertices; ++i) {
            glm::vec3 p = toVec(scene->mMeshes[m]->mVertices[i]);
            b.lo = glm::min(b.lo, p);
            b.hi = glm::max(b.hi, p);
        }
    return b;
}

std::string diffuseTexturePath(const LoadedModel& model, const aiMesh* mesh)
{
    aiString path;
    if (aiGetMaterialTexture(model.scene->mMaterials[mesh->mMaterialIndex], aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS)
        return "";
    return model.directory + "/" + path.C_Str();
}

// The texture's colour at a texture coordinate (nearest texel, repeat), rgb in [0, 1].
glm::vec3 texel(fipImage& image, glm::vec2 uv)
{
    float u = uv.x - std::floor(uv.x), v = uv.y - std::floor(uv.y);
    unsigned x = std::min(static_cast<unsigned>(u * image.getWidth()), image.getWidth() - 1);
    unsigned y = std::min(static_cast<unsigned>(v * image.getHeight()), image.getHeight() - 1);
    RGBQUAD c;
    image.getPixelColor(x, y, &c);
    return glm::vec3(c.rgbRed, c.rgbGreen, c.rgbBlue) / 255.0f;
}

// Mean brightness of the model's faces selected by `pick` (centroid, face normal), weighted by area.
template <typename Pick>
float meanBrightness(const LoadedModel& model, fipImage& texture, Pick pick, float* pickedArea = nullptr)
{
    double sum = 0.0, area = 0.0;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            glm::vec3 a = toVec(mesh->mVertices[face.mIndices[0]]), b = toVec(mesh->mVertices[face.mIndices[1]]),
                      c = toVec(mesh->mVertices[face.mIndices[2]]);
            glm::vec3 n = glm::cross(b - a, c - a);
            float faceArea = 0.5f * glm::length(n);
            if (faceArea <= 0.0f || !pick((a + b + c) / 3.0f, glm::normalize(n)))
                continue;
            glm::vec2 uv(0.0f);
            for (int k = 0; k < 3; ++k)
                uv += glm::vec2(mesh->mTextureCoords[0][face.mIndices[k]].x, mesh->mTextureCoords[0][face.mIndices[k]].y) / 3.0f;
            glm::vec3 colour = texel(texture, uv);
            sum += faceArea * (colour.r + colour.g + colour.b) / 3.0;
            area += faceArea;
        }
    }
    if (pickedArea)
        *pickedArea = static_cast<float>(area);
    return area > 0.0 ? static_cast<float>(sum / area) : -1.0f;
}

// Möller-Trumbore: distance along the ray to the nearest face of the scene, or -1 when none is hit.
float castRay(const aiScene* scene, const glm::vec3& origin, const glm::vec3& direction)
{
    float nearest = -1.0f;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            glm::vec3 a = toVec(mesh->mVertices[face.mIndices[0]]), b = toVec(mesh->mVertices[face.mIndices[1]]),
                      c = toVec(mesh->mVertices[face.mIndices[2]]);
            glm::vec3 e1 = b - a, e2 = c - a, p = glm::cross(direction, e2);
            float det = glm::dot(e1, p);
            if (std::fabs(det) < 1e-9f)
                continue;
            glm::vec3 s = origin - a;
            float u = glm::dot(s, p) / det;
            glm::vec3 q = glm::cross(s, e1);
            float v = glm::dot(direction, q) / det;
            float t = glm::dot(e2, q) / det;
            if (u < 0.0f || v < 0.0f || u + v > 1.0f || t <= 0.0f)
                continue;
            if (nearest < 0.0f || t < nearest)
                nearest = t;
        }
    }
    return nearest;
}

// Mean absolute difference between neighbouring texels along x, in [0, 1]; with `wrapOnly` only
// the pair that meets across the seam (last column next to the first).
double neighbourDifference(fipImage& image, bool wrapOnly)
{
    double sum = 0.0;
    unsigned count = 0;
    const unsigned w = image.getWidth(), h = image.getHeight();
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = wrapOnly ? w - 1 : 0; x < w; ++x) {
            RGBQUAD a, b;
            image.getPixelColor(x, y, &a);
            image.getPixelColor((x + 1) % w, y, &b);
            sum += (std::abs(a.rgbRed - b.rgbRed) + std::abs(a.rgbGreen - b.rgbGreen) + std::abs(a.rgbBlue - b.rgbBlue)) / (3.0 * 255.0);
            ++count;
        }
    return sum / count;
}

// ---------------------------------------------------------------- every model

struct ModelCase {
    const char* name;
    const char* path;
    glm::vec3 minSize;          // bounding box size, inclusive limits
    glm::vec3 maxSize;
    float minY, maxY;           // limits for the lowest vertex
    bool palette;               // texture coordinates stay inside the texture (no tiling)
    unsigned maxTriangles;      // every pass of every frame draws each placed copy: the frame-time budget
};

// Triangle budgets: the terrain's is its grid at the spacing the height look-up needs; trees (about
// 60), bushes (40) and carrots (about 85) are drawn many times over in each of the frame's passes.
const ModelCase modelCases[] = {
    {"terrain", "../data/models/world/terrain.dae", {195, 4, 195}, {205, 8.01f, 205}, -0.001f, 0.001f, false, 83232},
    {"cave", "../data/models/cave/cave.dae", {4.6f, 3.8f, 5.0f}, {7.5f, 5.5f, 7.5f}, -0.8f, 0.05f, false, 1500},
    {"carrot", "../data/models/world/carrot.dae", {0.12f, 0.5f, 0.12f}, {0.5f, 0.7f, 0.5f}, -0.02f, 0.02f, true, 60},
    {"tree", "../data/models/world/tree.dae", {3.5f, 7.0f, 3.5f}, {7.0f, 11.5f, 7.0f}, -1.5f, 0.0f, true, 400},
    // Bushes stand 0.4 below the ground: what lies lower than that is never seen.
    {"shrub1", "../data/models/world/shrub1.dae", {2.8f, 1.2f, 2.8f}, {4.2f, 2.4f, 4.2f}, -0.6f, 0.1f, true, 350},
    {"shrub2", "../data/models/world/shrub2.dae", {2.8f, 1.2f, 2.8f}, {4.2f, 2.4f, 4.2f}, -0.6f, 0.1f, true, 350},
    {"skunk", "../data/models/skunk/skunk.dae", {1.2f, 1.3f, 3.6f}, {1.8f, 1.8f, 4.4f}, -0.03f, 0.03f, true, 1200},
    {"eagle", "../data/models/eagle/eagle.dae", {2.0f, 0.6f, 4.0f}, {3.6f, 2.0f, 6.0f}, -1.0f, -0.2f, true, 600},
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class EveryModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(EveryModel, ImportsAsTrianglesWithNormalsAndTextureCoordinates)
{
    LoadedModel model = loadModel(GetParam().path);
    ASSERT_NE(model.scene, nullptr) << model.importer->GetErrorString();
    ASSERT_NE(model.scene->mRootNode, nullptr);
    ASSERT_NE(model.scene->mFlags, static_cast<unsigned>(AI_SCENE_FLAGS_INCOMPLETE));
    ASSERT_GE(model.scene->mNumMeshes, 1u);
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        EXPECT_EQ(mesh->mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_TRIANGLE));
        ASSERT_TRUE(mesh->HasNormals());
        ASSERT_TRUE(mesh->HasTextureCoords(0));
        EXPECT_EQ(mesh->mNumUVComponents[0], 2u);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u) << "face " << f;
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            glm::vec3 n = toVec(mesh->mNormals[i]);
            ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f) << "vertex " << i;
            glm::vec3 uv = toVec(mesh->mTextureCoords[0][i]);
            ASSERT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
            if (GetParam().palette) {
                ASSERT_GE(uv.x, 0.0f);
                ASSERT_LE(uv.x, 1.0f);
                ASSERT_GE(uv.y, 0.0f);
                ASSERT_LE(uv.y, 1.0f);
            }
        }
    }
}

TEST_P(EveryModel, FacesAreCounterClockwiseSeenFromTheSideTheirNormalsFace)
{
    // Back faces are culled: a face wound against its normals would vanish from the front.
    LoadedModel model = loadModel(GetParam().path);
    ASSERT_NE(model.scene, nullptr);
    unsigned faces = 0, agreeing = 0;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = model.scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const unsigned* id = mesh->mFaces[f].mIndices;
            glm::vec3 geometric = glm::cross(toVec(mesh->mVertices[id[1]]) - toVec(mesh->mVertices[id[0]]),
                                             toVec(mesh->mVertices[id[2]]) - toVec(mesh->mVertices[id[0]]));
            glm::vec3 shading = toVec(mesh->mNormals[id[0]]) + toVec(mesh->mNormals[id[1]]) + toVec(mesh->mNormals[id[2]]);
            ++faces;
            agreeing += glm::dot(geometric, shading) > 0.0f;
        }
    }
    // Smooth normals on lumpy shapes may lean past a few small faces; the rest must agree.
    EXPECT_GE(agreeing, faces * 98 / 100) << agreeing << " of " << faces;
}

TEST_P(EveryModel, DiffuseTextureIsA24BitImageBesideTheModel)
{
    LoadedModel model = loadModel(GetParam().path);
    ASSERT_NE(model.scene, nullptr);
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        aiString stored;
        ASSERT_EQ(aiGetMaterialTexture(model.scene->mMaterials[model.scene->mMeshes[m]->mMaterialIndex],
                                       aiTextureType_DIFFUSE, 0, &stored),
                  AI_SUCCESS);
        std::string name = stored.C_Str();
        EXPECT_EQ(name.find('/'), std::string::npos) << name;   // relative, in the model's own folder
        fipImage image;
        ASSERT_TRUE(image.load((model.directory + "/" + name).c_str())) << name;
        EXPECT_EQ(image.getBitsPerPixel(), 24u);
        EXPECT_EQ(image.getImageType(), FIT_BITMAP);
        EXPECT_GE(image.getWidth(), 64u);
        EXPECT_GE(image.getHeight(), 64u);
    }
}

TEST_P(EveryModel, FitsItsSizeAndStandsOnItsOrigin)
{
    const ModelCase& c = GetParam();
    LoadedModel model = loadModel(c.path);
    ASSERT_NE(model.scene, nullptr);
    Bounds b = boundsOf(model.scene);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GE(b.size()[axis], c.minSize[axis]) << "axis " << axis;
        EXPECT_LE(b.size()[axis], c.maxSize[axis]) << "axis " << axis;
    }
    EXPECT_GE(b.lo.y, c.minY);
    EXPECT_LE(b.lo.y, c.maxY);
}

TEST_P(EveryModel, StaysWithinItsTriangleBudget)
{
    // Counted after import with the game's flags, as the GPU receives them (three vertices each).
    LoadedModel model = loadModel(GetParam().path);
    ASSERT_NE(model.scene, nullptr);
    unsigned triangles = 0, vertices = 0;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
        triangles += model.scene->mMeshes[m]->mNumFaces;
        vertices += model.scene->mMeshes[m]->mNumVertices;
    }
    EXPECT_GT(triangles, 0u);
    EXPECT_LE(triangles, GetParam().maxTriangles);
    EXPECT_LE(vertices, 3 * GetParam().maxTriangles);
}

INSTANTIATE_TEST_SUITE_P(Assets, EveryModel, ::testing::ValuesIn(modelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- terrain

class Terrain : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = std::chrono::steady_clock::now();
        model = new LoadedModel(loadModel("../data/models/world/terrain.dae"));
        importSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    static void TearDownTestSuite()
    {
        delete model;
        model = nullptr;
    }
    static const aiMesh* mesh() { return model->scene && model->scene->mNumMeshes == 1 ? model->scene->mMeshes[0] : nullptr; }
    static LoadedModel* model;
    static double importSeconds;
};
LoadedModel* Terrain::model = nullptr;
double Terrain::importSeconds = 0.0;

TEST_F(Terrain, IsOneMeshOfUnjoinedTrianglesInOrder)
{
    ASSERT_NE(model->scene, nullptr);
    ASSERT_EQ(model->scene->mNumMeshes, 1u);
    const aiMesh* m = mesh();
    EXPECT_EQ(m->mNumVertices % 3, 0u);
    ASSERT_EQ(m->mNumVertices, 3 * m->mNumFaces);
    for (unsigned k = 0; k < m->mNumFaces; ++k) {
        const aiFace& face = m->mFaces[k];
        ASSERT_EQ(face.mIndices[0], 3 * k) << "face " << k;
        ASSERT_EQ(face.mIndices[1], 3 * k + 1) << "face " << k;
        ASSERT_EQ(face.mIndices[2], 3 * k + 2) << "face " << k;
    }
}

TEST_F(Terrain, TrianglesTakenByThreesCoverTheGroundOnceFacingUp)
{
    // The collision mesh reads vertices 3k..3k+2 as triangle k, ignoring the index list.
    const aiMesh* m = mesh();
    ASSERT_NE(m, nullptr);
    double area = 0.0;
    for (unsigned k = 0; 3 * k + 2 < m->mNumVertices; ++k) {
        glm::vec3 a = toVec(m->mVertices[3 * k]), b = toVec(m->mVertices[3 * k + 1]), c = toVec(m->mVertices[3 * k + 2]);
        glm::vec3 n = glm::cross(b - a, c - a);
        ASSERT_GT(n.y, 0.0f) << "triangle " << k << " faces down or is degenerate";
        area += 0.5 * n.y;   // area projected onto the ground plane
        for (int corner = 0; corner < 3; ++corner)
            ASSERT_GT(m->mNormals[3 * k + corner].y, 0.3f) << "triangle " << k;
    }
    Bounds b = boundsOf(model->scene);
    double extent = static_cast<double>(b.size().x) * b.size().z;
    EXPECT_NEAR(area, extent, extent * 1e-3);
}

TEST_F(Terrain, SpansTheWorldWithVerticesCloseEnoughForTheHeightLookUp)
{
    const aiMesh* m = mesh();
    ASSERT_NE(m, nullptr);
    Bounds b = boundsOf(model->scene);
    EXPECT_NEAR(b.lo.x, -100.0f, 2.0f);
    EXPECT_NEAR(b.hi.x, 100.0f, 2.0f);
    EXPECT_NEAR(b.lo.z, -100.0f, 2.0f);
    EXPECT_NEAR(b.hi.z, 100.0f, 2.0f);
    // A look-up with tolerance 0.5 (strict) finds a vertex anywhere only if no gap reaches 1.
    std::set<float> xs, zs;
    for (unsigned i = 0; i < m->mNumVertices; ++i) {
        xs.insert(m->mVertices[i].x);
        zs.insert(m->mVertices[i].z);
    }
    for (const std::set<float>* coordinates : {&xs, &zs}) {
        float widest = 0.0f;
        for (auto it = std::next(coordinates->begin()); it != coordinates->end(); ++it)
            widest = std::max(widest, *it - *std::prev(it));
        EXPECT_LT(widest, 1.0f);
        EXPECT_GT(widest, 0.5f);   // and no finer than needed: the file stays lean
    }
}

TEST_F(Terrain, RollingHillsWithinZeroToEightAndFlatAroundTheCave)
{
    const aiMesh* m = mesh();
    ASSERT_NE(m, nullptr);
    float highest = 0.0f;
    for (unsigned i = 0; i < m->mNumVertices; ++i) {
        glm::vec3 p = toVec(m->mVertices[i]);
        ASSERT_GE(p.y, 0.0f);
        ASSERT_LE(p.y, 8.0f);
        highest = std::max(highest, p.y);
        if (p.x * p.x + p.z * p.z < 8.0f * 8.0f) {
            ASSERT_EQ(p.y, 0.0f) << "at " << p.x << ", " << p.z;
        }
    }
    EXPECT_GT(highest, 5.0f);   // hills, not a plain
    // The cave's stand: the first vertex within 5 of the origin, as world construction finds it.
    for (unsigned i = 0; i < m->mNumVertices; ++i) {
        glm::vec3 p = toVec(m->mVertices[i]);
        if (-5.0f < p.x && p.x < 5.0f && -5.0f < p.z && p.z < 5.0f) {
            EXPECT_EQ(p.y, 0.0f);
            break;
        }
    }
}

TEST_F(Terrain, ImportsQuickly)
{
    // Imported at every start of the game.
    ASSERT_NE(model->scene, nullptr);
    EXPECT_LT(importSeconds, 3.0);
    EXPECT_LT(std::filesystem::file_size("../data/models/world/terrain.dae"), 8u * 1024 * 1024);
}

TEST_F(Terrain, TextureRepeatsAcrossTheGroundWithoutSeamsAndHasFineDetail)
{
    const aiMesh* m = mesh();
    ASSERT_NE(m, nullptr);
    float lo = 1e9f, hi = -1e9f;
    for (unsigned i = 0; i < m->mNumVertices; ++i) {
        lo = std::min(lo, m->mTextureCoords[0][i].x);
        hi = std::max(hi, m->mTextureCoords[0][i].x);
    }
    EXPECT_GT(hi - lo, 10.0f);   // many repeats over 200 units
    fipImage image;
    ASSERT_TRUE(image.load(diffuseTexturePath(*model, m).c_str()));
    double inside = neighbourDifference(image, false), seam = neighbourDifference(image, true);
    EXPECT_GT(inside, 0.02);            // detail that the filtering modes can tell apart
    EXPECT_LT(seam, inside * 2.0);      // the last column runs on into the first
}

// ---------------------------------------------------------------- cave

class Cave : public ::testing::Test {
protected:
    void SetUp() override { model = loadModel("../data/models/cave/cave.dae"); }
    LoadedModel model;
};

TEST_F(Cave, WallsStandWhereTheCollidersAre)
{
    // Colliders: back wall box centred at z -2.5 (half depth 0.15), side walls at x -2 and +2
    // (half width 0.15), 2 high either side of the origin; drawn walls stand about 4 above it.
    ASSERT_NE(model.scene, nullptr);
    for (float y : {0.5f, 1.5f, 2.5f, 3.5f}) {
        for (float x : {-1.2f, 0.0f, 1.2f}) {
            float back = castRay(model.scene, {x, y, 0.0f}, {0, 0, -1});
            ASSERT_GT(back, 0.0f) << "no back wall at x " << x << " y " << y;
            EXPECT_NEAR(-back, -2.5f, 0.45f) << "x " << x << " y " << y;
        }
        for (float z : {-1.8f, 0.0f, 1.8f}) {
            for (float side : {-1.0f, 1.0f}) {
                float d = castRay(model.scene, {0.0f, y, z}, {side, 0, 0});
                ASSERT_GT(d, 0.0f) << "no side wall at side " << side << " z " << z << " y " << y;
                EXPECT_NEAR(d, 2.0f, 0.45f) << "side " << side << " z " << z << " y " << y;
            }
        }
    }
}

TEST_F(Cave, IsOpenTowardsPositiveZ)
{
    ASSERT_NE(model.scene, nullptr);
    for (float y : {0.5f, 1.5f, 2.5f, 3.5f})
        for (float x : {-1.2f, -0.6f, 0.0f, 0.6f, 1.2f})
            EXPECT_LT(castRay(model.scene, {x, y, -1.5f}, {0, 0, 1}), 0.0f) << "blocked at x " << x << " y " << y;
}

// ---------------------------------------------------------------- creatures and plants

TEST(Skunk, NoseForwardTailBehindBlackWithAWhiteStripe)
{
    LoadedModel model = loadModel("../data/models/skunk/skunk.dae");
    ASSERT_NE(model.scene, nullptr);
    Bounds b = boundsOf(model.scene);
    // Origin on the ground under the body's centre.
    EXPECT_NEAR((b.lo.x + b.hi.x) * 0.5f, 0.0f, 0.05f);
    EXPECT_NEAR((b.lo.z + b.hi.z) * 0.5f, 0.0f, 0.4f);
    // The nose is the frontmost point (+z), low and on the middle line; the tail rises behind.
    glm::vec3 front(0, 0, -1e9f), top(0, -1e9f, 0);
    const aiMesh* mesh = model.scene->mMeshes[0];
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m)
        for (unsigned i = 0; i < model.scene->mMeshes[m]->mNumVertices; ++i) {
            glm::vec3 p = toVec(model.scene->mMeshes[m]->mVertices[i]);
            if (p.z > front.z)
                front = p;
            if (p.y > top.y)
                top = p;
        }
    EXPECT_NEAR(front.x, 0.0f, 0.1f);
    EXPECT_LT(front.y, 1.1f);
    EXPECT_LT(top.z, -0.8f);
    fipImage texture;
    ASSERT_TRUE(texture.load(diffuseTexturePath(model, mesh).c_str()));
    float ridgeArea = 0.0f, sideArea = 0.0f;
    float ridge = meanBrightness(model, texture, [](const glm::vec3& c, const glm::vec3& n) {
        return n.y > 0.8f && std::fabs(c.x) < 0.12f && c.z > -0.6f && c.z < 0.6f;
    }, &ridgeArea);
    float flanks = meanBrightness(model, texture, [](const glm::vec3& c, const glm::vec3& n) {
        return std::fabs(n.x) > 0.8f && c.z > -0.6f && c.z < 0.6f && c.y > 0.4f;
    }, &sideArea);
    ASSERT_GT(ridgeArea, 0.0f);
    ASSERT_GT(sideArea, 0.0f);
    EXPECT_GT(ridge, 0.7f);    // white along the back
    EXPECT_LT(flanks, 0.25f);  // black fur on the sides
}

TEST(Eagle, BeakTowardsNegativeXWhiteHeadBrownWings)
{
    LoadedModel model = loadModel("../data/models/eagle/eagle.dae");
    ASSERT_NE(model.scene, nullptr);
    Bounds b = boundsOf(model.scene);
    EXPECT_GT(b.size().z, b.size().x);   // spread wings across, body along x
    EXPECT_LT(glm::length((b.lo + b.hi) * 0.5f), 0.5f);   // origin at its centre
    glm::vec3 tip(1e9f, 0, 0);
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m)
        for (unsigned i = 0; i < model.scene->mMeshes[m]->mNumVertices; ++i) {
            glm::vec3 p = toVec(model.scene->mMeshes[m]->mVertices[i]);
            if (p.x < tip.x)
                tip = p;
        }
    EXPECT_NEAR(tip.z, 0.0f, 0.1f);   // the beak, on the middle line
    EXPECT_LT(tip.x, -1.0f);
    fipImage texture;
    ASSERT_TRUE(texture.load(diffuseTexturePath(model, model.scene->mMeshes[0]).c_str()));
    float head = meanBrightness(model, texture, [](const glm::vec3& c, const glm::vec3&) {
        return c.x < -0.75f && c.x > -1.15f && c.y > 0.1f;
    });
    float wings = meanBrightness(model, texture, [](const glm::vec3& c, const glm::vec3&) { return std::fabs(c.z) > 0.8f; });
    EXPECT_GT(head, 0.7f);
    EXPECT_GT(wings, 0.05f);
    EXPECT_LT(wings, 0.4f);
}

TEST(Tree, TrunkFitsItsColliderUnderAFullCanopy)
{
    LoadedModel model = loadModel("../data/models/world/tree.dae");
    ASSERT_NE(model.scene, nullptr);
    float canopyReach = 0.0f;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m)
        for (unsigned i = 0; i < model.scene->mMeshes[m]->mNumVertices; ++i) {
            glm::vec3 p = toVec(model.scene->mMeshes[m]->mVertices[i]);
            float r = std::sqrt(p.x * p.x + p.z * p.z);
            if (p.y < 3.0f) {
                ASSERT_LE(r, 0.6f) << "trunk wider than its collider at y " << p.y;
            } else {
                canopyReach = std::max(canopyReach, r);
            }
        }
    EXPECT_GT(canopyReach, 2.0f);
}

struct RadiusCase {
    const char* name;
    const char* path;
    float minRadius, maxRadius;
};

void PrintTo(const RadiusCase& c, std::ostream* os) { *os << c.name; }

class HorizontalRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(HorizontalRadius, IsWithinLimits)
{
    // Bushes must hide a skunk inside their 2-unit sensor; the carrot is a small root.
    LoadedModel model = loadModel(GetParam().path);
    ASSERT_NE(model.scene, nullptr);
    float reach = 0.0f;
    for (unsigned m = 0; m < model.scene->mNumMeshes; ++m)
        for (unsigned i = 0; i < model.scene->mMeshes[m]->mNumVertices; ++i) {
            glm::vec3 p = toVec(model.scene->mMeshes[m]->mVertices[i]);
            reach = std::max(reach, std::sqrt(p.x * p.x + p.z * p.z));
        }
    EXPECT_GE(reach, GetParam().minRadius);
    EXPECT_LE(reach, GetParam().maxRadius);
}

const RadiusCase radiusCases[] = {
    {"shrub1", "../data/models/world/shrub1.dae", 1.5f, 2.0f},
    {"shrub2", "../data/models/world/shrub2.dae", 1.5f, 2.0f},
    {"carrot", "../data/models/world/carrot.dae", 0.08f, 0.25f},
};

INSTANTIATE_TEST_SUITE_P(Assets, HorizontalRadius, ::testing::ValuesIn(radiusCases),
                         [](const ::testing::TestParamInfo<RadiusCase>& info) { return std::string(info.param.name); });

TEST(Shrubs, AreTwoDifferentBushes)
{
    LoadedModel one = loadModel("../data/models/world/shrub1.dae"), two = loadModel("../data/models/world/shrub2.dae");
    ASSERT_NE(one.scene, nullptr);
    ASSERT_NE(two.scene, nullptr);
    EXPECT_NE(one.scene->mMeshes[0]->mNumVertices, two.scene->mMeshes[0]->mNumVertices);
}

// ---------------------------------------------------------------- smoke and font

TEST(Smoke, IsA32BitPuffFadingToNothingAtItsEdge)
{
    fipImage image;
    ASSERT_TRUE(image.load("../data/models/skunk/smoke.png"));
    ASSERT_EQ(image.getBitsPerPixel(), 32u);
    const unsigned w = image.getWidth(), h = image.getHeight();
    ASSERT_GE(w, 16u);
    ASSERT_EQ(w, h);
    RGBQUAD c;
    for (unsigned i = 0; i < w; ++i) {
        for (auto [x, y] : {std::pair{i, 0u}, std::pair{i, h - 1}, std::pair{0u, i}, std::pair{w - 1, i}}) {
            image.getPixelColor(x, y, &c);
            ASSERT_EQ(c.rgbReserved, 0) << "edge pixel " << x << ", " << y;
        }
    }
    image.getPixelColor(w / 2, h / 2, &c);
    EXPECT_GT(c.rgbReserved, 128);
    unsigned halfway = 0, centre = c.rgbReserved;
    image.getPixelColor(w / 2 + w / 4, h / 2, &c);
    halfway = c.rgbReserved;
    EXPECT_GT(halfway, 0u);         // soft, not a hard disc
    EXPECT_LT(halfway, centre);
}

TEST(Font, HasAGlyphForEveryPrintableCharacter)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, "../data/fonts/cliff.ttf", 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 48), 0);
    for (unsigned long code = 0; code < 128; ++code) {
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0) << "code " << code;
        if (code > 32 && code < 127) {
            EXPECT_NE(FT_Get_Char_Index(face, code), 0u) << "code " << code;
            EXPECT_GT(face->glyph->bitmap.width, 0u) << "code " << code;
            EXPECT_GT(face->glyph->bitmap.rows, 0u) << "code " << code;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace

namespace {

struct SoundFileData {
    int channels = 0, rate = 0;
    std::vector<float> samples;   // interleaved
};

SoundFileData readSound(const std::string& path)
{
    SoundFileData data;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return data;
    data.channels = info.channels;
    data.rate = info.samplerate;
    data.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, data.samples.data(), info.frames);
    sf_close(file);
    return data;
}

// The share of a mono sound's energy above a frequency (a fourth-order high-pass).
float energyAbove(const std::vector<float>& samples, int rate, float frequency)
{
    const double w = 2.0 * 3.14159265358979 * frequency / rate, q = 0.7071, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    const double a0 = 1.0 + alpha, b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {}, high = 0.0, all = 0.0;
    for (float s : samples) {
        double x = s;
        for (int stage = 0; stage < 2; ++stage) {
            const double y = b0 * x + b1 * x1[stage] + b0 * x2[stage] - a1 * y1[stage] - a2 * y2[stage];
            x2[stage] = x1[stage]; x1[stage] = x; y2[stage] = y1[stage]; y1[stage] = y;
            x = y;
        }
        high += x * x;
        all += static_cast<double>(s) * s;
    }
    return all > 0.0 ? static_cast<float>(high / all) : 0.0f;
}

} // namespace

// Every sound file of the generator's table, measured as written: its channels, its peak, the
// K-weighted loudness of its loudest 100 ms, its length and, for a loop, its seam, each within
// its group's bounds.
TEST(Sounds, EveryFileKeepsItsGroupsBounds)
{
    for (const SoundTableEntry& entry : soundTable()) {
        const std::string path = "../data/sounds/" + entry.fileName;
        const SoundFileData sound = readSound(path);
        ASSERT_GT(sound.rate, 0) << path;
        EXPECT_EQ(sound.channels, entry.channels) << path;
        const SoundBounds& bounds = soundBounds(entry.group);
        const SoundLevels levels = measureSoundLevels(sound.samples, sound.channels, sound.rate);
        std::printf("%-24s %-14s peak %6.1f dBFS  loudest 100 ms %6.1f dB  %5.2f s", entry.fileName.c_str(),
                    soundGroupName(entry.group), levels.peakDb, levels.loudestDb, levels.seconds);
        if (bounds.loops) std::printf("  seam %.1f steps %+.1f dB", levels.seamStep, levels.seamLevelDb);
        std::printf("\n");
        EXPECT_LE(levels.peakDb, bounds.peakMaxDb) << path;
        EXPECT_NEAR(levels.loudestDb, bounds.targetDb, bounds.toleranceDb) << path;
        EXPECT_GE(levels.seconds, bounds.minSeconds) << path;
        EXPECT_LE(levels.seconds, bounds.maxSeconds) << path;
        if (bounds.loops) {
            EXPECT_LE(levels.seamStep, SEAM_STEP_MAX) << path;
            EXPECT_LE(std::fabs(levels.seamLevelDb), SEAM_LEVEL_MAX_DB) << path;
        }
    }
}

// The table holds exactly the files the game loads, every variant of every sound.
TEST(Sounds, TheTableIsTheGamesFiles)
{
    std::set<std::string> table, game;
    for (const SoundTableEntry& entry : soundTable()) table.insert(entry.fileName);
    for (int n = 0; n < SOUND_COUNT; ++n)
        for (int v = 0; v < soundVariantCount(static_cast<SoundName>(n)); ++v)
            game.insert(soundVariantFileName(static_cast<SoundName>(n), v));
    EXPECT_EQ(table, game);
}

// The smoke is a "pff", not a fizz: little of its energy lies above 8 kHz (the old spray had
// a fifth above 16 kHz).
TEST(Sounds, TheSmokesFizzIsRolledOff)
{
    const SoundFileData spray = readSound("../data/sounds/spray.wav");
    ASSERT_EQ(spray.channels, 1);
    const float share = energyAbove(spray.samples, spray.rate, 8000.0f);
    std::printf("spray: %.2f %% of its energy above 8 kHz\n", 100.0f * share);
    EXPECT_LT(share, 0.02f);
}

namespace {

// A sound's channels mixed to one (their mean).
std::vector<float> monoOf(const SoundFileData& sound)
{
    const size_t channels = static_cast<size_t>(std::max(sound.channels, 1));
    std::vector<float> mono(sound.samples.size() / channels, 0.0f);
    for (size_t f = 0; f < mono.size(); ++f)
        for (size_t c = 0; c < channels; ++c) mono[f] += sound.samples[f * channels + c] / static_cast<float>(channels);
    return mono;
}

// The power spectrum of a mono sound: Hann windows of 2^bits samples, half overlapping,
// summed (one window, zero-padded, for a sound shorter than that).
struct Spectrum {
    std::vector<double> power;   // per bin
    double binHz = 0.0;
    double between(double from, double to) const
    {
        double sum = 0.0;
        for (size_t k = 0; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            if (hz >= from && hz < to) sum += power[k];
        }
        return sum;
    }
    double share(double from, double to) const
    {
        const double all = between(0.0, 1e9);
        return all > 0.0 ? between(from, to) / all : 0.0;
    }
    // The frequency of the strongest bin between two frequencies, refined between its
    // neighbours (a parabola through the log powers).
    double peakBetween(double from, double to) const
    {
        size_t best = 0;
        for (size_t k = 1; k + 1 < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            if (hz >= from && hz <= to && (best == 0 || power[k] > power[best])) best = k;
        }
        if (best == 0) return 0.0;
        const double a = std::log(power[best - 1] + 1e-30), b = std::log(power[best] + 1e-30), c = std::log(power[best + 1] + 1e-30);
        const double offset = std::fabs(a - 2 * b + c) > 1e-12 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
        return (static_cast<double>(best) + offset) * binHz;
    }
};

Spectrum spectrumOf(const std::vector<float>& mono, int rate, int bits)
{
    const size_t n = size_t(1) << bits;
    Spectrum spectrum;
    spectrum.power.assign(n / 2, 0.0);
    spectrum.binHz = static_cast<double>(rate) / static_cast<double>(n);
    std::vector<std::complex<double>> frame(n);
    for (size_t start = 0; start == 0 || start + n <= mono.size(); start += n / 2) {
        for (size_t i = 0; i < n; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(n));
            frame[i] = start + i < mono.size() ? hann * mono[start + i] : 0.0;
        }
        // An in-place radix-2 transform.
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(frame[i], frame[j]);
        }
        for (size_t length = 2; length <= n; length <<= 1) {
            const std::complex<double> w = std::polar(1.0, -2.0 * 3.14159265358979 / static_cast<double>(length));
            for (size_t i = 0; i < n; i += length) {
                std::complex<double> turn(1.0, 0.0);
                for (size_t k = 0; k < length / 2; ++k) {
                    const std::complex<double> u = frame[i + k], v = frame[i + k + length / 2] * turn;
                    frame[i + k] = u + v;
                    frame[i + k + length / 2] = u - v;
                    turn *= w;
                }
            }
        }
        for (size_t k = 0; k < n / 2; ++k) spectrum.power[k] += std::norm(frame[k]);
    }
    return spectrum;
}

SoundFileData soundFile(const std::string& name) { return readSound("../data/sounds/" + name); }

double cents(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

} // namespace

// The crunch has headroom to be raised: its crackles tamed to the plan's peak; and each of its
// variants crunches in a band of its own (the strongest of its spectrum above 500 Hz at least
// 15 % from every other's), so four plays in a row are four carrots.
TEST(Sounds, TheCrunchHasHeadroomAndEachVariantItsOwnBand)
{
    std::vector<double> bands;
    for (int v = 0; v < soundVariantCount(SOUND_CARROT_EATEN); ++v) {
        const std::string name = soundVariantFileName(SOUND_CARROT_EATEN, v);
        const SoundFileData crunch = soundFile(name);
        ASSERT_GT(crunch.rate, 0) << name;
        const SoundLevels levels = measureSoundLevels(crunch.samples, crunch.channels, crunch.rate);
        // Its band: the centroid of its power between 500 Hz and 8 kHz.
        const Spectrum spectrum = spectrumOf(monoOf(crunch), crunch.rate, 11);
        double weighted = 0.0, sum = 0.0;
        for (size_t k = 0; k < spectrum.power.size(); ++k) {
            const double hz = static_cast<double>(k) * spectrum.binHz;
            if (hz < 500.0 || hz > 8000.0) continue;
            weighted += hz * spectrum.power[k];
            sum += spectrum.power[k];
        }
        bands.push_back(weighted / sum);
        std::printf("%s: peak %.1f dBFS, band centred at %.0f Hz\n", name.c_str(), levels.peakDb, bands.back());
        EXPECT_LE(levels.peakDb, CRUNCH_PEAK_MAX_DB) << name;
    }
    for (size_t a = 0; a < bands.size(); ++a)
        for (size_t b = a + 1; b < bands.size(); ++b)
            EXPECT_GT(std::max(bands[a], bands[b]) / std::min(bands[a], bands[b]), 1.15) << "variants " << a + 1 << " and " << b + 1;
}

// Where each sound's energy lies: the cry without fizz above 8 kHz; the day's breeze with
// nothing under 100 Hz; the night's air no drone under 200 Hz; the retreat's wing beats above
// what a small speaker cannot play.
TEST(Sounds, EachSoundsEnergyLiesWhereItIsHeard)
{
    struct Case {
        std::string file;
        double from, to;   // the band, Hz
        float most;        // its share at most
    };
    std::vector<Case> cases = {{"ambience_day.wav", 0.0, 100.0, DAY_BED_SHARE_BELOW_100_MAX},
                               {"ambience_night.wav", 0.0, 200.0, NIGHT_BED_SHARE_BELOW_200_MAX},
                               {"eagle_retreat.wav", 0.0, 100.0, RETREAT_SHARE_BELOW_100_MAX}};
    for (int v = 0; v < soundVariantCount(SOUND_EAGLE_CRY); ++v)
        cases.push_back({soundVariantFileName(SOUND_EAGLE_CRY, v), 8000.0, 1e9, CRY_SHARE_ABOVE_8K_MAX});
    for (const Case& c : cases) {
        const SoundFileData sound = soundFile(c.file);
        ASSERT_GT(sound.rate, 0) << c.file;
        const Spectrum spectrum = spectrumOf(monoOf(sound), sound.rate, 13);
        const double share = spectrum.share(c.from, c.to);
        std::printf("%-20s %5.0f-%5.0f Hz: %5.2f %% of its energy (below 200 Hz %5.2f %%)\n", c.file.c_str(), c.from,
                    std::min(c.to, 22050.0), 100.0 * share, 100.0 * spectrum.share(0.0, 200.0));
        EXPECT_LE(share, c.most) << c.file;
    }
}

// A cricket chirps four or five pulses at 30-35 a second and ends at zero, not mid-pulse.
TEST(Sounds, CricketsChirpFourOrFivePulsesAtThirtyToThirtyFiveASecond)
{
    for (int v = 0; v < soundVariantCount(SOUND_CRICKET_CHIRP); ++v) {
        const std::string name = soundVariantFileName(SOUND_CRICKET_CHIRP, v);
        const std::vector<float> chirp = monoOf(soundFile(name));
        ASSERT_GT(chirp.size(), 100u) << name;
        const int rate = 44100;
        // The envelope: the largest magnitude of each millisecond; a pulse starts where it
        // rises through half of the loudest.
        const size_t ms = rate / 1000;
        std::vector<float> envelope;
        for (size_t start = 0; start < chirp.size(); start += ms) {
            float m = 0.0f;
            for (size_t i = start; i < std::min(chirp.size(), start + ms); ++i) m = std::max(m, std::fabs(chirp[i]));
            envelope.push_back(m);
        }
        const float loudest = *std::max_element(envelope.begin(), envelope.end());
        std::vector<double> onsets;
        for (size_t i = 1; i < envelope.size(); ++i)
            if (envelope[i] >= 0.5f * loudest && envelope[i - 1] < 0.5f * loudest) onsets.push_back(static_cast<double>(i) / 1000.0);
        ASSERT_GE(onsets.size(), 2u) << name;
        const double pace = static_cast<double>(onsets.size() - 1) / (onsets.back() - onsets.front());
        std::printf("%s: %zu pulses at %.1f a second, last sample %.5f\n", name.c_str(), onsets.size(), pace, chirp.back());
        EXPECT_GE(static_cast<int>(onsets.size()), CRICKET_PULSES_MIN) << name;
        EXPECT_LE(static_cast<int>(onsets.size()), CRICKET_PULSES_MAX) << name;
        EXPECT_GE(pace, CRICKET_RATE_MIN) << name;
        EXPECT_LE(pace, CRICKET_RATE_MAX) << name;
        // It ends in silence: the last 3 ms far under its pulses.
        EXPECT_LT(*std::max_element(envelope.end() - 3, envelope.end()), 0.01f * loudest) << name;
    }
}

// The endings ring at their written notes: each note's strongest partial near it within the
// plan's cents; the won bells carry no minor third against their major chord (Eb5, a C5
// bell's usual third, 20 dB and more under the E5 of the chord).
TEST(Sounds, TheEndingsRingAtTheirWrittenNotes)
{
    struct Ending {
        const char* file;
        std::vector<double> notes;   // Hz
    };
    const Ending endings[] = {{"end_won.wav", {523.25, 659.25, 783.99, 1046.5}},
                              {"end_eaten.wav", {392.0, 311.13, 261.63}},
                              {"end_starved.wav", {329.63, 293.66, 261.63, 246.94}}};
    for (const Ending& ending : endings) {
        const SoundFileData sound = soundFile(ending.file);
        ASSERT_GT(sound.rate, 0) << ending.file;
        const Spectrum spectrum = spectrumOf(monoOf(sound), sound.rate, 17);
        for (double note : ending.notes) {
            const double heard = spectrum.peakBetween(note * 0.97, note * 1.03);
            std::printf("%s: %.2f Hz written, %.2f Hz heard (%+.1f cents)\n", ending.file, note, heard, cents(heard, note));
            EXPECT_LE(std::fabs(cents(heard, note)), ENDING_TUNING_CENTS_MAX) << ending.file << " at " << note << " Hz";
        }
    }
    const SoundFileData won = soundFile("end_won.wav");
    const Spectrum spectrum = spectrumOf(monoOf(won), won.rate, 17);
    const double minorThird = spectrum.between(622.25 * 0.99, 622.25 * 1.01), third = spectrum.between(659.25 * 0.99, 659.25 * 1.01);
    std::printf("end_won.wav: Eb5 %.1f dB under E5\n", 10.0 * std::log10(third / std::max(minorThird, 1e-30)));
    EXPECT_LT(minorThird, third * 0.003);   // 25 dB
}

// The cry's pitch moves as a throat's does, not as a synthesiser's vibrato: its pitch, tracked
// through the long second call (the strongest line of each 1024-sample window between 1 and
// 2.6 kHz, 3 ms apart) with its falling glide taken out, moves slowly and at random; no single
// rate a vibrato would have (5-40 Hz, each rate with its neighbours 2 Hz either side) carries
// over a third of its movement between 2 and 40 Hz
// (the old even 24 Hz vibrato carried more than half).
TEST(Sounds, TheCrysPitchWandersRatherThanWobbles)
{
    for (int v = 0; v < soundVariantCount(SOUND_EAGLE_CRY); ++v) {
        const std::string name = soundVariantFileName(SOUND_EAGLE_CRY, v);
        const SoundFileData cry = soundFile(name);
        ASSERT_GT(cry.rate, 0) << name;
        const std::vector<float> mono = monoOf(cry);
        // The long call: from 0.35 s for 0.5 s (all variants' second calls are sounding then).
        const size_t window = 1024, hop = 128, from = static_cast<size_t>(0.35 * cry.rate);
        std::vector<double> pitch;
        for (size_t start = from; start + window < from + static_cast<size_t>(0.5 * cry.rate); start += hop) {
            const std::vector<float> part(mono.begin() + static_cast<long>(start), mono.begin() + static_cast<long>(start + window));
            pitch.push_back(std::log(spectrumOf(part, cry.rate, 12).peakBetween(1000.0, 2600.0)));
        }
        // The glide out: a straight line through the log pitch by least squares.
        const double n = static_cast<double>(pitch.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < pitch.size(); ++i) {
            const double x = static_cast<double>(i);
            sx += x; sy += pitch[i]; sxx += x * x; sxy += x * pitch[i];
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), offset = (sy - slope * sx) / n;
        std::vector<float> movement;
        for (size_t i = 0; i < pitch.size(); ++i) movement.push_back(static_cast<float>(pitch[i] - offset - slope * static_cast<double>(i)));
        const int frameRate = static_cast<int>(cry.rate / static_cast<int>(hop));
        const Spectrum rates = spectrumOf(movement, frameRate, 9);
        double all = rates.between(2.0, 40.0), strongest = 0.0, at = 0.0;
        for (size_t k = 1; k + 1 < rates.power.size(); ++k) {
            const double hz = static_cast<double>(k) * rates.binHz;
            if (hz < 5.0 || hz > 40.0) continue;
            const double line = rates.power[k - 1] + rates.power[k] + rates.power[k + 1];
            if (line > strongest) { strongest = line; at = hz; }
        }
        std::printf("%s: pitch moves by %.2f %% RMS; the strongest rate over 5 Hz, %.1f Hz, carries %.0f %% of its movement\n", name.c_str(),
                    100.0 * std::sqrt(std::inner_product(movement.begin(), movement.end(), movement.begin(), 0.0) / n),
                    at, 100.0 * strongest / all);
        EXPECT_LT(strongest / all, 0.35) << name;
    }
}
