// The real frame on the seeded world: runFrame itself draws every picture here, with the
// world that init builds, so a change to any pass that loses the shadows, the day's light or
// the occlusion shows up. What each pixel should show is worked out apart from the renderer:
// a ray through the pixel's centre finds the surface it sees in the world's own triangles, and
// rays from that point along the sunlight say whether it is in the sun or in a shadow.
// The game is frozen (game over without a message) while the settings are compared, so every
// picture of one comparison shows the same world; pictures go to build/frame/ for review.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletCollisionCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "SkyPixels.h"
#include "TestWorld.h"
#include "app/Frame.h"
#include "app/Input.h"
#include "app/Placement.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/GroundSkirt.h"
#include "render/LitPrograms.h"
#include "render/ParticleSystem.h"
#include "render/RenderScale.h"
#include "render/SceneRenderer.h"
#include "render/ShadowMaps.h"
#include "render/SkyRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {

const double FRAME = 1.0 / 60.0;

// One frame of the game at the next 1/60 s of its clock.
void frame() { runSeededFrame(FRAME); }

// Builds the seeded world once per process and lets the game run one frame, so that the lit
// program holds the sun's inputs; false without a GL context.
bool world()
{
    SeededWorldOptions options;
    options.seed = 11;
    return testWorld(options, [] {
        showDebugInfo = false;
        cameraMode = 1;
        frame();
    });
}

// The settings the keyboard switches, as the game starts them, without the debug lines.
void defaultSettings()
{
    useStartSettings();
    showDebugInfo = false;
}

// Looks from eye at target through the free camera, with the game frozen from here on.
void lookFrom(const glm::vec3& eye, const glm::vec3& target)
{
    gameOver = true;
    camera->setModelMatrix(glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f))));
    player->viewMatrix = camera->inverseModelMatrix;
}

// The frozen world's frame as the player sees it.
Pixels framePicture(const std::string& name)
{
    frame();
    const Pixels pixels = readFramebuffer(windowWidth, windowHeight);
    EXPECT_TRUE(writePng(testOutputPath("frame/" + name + ".png"), pixels)) << name;
    return pixels;
}

// The frozen world's frame with the same settings through blinnPhongShader (every setting a
// uniform) in the place of the settings' own program, which litProgram hands out while it
// stands there.
Pixels uniformProgramPicture(const std::string& name)
{
    Shader* built = litProgram();
    Shader** slot = &litPrograms[0];
    while (*slot != built)
        ++slot;
    *slot = blinnPhongShader;
    const Pixels uniform = framePicture(name);
    *slot = built;
    return uniform;
}

int brightness(const Pixels& pixels, int x, int y)
{
    return pixels.at(x, y, 0) + pixels.at(x, y, 1) + pixels.at(x, y, 2);
}

// Where a world point lands in the window (pixels, bottom row 0) and how far in front of the
// camera it is.
struct Projected {
    glm::vec2 pixel{0.0f};
    float depth = 0.0f;
};
Projected project(const glm::vec3& point)
{
    const glm::vec4 view = sceneViewMatrix() * glm::vec4(point, 1.0f);
    const glm::vec4 clip = sceneProjectionMatrix() * view;
    Projected projected;
    projected.depth = -view.z;
    projected.pixel = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(windowWidth, windowHeight);
    return projected;
}

