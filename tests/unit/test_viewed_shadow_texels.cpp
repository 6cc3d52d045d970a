// The shadow-map texels a camera can see, without GL: every point of the world the camera's
// frustum holds falls inside them, they are no larger than those points need, and a camera
// that sees nothing of the world gets none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/ShadowMaps.h"

namespace {

const glm::vec3 WORLD_LOW(-100.0f, -5.0f, -100.0f);
const glm::vec3 WORLD_HIGH(100.0f, 40.0f, 100.0f);

struct View {
    std::string name;
    glm::vec3 eye;
    glm::vec3 target;
    float fieldOfView;   // vertical, radians
    float farPlane;
};

glm::mat4 viewProjectionOf(const View& view)
{
    return glm::perspective(view.fieldOfView, 1.6f, 0.2f, view.farPlane)
           * glm::lookAt(view.eye, view.target, glm::vec3(0.0f, 1.0f, 0.0f));
}

bool inFrustum(const glm::mat4& viewProjection, const glm::vec3& p)
{
    const glm::vec4 c = viewProjection * glm::vec4(p, 1.0f);
    return c.w > 0.0f && std::abs(c.x) <= c.w && std::abs(c.y) <= c.w && std::abs(c.z) <= c.w;
}

glm::vec2 texelOf(const glm::mat4& lightVP, const glm::vec3& p)
{
    const glm::vec4 clip = lightVP * glm::vec4(p, 1.0f);
    return (glm::vec2(clip) / clip.w + 1.0f) * (0.5f * static_cast<float>(SHADOW_MAP_SIZE));
}

// The texels of the points of the world inside the frustum, by drawing points from the world
// until `wanted` of them fell inside; their bounding rectangle, and whether any were found.
TexelRect sampledTexels(const glm::mat4& lightVP, const glm::mat4& viewProjection, int wanted, bool& found)
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    glm::vec2 least(1e9f), most(-1e9f);
    int inside = 0;
    for (int tries = 0; tries < 4000000 && inside < wanted; ++tries) {
        const glm::vec3 p = WORLD_LOW + (WORLD_HIGH - WORLD_LOW) * glm::vec3(unit(engine), unit(engine), unit(engine));
        if (!inFrustum(viewProjection, p))
            continue;
        ++inside;
        least = glm::min(least, texelOf(lightVP, p));
        most = glm::max(most, texelOf(lightVP, p));
    }
    found = inside > 0;
    return TexelRect{static_cast<int>(std::floor(least.x)), static_cast<int>(std::floor(least.y)),
                     static_cast<int>(std::ceil(most.x)), static_cast<int>(std::ceil(most.y))};
}

}   // namespace

