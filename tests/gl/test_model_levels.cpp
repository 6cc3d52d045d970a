// Every level of detail of every carrot, tree and bush is a model the game loads: the list beside
// the full model names levels that import with the full model's palette, fewer triangles each, an
// error that the list states as it measures on the loaded files (the generator's own measure),
// and bounds within the full model's (widened by no more than that error). A carrot's level in the
// lit pass is judged at the size that pass draws it at.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "mesh.h"
#include "render/ObjectLevels.h"
#include "scene/Geometry.h"
#include "scene/ModelLevels.h"
#include "scene/Texture.h"

namespace {

// The surfaces as the generator's mesh, for its measure of the distance between two surfaces.
ModelMesh meshOf(const std::vector<std::shared_ptr<Surface>>& surfaces)
{
    ModelMesh mesh;
    for (const auto& surface : surfaces) {
        const unsigned base = static_cast<unsigned>(mesh.vertices.size());
        for (const Vertex& v : surface->vertices)
            mesh.vertices.push_back({v.position, v.normal, v.texCoord});
        for (size_t i = 0; i + 2 < surface->indices.size(); i += 3)
            mesh.triangles.push_back({base + surface->indices[i], base + surface->indices[i + 1], base + surface->indices[i + 2]});
    }
    return mesh;
}

void bounds(const std::vector<std::shared_ptr<Surface>>& surfaces, glm::vec3& low, glm::vec3& high)
{
    low = glm::vec3(1e30f);
    high = glm::vec3(-1e30f);
    for (const auto& surface : surfaces)
        for (const Vertex& v : surface->vertices) {
            low = glm::min(low, v.position);
            high = glm::max(high, v.position);
        }
}

TEST(ModelLevels, EveryLevelOfEveryCarrotTreeAndBushLoadsMeasuredAndWithinTheFullModel)
{
    if (!requireGL())
        return;
    for (const char* name : {"carrot", "tree", "shrub1", "shrub2"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("../data/models/world/") + name + ".dae";
        const Geometry full(glm::mat4(1.0f), path);
        ASSERT_EQ(full.surfaces.size(), 1u);
        const std::shared_ptr<const ModelLevels> levels = ModelLevels::load(path, full.surfaces);
        ASSERT_TRUE(levels);
        const std::vector<ModelLevel>& list = levels->getLevels();
        ASSERT_GE(list.size(), 3u);
        EXPECT_EQ(list[0].surfaces, full.surfaces);
        EXPECT_EQ(list[0].error, 0.0f);
        const ModelMesh fullMesh = meshOf(full.surfaces);
        glm::vec3 fullLow, fullHigh;
        bounds(full.surfaces, fullLow, fullHigh);
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE("level " + std::to_string(i));
            const ModelLevel& level = list[i];
            ASSERT_EQ(level.surfaces.size(), 1u);
            const Surface& surface = *level.surfaces[0];
            EXPECT_NE(surface.vao, 0u);
            EXPECT_TRUE(surface.hasOneVertexPerCorner());
            EXPECT_EQ(surface.indices.size() / 3, level.triangles);
            ASSERT_TRUE(surface.diffuseTexture);
            EXPECT_EQ(surface.diffuseTexture->getPath(), full.surfaces[0]->diffuseTexture->getPath());
            if (i == 0)
                continue;
            EXPECT_LT(level.triangles, list[i - 1].triangles);
            EXPECT_GT(level.error, 0.0f);
            EXPECT_GE(level.error, list[i - 1].error);
            // The error the list states is the distance between the loaded surfaces (to its
            // five decimals).
            EXPECT_NEAR(surfaceDistance(fullMesh, meshOf(level.surfaces)), level.error, 2e-4f);
            glm::vec3 low, high;
            bounds(level.surfaces, low, high);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(low[axis], fullLow[axis] - level.error) << "axis " << axis;
                EXPECT_LE(high[axis], fullHigh[axis] + level.error) << "axis " << axis;
            }
            // Within the full model's sphere too (widened by the error), which the shadow texels and
            // the level's choice take for every level.
            const float fullRadius = glm::distance(full.surfaces[0]->center, full.surfaces[0]->boundPoint);
            for (const Vertex& v : surface.vertices)
                ASSERT_LE(glm::distance(v.position, full.surfaces[0]->center), fullRadius + level.error + 1e-5f);
        }
    }
}

