// What a new player must be able to see in the lit pass: a carrot far off at the lowest render
// scale reads as a bright orange point, the skunk hidden in a bush shows through it, an eye
// inside a bush sees out of it, and none of that drawing moves anything of the game. Drawn with
// the game's own models and lit program on flat grass, into the game's multisampled scene
// target at small sizes. The "plain" frames draw the same model as any other object (put among
// the trees): what the lit pass would show without the carrots' and bushes' own looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GLTestContext.h"
#include "SavedGlobals.h"
#include "app/World.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/LitPrograms.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneRenderer.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
#include "render/TerrainRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {

const char* const CARROT_MODEL = "../data/models/world/carrot.dae";
const char* const BUSH_MODEL = "../data/models/world/shrub1.dae";
const char* const SKUNK_MODEL = "../data/models/skunk/skunk.dae";
const float FIELD_OF_VIEW = 1.3962634f;   // the game's camera: 80 degrees

// The lowest render scale of a 1280 x 768 window, the size the game asks for: 35 %.
const int LOW_WIDTH = 448;
const int LOW_HEIGHT = 269;

// Flat grass 200 units wide as a grid the terrain renderer draws at its levels of detail, with
// a grass-green texture of its own, so that no other model's texture is left on it.
std::string writeGrass()
{
    Pixels green;
    green.width = green.height = 2;
    for (int i = 0; i < 4; ++i)
        green.rgb += std::string{char(80), char(128), char(52)};
    EXPECT_TRUE(writePng(testOutputPath("visibility/grass.png"), green));
    std::ofstream(testOutputPath("visibility/grass.mtl")) << "newmtl grass\nKd 1 1 1\nmap_Kd grass.png\n";
    const std::string path = testOutputPath("visibility/grass.obj");
    std::ofstream obj(path);
    obj << "mtllib grass.mtl\nusemtl grass\n";
    writeGroundGridObj(obj, 8, 200.0f);
    return path;
}

glm::mat4 at(const glm::vec3& position, float scale = 1.0f)
{
    return glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(scale));
}

// The skunk as the game draws it: half its model's size, nose along +z.
glm::mat4 skunkAt(const glm::vec3& position) { return glm::translate(glm::mat4(1.0f), position) * playerStartMatrix; }

int channelDifference(const Pixels& a, const Pixels& b, int x, int y)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(a.at(x, y, c) - b.at(x, y, c)));
    return largest;
}

// A bright carrot orange: red near full, well above green and far above blue (grass is
// greener than red, the noon sky bluer).
bool brightOrange(const Pixels& p, int x, int y)
{
    const int r = p.at(x, y, 0), g = p.at(x, y, 1), b = p.at(x, y, 2);
    return r >= 190 && r >= g + 50 && r >= b + 120;
}

template <typename Test>
int countPixels(const Pixels& p, Test test)
{
    int count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            count += test(p, x, y) ? 1 : 0;
    return count;
}

