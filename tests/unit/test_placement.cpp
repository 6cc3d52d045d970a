// Scatter placement without a GL context: the scatter samples, the terrain bounds and height
// look-up on small vertex lists, and the plan of each kind (filters, draws, model matrices).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/Placement.h"
#include "globals.h"

namespace {

// Only the position matters to the tests here, which look at extents and heights.
Vertex vertexAt(float x, float y, float z)
{
    Vertex v{};
    v.position = glm::vec3(x, y, z);
    return v;
}

// A 13 x 13 grid over -120..120 whose height is x / 10, so a placed object's height says
// which vertex it was read from.
std::vector<Vertex> gridTerrain()
{
    std::vector<Vertex> vertices;
    // Thirteen steps of 20 units each way give 169 vertices. For example, i = 9 and j = 8 give x =
    // 60, z = 40 and height 6, the vertex the carrot test reads.
    for (int i = 0; i <= 12; ++i) {
        for (int j = 0; j <= 12; ++j) {
            const float x = -120.0f + 20.0f * static_cast<float>(i);
            const float z = -120.0f + 20.0f * static_cast<float>(j);
            vertices.push_back(vertexAt(x, x / 10.0f, z));
        }
    }
    return vertices;
}

// glm stores matrices by column, and column 3 holds the translation.
glm::vec3 translationOf(const glm::mat4& m) { return glm::vec3(m[3]); }

} // namespace

// ---- scatterPoints ----

TEST(ScatterPoints, CountsAndRangesOfEachKindsCall)
{
    struct Case { unsigned int count; float spacing; };
    const Case cases[] = {{80, 0.4f}, {60, 0.4f}, {40, 0.6f}, {200, 0.05f}};
    for (const Case& c : cases) {
        for (unsigned int seed = 1; seed <= 50; ++seed) {
            // scatterPoints draws from the global sampleEngine, so seeding it here makes each
            // failure repeatable from the traced count and seed.
            sampleEngine.seed(seed);
            const std::vector<glm::vec2> samples = scatterPoints(c.count, c.spacing);
            SCOPED_TRACE("count " + std::to_string(c.count) + " seed " + std::to_string(seed));
            // Even a layout that ends early holds its first sample.
            ASSERT_GE(samples.size(), 1u);
            // The count is a target that may be overshot by up to 29: a request for 80 may return
            // 109 samples.
            EXPECT_LE(samples.size(), c.count + 29u);
            for (const glm::vec2& s : samples) {
                EXPECT_TRUE(s.x >= 0.0f && s.x <= 1.0f && s.y >= 0.0f && s.y <= 1.0f) << s.x << ", " << s.y;
            }
            // Small rings never run out of room: the count is always reached.
            if (c.spacing < 0.1f) {
                EXPECT_GE(samples.size(), c.count);
            }
        }
    }
}

// The order of the two draws is part of the result: swapping them would change the layout that a
// given seed produces.
TEST(ScatterPoints, FirstSampleIsSecondDrawThenFirstDraw)
{
    sampleEngine.seed(1234);
    const float first = unitDistribution(sampleEngine);
    const float second = unitDistribution(sampleEngine);
    // Rewinds the engine, so the scatter starts with the same two values just drawn by hand. The
    // comparisons can then be exact.
    sampleEngine.seed(1234);
    const std::vector<glm::vec2> samples = scatterPoints(80, 0.4f);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].x, second);
    EXPECT_EQ(samples[0].y, first);
}

TEST(ScatterPoints, EverySampleLiesOnTheRingOfAnEarlierOneAndMayCrowdIt)
{
    const float spacing = 0.4f;
    bool someCloserThanSpacing = false;
    for (unsigned int seed = 1; seed <= 20; ++seed) {
        sampleEngine.seed(seed);
        const std::vector<glm::vec2> samples = scatterPoints(80, spacing);
        // Starts at 1 because the first sample has no earlier one to lie around.
        for (std::size_t i = 1; i < samples.size(); ++i) {
            bool onARing = false;
            for (std::size_t j = 0; j < i && !onARing; ++j) {
                const float d = glm::distance(samples[i], samples[j]);
                // For spacing 0.4 the distance to some earlier sample must be between 0.4 and 0.8.
                // The small margin allows for float rounding.
                onARing = d >= spacing - 1e-5f && d <= 2.0f * spacing + 1e-5f;
            }
            EXPECT_TRUE(onARing) << "seed " << seed << " sample " << i;
            for (std::size_t j = 0; j < i; ++j) {
                // Gathered over all seeds, since a single layout need not contain such a close
                // pair.
                someCloserThanSpacing |= glm::distance(samples[i], samples[j]) < spacing;
            }
        }
    }
    // No spacing test between samples: two can land closer than the spacing.
    EXPECT_TRUE(someCloserThanSpacing);
}