// A carrot of bounding radius 0.3 with levels of error 0.027, 0.0525 and 0.1 (as the carrot's
// own), straight ahead of the eye in a pass 768 pixels high with the game's field of view, and
// in the occlusion's pass at half that. Nearer than about 19.6 units it is drawn at its own size;
// from there to 49 it is grown to cover 12 pixels, so its error covers the same pixels (level 1
// only, 0.55 of a pixel, where its own size would allow level 2 from 25 units); beyond, grown
// 2.5 times, it reaches level 2 at 60 units (a pixel and a hair at 59.25 to its nearest point)
// and level 3 at 150, where its own size would have taken level 3 from 46. The occlusion's pass
// draws it where it lies, at its own size, at half the resolution.
TEST(ModelLevels, ACarrotsLevelIsJudgedAtTheSizeTheLitPassDrawsIt)
{
    if (!requireGL())
        return;
    const float radius = 0.3f;
    std::vector<Vertex> corners;
    for (const glm::vec3& axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
        for (const float side : {-radius, radius})
            corners.push_back({axis * side, axis, glm::vec2(0.0f)});
    const std::vector<unsigned int> indices = {0, 2, 4, 1, 2, 4, 0, 3, 5, 1, 3, 5};
    const auto surface = std::make_shared<Surface>(corners, indices, nullptr, nullptr, nullptr, SurfaceStorage::cpuOnly);
    std::vector<ModelLevel> made(4);
    const float errors[] = {0.0f, 0.027f, 0.0525f, 0.1f};
    for (size_t i = 0; i < made.size(); ++i) {
        made[i].error = errors[i];
        made[i].surfaces = {surface};
    }
    LevelCounters counters;
    const std::shared_ptr<const ModelLevels> levels = ModelLevels::made("the test's carrot", made, counters);
    ASSERT_TRUE(levels);

    const float focal = 1.0f / std::tan(0.5f * 1.3962634f);
    const DetailView lit = DetailView::perspective(focal, 768.0f);
    const DetailView occlusion = DetailView::perspective(focal, 384.0f);
    struct Case {
        float distance;
        int litLevel;        // at the drawn size
        int ownSizeLevel;    // the lit pass's resolution, at its own size
        int occlusionLevel;
    };
    const Case cases[] = {
        {5.0f, 0, 0, 0}, {15.0f, 1, 1, 2}, {25.0f, 1, 2, 3}, {40.0f, 1, 2, 3},
        {60.0f, 1, 3, 3}, {80.0f, 2, 3, 3}, {100.0f, 2, 3, 3}, {150.0f, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        const glm::vec3 eye(0.0f, 0.0f, c.distance);
        const float growth = carrotGrowth(radius, c.distance, lit.pixelsAtUnit);
        EXPECT_GE(growth, 1.0f);
        EXPECT_LE(growth, CARROT_MAX_GROWTH);
        // Chosen afresh for each distance: a new carrot each time.
        const auto choose = [&](const DetailView& detail, bool occlusionPass, float drawnGrowth) {
            Geometry carrot(glm::mat4(1.0f), std::vector<std::shared_ptr<Surface>>{surface});
            carrot.levels = levels;
            return chooseCameraLevel(carrot, detail, eye, nullptr, glm::mat4(1.0f), 0.0, true, occlusionPass, drawnGrowth).level;
        };
        EXPECT_EQ(choose(lit, false, growth), c.litLevel);
        EXPECT_EQ(choose(lit, false, 1.0f), c.ownSizeLevel);
        EXPECT_EQ(choose(occlusion, true, 1.0f), c.occlusionLevel);
    }
    // Below the least size the growth keeps the drawn carrot's 12 pixels; near, none.
    EXPECT_FLOAT_EQ(carrotGrowth(radius, 40.0f, lit.pixelsAtUnit) * 2.0f * radius * lit.pixelsAtUnit / 40.0f, CARROT_MIN_PIXELS);
    EXPECT_FLOAT_EQ(carrotGrowth(radius, 5.0f, lit.pixelsAtUnit), 1.0f);
    EXPECT_FLOAT_EQ(carrotGrowth(radius, 500.0f, lit.pixelsAtUnit), CARROT_MAX_GROWTH);
    EXPECT_FLOAT_EQ(carrotGrowth(radius, 0.0f, lit.pixelsAtUnit), 1.0f);
}

TEST(ModelLevels, AMissingOrMalformedListIsReportedAndLeavesTheFullModel)
{
    if (!requireGL())
        return;
    std::string scratch = testOutputPath("model_levels/none.dae");
    scratch = scratch.substr(0, scratch.rfind('/') + 1);
    const Geometry full(glm::mat4(1.0f), "../data/models/world/tree.dae");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ModelLevels::load(scratch + "none.dae", full.surfaces));
    std::ofstream(scratch + "bad.levels") << "0 bad.dae 10 0\n2 bad_lod2.dae 5 0.1\n";
    EXPECT_FALSE(ModelLevels::load(scratch + "bad.dae", full.surfaces));
    std::ofstream(scratch + "missing.levels") << "0 missing.dae 10 0\n1 missing_lod1.dae 5 0.1\n";
    EXPECT_FALSE(ModelLevels::load(scratch + "missing.dae", full.surfaces));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ERROR in ModelLevels: cannot read " + scratch + "none.levels"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ERROR in ModelLevels: " + scratch + "bad.levels line 2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ERROR in ModelLevels: level 1 of " + scratch + "missing.dae"), std::string::npos) << errors;
}

} // namespace