// The game's lit program for these settings (no shadows unless a test turns them on, no
// occlusion, no transparency) over flat grass under the noon sun, seen through the game's
// camera lens; no skunk unless a test makes one. Frames are drawn into a scene target of the
// size asked and resolved for reading.
class VisibilityTest : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!requireGL())
            GTEST_SKIP();
        saved.emplace();
        useRunWideGlState();
        useShadows = useSSAO = useVSM = false;
        drawWireframe = useTransparency = useFrustumCulling = false;
        textureSamplingMode = 5;

        blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                                      "../VORDELK/shaders/textured_blinnphong.frag");
        currentShader = litProgram();
        ASSERT_NE(currentShader, nullptr);
        glUseProgram(currentShader->program);

        light = new Light(glm::translate(glm::mat4(1.0f), lightNoonPosition), lightNoonPosition, glm::vec3(1.0f, 0.89f, 0.6f),
                          glm::vec3(0.87f, 0.53f, 0.0f), 60.0f);
        setDayTime(15.0f);
        light->currentColor = light->noonColor;
        setLightUniforms();
        glUniformMatrix4fv(glGetUniformLocation(currentShader->program, "lightVP"), 1, GL_FALSE,
                           glm::value_ptr(glm::mat4(1.0f)));

        terrain = new Geometry(glm::mat4(1.0f), writeGrass(), SurfaceStorage::cpuOnly);
        buildTerrainLevels();
        ASSERT_NE(terrainRenderer, nullptr);
        camera = new Camera(glm::mat4(1.0f), FIELD_OF_VIEW, float(LOW_WIDTH) / LOW_HEIGHT, 0.2f, 200.0f);
        target = std::make_unique<SceneTarget>();
    }

    void TearDown() override
    {
        target.reset();
        delete ssaoPostprocessor;
        ssaoPostprocessor = nullptr;
        if (madeShadowMaps)
            releaseShadowMaps();
        if (readFBO) {
            glDeleteFramebuffers(1, &readFBO);
            glDeleteTextures(1, &readTexture);
        }
        if (physicsWorld) {
            destroyPhysics();
            delete physicsWorld;
            physicsWorld = nullptr;
        }
        delete terrainRenderer;
        terrainRenderer = nullptr;
        delete terrain;
        terrain = nullptr;
        carrots.clear();
        shrubs.clear();
        trees.clear();
        if (player) {
            delete player;   // also deletes the camera it holds
            player = nullptr;
            camera = nullptr;
        }
        delete camera;
        camera = nullptr;
        delete light;
        light = nullptr;
        releaseLitPrograms();
        delete blinnPhongShader;
        blinnPhongShader = nullptr;
        currentShader = nullptr;
        loadedTextures.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (saved)
            saved->restore();
    }

    void setUniform(const char* name, const glm::vec3& v)
    {
        glUniform3f(glGetUniformLocation(currentShader->program, name), v.x, v.y, v.z);
    }

    // The sun's inputs on the current program, as the frame sets them.
    void setLightUniforms()
    {
        const glm::vec3 color = light->currentColor;
        setUniform("light.position", light->position());
        setUniform("light.ambient", 0.3f * color);
        setUniform("light.diffuse", color);
        setUniform("light.specular", 0.8f * color);
        setUniform("material.specular", glm::vec3(0.2f));
    }

    // Percentage-closer shadows from here on: the maps (made by this test unless they exist)
    // and the lit program of that setting.
    void useShadowMaps()
    {
        if (shadowMapFBO == 0) {
            initShadowMaps();
            madeShadowMaps = true;
        }
        useShadows = true;
        currentShader = litProgram();
        glUseProgram(currentShader->program);
        setLightUniforms();
    }

    // drawFrame after the frame's shadow pass while shadows are on, over the world as it is
    // now (the still map drawn afresh).
    Pixels drawShadowedFrame(int width, int height)
    {
        if (useShadows) {
            invalidateStillShadows();
            glm::mat4 lightVP(1.0f);
            renderShadowMap(lightVP);
            // The shadow pass leaves its own program current, as the frame expects.
            currentShader = litProgram();
            glUseProgram(currentShader->program);
            glUniformMatrix4fv(glGetUniformLocation(currentShader->program, "lightVP"), 1, GL_FALSE,
                               glm::value_ptr(lightVP));
            bindShadowMaps(currentShader->program);
        }
        return drawFrame(width, height);
    }

    // The sun's day at this many seconds from dawn (what the carrots' bob and turn follow).
    void setDayTime(float seconds)
    {
        const float quarter = light->cycleDuration * 0.25f;
        light->phase = static_cast<int>(seconds / quarter) % 4;
        light->phaseTime = std::fmod(seconds, quarter);
    }

    // The skunk, at position and facing +z, with the scene camera it takes over.
    void makeSkunk(const glm::vec3& position)
    {
        player = new Player(skunkAt(position), camera, window, SKUNK_MODEL);
        ASSERT_FALSE(player->surfaces.empty());
    }

    // The scene camera (and the skunk's frame matrices) at eye, looking at target.
    void lookFrom(const glm::vec3& eye, const glm::vec3& lookAt, int width, int height)
    {
        const glm::mat4 view = glm::lookAt(eye, lookAt, glm::vec3(0.0f, 1.0f, 0.0f));
        camera->aspectRatio = float(width) / float(height);
        camera->setModelMatrix(glm::inverse(view));
        if (player) {
            player->viewMatrix = view;
            player->projectionMatrix =
                glm::perspective(camera->fieldOfView, camera->aspectRatio, camera->nearPlane, camera->farPlane);
        }
    }

    // One lit pass into the scene target at width x height, resolved and read back.
    Pixels drawFrame(int width, int height)
    {
        if (target->width != width || target->height != height) {
            target->resize(width, height);
            if (readFBO) {
                glDeleteFramebuffers(1, &readFBO);
                glDeleteTextures(1, &readTexture);
            }
            // On a unit no pass reads, so that the shadow map stays bound where it is.
            glActiveTexture(GL_TEXTURE5);
            glGenTextures(1, &readTexture);
            glBindTexture(GL_TEXTURE_2D, readTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            glActiveTexture(GL_TEXTURE0);
            glGenFramebuffers(1, &readFBO);
            glBindFramebuffer(GL_FRAMEBUFFER, readFBO);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, readTexture, 0);
        }
        glUseProgram(currentShader->program);
        target->bind();
        renderScene();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target->multisampleFBO);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFBO);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, readFBO);
        const Pixels frame = readFramebuffer(width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return frame;
    }

    // The window pixel that a world point lands on.
    glm::ivec2 pixelOf(const glm::vec3& world, int width, int height) const
    {
        const glm::vec4 clip = sceneProjectionMatrix() * sceneViewMatrix() * glm::vec4(world, 1.0f);
        const glm::vec3 ndc = glm::vec3(clip) / clip.w;
        return glm::ivec2(int((ndc.x * 0.5f + 0.5f) * width), int((ndc.y * 0.5f + 0.5f) * height));
    }

    std::unique_ptr<SceneTarget> target;
    bool madeShadowMaps = false;   // by this test, which releases them
    GLuint readFBO = 0;
    GLuint readTexture = 0;
    std::optional<SavedGlobals> saved;
};