TEST(ScatterPoints, TheSameEngineStateGivesTheSameSamplesAndTheStateCarriesOver)
{
    sampleEngine.seed(77);
    const std::vector<glm::vec2> a = scatterPoints(40, 0.6f);
    // Continues from the engine state the first call left behind, which is why it differs from a.
    // A caller that needs a repeatable layout must reseed first.
    const std::vector<glm::vec2> b = scatterPoints(40, 0.6f);
    sampleEngine.seed(77);
    const std::vector<glm::vec2> again = scatterPoints(40, 0.6f);
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
}

TEST(ScatterPoints, EdgesOfTheSquareAreInside)
{
    // Both limits are inclusive on both axes. The value 1.0000001f becomes the next float above 1,
    // so it tests the upper limit as tightly as the type allows.
    struct Case { glm::vec2 point; bool inside; };
    const Case cases[] = {
        {{0.0f, 0.0f}, true}, {{1.0f, 1.0f}, true}, {{0.0f, 1.0f}, true}, {{1.0f, 0.5f}, true},
        {{0.5f, 0.0f}, true}, {{-1e-7f, 0.5f}, false}, {{0.5f, 1.0000001f}, false},
        {{1.0000001f, 0.5f}, false}, {{0.5f, -1e-7f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(insideUnitSquare(c.point), c.inside) << c.point.x << ", " << c.point.y;
    }
}

// ---- terrainBounds and groundHeight ----

TEST(TerrainBounds, ExtentShrunkBySevenOnEverySide)
{
    // The x extent -50..40 becomes -43..33, and the z extent -30..60 becomes -23..53. The minimum
    // and maximum come from different vertices, and heights play no part.
    const std::vector<Vertex> vertices = {vertexAt(-50, 3, 10), vertexAt(40, -2, -30), vertexAt(0, 9, 60)};
    float minX, maxX, minZ, maxZ;
    terrainBounds(vertices, minX, maxX, minZ, maxZ);
    EXPECT_FLOAT_EQ(minX, -43.0f);
    EXPECT_FLOAT_EQ(maxX, 33.0f);
    EXPECT_FLOAT_EQ(minZ, -23.0f);
    EXPECT_FLOAT_EQ(maxZ, 53.0f);
}

TEST(TerrainBounds, NoVerticesLeaveNoArea)
{
    float minX, maxX, minZ, maxZ;
    terrainBounds(std::vector<Vertex>{}, minX, maxX, minZ, maxZ);
    // The minimum lies above the maximum, so no point can satisfy both limits and a caller needs
    // no separate test for an empty terrain.
    EXPECT_GT(minX, maxX);
    EXPECT_GT(minZ, maxZ);
}

TEST(GroundHeight, FirstMatchInStorageOrderPlusOffset)
{
    // The second vertex is nearer to (0, 0), but the first is within tolerance and wins.
    const std::vector<Vertex> vertices = {vertexAt(4, 3, -4), vertexAt(0.1f, 9, 0.1f), vertexAt(-4, 5, 4)};
    // A vertex matches when both its x and z differences are below the tolerance. In the first
    // case vertex (4, 3, -4) is 4 away on each axis, under 5, giving 3 - 0.4 = 2.6 and not the
    // nearer vertex's 8.6. In the strict cases one difference is exactly 1, so nothing matches and
    // the result is 0.
    struct Case { const char* name; float x, z, tolerance, offset, expected; };
    const Case cases[] = {
        {"first match, not nearest", 0, 0, 5, -0.4f, 2.6f},
        {"only the nearer one in range", 0, 0, 1, 0, 9},
        {"third vertex only", -4.5f, 4.5f, 1, -1, 4},
        {"no vertex: 0, offset not added", 50, 50, 1, -0.4f, 0},
        {"edge is strict on x", 5, -4, 1, 0, 0},
        {"edge is strict on z", 4, -3, 1, 0, 0},
        {"just inside the edge", 4.99f, -3.01f, 1, 0.5f, 3.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(groundHeight(vertices, c.x, c.z, c.tolerance, c.offset), c.expected) << c.name;
    }
}

TEST(GroundHeight, WithoutTerrainEveryPointIsAtZero)
{
    // The overloads without a vertex list use the global terrain, so this test needs it to be
    // null. A terrain left behind by another test stops it here.
    ASSERT_EQ(terrain, nullptr);
    EXPECT_TRUE(terrainVertices().empty());
    // The offset of -0.4 is left out when no vertex matches, so the result is exactly 0.
    EXPECT_EQ(groundHeight(0.0f, 0.0f, 5.0f, -0.4f), 0.0f);
    float minX, maxX, minZ, maxZ;
    terrainBounds(minX, maxX, minZ, maxZ);
    EXPECT_GT(minX, maxX);
}

// ---- the plan of each kind ----

TEST(PlanPlacement, SamplesMapOntoTheAreaAndStayOutOfTheCave)
{
    // size 100: x = (s.x - 0.5) * 180.
    const PlacementBounds bounds{-100.0f, 100.0f, -80.0f, 80.0f};
    const std::vector<Vertex> vertices = gridTerrain();
    // Each sample isolates one filter. The distance cases map to x = 10.5 and 9.5, on either side
    // of the carrots' minimum distance from the origin; the last maps to z = 85, past the limit of
    // 80.
    struct Case { const char* name; glm::vec2 sample; bool placed; glm::vec2 at; };
    const Case cases[] = {
        {"centre maps to the origin: too close", {0.5f, 0.5f}, false, {}},
        {"corner (0, 0) maps to (-90, -90): outside z", {0.0f, 0.0f}, false, {}},
        {"(0, 0.5) maps to (-90, 0)", {0.0f, 0.5f}, true, {-90.0f, 0.0f}},
        {"just outside the minimum distance", {0.5f + 10.5f / 180.0f, 0.5f}, true, {10.5f, 0.0f}},
        {"just inside the minimum distance", {0.5f + 9.5f / 180.0f, 0.5f}, false, {}},
        {"beyond maxZ", {0.5f, 0.5f + 85.0f / 180.0f}, false, {}},
    };
    for (const Case& c : cases) {
        std::mt19937 engine(5);
        const std::vector<PlannedObject> planned =
            planPlacement(PlacedKind::Carrot, {c.sample}, vertices, bounds, engine);
        ASSERT_EQ(planned.size(), c.placed ? 1u : 0u) << c.name;
        if (c.placed) {
            const glm::vec3 t = translationOf(planned[0].modelMatrix);
            EXPECT_NEAR(t.x, c.at.x, 1e-3f) << c.name;
            // The expected point is a vec2, so its y component holds the world z.
            EXPECT_NEAR(t.z, c.at.y, 1e-3f) << c.name;
        }
    }
}

TEST(PlanPlacement, CarrotsArePureTranslationsOnTheGroundAndDrawNothing)
{
    const PlacementBounds bounds{-100.0f, 100.0f, -100.0f, 100.0f};
    const std::vector<Vertex> vertices = gridTerrain();
    std::mt19937 engine(9);
    // A copy of the engine state: the comparison after planning fails if even one value was drawn.
    const std::mt19937 before = engine;
    // x = 50.4 lies within 0.5 of no grid vertex (they are 20 apart): height 0, no offset.
    const std::vector<glm::vec2> samples = {{0.5f + 60.0f / 180.0f, 0.5f + 40.0f / 180.0f},
                                            {0.5f + 50.4f / 180.0f, 0.5f}};
    const std::vector<PlannedObject> planned = planPlacement(PlacedKind::Carrot, samples, vertices, bounds, engine);
    ASSERT_EQ(planned.size(), 2u);
    EXPECT_EQ(engine, before);
    for (const PlannedObject& object : planned) {
        EXPECT_EQ(object.modelPath, "../data/models/world/carrot.dae");
        const glm::mat3 rotationScale(object.modelMatrix);
        // The comparison is exact because a carrot gets no turn and no scale, so its upper 3 x 3
        // part must be the untouched identity.
        EXPECT_EQ(rotationScale, glm::mat3(1.0f));
    }
    EXPECT_NEAR(translationOf(planned[0].modelMatrix).y, 6.0f - 0.2f, 1e-4f);   // vertex (60, 6, 40)
    EXPECT_EQ(translationOf(planned[1].modelMatrix).y, 0.0f);
}

TEST(PlanPlacement, TreesAreTurnedAndScaledAboutTheirOwnOrigin)
{
    const PlacementBounds bounds{-100.0f, 100.0f, -100.0f, 100.0f};
    const std::vector<Vertex> vertices = gridTerrain();
    std::mt19937 engine(2024);
    std::vector<glm::vec2> samples;
    // The samples run along a slanted line through the centre. Sample 10 maps to the origin and is
    // skipped, so the loop below needs separate indices for samples and planned objects.
    for (int i = 0; i < 20; ++i) {
        samples.emplace_back(0.05f + 0.045f * static_cast<float>(i), 0.9f - 0.04f * static_cast<float>(i));
    }
    const std::vector<PlannedObject> planned = planPlacement(PlacedKind::Tree, samples, vertices, bounds, engine);
    ASSERT_FALSE(planned.empty());
    // A second engine with the same seed replays the draws, so each tree's turn and scale can be
    // predicted.
    std::mt19937 expectedEngine(2024);
    for (std::size_t i = 0, p = 0; i < samples.size(); ++i) {
        const float x = (samples[i].x - 0.5f) * 100.0f * 1.8f;
        const float z = (samples[i].y - 0.5f) * 100.0f * 1.8f;
        // Trees keep more than 7 units from the origin. A skipped sample takes no draws, so the
        // replay engine must not advance for it either.
        if (std::sqrt(x * x + z * z) <= 7.0f) {
            continue;
        }
        ASSERT_LT(p, planned.size());
        const glm::mat4& m = planned[p++].modelMatrix;
        EXPECT_EQ(planned[p - 1].modelPath, "../data/models/world/tree.dae");
        // Two draws per placed tree: the turn, then the scale.
        const float u1 = static_cast<float>(expectedEngine()) / 4294967296.0f;
        // Dividing the 32-bit output by 2^32 maps it to 0..1. Rounding to float can make the
        // largest outputs exactly 1, so the scale check below includes its upper limit.
        const float u2 = static_cast<float>(expectedEngine()) / 4294967296.0f;
        // Runs from 0.75 to 1.25: a draw of 0.5 gives a scale of 1.
        const float scale = static_cast<float>(0.75 + static_cast<double>(0.5f * u2));
        const float angle = 6.2831855f * u1;
        const glm::vec3 t = translationOf(m);
        EXPECT_NEAR(t.x, x, 1e-3f);
        EXPECT_NEAR(t.z, z, 1e-3f);
        EXPECT_NEAR(t.y, groundHeight(vertices, x, z, 1.5f, -1.0f), 1e-5f);
        // The own vertical axis stays vertical; the x axis is turned by the angle about it.
        EXPECT_NEAR(glm::length(glm::vec3(m[1])), scale, 1e-5f);
        // Together with the length above, this shows that the vertical column has no sideways
        // part, so the tree is not tilted.
        EXPECT_NEAR(m[1][1], scale, 1e-5f);
        EXPECT_NEAR(m[0][0], scale * std::cos(angle), 1e-5f);
        // The sign is negative because a positive turn about the y axis carries the x axis towards
        // -z; a quarter turn would give -scale here.
        EXPECT_NEAR(m[0][2], -scale * std::sin(angle), 1e-5f);
        EXPECT_GE(scale, 0.75f);
        EXPECT_LE(scale, 1.25f);
    }
    // Equal states at the end prove that planning made no draws beyond the two for each placed
    // tree.
    EXPECT_EQ(engine, expectedEngine);
}

// Even sample indices give shrub1 and odd ones shrub2, counting skipped samples too. Sample 3 is
// the third one placed; choosing by placed count would make it a shrub1.
TEST(PlanPlacement, ShrubKindFollowsTheSampleIndexNotThePlacedCount)
{
    const PlacementBounds bounds{-100.0f, 100.0f, -100.0f, 100.0f};
    const std::vector<Vertex> vertices = gridTerrain();
    const glm::vec2 away(0.5f + 80.5f / 180.0f, 0.5f);   // (80.5, 0), by vertex (80, 8, 0): placed
    const glm::vec2 centre(0.5f, 0.5f);  // the origin: skipped
    // Indices 0..5: placed, placed, skipped, placed, skipped, placed.
    const std::vector<glm::vec2> samples = {away, away, centre, away, centre, away};
    std::mt19937 engine(31);
    const std::vector<PlannedObject> planned = planPlacement(PlacedKind::Shrub, samples, vertices, bounds, engine);
    ASSERT_EQ(planned.size(), 4u);
    const std::string shrub1 = "../data/models/world/shrub1.dae";
    const std::string shrub2 = "../data/models/world/shrub2.dae";
    EXPECT_EQ(planned[0].modelPath, shrub1);   // index 0
    EXPECT_EQ(planned[1].modelPath, shrub2);   // index 1
    EXPECT_EQ(planned[2].modelPath, shrub2);   // index 3, after a shrub2
    EXPECT_EQ(planned[3].modelPath, shrub2);   // index 5, after a shrub2 again
    // shrub1 draws one value (the scale, no turn), shrub2 two.
    std::mt19937 expected(31);
    // Seven draws in all: one for the shrub1 and two for each of the three shrub2. The two skipped
    // samples draw nothing, so changing this order would alter every later shrub.
    expected.discard(1 + 2 + 2 + 2);
    EXPECT_EQ(engine, expected);
    const glm::mat4& first = planned[0].modelMatrix;
    // A zero here means no turn, and equal diagonal entries mean the scale is the same along x and
    // y.
    EXPECT_NEAR(first[0][2], 0.0f, 1e-6f);
    EXPECT_NEAR(first[0][0], first[1][1], 1e-6f);
    EXPECT_GE(first[0][0], 1.0f);
    EXPECT_LE(first[0][0], 1.5f);
    // The point at x = 80.5 takes its height from the vertex at x = 80, which is 8, and is then
    // lowered by 0.4.
    EXPECT_NEAR(translationOf(first).y, 8.0f - 0.4f, 1e-4f);
}

TEST(PlanPlacement, NoTerrainPlacesNothing)
{
    float minX, maxX, minZ, maxZ;
    terrainBounds(std::vector<Vertex>{}, minX, maxX, minZ, maxZ);
    const PlacementBounds bounds{minX, maxX, minZ, maxZ};
    // Seeded once before the loop, so each kind is tried with different samples that are still
    // repeatable.
    sampleEngine.seed(3);
    const PlacedKind kinds[] = {PlacedKind::Carrot, PlacedKind::Tree, PlacedKind::Shrub};
    for (PlacedKind kind : kinds) {
        std::mt19937 engine(1);
        const std::vector<glm::vec2> samples = scatterPoints(80, 0.4f);
        // Both the inverted bounds and the empty vertex list come from a missing terrain. Without
        // the bounds filter, objects could be placed at height 0.
        EXPECT_TRUE(planPlacement(kind, samples, {}, bounds, engine).empty());
    }
}

TEST(PlacedModelMatrix, ATurnedScaledTreeStandsAtItsPoint)
{
    const glm::vec3 at(12.5f, -3.25f, 40.0f);
    // The turn is 1 radian and the scale 1.2. The point one unit along x should land near (13.15,
    // -3.25, 38.99).
    const glm::mat4 m = placedModelMatrix(at, 1.0f, 1.2f);
    // Exact equality holds only if the translation is applied last; otherwise the turn and scale
    // would move the tree away from its point.
    EXPECT_EQ(translationOf(m), at);
    // The model's origin stays at its point; a point one unit along its x axis turns about it.
    const glm::vec3 side = glm::vec3(m * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(side.x, at.x + 1.2f * std::cos(1.0f), 1e-5f);
    EXPECT_NEAR(side.y, at.y, 1e-5f);
    EXPECT_NEAR(side.z, at.z - 1.2f * std::sin(1.0f), 1e-5f);
    const glm::vec3 top = glm::vec3(m * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    // The turn leaves the vertical axis alone, so the top rises by the scale only, from -3.25 to
    // -2.05.
    EXPECT_NEAR(top.y, at.y + 1.2f, 1e-5f);
}
