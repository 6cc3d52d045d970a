// The sky's colours through the day, its gradient and glow, and the fog's curve and end.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Sky.h"

namespace {
float most(const glm::vec3& v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }
}

// The four keys at their times: dawn's horizon orange (red over blue), noon's zenith a deep
// blue, sunset's horizon red, the night dark; and between them the day blends without a jump,
// the last moment of the night meeting the next dawn.
TEST(Sky, ColoursFollowTheDayWithoutAJump)
{
    const SkyColours dawn = skyColoursAt(0.0f), noon = skyColoursAt(0.25f), dusk = skyColoursAt(0.5f),
                     night = skyColoursAt(0.75f);
    EXPECT_GT(dawn.horizon.r, dawn.horizon.b + 0.3f);
    EXPECT_GT(noon.zenith.b, noon.zenith.r + 0.5f);
    EXPECT_GT(dusk.horizon.r, 2.0f * dusk.horizon.g - 0.1f);
    EXPECT_LT(night.zenith.r + night.zenith.g + night.zenith.b, 0.3f);
    // Every key apart from its neighbours by a clear margin.
    EXPECT_GT(glm::length(dawn.horizon - noon.horizon), 0.2f);
    EXPECT_GT(glm::length(noon.horizon - dusk.horizon), 0.2f);
    EXPECT_GT(glm::length(dusk.horizon - night.horizon), 0.3f);
    float largestStep = 0.0f;
    SkyColours before = skyColoursAt(0.0f);
    for (int i = 1; i <= 1000; ++i) {
        const SkyColours now = skyColoursAt(static_cast<float>(i) / 1000.0f);
        largestStep = std::max({largestStep, most(now.zenith - before.zenith), most(now.horizon - before.horizon),
                                most(now.glow - before.glow)});
        before = now;
    }
    EXPECT_LT(largestStep, 0.01f);
    EXPECT_LT(most(skyColoursAt(1.0f).horizon - dawn.horizon), 1e-5f);
}

// Along a ray: the horizon's colour at the horizon and below it, the zenith's straight up
// (away from the sun), and brighter toward the sun.
TEST(Sky, GradientFromTheHorizonToTheZenithWithAGlowAtTheSun)
{
    const SkyColours sky = skyColoursAt(0.25f);
    const glm::vec3 sun = glm::normalize(glm::vec3(1.0f, 0.3f, 0.0f));
    const glm::vec3 away(-1.0f, 0.0f, 0.0f);
    EXPECT_LT(most(skyColourAlong(sky, away, sun) - sky.horizon), 1e-5f);
    EXPECT_LT(most(skyColourAlong(sky, glm::normalize(glm::vec3(-1.0f, -0.5f, 0.0f)), sun) - sky.horizon), 1e-5f);
    EXPECT_LT(most(skyColourAlong(sky, glm::vec3(0.0f, 1.0f, 0.0f), sun) - sky.zenith), 0.02f);
    const glm::vec3 atSun = skyColourAlong(sky, sun, sun);
    EXPECT_GT(atSun.r, skyColourAlong(sky, glm::normalize(glm::vec3(-1.0f, 0.3f, 0.0f)), sun).r + 0.3f);
}

// The fog: none at the eye, next to none near it, rising steadily, whole at its end and
// beyond; no fog at all with no end. Its end is the farthest corner from the world's middle,
// cut to the far plane.
TEST(Sky, FogRisesSmoothlyToItsEnd)
{
    const float end = 141.0f;
    EXPECT_EQ(fogAmount(0.0f, end), 0.0f);
    EXPECT_LT(fogAmount(0.2f * end, end), 0.01f);
    EXPECT_NEAR(fogAmount(end, end), 1.0f, 1e-6f);
    EXPECT_NEAR(fogAmount(2.0f * end, end), 1.0f, 1e-6f);
    float before = 0.0f;
    for (int i = 1; i <= 100; ++i) {
        const float now = fogAmount(end * static_cast<float>(i) / 100.0f, end);
        EXPECT_GT(now, before);
        before = now;
    }
    // No crease where the ground meets the sky: the last step is small.
    EXPECT_LT(1.0f - fogAmount(0.99f * end, end), 0.002f);
    EXPECT_EQ(fogAmount(50.0f, 0.0f), 0.0f);

    EXPECT_NEAR(fogEndFor(-100.0f, 100.0f, -100.0f, 100.0f, 200.0f), 141.421f, 0.01f);
    EXPECT_NEAR(fogEndFor(-100.0f, 100.0f, -100.0f, 100.0f, 120.0f), 120.0f, 1e-4f);
    EXPECT_NEAR(fogEndFor(0.0f, 30.0f, 0.0f, 40.0f, 200.0f), 25.0f, 1e-4f);
}

// The clouds: some of the sky overhead is cloud, never more than 0.7 of it, and none low over
// the horizon or below it, where the far ground fades into the sky's own gradient.
TEST(Sky, CloudsOnlyWellAboveTheHorizon)
{
    int clouded = 0, samples = 0;
    float most = 0.0f;
    for (int a = 0; a < 72; ++a)
        for (int e = 0; e < 30; ++e) {
            const float heading = 6.2831853f * static_cast<float>(a) / 72.0f;
            const float elevation = -0.3f + 1.8f * static_cast<float>(e) / 30.0f;   // radians
            const glm::vec3 ray(std::cos(elevation) * std::cos(heading), std::sin(elevation),
                                std::cos(elevation) * std::sin(heading));
            const float cover = cloudCover(ray);
            most = std::max(most, cover);
            if (ray.y <= CLOUD_LOWEST)
                EXPECT_EQ(cover, 0.0f) << "at elevation " << elevation;
            else {
                ++samples;
                clouded += cover > 0.1f ? 1 : 0;
            }
        }
    EXPECT_LE(most, 0.7f);
    EXPECT_GT(clouded, samples / 20) << "hardly a cloud";
    EXPECT_LT(clouded, samples * 3 / 4) << "an overcast sky";
    // Under a cloud the sky takes the clouds' colour, brighter than the horizon's.
    const SkyColours noon = skyColoursAt(0.25f);
    EXPECT_GT(glm::length(cloudColour(noon)), glm::length(noon.horizon));
}