// Pixels where frame differs from background by more than a faint blend: what an object covers.
int coveredPixels(const Pixels& frame, const Pixels& background)
{
    int count = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            count += channelDifference(frame, background, x, y) > 24 ? 1 : 0;
    return count;
}

// A carrot 20 units away at the 35 % scale of a 1280 x 768 window: drawn as any other object
// it is a few dull pixels; as a carrot it covers more pixels, many of them bright orange.
TEST_F(VisibilityTest, AFarCarrotAtTheLowestScaleIsABrightOrangePoint)
{
    const std::shared_ptr<Geometry> carrot = std::make_shared<Geometry>(at(glm::vec3(0.0f)), CARROT_MODEL);
    ASSERT_FALSE(carrot->surfaces.empty());
    lookFrom(glm::vec3(0.0f, 2.0f, 20.0f), glm::vec3(0.0f, 0.4f, 0.0f), LOW_WIDTH, LOW_HEIGHT);

    const Pixels grass = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    trees.push_back(carrot);
    const Pixels plain = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    trees.clear();
    carrots.push_back(carrot);
    const Pixels shown = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    EXPECT_TRUE(writePng(testOutputPath("visibility/far_carrot_35_plain.png"), plain));
    EXPECT_TRUE(writePng(testOutputPath("visibility/far_carrot_35_shown.png"), shown));

    const int plainCovered = coveredPixels(plain, grass);
    const int shownCovered = coveredPixels(shown, grass);
    const int plainBright = countPixels(plain, brightOrange);
    const int shownBright = countPixels(shown, brightOrange);
    std::printf("carrot at 20 units, %dx%d: pixels covered %d plain, %d shown; bright orange %d plain, %d shown\n",
                LOW_WIDTH, LOW_HEIGHT, plainCovered, shownCovered, plainBright, shownBright);
    EXPECT_GE(plainCovered, 2) << "the plain carrot is in view";
    EXPECT_GE(shownCovered, 2 * plainCovered + 6);
    EXPECT_GE(shownBright, 6);
    EXPECT_GE(shownBright, 3 * plainBright + 6);
}

// Close by, a carrot already covers many pixels: its least size on the screen does not grow it,
// it only floats and turns.
TEST_F(VisibilityTest, ANearCarrotKeepsItsSize)
{
    const std::shared_ptr<Geometry> carrot = std::make_shared<Geometry>(at(glm::vec3(0.0f)), CARROT_MODEL);
    lookFrom(glm::vec3(0.0f, 1.2f, 3.0f), glm::vec3(0.0f, 0.3f, 0.0f), LOW_WIDTH, LOW_HEIGHT);
    const Pixels grass = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    trees.push_back(carrot);
    const int plain = coveredPixels(drawFrame(LOW_WIDTH, LOW_HEIGHT), grass);
    trees.clear();
    carrots.push_back(carrot);
    const Pixels shownFrame = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    const int shown = coveredPixels(shownFrame, grass);
    EXPECT_TRUE(writePng(testOutputPath("visibility/near_carrot_35_shown.png"), shownFrame));
    std::printf("carrot at 3 units: pixels covered %d plain, %d shown\n", plain, shown);
    ASSERT_GT(plain, 100);
    EXPECT_LT(shown, plain * 3 / 2);
    EXPECT_GT(shown, plain * 2 / 3);
}

