// Every level of detail of every tree and bush is a model the game loads: the list beside the
// full model names levels that import with the full model's palette, fewer triangles each, an
// error that the list states as it measures on the loaded files (the generator's own measure),
// and bounds within the full model's (widened by no more than that error).
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "mesh.h"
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

TEST(ModelLevels, EveryLevelOfEveryTreeAndBushLoadsMeasuredAndWithinTheFullModel)
{
    if (!requireGL())
        return;
    for (const char* name : {"tree", "shrub1", "shrub2"}) {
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
            // Bounded by the full model's sphere too (the culling and the shadow texels use it).
            EXPECT_LE(glm::distance(surface.center, surface.boundPoint),
                      glm::distance(full.surfaces[0]->center, full.surfaces[0]->boundPoint) + level.error);
        }
    }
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