// Cameras inside the world, at its edge looking in, high above it and looking down, with a
// narrow and a wide field of view, under a morning and a noon sun: the texels hold every
// sampled point the camera sees, and reach no further than a few texels past them.
TEST(ViewedShadowTexels, HoldEveryPointTheCameraSeesAndLittleMore)
{
    const View views[] = {
        {"centre, looking along x", {0.0f, 3.0f, 0.0f}, {50.0f, 2.0f, 0.0f}, 1.3962634f, 200.0f},
        {"edge, looking in", {-95.0f, 6.0f, -95.0f}, {0.0f, 0.0f, 0.0f}, 1.3962634f, 200.0f},
        {"near and narrow", {20.0f, 4.0f, 10.0f}, {30.0f, 0.0f, 25.0f}, 0.5f, 40.0f},
        {"above, looking down", {10.0f, 80.0f, 0.0f}, {10.0f, 0.0f, 1.0f}, 0.8f, 200.0f},
    };
    const glm::vec3 suns[] = {{-100.0f, 150.0f, 0.0f}, {0.0f, 180.0f, 30.0f}};
    for (const glm::vec3& sun : suns)
        for (const View& view : views) {
            SCOPED_TRACE(view.name);
            const glm::mat4 lightVP = lightViewProjection(sun);
            const glm::mat4 viewProjection = viewProjectionOf(view);
            const TexelRect rect = viewedShadowTexels(lightVP, viewProjection, WORLD_LOW, WORLD_HIGH, 0);
            bool found = false;
            const TexelRect sampled = sampledTexels(lightVP, viewProjection, 20000, found);
            ASSERT_TRUE(found);
            ASSERT_FALSE(rect.empty());
            // Every sampled point inside (clipped to the map as the rectangle is).
            EXPECT_LE(rect.x0, std::max(sampled.x0, 0));
            EXPECT_LE(rect.y0, std::max(sampled.y0, 0));
            EXPECT_GE(rect.x1, std::min(sampled.x1, SHADOW_MAP_SIZE));
            EXPECT_GE(rect.y1, std::min(sampled.y1, SHADOW_MAP_SIZE));
            // And not much more: the samples come within a few per cent of the exact corners.
            const int slackX = 2 + (sampled.x1 - sampled.x0) / 20;
            const int slackY = 2 + (sampled.y1 - sampled.y0) / 20;
            EXPECT_GE(rect.x0, std::max(sampled.x0, 0) - slackX);
            EXPECT_GE(rect.y0, std::max(sampled.y0, 0) - slackY);
            EXPECT_LE(rect.x1, std::min(sampled.x1, SHADOW_MAP_SIZE) + slackX);
            EXPECT_LE(rect.y1, std::min(sampled.y1, SHADOW_MAP_SIZE) + slackY);
        }
}

// Cameras outside the world looking at its vertical corner edge: one that sees the corners at
// both ends of the edge, and a narrow one that sees only the edge's middle, neither end and none
// of its own corners inside the world. What they see of the edge decides the rectangle's reach
// on that side.
TEST(ViewedShadowTexels, HoldTheWorldsCornerEdgeSeenFromOutside)
{
    const glm::mat4 lightVP = lightViewProjection({-100.0f, 150.0f, 0.0f});
    const glm::vec3 bottom(100.0f, -5.0f, 100.0f), middle(100.0f, 20.0f, 100.0f), top(100.0f, 40.0f, 100.0f);
    struct Case {
        View view;
        bool seesEnds;
    };
    const Case cases[] = {{{"wide", {130.0f, 20.0f, 130.0f}, middle, 1.3f, 200.0f}, true},
                          {{"narrow", {130.0f, 20.0f, 130.0f}, middle, 0.3f, 200.0f}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view.name);
        const glm::mat4 viewProjection = viewProjectionOf(c.view);
        ASSERT_EQ(inFrustum(viewProjection, bottom), c.seesEnds);
        ASSERT_EQ(inFrustum(viewProjection, top), c.seesEnds);
        ASSERT_TRUE(inFrustum(viewProjection, middle));
        const TexelRect rect = viewedShadowTexels(lightVP, viewProjection, WORLD_LOW, WORLD_HIGH, 0);
        for (const glm::vec3& point : c.seesEnds ? std::vector<glm::vec3>{bottom, middle, top} : std::vector<glm::vec3>{middle}) {
            // Clipped to the map, as the rectangle is: the world's corners reach past its edge.
            const glm::vec2 texel = glm::clamp(texelOf(lightVP, point), 0.0f, static_cast<float>(SHADOW_MAP_SIZE));
            EXPECT_LE(static_cast<float>(rect.x0), texel.x);
            EXPECT_GE(static_cast<float>(rect.x1), texel.x);
            EXPECT_LE(static_cast<float>(rect.y0), texel.y);
            EXPECT_GE(static_cast<float>(rect.y1), texel.y);
        }
    }
}