// The lit pass leaves a carrot out only where its drawn pose lies wholly outside the view. Looking
// up by half the field of view, the view's lower edge runs level 0.72 over the ground: a carrot
// 3 units ahead lies wholly under it where it stands (its bounds reach 0.65 up), so drawn as any
// other object it is left out, but as a carrot it floats at least 0.22 higher and its blades show
// in the view. A carrot behind the eye is not sent at all, at any level.
TEST_F(VisibilityTest, ALitCarrotIsLeftOutOnlyWhereItsDrawnPoseIsOutOfView)
{
    const std::shared_ptr<Geometry> carrot = std::make_shared<Geometry>(at(glm::vec3(0.0f)), CARROT_MODEL);
    ASSERT_FALSE(carrot->surfaces.empty());
    carrot->levels = ModelLevels::load(CARROT_MODEL, carrot->surfaces, &carrotLevelCounters);
    ASSERT_TRUE(carrot->levels);
    const Surface& surface = *carrot->surfaces.front();
    ASSERT_LT(surface.center.y + glm::distance(surface.center, surface.boundPoint), 0.7f);
    const float halfView = 0.5f * FIELD_OF_VIEW;
    const glm::vec3 eye(0.0f, 0.72f, 3.0f);
    lookFrom(eye, eye + glm::vec3(0.0f, std::sin(halfView), -std::cos(halfView)), LOW_WIDTH, LOW_HEIGHT);
    const Pixels grass = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    trees.push_back(carrot);
    const int plain = coveredPixels(drawFrame(LOW_WIDTH, LOW_HEIGHT), grass);
    trees.clear();
    carrots.push_back(carrot);
    const unsigned long long sentBefore = carrotLevelCounters.triangles;
    const Pixels shownFrame = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    const unsigned long long sentInView = carrotLevelCounters.triangles - sentBefore;
    const int shown = coveredPixels(shownFrame, grass);
    EXPECT_TRUE(writePng(testOutputPath("visibility/carrot_under_the_view_shown.png"), shownFrame));
    std::printf("carrot under the view's edge: pixels covered %d plain, %d shown\n", plain, shown);
    EXPECT_EQ(plain, 0);
    EXPECT_GT(shown, 0);
    EXPECT_GT(sentInView, 0u);

    carrot->setModelMatrix(at(glm::vec3(0.0f, 0.0f, 8.0f)));
    const unsigned long long behindBefore = carrotLevelCounters.triangles;
    drawFrame(LOW_WIDTH, LOW_HEIGHT);
    EXPECT_EQ(carrotLevelCounters.triangles, behindBefore);
    carrots.clear();
}