glm::vec3 toGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
btVector3 toBullet(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

// Every triangle the frame draws, in world space, in one collision world for ray tests.
class WorldTriangles {
public:
    WorldTriangles()
    {
        add(terrain);
        add(cave);
        add(boundaryRocks);
        add(player);
        add(eagle);
        for (const auto* list : {&carrots, &trees, &shrubs})
            for (const std::shared_ptr<Geometry>& object : *list)
                add(object.get());
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        collisionWorld.addCollisionObject(&object);
    }
    ~WorldTriangles() { collisionWorld.removeCollisionObject(&object); }

    struct Hit {
        bool found = false;
        glm::vec3 point{0.0f};
        glm::vec3 normal{0.0f};
    };

    Hit cast(const glm::vec3& from, const glm::vec3& to) const
    {
        btCollisionWorld::ClosestRayResultCallback result(toBullet(from), toBullet(to));
        collisionWorld.rayTest(toBullet(from), toBullet(to), result);
        Hit hit;
        hit.found = result.hasHit();
        if (hit.found) {
            hit.point = toGlm(result.m_hitPointWorld);
            hit.normal = glm::normalize(toGlm(result.m_hitNormalWorld));
        }
        return hit;
    }

private:
    void add(const Geometry* geometry)
    {
        if (!geometry)
            return;
        for (const std::shared_ptr<Surface>& surface : geometry->surfaces)
            for (size_t i = 0; i + 2 < surface->indices.size(); i += 3) {
                btVector3 corners[3];
                for (int k = 0; k < 3; ++k) {
                    const glm::vec3 p = surface->vertices[surface->indices[i + k]].position;
                    corners[k] = toBullet(glm::vec3(geometry->modelMatrix * glm::vec4(p, 1.0f)));
                }
                mesh.addTriangle(corners[0], corners[1], corners[2]);
            }
    }

    btTriangleMesh mesh{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject object;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    mutable btCollisionWorld collisionWorld{&dispatcher, &broadphase, &configuration};
};

// What a pixel shows: the sky, a surface in the sun, one in a shadow, or something between
// (a shadow's edge, a face turned from the sun) that no check relies on.
enum class Seen { Sky, Sunlit, Shadowed, Unsure };

struct PixelTruth {
    int x = 0;
    int y = 0;
    Seen seen = Seen::Unsure;
    glm::vec3 point{0.0f};
};

// The HUD's carrot counter covers the lower left: no pixel below this row is judged.
const int HUD_ROWS = 64;

// Every second pixel of the frame (away from the HUD) with what it shows. A point is in the sun
// or in a shadow only when it and four points 0.3 units around it on its surface all agree,
// which keeps the filtered edges of the shadows out.
std::vector<PixelTruth> pixelTruths(const WorldTriangles& triangles)
{
    const glm::mat4 inverseViewProjection = glm::inverse(sceneProjectionMatrix() * sceneViewMatrix());
    // The lit pass lights each point from the sun's position, but the shadow map looks along
    // one direction, from the sun to the origin, as parallel rays.
    const glm::vec3 sun = light->position();
    const glm::vec3 sunDirection = glm::normalize(sun);
    std::vector<PixelTruth> truths;
    for (int y = HUD_ROWS; y < windowHeight; y += 2)
        for (int x = 0; x < windowWidth; x += 2) {
            const glm::vec2 ndc((x + 0.5f) / windowWidth * 2.0f - 1.0f, (y + 0.5f) / windowHeight * 2.0f - 1.0f);
            const glm::vec4 nearPoint = inverseViewProjection * glm::vec4(ndc, -1.0f, 1.0f);
            const glm::vec4 farPoint = inverseViewProjection * glm::vec4(ndc, 1.0f, 1.0f);
            const glm::vec3 from = glm::vec3(nearPoint) / nearPoint.w;
            const glm::vec3 to = glm::vec3(farPoint) / farPoint.w;
            PixelTruth truth;
            truth.x = x;
            truth.y = y;
            const WorldTriangles::Hit hit = triangles.cast(from, to);
            if (!hit.found) {
                // The scene is drawn with four samples a pixel: sky only when nothing covers the
                // pixel's corners nor the usual four sample positions, or an edge may blend in.
                bool open = true;
                for (const glm::vec2 corner : {glm::vec2(0.0f), glm::vec2(1.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(1.0f),
                                               glm::vec2(0.375f, 0.125f), glm::vec2(0.875f, 0.375f),
                                               glm::vec2(0.125f, 0.625f), glm::vec2(0.625f, 0.875f)}) {
                    const glm::vec2 at((x + corner.x) / windowWidth * 2.0f - 1.0f, (y + corner.y) / windowHeight * 2.0f - 1.0f);
                    const glm::vec4 cornerNear = inverseViewProjection * glm::vec4(at, -1.0f, 1.0f);
                    const glm::vec4 cornerFar = inverseViewProjection * glm::vec4(at, 1.0f, 1.0f);
                    open = open && !triangles.cast(glm::vec3(cornerNear) / cornerNear.w, glm::vec3(cornerFar) / cornerFar.w).found;
                }
                truth.seen = open ? Seen::Sky : Seen::Unsure;
                truths.push_back(truth);
                continue;
            }
            truth.point = hit.point;
            const glm::vec3 n = glm::dot(hit.normal, to - from) > 0.0f ? -hit.normal : hit.normal;
            const glm::vec3 toSun = glm::normalize(sun - hit.point);
            if (glm::dot(n, toSun) < 0.35f) {
                truths.push_back(truth);
                continue;
            }
            const glm::vec3 side = glm::normalize(glm::cross(n, std::fabs(n.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
            const glm::vec3 along = glm::cross(n, side);
            int blocked = 0;
            const glm::vec3 offsets[5] = {glm::vec3(0.0f), 0.3f * side, -0.3f * side, 0.3f * along, -0.3f * along};
            for (const glm::vec3& offset : offsets) {
                const glm::vec3 start = hit.point + 0.1f * n + offset;
                blocked += triangles.cast(start, start + 400.0f * sunDirection).found ? 1 : 0;
            }
            truth.seen = blocked == 5 ? Seen::Shadowed : blocked == 0 ? Seen::Sunlit : Seen::Unsure;
            truths.push_back(truth);
        }
    return truths;
}

// What the ray tests found, for review beside the frames: sky blue, sunlit yellow, shadowed
// black, unsure grey.
void writeTruthPicture(const std::string& name, const std::vector<PixelTruth>& truths)
{
    Pixels picture;
    picture.width = windowWidth;
    picture.height = windowHeight;
    picture.rgb.assign(static_cast<size_t>(windowWidth) * windowHeight * 3, '\0');
    for (const PixelTruth& truth : truths) {
        const glm::ivec3 colour = truth.seen == Seen::Sky        ? glm::ivec3(0, 0, 255)
                                  : truth.seen == Seen::Sunlit   ? glm::ivec3(255, 255, 0)
                                  : truth.seen == Seen::Shadowed ? glm::ivec3(0)
                                                                 : glm::ivec3(128);
        const size_t at = (static_cast<size_t>(truth.y) * windowWidth + truth.x) * 3;
        for (int channel = 0; channel < 3; ++channel)
            picture.rgb[at + channel] = static_cast<char>(colour[channel]);
    }
    EXPECT_TRUE(writePng(testOutputPath("frame/" + name + ".png"), picture)) << name;
}

int countSeen(const std::vector<PixelTruth>& truths, Seen seen)
{
    int count = 0;
    for (const PixelTruth& truth : truths)
        count += truth.seen == seen ? 1 : 0;
    return count;
}

// The first tree of the seeded world: the views look at it and at the ground on its shadow
// side (at dawn the sun stands to the west, -x, so shadows fall towards +x).
glm::vec3 firstTreeBase()
{
    EXPECT_FALSE(trees.empty());
    return trees.empty() ? glm::vec3(0.0f) : trees.front()->position();
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        defaultSettings();
    }
    void TearDown() override
    {
        defaultSettings();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

// With each shadow mode the frame only darkens what shadows fall on, and darkens what they do:
// pixels whose surface the sun reaches stay as without shadows, pixels in a caster's shadow
// lose most of their direct light.
TEST_F(Frame, ShadowsOnlyDarkenAndFallWhereTheWorldCastsThem)
{
    useSSAO = false;
    const glm::vec3 tree = firstTreeBase();
    lookFrom(tree + glm::vec3(2.0f, 9.0f, 14.0f), tree + glm::vec3(3.0f, 0.0f, 0.0f));
    const WorldTriangles triangles;
    const std::vector<PixelTruth> truths = pixelTruths(triangles);
    const int sunlit = countSeen(truths, Seen::Sunlit);
    const int shadowed = countSeen(truths, Seen::Shadowed);
    std::printf("%zu pixels judged: %d in the sun, %d in a shadow, %d sky\n", truths.size(), sunlit, shadowed,
                countSeen(truths, Seen::Sky));
    // The view must show both, or the checks below would hold for a frame without shadows.
    ASSERT_GT(sunlit, 1000);
    ASSERT_GT(shadowed, 200);
    writeTruthPicture("shadows_truth", truths);

    useShadows = false;
    const Pixels off = framePicture("shadows_off");
    struct Mode {
        const char* name;
        bool vsm;
    };
    for (const Mode mode : {Mode{"pcf", false}, Mode{"vsm", true}}) {
        useShadows = true;
        useVSM = mode.vsm;
        const Pixels on = framePicture(std::string("shadows_") + mode.name);
        int brighter = 0, litChanged = 0, shadowNotDarker = 0;
        for (int y = 0; y < windowHeight; ++y)
            for (int x = 0; x < windowWidth; ++x)
                brighter += brightness(on, x, y) > brightness(off, x, y) + 6 ? 1 : 0;
        for (const PixelTruth& truth : truths) {
            const int before = brightness(off, truth.x, truth.y);
            const int after = brightness(on, truth.x, truth.y);
            if (truth.seen == Seen::Sunlit || truth.seen == Seen::Sky)
                litChanged += std::abs(after - before) > 6 ? 1 : 0;
            if (truth.seen == Seen::Shadowed)
                shadowNotDarker += after * 4 > before * 3 ? 1 : 0;
        }
        EXPECT_EQ(brighter, 0) << mode.name << ": pixels brighter with shadows than without";
        EXPECT_LE(litChanged, sunlit / 200) << mode.name << ": sunlit pixels changed by the shadows";
        EXPECT_LE(shadowNotDarker, shadowed / 50) << mode.name << ": shadowed pixels not darkened by a quarter";
    }
}

// The sky is the sun's colour, and the ground in the sun takes its light: both change from the
// grey before dawn to the blue-white of noon.
TEST_F(Frame, SkyAndSunlitGroundFollowTheDay)
{
    const glm::vec3 tree = firstTreeBase();
    // Low over the ground, so that the upper part of the picture is sky.
    lookFrom(tree + glm::vec3(-6.0f, 3.0f, 12.0f), tree + glm::vec3(4.0f, 2.0f, 0.0f));
    struct Moment {
        const char* name;
        Pixels picture;
        glm::vec3 sky;
        std::vector<PixelTruth> truths;
        SkyColours skyColours;
    };
    std::vector<Moment> moments;
    for (const char* name : {"dawn", "noon"}) {
        if (std::string(name) == "noon") {
            // Half a day of the sun's own steps: it is overhead and at its noon colour.
            for (int step = 0; step < 1800; ++step)
                light->advance(static_cast<float>(FRAME));
            // One running frame hands the new sun to the lit program, then the game freezes.
            gameOver = false;
            frame();
            lookFrom(tree + glm::vec3(-6.0f, 3.0f, 12.0f), tree + glm::vec3(4.0f, 2.0f, 0.0f));
        }
        const WorldTriangles triangles;
        moments.push_back({name, framePicture(std::string("day_") + name), light->currentColor, pixelTruths(triangles),
                           frameSky().colours});
    }
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_GT(glm::distance(moments[0].sky, moments[1].sky), 0.3f);

    for (const Moment& moment : moments) {
        int skyPixels = 0, wrongSky = 0, sunlitPixels = 0;
        double sunlitBrightness = 0.0;
        // The far terrain is drawn at levels of detail within a pixel of its full shape, so a
        // sky pixel is judged only where the judged pixels around it (two away) are sky too.
        std::set<std::pair<int, int>> skyAt;
        for (const PixelTruth& truth : moment.truths)
            if (truth.seen == Seen::Sky)
                skyAt.insert({truth.x, truth.y});
        // Beyond the terrain the ground's skirt goes on into the fog: a ray that misses the
        // terrain is the sky only where it passes over the skirt's highest ground before the
        // fog's end (the skirt beyond is wholly the sky's colour).
        float skirtTop = 0.0f;
        ASSERT_NE(groundSkirt, nullptr);
        for (const glm::vec3& p : groundSkirt->getPositions())
            skirtTop = std::max(skirtTop, p.y);
        const glm::vec3 eye = glm::vec3(glm::inverse(sceneViewMatrix())[3]);
        const auto clearSky = [&](const PixelTruth& truth) {
            if (eye.y + rayThroughPixel(truth.x, truth.y).y * worldFogEnd <= skirtTop)
                return false;
            for (const auto& step : {std::pair<int, int>{2, 0}, {-2, 0}, {0, 2}, {0, -2}})
                if (skyAt.count({truth.x + step.first, truth.y + step.second}) == 0)
                    return false;
            return true;
        };
        for (const PixelTruth& truth : moment.truths) {
            if (truth.seen == Seen::Sky && clearSky(truth)) {
                ++skyPixels;
                wrongSky += showsTheSky(moment.picture, truth.x, truth.y, moment.skyColours) ? 0 : 1;
            } else if (truth.seen == Seen::Sunlit) {
                ++sunlitPixels;
                sunlitBrightness += brightness(moment.picture, truth.x, truth.y);
            }
        }
        EXPECT_GT(skyPixels, 2000) << moment.name;
        EXPECT_EQ(wrongSky, 0) << moment.name << ": sky pixels not the day's sky along their rays";
        ASSERT_GT(sunlitPixels, 1000) << moment.name;
        std::printf("%s: sky (%.2f, %.2f, %.2f), %d sunlit pixels of mean brightness %.1f\n", moment.name,
                    moment.sky.r, moment.sky.g, moment.sky.b, sunlitPixels, sunlitBrightness / sunlitPixels);
    }
    // Noon's light is far brighter than dawn's grey, and the sun stands higher.
    double mean[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        int count = 0;
        for (const PixelTruth& truth : moments[i].truths)
            if (truth.seen == Seen::Sunlit) {
                mean[i] += brightness(moments[i].picture, truth.x, truth.y);
                ++count;
            }
        mean[i] /= count;
    }
    EXPECT_GT(mean[1], mean[0] * 1.5);
}

// Ambient occlusion darkens where a bush stands on the ground, and leaves the open sky alone.
TEST_F(Frame, OcclusionDarkensTheBaseOfABush)
{
    useShadows = false;
    ASSERT_FALSE(shrubs.empty());
    const glm::vec3 bush = shrubs.front()->position();
    lookFrom(bush + glm::vec3(1.0f, 4.0f, 7.5f), bush + glm::vec3(0.0f, -1.0f, 0.0f));
    const WorldTriangles triangles;
    const std::vector<PixelTruth> truths = pixelTruths(triangles);

    // The bush's reach over the ground: its farthest vertex from its own vertical axis.
    float reach = 0.0f;
    for (const std::shared_ptr<Surface>& surface : shrubs.front()->surfaces)
        for (const Vertex& vertex : surface->vertices) {
            const glm::vec3 p = glm::vec3(shrubs.front()->modelMatrix * glm::vec4(vertex.position, 1.0f));
            reach = std::max(reach, glm::length(glm::vec2(p.x - bush.x, p.z - bush.z)));
        }

    useSSAO = false;
    const Pixels off = framePicture("bush_occlusion_off");
    useSSAO = true;
    const Pixels on = framePicture("bush_occlusion_on");

    // The base: whatever the pixel shows (bush or ground) lies near the ground under the
    // bush's reach.
    // The control: open ground, the terrain under the sky with nothing standing within 4 units
    // of it, must stay as without occlusion.
    std::vector<glm::vec3> standing = {cave->position(), player->position(), eagle->position()};
    for (const auto* list : {&carrots, &trees, &shrubs})
        for (const std::shared_ptr<Geometry>& object : *list)
            standing.push_back(object->position());
    auto inTheOpen = [&standing](const glm::vec3& point) {
        // The rocks along the world's boundary stand just outside its square.
        if (boundaryRocks && std::max(std::fabs(point.x), std::fabs(point.z)) > 96.0f - 4.0f)
            return false;
        for (const glm::vec3& object : standing)
            if (glm::length(glm::vec2(point.x - object.x, point.z - object.z)) < 4.0f)
                return false;
        return true;
    };
    double baseOff = 0.0, baseOn = 0.0, openOff = 0.0, openOn = 0.0;
    int basePixels = 0, skyChanged = 0, skyPixels = 0, openPixels = 0, openDarkened = 0;
    for (const PixelTruth& truth : truths) {
        if (truth.seen == Seen::Sky) {
            ++skyPixels;
            skyChanged += brightness(on, truth.x, truth.y) != brightness(off, truth.x, truth.y) ? 1 : 0;
            continue;
        }
        if (inTheOpen(truth.point)) {
            ++openPixels;
            openOff += brightness(off, truth.x, truth.y);
            openOn += brightness(on, truth.x, truth.y);
            openDarkened += brightness(on, truth.x, truth.y) * 10 < brightness(off, truth.x, truth.y) * 9 ? 1 : 0;
        }
        const float across = glm::length(glm::vec2(truth.point.x - bush.x, truth.point.z - bush.z));
        if (truth.point.y - bush.y < 0.6f && across < reach + 0.6f) {
            ++basePixels;
            baseOff += brightness(off, truth.x, truth.y);
            baseOn += brightness(on, truth.x, truth.y);
        }
    }
    std::printf("open ground: %d pixels, mean brightness %.1f without occlusion, %.1f with; %d darkened by a tenth\n",
                openPixels, openOff / std::max(openPixels, 1), openOn / std::max(openPixels, 1), openDarkened);
    ASSERT_GT(openPixels, 500);
    EXPECT_GT(openOn, openOff * 0.98) << "the occlusion darkens open ground";
    EXPECT_LE(openDarkened, openPixels / 50) << "of " << openPixels << " open-ground pixels";
    std::printf("bush at (%.1f, %.1f, %.1f), reach %.2f: %d base pixels, mean brightness %.1f without occlusion, "
                "%.1f with\n",
                bush.x, bush.y, bush.z, reach, basePixels, baseOff / std::max(basePixels, 1),
                baseOn / std::max(basePixels, 1));
    ASSERT_GT(basePixels, 60);
    EXPECT_LT(baseOn, baseOff * 0.95);
    EXPECT_EQ(skyChanged, 0) << "of " << skyPixels << " sky pixels";
}

// The lit pass draws with a program built for its settings. For every combination of them,
// the frame is the same, pixel for pixel, as with the program whose settings are uniforms.
TEST_F(Frame, EachSettingsProgramDrawsTheSameFrameAsTheUniformProgram)
{
    const glm::vec3 bush = shrubs.empty() ? glm::vec3(0.0f) : shrubs.front()->position();
    lookFrom(bush + glm::vec3(-3.0f, 4.0f, 9.0f), bush + glm::vec3(1.0f, 0.0f, 0.0f));
    int differing = 0;
    std::vector<Pixels> frames;   // in the loops' order
    for (int shadows = 0; shadows < 3; ++shadows)
        for (const bool occlusion : {false, true})
            for (const bool transparency : {false, true}) {
                useShadows = shadows != 0;
                useVSM = shadows == 2;
                useSSAO = occlusion;
                useTransparency = transparency;
                const std::string name = "settings_" + std::to_string(shadows) + std::to_string(occlusion) +
                                         std::to_string(transparency);
                const Pixels own = framePicture(name);
                frames.push_back(own);
                const Pixels uniform = uniformProgramPicture(name + "_uniform");
                int count = 0;
                for (size_t i = 0; i < own.rgb.size(); ++i)
                    count += own.rgb[i] != uniform.rgb[i] ? 1 : 0;
                EXPECT_EQ(count, 0) << name;
                differing += count;
            }
    std::printf("%d channel values differ over the twelve combinations\n", differing);
    // The view shows what each shadow mode and the occlusion change (transparency changes
    // nothing here: the models' textures are opaque; the next test gives it transparent texels),
    // so equal frames are not blind ones.
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_NE(frames[0].rgb, frames[4].rgb) << "shadows off and percentage-closer";
    EXPECT_NE(frames[4].rgb, frames[8].rgb) << "percentage-closer and variance";
    EXPECT_NE(frames[0].rgb, frames[2].rgb) << "occlusion off and on";
}

// Transparency on a texture with transparent texels (red squares and holes) on the bush in
// view: the settings' own program draws the same frame as the uniform program, and not the
// frame of transparency off, so the texels' alpha reaches the blending in both.
TEST_F(Frame, TransparencyOnTransparentTexelsDrawsTheSameWithEitherProgram)
{
    ASSERT_FALSE(shrubs.empty());
    const glm::vec3 bush = shrubs.front()->position();
    lookFrom(bush + glm::vec3(-3.0f, 4.0f, 9.0f), bush + glm::vec3(1.0f, 0.0f, 0.0f));

    // 64 x 64 texels in 8 x 8 squares, opaque red and fully transparent by turns.
    mkdir(binaryPath("frame").c_str(), 0755);
    const std::string path = binaryPath("frame/transparent_texels.png");
    FIBITMAP* bitmap = FreeImage_Allocate(64, 64, 32);
    ASSERT_NE(bitmap, nullptr);
    for (int y = 0; y < 64; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < 64; ++x) {
            const bool opaque = ((x / 8) + (y / 8)) % 2 == 0;
            row[x * 4 + FI_RGBA_RED] = 220;
            row[x * 4 + FI_RGBA_GREEN] = 30;
            row[x * 4 + FI_RGBA_BLUE] = 30;
            row[x * 4 + FI_RGBA_ALPHA] = opaque ? 255 : 0;
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);
    const std::shared_ptr<Texture> holes = std::make_shared<Texture>(path, true);
    std::vector<std::shared_ptr<Texture>> kept;
    for (const std::shared_ptr<Surface>& surface : shrubs.front()->surfaces) {
        kept.push_back(surface->diffuseTexture);
        surface->diffuseTexture = holes;
    }

    useTransparency = false;
    const Pixels opaque = framePicture("transparent_texels_off");
    useTransparency = true;
    const Pixels own = framePicture("transparent_texels_on");
    const Pixels uniform = uniformProgramPicture("transparent_texels_on_uniform");
    for (size_t i = 0; i < kept.size(); ++i)
        shrubs.front()->surfaces[i]->diffuseTexture = kept[i];

    int differing = 0, changedByTransparency = 0;
    for (size_t i = 0; i < own.rgb.size(); ++i) {
        differing += own.rgb[i] != uniform.rgb[i] ? 1 : 0;
        changedByTransparency += own.rgb[i] != opaque.rgb[i] ? 1 : 0;
    }
    std::printf("transparent texels: %d channel values changed by transparency, %d differ between the programs\n",
                changedByTransparency, differing);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changedByTransparency, 300) << "the transparent texels change nothing in this view";
}

// The skunk sprays: the frame shows the smoke where the cloud is, and nothing changes away
// from it, at the full render scale and at half of it (drawn into the scaled target and
// stretched over the window).
TEST_F(Frame, SmokeShowsWhereTheCloudIsAtFullAndHalfScale)
{
    // A running game; three carrots pay for the spray, and the cloud rises for 2/3 s.
    gameOver = false;
    player->carrotsEaten = player->sprayCost;
    EXPECT_EQ(commandPrints(GLFW_KEY_F), "PARTICLE SYSTEM RESPAWNED\n");
    for (int i = 0; i < 40; ++i)
        frame();
    ASSERT_GE(particleSystem->particles.size(), 20u);
    auto worldPlace = [](const Particle& particle) {
        return glm::vec3(particleSystem->modelMatrix * glm::vec4(particle.position, 1.0f));
    };
    glm::vec3 centre(0.0f);
    for (const std::shared_ptr<Particle>& particle : particleSystem->particles)
        centre += worldPlace(*particle) / static_cast<float>(particleSystem->particles.size());
    lookFrom(centre + glm::vec3(2.0f, 3.0f, 16.0f), centre);

    for (const float scale : {1.0f, 0.5f}) {
        const std::string name = "smoke_" + std::to_string(static_cast<int>(scale * 100.0f));
        SCOPED_TRACE(name);
        setRenderScale(scale);
        const Pixels on = framePicture(name);
        // The same frozen frame without the cloud.
        std::vector<std::shared_ptr<Particle>> cloud;
        cloud.swap(particleSystem->particles);
        const Pixels off = framePicture(name + "_none");
        cloud.swap(particleSystem->particles);

        // Each puff's centre, and how far its largest quad (half size 2.8) reaches, in pixels.
        struct Puff {
            glm::vec2 pixel;
            float reach;
        };
        std::vector<Puff> puffs;
        const float pixelsPerUnit = sceneProjectionMatrix()[1][1] * 0.5f * static_cast<float>(windowHeight);
        int centres = 0, smoky = 0;
        for (const std::shared_ptr<Particle>& particle : particleSystem->particles) {
            const Projected puff = project(worldPlace(*particle));
            if (puff.depth <= 0.5f)
                continue;
            puffs.push_back({puff.pixel, 1.5f * 2.8f * pixelsPerUnit / puff.depth});
            const int x = static_cast<int>(puff.pixel.x);
            const int y = static_cast<int>(puff.pixel.y);
            if (x < 0 || x >= windowWidth || y < HUD_ROWS || y >= windowHeight)
                continue;
            ++centres;
            smoky += std::abs(brightness(on, x, y) - brightness(off, x, y)) > 6 ? 1 : 0;
        }
        int away = 0, changedAway = 0;
        for (int y = HUD_ROWS; y < windowHeight; ++y)
            for (int x = 0; x < windowWidth; ++x) {
                bool near = false;
                for (const Puff& puff : puffs)
                    near = near || glm::distance(puff.pixel, glm::vec2(x + 0.5f, y + 0.5f)) < puff.reach;
                if (near)
                    continue;
                ++away;
                changedAway += std::abs(brightness(on, x, y) - brightness(off, x, y)) > 3 ? 1 : 0;
            }
        std::printf("%s: %d puff centres in view, %d show smoke; %d pixels away from the cloud, %d changed\n",
                    name.c_str(), centres, smoky, away, changedAway);
        ASSERT_GE(centres, 10);
        EXPECT_GE(smoky * 10, centres * 8) << "the smoke is not where the cloud is";
        ASSERT_GT(away, 2000);
        EXPECT_LE(changedAway, away / 500) << "the frame changes away from the cloud";
    }
    setRenderScale(1.0f);
    // No smoke left over for the tests after this one.
    particleSystem->particles.clear();
    particleSystem->spawningStopped = true;
}

// The percentage-closer map's depth, as the last frame left it, at the texel where the sun sees
// a world point; -1 where the point lies outside the map.
float mapDepthAt(const glm::vec3& point)
{
    const glm::vec4 clip = lightViewProjection(light->position()) * glm::vec4(point, 1.0f);
    const int x = static_cast<int>((clip.x * 0.5f + 0.5f) * SHADOW_MAP_SIZE);
    const int y = static_cast<int>((clip.y * 0.5f + 0.5f) * SHADOW_MAP_SIZE);
    if (x < 0 || y < 0 || x >= SHADOW_MAP_SIZE || y >= SHADOW_MAP_SIZE)
        return -1.0f;
    float depth = -1.0f;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, shadowMapFBO);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return depth;
}

// The still casters go into the map only where the camera can see and some way around: the
// ground under a tree far behind the camera holds nothing (the farthest depth) until the
// camera turns to it, which draws the still casters there (and only there: the sun has not
// moved, so what was drawn still holds); a small step of the camera keeps the map as it is.
TEST_F(Frame, StillShadowsAreDrawnWhereTheCameraLooks)
{
    const glm::vec3 tree = firstTreeBase();
    const glm::vec3 eye = tree + glm::vec3(2.0f, 9.0f, 14.0f);
    const glm::vec3 target = tree + glm::vec3(3.0f, 0.0f, 0.0f);
    lookFrom(eye, target);
    frame();
    // The tree farthest behind the camera whose ground the map holds.
    const glm::vec3 forward = glm::normalize(target - eye);
    glm::vec3 behind(0.0f);
    float farthest = 0.0f;
    for (const std::shared_ptr<Geometry>& other : trees) {
        const float back = -glm::dot(other->position() - eye, forward);
        if (back > farthest && mapDepthAt(other->position()) > -1.0f) {
            farthest = back;
            behind = other->position();
        }
    }
    ASSERT_GT(farthest, 60.0f) << "no tree far behind the camera";
    EXPECT_LT(mapDepthAt(tree), 1.0f) << "the ground in view casts into the map";
    EXPECT_EQ(mapDepthAt(behind), 1.0f) << "the ground far out of view is drawn into the map";

    const int redraws = stillShadowRedraws();
    const int growths = stillShadowGrowths();
    lookFrom(eye + glm::vec3(0.3f, 0.0f, 0.3f), target + glm::vec3(0.3f, 0.0f, 0.3f));
    frame();
    EXPECT_EQ(stillShadowRedraws(), redraws) << "a small step drew the still map again";
    EXPECT_EQ(stillShadowGrowths(), growths) << "a small step drew more of the still map";
    lookFrom(eye, behind);
    frame();
    EXPECT_EQ(stillShadowRedraws(), redraws) << "turning, with the sun where it was, drew the whole still map again";
    EXPECT_EQ(stillShadowGrowths(), growths + 1) << "turning to the tree behind drew nothing more of the still map";
    EXPECT_LT(mapDepthAt(behind), 1.0f) << "the ground now in view casts nothing";
    EXPECT_LT(mapDepthAt(tree), 1.0f) << "what was drawn before the turn is gone";

    // Where the camera looks after the turn, the grown map holds texel for texel what drawing
    // it afresh gives, in both modes (in the variance mode, blurred across the seam as well).
    for (const bool variance : {false, true}) {
        SCOPED_TRACE(variance ? "variance" : "percentage-closer");
        useVSM = variance;
        lookFrom(eye, target);
        invalidateStillShadows();
        frame();
        const int grownBefore = stillShadowGrowths();
        lookFrom(eye, behind);
        frame();
        EXPECT_EQ(stillShadowGrowths(), grownBefore + 1);
        const std::vector<float> grown = readLitShadowMap();
        invalidateStillShadows();
        frame();
        const std::vector<float> fresh = readLitShadowMap();
        const TexelRect seen = cameraShadowTexels(lightViewProjection(light->position()), 0);
        ASSERT_FALSE(seen.empty());
        const size_t channels = variance ? 2 : 1;
        size_t differing = 0, casting = 0;
        for (int y = seen.y0; y < seen.y1; ++y)
            for (int x = seen.x0; x < seen.x1; ++x) {
                const size_t i = (static_cast<size_t>(y) * SHADOW_MAP_SIZE + static_cast<size_t>(x)) * channels;
                for (size_t c = 0; c < channels; ++c)
                    differing += grown[i + c] != fresh[i + c] ? 1 : 0;
                casting += fresh[i] < 1.0f ? 1 : 0;
            }
        EXPECT_EQ(differing, 0u) << "of " << (seen.x1 - seen.x0) * (seen.y1 - seen.y0) << " texels the camera sees";
        EXPECT_GT(casting, 1000u) << "the fresh map holds next to nothing where the camera looks";
    }
    useVSM = false;
}

// A redraw of the still map (here for the polygons switched to lines, as for a turned sun)
// clears and copies only the texels that held casters or will: over the whole map, the map the
// lit pass reads is then texel for texel the one drawn afresh on a cleared map, also where the
// view before the redraw cast shadows that the new view does not (stale texels would stay
// there), in both modes.
TEST_F(Frame, StillMapRedrawLeavesNothingOfTheViewBefore)
{
    // Two views out towards opposite corners of the world, whose parts of the map lie apart
    // and away from the skunk and the eagle by the cave.
    const auto view = [](float corner) {
        const glm::vec3 eye(corner * 55.0f, groundHeight(corner * 55.0f, corner * 55.0f, 5.0f, 0.0f) + 8.0f,
                            corner * 55.0f);
        lookFrom(eye, eye + glm::vec3(corner * 40.0f, -6.0f, corner * 40.0f));
    };
    for (const bool variance : {false, true}) {
        SCOPED_TRACE(variance ? "variance" : "percentage-closer");
        useVSM = variance;
        drawWireframe = false;
        view(-1.0f);
        invalidateStillShadows();
        frame();
        const TexelRect first = cameraShadowTexels(lightViewProjection(light->position()), 0);
        const std::vector<float> before = readLitShadowMap();

        view(1.0f);
        drawWireframe = true;
        const int redraws = stillShadowRedraws();
        frame();
        ASSERT_EQ(stillShadowRedraws(), redraws + 1);
        const TexelRect second = cameraShadowTexels(lightViewProjection(light->position()), 200);
        ASSERT_TRUE(first.x1 < second.x0 || second.x1 < first.x0 || first.y1 < second.y0 || second.y1 < first.y0)
            << "the two views' parts of the map overlap";
        const std::vector<float> redrawn = readLitShadowMap();
        invalidateStillShadows();
        frame();
        const std::vector<float> fresh = readLitShadowMap();
        ASSERT_EQ(redrawn.size(), fresh.size());

        const size_t channels = variance ? 2 : 1;
        size_t differing = 0;
        for (size_t i = 0; i < fresh.size(); ++i)
            differing += redrawn[i] != fresh[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "values of the whole map differ from the map drawn afresh";
        // Where the view before cast, nothing is left: the farthest depth.
        size_t castBefore = 0, left = 0;
        for (int y = first.y0; y < first.y1; ++y)
            for (int x = first.x0; x < first.x1; ++x) {
                const size_t i = (static_cast<size_t>(y) * SHADOW_MAP_SIZE + static_cast<size_t>(x)) * channels;
                castBefore += before[i] < 0.9999f ? 1 : 0;
                left += redrawn[i] < 0.9999f ? 1 : 0;
            }
        EXPECT_GT(castBefore, 10000u) << "the view before cast next to nothing";
        EXPECT_EQ(left, 0u) << "texels of the view before are left in the map";
    }
    drawWireframe = false;
    useVSM = false;
    invalidateStillShadows();
    frame();
}

// F11 puts the shadow map's view over the window, under the HUD: each pixel shows as grey the
// depth the map holds where the pixel lies (black at the sun's near plane, white at its far
// one), as the frame left the map.
TEST_F(Frame, F11ShowsTheShadowMapOverTheWindow)
{
    const glm::vec3 tree = firstTreeBase();
    lookFrom(tree + glm::vec3(2.0f, 9.0f, 14.0f), tree + glm::vec3(3.0f, 0.0f, 0.0f));
    const Pixels scene = framePicture("shadow_map_view_off");
    EXPECT_EQ(commandPrints(GLFW_KEY_F11), "DEBUG DRAW SHADOW MAP ENABLED\n");
    const Pixels view = framePicture("shadow_map_view");
    EXPECT_EQ(commandPrints(GLFW_KEY_F11), "DEBUG DRAW SHADOW MAP DISABLED\n");

    std::vector<float> depths(static_cast<size_t>(SHADOW_MAP_SIZE) * SHADOW_MAP_SIZE);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto range = std::minmax_element(depths.begin(), depths.end());
    ASSERT_LT(*range.first + 0.05f, *range.second) << "the map holds no depths to show";

    // A pixel's centre samples the map between the four texels around it.
    auto texel = [](float coordinate) {
        return std::clamp(static_cast<int>(std::floor(coordinate * SHADOW_MAP_SIZE - 0.5f)), 0, SHADOW_MAP_SIZE - 2);
    };
    int judged = 0, wrong = 0;
    for (int y = HUD_ROWS; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x) {
            const int u = texel((x + 0.5f) / windowWidth);
            const int v = texel((y + 0.5f) / windowHeight);
            float lowest = 1.0f, highest = 0.0f;
            for (int dv = 0; dv < 2; ++dv)
                for (int du = 0; du < 2; ++du) {
                    const float depth = depths[static_cast<size_t>(v + dv) * SHADOW_MAP_SIZE + u + du];
                    lowest = std::min(lowest, depth);
                    highest = std::max(highest, depth);
                }
            const int grey = view.at(x, y, 0);
            const bool isGrey = view.at(x, y, 1) == grey && view.at(x, y, 2) == grey;
            ++judged;
            wrong += !isGrey || grey < lowest * 255.0f - 2.0f || grey > highest * 255.0f + 2.0f ? 1 : 0;
        }
    std::printf("shadow map view: %d of %d pixels not the map's depth\n", wrong, judged);
    EXPECT_LE(wrong, judged / 1000);
    EXPECT_NE(view.rgb, scene.rgb);
}

}  // namespace

namespace {

// Start-up builds every lit variant when all of them cost under 100 ms at the rate of the first,
// so no setting builds one mid-play; otherwise just the first. Either way each setting then
// has a working program.
TEST_F(Frame, StartUpBuildsEveryLitVariantWhenThatIsQuick)
{
    releaseLitPrograms();
    const double seconds = buildLitPrograms();
    int built = 0;
    for (Shader* program : litPrograms)
        built += program != nullptr ? 1 : 0;
    std::printf("lit programs at start-up: %d built in %.1f ms\n", built, seconds * 1000.0);
    EXPECT_TRUE(built == LIT_PROGRAM_COUNT || (built == 1 && seconds * LIT_PROGRAM_COUNT >= 0.1)) << built;
    if (built == LIT_PROGRAM_COUNT) {
        EXPECT_LT(seconds, 0.1 * 2.0) << "twelve at the first one's rate fitted 100 ms";
    }
    for (Shader* program : litPrograms)
        if (program != nullptr) {
            EXPECT_TRUE(program->built);
        }
}

}  // namespace