// Looking away from the world, or from beyond the far plane's reach: nothing; and the margin
// widens a rectangle on every side, but never past the map.
TEST(ViewedShadowTexels, NoneWhenTheWorldIsOutOfViewAndTheMarginStopsAtTheMap)
{
    const glm::mat4 lightVP = lightViewProjection({-100.0f, 150.0f, 0.0f});
    const View away{"away", {150.0f, 5.0f, 0.0f}, {300.0f, 5.0f, 0.0f}, 1.3962634f, 200.0f};
    EXPECT_TRUE(viewedShadowTexels(lightVP, viewProjectionOf(away), WORLD_LOW, WORLD_HIGH, 8).empty());
    const View tooFar{"too far", {400.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, 1.3962634f, 200.0f};
    EXPECT_TRUE(viewedShadowTexels(lightVP, viewProjectionOf(tooFar), WORLD_LOW, WORLD_HIGH, 8).empty());

    const View narrow{"narrow", {0.0f, 3.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, 0.3f, 15.0f};
    const TexelRect bare = viewedShadowTexels(lightVP, viewProjectionOf(narrow), WORLD_LOW, WORLD_HIGH, 0);
    const TexelRect widened = viewedShadowTexels(lightVP, viewProjectionOf(narrow), WORLD_LOW, WORLD_HIGH, 8);
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(widened.x0, bare.x0 - 8);
    EXPECT_EQ(widened.y0, bare.y0 - 8);
    EXPECT_EQ(widened.x1, bare.x1 + 8);
    EXPECT_EQ(widened.y1, bare.y1 + 8);
    const TexelRect huge = viewedShadowTexels(lightVP, viewProjectionOf(narrow), WORLD_LOW, WORLD_HIGH, 100000);
    EXPECT_EQ(huge.x0, 0);
    EXPECT_EQ(huge.y0, 0);
    EXPECT_EQ(huge.x1, SHADOW_MAP_SIZE);
    EXPECT_EQ(huge.y1, SHADOW_MAP_SIZE);
}

// When the camera comes to see texels the still map was not drawn in, the drawn rectangle grows
// to enclose them and the casters are drawn only in what it gained: those pieces must cover
// every texel of the grown rectangle outside the old one, exactly once, and none inside it.
TEST(ViewedShadowTexels, GainedTexelsCoverTheGrowthExactlyOnce)
{
    struct Case {
        const char* name;
        TexelRect drawn;
        TexelRect needed;
        size_t pieces;
    };
    const Case cases[] = {
        {"grown on every side", {4, 4, 8, 8}, {0, 0, 12, 12}, 4},
        {"grown to the right", {0, 0, 8, 8}, {2, 2, 12, 6}, 1},
        {"grown down and left", {4, 4, 12, 12}, {0, 0, 6, 10}, 2},
        {"already inside", {0, 0, 12, 12}, {3, 3, 9, 9}, 0},
        {"apart: the gap between them too", {0, 0, 4, 4}, {8, 8, 12, 12}, 2},
        {"nothing drawn yet", {}, {2, 3, 9, 7}, 1},
        {"nothing needed", {2, 2, 6, 6}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TexelRect grown = enclosing(c.drawn, c.needed);
        const std::vector<TexelRect> gained = texelsOutside(grown, c.drawn);
        EXPECT_EQ(gained.size(), c.pieces);
        // Every texel of a 16 x 16 corner of the map: how many gained pieces hold it.
        auto in = [](const TexelRect& r, int x, int y) { return !r.empty() && r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1; };
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int held = 0;
                for (const TexelRect& piece : gained) {
                    EXPECT_FALSE(piece.empty());
                    held += in(piece, x, y) ? 1 : 0;
                }
                const int expected = in(grown, x, y) && !in(c.drawn, x, y) ? 1 : 0;
                wrong += held != expected ? 1 : 0;
                if (in(c.needed, x, y) || in(c.drawn, x, y))
                    wrong += in(grown, x, y) ? 0 : 1;
            }
        EXPECT_EQ(wrong, 0);
    }
}