// The skunk in a bush, seen by the skunk's camera from behind (6 back, 2 up): drawn plainly the
// bush hides it whole; as a bush it opens in front of the skunk, whose pixels then show the
// skunk (in its own colours, when nothing shades it: the bush's shadow darkens it otherwise),
// and the rest of the bush stays as it was. Pictures under the name given.
void skunkInABushShowsThroughIt(VisibilityTest& test, const std::string& name, bool skunkInTheSun)
{
    const int width = 480, height = 288;
    const std::shared_ptr<Geometry> bush = std::make_shared<Geometry>(at(glm::vec3(0.0f), 1.25f), BUSH_MODEL);
    ASSERT_FALSE(bush->surfaces.empty());
    test.makeSkunk(glm::vec3(0.0f));
    test.lookFrom(glm::vec3(0.0f, 2.0f, -6.0f), glm::vec3(0.0f, 0.4f, 0.0f), width, height);

    // The skunk in the bush drawn as a tree, then as a bush.
    trees.push_back(bush);
    const Pixels plain = test.drawShadowedFrame(width, height);
    trees.clear();
    shrubs.push_back(bush);
    const Pixels shown = test.drawShadowedFrame(width, height);
    EXPECT_TRUE(writePng(testOutputPath("visibility/" + name + "_plain.png"), plain));
    EXPECT_TRUE(writePng(testOutputPath("visibility/" + name + "_shown.png"), shown));
    // The skunk alone, then the grass alone, without shadows, for the skunk's own pixels (its
    // body, not the shadow it casts).
    shrubs.clear();
    const bool shadows = useShadows;
    useShadows = false;
    currentShader = litProgram();
    glUseProgram(currentShader->program);
    test.setLightUniforms();
    const Pixels alone = test.drawFrame(width, height);
    Player* const skunk = player;
    player = nullptr;
    const Pixels grass = test.drawFrame(width, height);
    player = skunk;
    useShadows = shadows;

    // The skunk's pixels that the plain bush hides (drawn unlike the skunk), and how many of
    // them the bush drawn as a bush shows in the skunk's own colours; the bush's pixels off the
    // skunk, and how many of them are drawn as before.
    int skunkPixels = 0, hiddenPixels = 0, shownSkunk = 0, opened = 0, bushPixels = 0, bushKept = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (channelDifference(alone, grass, x, y) > 24) {
                ++skunkPixels;
                if (channelDifference(plain, alone, x, y) > 24) {
                    ++hiddenPixels;
                    shownSkunk += channelDifference(shown, alone, x, y) <= 16 ? 1 : 0;
                    opened += channelDifference(shown, plain, x, y) > 24 ? 1 : 0;
                }
            } else if (channelDifference(plain, alone, x, y) > 24) {
                ++bushPixels;
                bushKept += channelDifference(shown, plain, x, y) <= 4 ? 1 : 0;
            }
        }
    std::printf("%s: skunk pixels %d, %d of them hidden by the plain bush, %d of those in the skunk's colours and %d "
                "unlike the plain bush; bush pixels off the skunk %d, %d unchanged\n",
                name.c_str(), skunkPixels, hiddenPixels, shownSkunk, opened, bushPixels, bushKept);
    ASSERT_GT(skunkPixels, 200) << "the skunk covers a good part of the view";
    ASSERT_GT(bushPixels, 4000) << "the bush spreads around it";
    EXPECT_GT(hiddenPixels * 2, skunkPixels) << "drawn plainly, the bush hides the skunk (its dark foot can look alike)";
    EXPECT_GT(opened * 10, hiddenPixels * 6) << "the bush opens where the skunk is";
    EXPECT_GT(bushKept * 10, bushPixels * 6) << "the bush around it is drawn as before";
    const glm::ivec2 centre = test.pixelOf(glm::vec3(0.0f, 0.4f, 0.0f), width, height);
    EXPECT_GT(channelDifference(plain, alone, centre.x, centre.y), 16);
    EXPECT_GT(channelDifference(shown, plain, centre.x, centre.y), 16);
    if (skunkInTheSun) {
        // In the skunk's own colours, its centre too.
        EXPECT_GT(shownSkunk * 10, hiddenPixels * 7) << "most of the skunk shows through the bush";
        EXPECT_LE(channelDifference(shown, alone, centre.x, centre.y), 16);
    }
}

TEST_F(VisibilityTest, TheSkunkInABushShowsThroughIt)
{
    skunkInABushShowsThroughIt(*this, "skunk_in_bush", true);
}

// With shadows, where the bush's inside is drawn by a program of its own (without the shadow
// lookup, which it does not need), and the skunk sits in the bush's shadow.
TEST_F(VisibilityTest, TheSkunkInABushShowsThroughItWithShadows)
{
    useShadowMaps();
    ASSERT_NE(bushInsideProgramFor(currentShader), looksProgramFor(currentShader));
    ASSERT_NE(bushInsideProgramFor(currentShader), nullptr);
    skunkInABushShowsThroughIt(*this, "skunk_in_bush_shadows", false);
}

// The eye inside a bush, the skunk ahead of it: drawn plainly, the bush's outer skin is seen
// from inside (culled) and its berries float in the view; as a bush, it is not drawn at all,
// and the view is the view without it.
TEST_F(VisibilityTest, AnEyeInsideABushSeesOut)
{
    const int width = 320, height = 192;
    const std::shared_ptr<Geometry> bush = std::make_shared<Geometry>(at(glm::vec3(0.0f), 1.25f), BUSH_MODEL);
    makeSkunk(glm::vec3(0.0f, 0.0f, 4.0f));
    lookFrom(glm::vec3(0.0f, 0.9f, -0.3f), glm::vec3(0.0f, 0.4f, 4.0f), width, height);

    const Pixels without = drawFrame(width, height);
    trees.push_back(bush);
    const Pixels plain = drawFrame(width, height);
    trees.clear();
    shrubs.push_back(bush);
    const Pixels shown = drawFrame(width, height);
    EXPECT_TRUE(writePng(testOutputPath("visibility/eye_in_bush_plain.png"), plain));
    EXPECT_TRUE(writePng(testOutputPath("visibility/eye_in_bush_shown.png"), shown));

    const auto differing = [&](const Pixels& a) {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += channelDifference(a, without, x, y) > 8 ? 1 : 0;
        return count;
    };
    const int plainDiffers = differing(plain), shownDiffers = differing(shown);
    std::printf("eye inside a bush: pixels unlike the view without it %d plain, %d shown\n", plainDiffers, shownDiffers);
    EXPECT_GT(plainDiffers, 200) << "the eye is inside the bush, whose bits show when drawn plainly";
    EXPECT_EQ(shownDiffers, 0);
}

// A bush faded out around the eye is left out of the lit pass alone: it still casts its
// shadow on the ground under it.
TEST_F(VisibilityTest, ABushFadedAroundTheEyeStillCastsItsShadow)
{
    const int width = 320, height = 192;
    useShadowMaps();
    makeSkunk(glm::vec3(0.0f, 0.0f, 4.0f));
    lookFrom(glm::vec3(0.0f, 0.9f, -0.3f), glm::vec3(0.0f, 0.4f, 4.0f), width, height);

    const Pixels without = drawShadowedFrame(width, height);
    EXPECT_TRUE(writePng(testOutputPath("visibility/eye_without_bush_shadowed.png"), without));
    shrubs.push_back(std::make_shared<Geometry>(at(glm::vec3(0.0f), 1.25f), BUSH_MODEL));
    const Pixels faded = drawShadowedFrame(width, height);
    EXPECT_TRUE(writePng(testOutputPath("visibility/eye_in_bush_shadowed.png"), faded));

    // The grass just ahead of the eye, under the bush and in its shadow.
    const glm::ivec2 ground = pixelOf(glm::vec3(0.0f, 0.0f, 1.2f), width, height);
    ASSERT_GE(ground.y, 0);
    const int open = without.at(ground.x, ground.y, 1), shaded = faded.at(ground.x, ground.y, 1);
    std::printf("grass under the bush around the eye: green %d without the bush, %d with it\n", open, shaded);
    EXPECT_LT(shaded * 10, open * 8) << "the bush's shadow is on the grass";
}

// The occlusion's geometry pass draws carrots and bushes where they stand, as any other
// object: what it reads is the world, not the lit pass's look of it.
TEST_F(VisibilityTest, TheOcclusionPositionsAreThoseOfTheWorldAsItStands)
{
    const int width = 160, height = 96;
    const std::shared_ptr<Geometry> carrot = std::make_shared<Geometry>(at(glm::vec3(0.0f, 0.0f, 1.0f)), CARROT_MODEL);
    const std::shared_ptr<Geometry> bush = std::make_shared<Geometry>(at(glm::vec3(0.0f), 1.25f), BUSH_MODEL);
    makeSkunk(glm::vec3(0.0f));
    lookFrom(glm::vec3(0.0f, 2.0f, -6.0f), glm::vec3(0.0f, 0.4f, 0.0f), width, height);
    ssaoPostprocessor = new SSAOPostprocessor(width, height);
    const auto positions = [&] {
        renderSSAOGeometry();
        std::vector<float> texels(static_cast<size_t>(ssaoPostprocessor->targetWidth) * ssaoPostprocessor->targetHeight * 3);
        glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->viewPosTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    };
    trees = {carrot, bush};
    const std::vector<float> plain = positions();
    trees.clear();
    carrots = {carrot};
    shrubs = {bush};
    const std::vector<float> looked = positions();
    ASSERT_EQ(plain.size(), looked.size());
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        differing += plain[i] != looked[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    // ...while the lit pass draws them otherwise.
    trees = {carrot, bush};
    carrots.clear();
    shrubs.clear();
    const Pixels plainFrame = drawFrame(width, height);
    trees.clear();
    carrots = {carrot};
    shrubs = {bush};
    EXPECT_GT(coveredPixels(drawFrame(width, height), plainFrame), 20);
}

// Drawing reads the game and changes none of it: the carrots', the bush's and the skunk's
// matrices and the colliders' transforms are what they were, whatever time of day the carrots
// bob and turn at, while the drawn carrot does move between two times of day.
TEST_F(VisibilityTest, DrawingChangesNoGameState)
{
    const int width = 320, height = 192;
    carrots.push_back(std::make_shared<Geometry>(at(glm::vec3(0.6f, 0.0f, 2.0f)), CARROT_MODEL));
    carrots.push_back(std::make_shared<Geometry>(at(glm::vec3(-1.5f, 0.0f, 1.0f)), CARROT_MODEL));
    shrubs.push_back(std::make_shared<Geometry>(at(glm::vec3(0.0f), 1.25f), BUSH_MODEL));
    makeSkunk(glm::vec3(0.0f));
    physicsWorld = new PhysicsWorld(player);
    physicsWorld->createDynamicsWorld();
    for (const auto& carrot : carrots)
        physicsWorld->addCarrotCollider(0.3f, carrot.get());
    physicsWorld->addBushCollider(2.0f, shrubs.front().get());
    lookFrom(glm::vec3(0.0f, 2.0f, -6.0f), glm::vec3(0.0f, 0.4f, 0.0f), width, height);

    struct State {
        std::vector<glm::mat4> matrices;
        std::vector<btTransform> bodies;
        float sunPhaseTime;
        bool hidden;
    };
    const auto state = [&] {
        State s;
        for (const auto& object : {carrots[0], carrots[1], shrubs[0]}) {
            s.matrices.push_back(object->modelMatrix);
            s.matrices.push_back(object->inverseModelMatrix);
        }
        s.matrices.push_back(player->modelMatrix);
        s.matrices.push_back(player->inverseModelMatrix);
        s.matrices.push_back(player->viewMatrix);
        for (btRigidBody* body : physicsWorld->carrotBodies)
            s.bodies.push_back(body->getWorldTransform());
        for (btRigidBody* body : physicsWorld->bushBodies)
            s.bodies.push_back(body->getWorldTransform());
        s.sunPhaseTime = light->phaseTime;
        s.hidden = player->isHidden;
        return s;
    };
    const State before = state();
    ASSERT_EQ(before.bodies.size(), 3u);

    setDayTime(15.0f);
    const Pixels early = drawFrame(width, height);
    setDayTime(16.5f);
    const Pixels later = drawFrame(width, height);
    const State after = state();
    setDayTime(15.0f);
    const Pixels earlyAgain = drawFrame(width, height);

    for (size_t i = 0; i < before.matrices.size(); ++i)
        EXPECT_EQ(before.matrices[i], after.matrices[i]) << "matrix " << i;
    for (size_t i = 0; i < before.bodies.size(); ++i) {
        EXPECT_EQ(before.bodies[i].getOrigin(), after.bodies[i].getOrigin()) << "body " << i;
        EXPECT_EQ(before.bodies[i].getBasis(), after.bodies[i].getBasis()) << "body " << i;
    }
    EXPECT_EQ(before.hidden, after.hidden);

    int moved = 0, repeated = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            moved += channelDifference(early, later, x, y) > 24 ? 1 : 0;
            repeated += channelDifference(early, earlyAgain, x, y) > 0 ? 1 : 0;
        }
    EXPECT_GT(moved, 10) << "the carrots bob and turn with the time of day";
    EXPECT_EQ(repeated, 0) << "the same time of day draws the same picture";
}

// The looks are the looks program's work alone: the lit pass's own program has none of it (so
// every other pixel costs what it did), and it is the program in use again after the traversal
// has drawn carrots and a bush with the looks program.
TEST_F(VisibilityTest, TheLooksAreDrawnByTheirOwnProgramAndTheLitProgramIsCurrentAfter)
{
    Shader* const looks = looksProgramFor(currentShader);
    ASSERT_NE(looks, nullptr);
    EXPECT_EQ(looksProgramFor(blinnPhongShader), nullptr) << "the every-setting program draws everything plainly";
    for (const char* name : {"highlight", "cutaway", "fade", "seeThroughTarget", "seeThroughRadius"}) {
        EXPECT_EQ(glGetUniformLocation(currentShader->program, name), -1) << name;
        EXPECT_NE(glGetUniformLocation(looks->program, name), -1) << name;
    }

    carrots.push_back(std::make_shared<Geometry>(at(glm::vec3(0.0f, 0.0f, 2.0f)), CARROT_MODEL));
    shrubs.push_back(std::make_shared<Geometry>(at(glm::vec3(0.0f), 1.25f), BUSH_MODEL));
    makeSkunk(glm::vec3(0.0f));
    lookFrom(glm::vec3(0.0f, 2.0f, -6.0f), glm::vec3(0.0f, 0.4f, 0.0f), 160, 96);
    target->resize(160, 96);
    target->bind();
    renderScene();
    GLint inUse = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(static_cast<GLuint>(inUse), currentShader->program);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "a cut bush's inner faces were drawn, and culling is back";
    // The looks program took the frame's light from the lit program.
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    glGetUniformfv(looks->program, glGetUniformLocation(looks->program, "light.ambient"), ambient);
    EXPECT_FLOAT_EQ(ambient[1], 0.3f * light->noonColor.g);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

namespace {
double scriptedNow = 0.0;
double scriptedClock() { return scriptedNow; }
}

// A tree walked away from in steps too small for a cut changes its level of detail at a
// distance where the coarser level's error is under a pixel, and fades: mid-fade each pixel
// shows one level or the other (the dither of one and its complement), never a hole that
// both leave, and both levels show. Once the fade is over the coarser level is drawn alone.
TEST_F(VisibilityTest, ATreeChangingItsLevelFadesThroughBothWithoutHoles)
{
    // An error an earlier test of the same process left in the error flag is not this test's:
    // drawFrame checks for its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    const char* const TREE_MODEL = "../data/models/world/tree.dae";
    const std::shared_ptr<Geometry> tree = std::make_shared<Geometry>(at(glm::vec3(0.0f)), TREE_MODEL);
    ASSERT_FALSE(tree->surfaces.empty());
    tree->levels = ModelLevels::load(TREE_MODEL, tree->surfaces);
    ASSERT_TRUE(tree->levels);
    queryClock = scriptedClock;
    scriptedNow = 1.0;
    const glm::vec3 target(0.0f, 5.0f, 0.0f);

    // Away from the tree, a little at a time and a second apart (every fade over), until its
    // level changes.
    float distance = 30.0f;
    lookFrom(glm::vec3(0.0f, 5.0f, distance), target, LOW_WIDTH, LOW_HEIGHT);
    trees.push_back(tree);
    drawFrame(LOW_WIDTH, LOW_HEIGHT);
    ASSERT_EQ(tree->cameraLevel.level, 0);
    while (tree->cameraLevel.level == 0 && distance < 190.0f) {
        lookFrom(glm::vec3(0.0f, 5.0f, distance), target, LOW_WIDTH, LOW_HEIGHT);
        scriptedNow += 1.0;
        drawFrame(LOW_WIDTH, LOW_HEIGHT);
        distance += 3.0f;
    }
    ASSERT_GT(tree->cameraLevel.level, 0) << "no change of level out to " << distance;
    std::printf("level 0 -> %d at %.0f units\n", tree->cameraLevel.level, distance - 3.0f);
    ASSERT_EQ(tree->cameraLevel.fadingFrom, 0);

    // The frame that took the change still shows level 0 whole; half-way through the fade,
    // both; after it, the new level alone.
    const Pixels start = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    scriptedNow += 0.5 * LEVEL_FADE_SECONDS;
    const Pixels middle = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    scriptedNow += LEVEL_FADE_SECONDS;
    const Pixels after = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    EXPECT_EQ(tree->cameraLevel.fadingFrom, -1);
    trees.clear();
    const Pixels grass = drawFrame(LOW_WIDTH, LOW_HEIGHT);
    EXPECT_TRUE(writePng(testOutputPath("visibility/level_fade_start.png"), start));
    EXPECT_TRUE(writePng(testOutputPath("visibility/level_fade_middle.png"), middle));
    EXPECT_TRUE(writePng(testOutputPath("visibility/level_fade_after.png"), after));

    int both = 0, holes = 0, likeStart = 0, likeAfter = 0;
    for (int y = 0; y < LOW_HEIGHT; ++y)
        for (int x = 0; x < LOW_WIDTH; ++x) {
            const bool inStart = channelDifference(start, grass, x, y) > 24;
            const bool inAfter = channelDifference(after, grass, x, y) > 24;
            if (!inStart || !inAfter)
                continue;
            ++both;
            holes += channelDifference(middle, grass, x, y) > 24 ? 0 : 1;
            const int fromStart = channelDifference(middle, start, x, y), fromAfter = channelDifference(middle, after, x, y);
            if (fromStart != fromAfter) {
                likeStart += fromStart < fromAfter ? 1 : 0;
                likeAfter += fromAfter < fromStart ? 1 : 0;
            }
        }
    std::printf("%d pixels of the tree at both levels: %d holes mid-fade, %d like level 0, %d like the new level\n", both,
                holes, likeStart, likeAfter);
    ASSERT_GT(both, 60);
    EXPECT_LE(holes, both / 100);
    EXPECT_GT(likeStart, both / 20);
    EXPECT_GT(likeAfter, both / 20);
}
