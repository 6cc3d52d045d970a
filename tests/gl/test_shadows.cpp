// Shadow maps on the real driver: the map's objects, its contents, the shadows the lit pass
// draws from it under percentage-closer and variance filtering, and the debug view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GLTestContext.h"
#include "app/Placement.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SceneRenderer.h"
#include "render/ShadowMaps.h"
#include "render/TerrainRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::string fixture(const std::string& name) { return sourcePath("tests/fixtures/render/" + name); }

glm::mat4 placed(const glm::vec3& position, const glm::vec3& scale = glm::vec3(1.0f))
{
    return glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
}

int brightness(const Pixels& pixels, const glm::ivec2& p)
{
    return pixels.at(p.x, p.y, 0) + pixels.at(p.x, p.y, 1) + pixels.at(p.x, p.y, 2);
}

// The three shadow settings of the keyboard cycle.
enum class Mode { Off, PCF, VSM };
const char* modeName(Mode mode) { return mode == Mode::Off ? "off" : mode == Mode::PCF ? "pcf" : "vsm"; }

// A world under the sun at its start position (-100, 150, 0): shadows fall towards +x.
class ShadowTest : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!requireGL())
            GTEST_SKIP();
        useRunWideGlState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        windowWidth = kWidth;
        windowHeight = kHeight;
        glViewport(0, 0, kWidth, kHeight);
        drawWireframe = false;
        useTransparency = false;
        useFrustumCulling = false;
        useSSAO = false;
        debugShadowMap = false;
        textureSamplingMode = 5;

        // The map and its programs are made once per run, as in the game.
        if (shadowMapFBO == 0)
            initShadowMaps();
        blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                                      "../VORDELK/shaders/textured_blinnphong.frag");
        // Grey enough that lit white ground stays below full white, so any darkening shows.
        light = new Light(placed(lightStartPosition), lightNoonPosition, glm::vec3(0.6f), glm::vec3(0.6f), 60.0f);
        camera = new Camera(glm::mat4(1.0f), glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 300.0f);
        lookFrom(glm::vec3(2.0f, 7.0f, 12.0f), glm::vec3(1.0f, 0.0f, 0.0f));

        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glGenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

        // The terrain as the world builds it: kept on the CPU, drawn by its renderer alone.
        terrain = new Geometry(glm::mat4(1.0f), fixture("ground.obj"), SurfaceStorage::cpuOnly);
        buildTerrainLevels();
        // Every test builds a world of its own: nothing of the last one's still map may stay.
        invalidateStillShadows();
    }

    void TearDown() override
    {
        delete terrainRenderer;
        terrainRenderer = nullptr;
        delete terrain;
        delete cave;
        delete eagle;
        terrain = nullptr;
        cave = nullptr;
        eagle = nullptr;
        carrots.clear();
        trees.clear();
        shrubs.clear();
        delete camera;
        camera = nullptr;
        delete light;
        light = nullptr;
        delete blinnPhongShader;
        blinnPhongShader = nullptr;
        currentShader = nullptr;
        if (whiteTexture)
            glDeleteTextures(1, &whiteTexture);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void lookFrom(const glm::vec3& eye, const glm::vec3& target)
    {
        camera->setModelMatrix(glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f))));
    }

    glm::ivec2 pixelOf(const glm::vec3& world, int width = kWidth, int height = kHeight) const
    {
        const glm::vec4 clip = sceneProjectionMatrix() * sceneViewMatrix() * glm::vec4(world, 1.0f);
        const glm::vec3 ndc = glm::vec3(clip) / clip.w;
        return glm::ivec2(int((ndc.x * 0.5f + 0.5f) * width), int((ndc.y * 0.5f + 0.5f) * height));
    }

    // One frame as the frame loop draws it: shadow pass when on, the lit program's per-frame
    // uniforms, the lit pass into the bound framebuffer (the window unless target is given).
    void renderFrame(Mode mode, GLuint target = 0)
    {
        useShadows = mode != Mode::Off;
        useVSM = mode == Mode::VSM;
        lightVP = glm::mat4(1.0f);
        invalidateStillShadows();   // the tests change the world between frames
        if (useShadows)
            renderShadowMap(lightVP);
        glBindFramebuffer(GL_FRAMEBUFFER, target);

        currentShader = blinnPhongShader;
        glUseProgram(currentShader->program);
        const GLuint program = currentShader->program;
        const glm::vec3 color = light->currentColor;
        const glm::vec3 position = light->position();
        glUniform3f(glGetUniformLocation(program, "material.specular"), 0.2f, 0.2f, 0.2f);
        glUniform3f(glGetUniformLocation(program, "light.position"), position.x, position.y, position.z);
        glUniform3fv(glGetUniformLocation(program, "light.ambient"), 1, glm::value_ptr(0.3f * color));
        glUniform3fv(glGetUniformLocation(program, "light.diffuse"), 1, glm::value_ptr(color));
        glUniform3fv(glGetUniformLocation(program, "light.specular"), 1, glm::value_ptr(0.8f * color));
        glUniformMatrix4fv(glGetUniformLocation(program, "viewMat"), 1, GL_FALSE, glm::value_ptr(sceneViewMatrix()));
        glUniformMatrix4fv(glGetUniformLocation(program, "lightVP"), 1, GL_FALSE, glm::value_ptr(lightVP));
        bindShadowMaps(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        renderScene();
    }

    // The depth that the current mode's map holds at the texel a world point falls on.
    float depthAt(const glm::vec3& world) const
    {
        const glm::ivec2 texel = texelOf(world);
        return useVSM ? momentsAtTexel(texel.x, texel.y).x : depthAtTexel(texel.x, texel.y);
    }

    glm::ivec2 texelOf(const glm::vec3& world) const
    {
        const glm::vec4 clip = lightVP * glm::vec4(world, 1.0f);
        return glm::ivec2(int((clip.x * 0.5f + 0.5f) * SHADOW_MAP_SIZE), int((clip.y * 0.5f + 0.5f) * SHADOW_MAP_SIZE));
    }

    // The percentage-closer map's depth at a texel.
    float depthAtTexel(int x, int y) const
    {
        float depth = -1.0f;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, shadowMapFBO);
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return depth;
    }

    // The variance mode's moments at a texel.
    glm::vec2 momentsAtTexel(int x, int y) const
    {
        float texel[2] = {-1.0f, -1.0f};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, shadowMomentsFBO);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, y, 1, 1, GL_RG, GL_FLOAT, texel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return glm::vec2(texel[0], texel[1]);
    }

    glm::mat4 lightVP = glm::mat4(1.0f);
    GLuint whiteTexture = 0;
};

// Light-space depth (0 at the near plane, 1 at the far plane) of a world point.
float lightDepth(const glm::mat4& lightVP, const glm::vec3& world)
{
    return (lightVP * glm::vec4(world, 1.0f)).z * 0.5f + 0.5f;
}

GLint levelParameter(GLuint texture, GLint level, GLenum name)
{
    GLint value = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

TEST_F(ShadowTest, MapsAreBuiltWithADepthBufferSoTheNearestSurfaceCanWin)
{
    ASSERT_NE(depthShader, nullptr);
    ASSERT_NE(quadDebugShader, nullptr);
    ASSERT_NE(depthShaderVSM, nullptr);
    ASSERT_NE(shadowBlurShader, nullptr);

    // The percentage-closer map is one depth texture, read by comparison, without smaller
    // levels, and the whole depth attachment of its framebuffer.
    EXPECT_EQ(levelParameter(shadowMapTexture, 0, GL_TEXTURE_WIDTH), 2048);
    EXPECT_EQ(levelParameter(shadowMapTexture, 0, GL_TEXTURE_HEIGHT), 2048);
    EXPECT_EQ(levelParameter(shadowMapTexture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(levelParameter(shadowMapTexture, 1, GL_TEXTURE_WIDTH), 0);
    GLint compareMode = 0, compareFunction = 0;
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &compareFunction);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(compareMode, GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(compareFunction, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMapFBO);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint type = 0, name = 0, colourType = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colourType);
    EXPECT_EQ(type, GL_TEXTURE);
    EXPECT_EQ(static_cast<unsigned int>(name), shadowMapTexture);
    EXPECT_EQ(colourType, GL_NONE);

    // The still map beside it: the same depth texture, its framebuffer's only attachment.
    EXPECT_EQ(levelParameter(stillShadowMapTexture, 0, GL_TEXTURE_WIDTH), 2048);
    EXPECT_EQ(levelParameter(stillShadowMapTexture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
    glBindFramebuffer(GL_FRAMEBUFFER, stillShadowMapFBO);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    EXPECT_EQ(static_cast<unsigned int>(name), stillShadowMapTexture);

    // The variance mode's targets, made once, whenever it is first drawn: float moments of the
    // still casters and of all casters, each with a depth buffer, a half-precision blur target
    // and the blurred moments; none has smaller levels.
    prepareVarianceShadows();
    const GLuint moments = shadowMomentsTexture;
    prepareVarianceShadows();
    EXPECT_EQ(shadowMomentsTexture, moments);
    struct Expected {
        GLuint texture;
        GLint format;
    };
    for (const Expected& e : {Expected{shadowMomentsTexture, GL_RG32F}, Expected{castMomentsTexture, GL_RG32F},
                              Expected{stillMomentsTexture, GL_RG32F}, Expected{shadowBlurTexture, GL_RG16F}}) {
        EXPECT_EQ(levelParameter(e.texture, 0, GL_TEXTURE_WIDTH), 2048);
        EXPECT_EQ(levelParameter(e.texture, 0, GL_TEXTURE_HEIGHT), 2048);
        EXPECT_EQ(levelParameter(e.texture, 0, GL_TEXTURE_INTERNAL_FORMAT), e.format);
        EXPECT_EQ(levelParameter(e.texture, 1, GL_TEXTURE_WIDTH), 0);
    }
    for (GLuint fbo : {shadowMomentsFBO, castMomentsFBO, stillMomentsFBO, shadowBlurFBO}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    for (const GLuint fbo : {castMomentsFBO, stillMomentsFBO}) {
        const GLuint depthBuffer = fbo == castMomentsFBO ? shadowMapDepthBuffer : stillMomentsDepthBuffer;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(type, GL_RENDERBUFFER);
        EXPECT_EQ(static_cast<unsigned int>(name), depthBuffer);
        GLint width = 0, height = 0;
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        EXPECT_EQ(width, 2048);
        EXPECT_EQ(height, 2048);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(ShadowTest, LightViewProjectionLooksAtTheOriginFromTheSun)
{
    // From the sun's start: the origin in the middle of the map at its distance from the sun.
    const glm::mat4 start = lightViewProjection(lightStartPosition);
    const glm::vec4 origin = start * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.z * 0.5f + 0.5f, (glm::length(lightStartPosition) - 75.0f) / 175.0f, 1e-5f);
    // The footprint is 200 units wide: 100 units sideways (along z here) is the map's edge.
    EXPECT_NEAR(std::fabs((start * glm::vec4(0.0f, 0.0f, 100.0f, 1.0f)).x), 1.0f, 1e-5f);

    // Straight overhead the look-at has no up vector of its own; the matrix must stay finite.
    const glm::mat4 zenith = lightViewProjection(glm::vec3(0.0f, 150.0f, 0.0f));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(std::isfinite(zenith[c][r])) << c << "," << r;
    const glm::vec4 below = zenith * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(below.z * 0.5f + 0.5f, 75.0f / 175.0f, 1e-5f);
}

TEST_F(ShadowTest, MapHoldsLightDepthAndItsSquareAndRestoresTheWindow)
{
    for (const bool variance : {false, true}) {
        useVSM = variance;
        renderShadowMap(lightVP);
        EXPECT_EQ(lightVP, lightViewProjection(light->position()));

        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], kWidth);
        EXPECT_EQ(viewport[3], kHeight);
        GLint framebuffer = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(framebuffer, 0);

        for (const glm::vec3 point : {glm::vec3(0.0f), glm::vec3(20.0f, 0.0f, -10.0f), glm::vec3(-25.0f, 0.0f, 25.0f)}) {
            const float expected = lightDepth(lightVP, point);
            // The blurred mean passes through the half-precision blur target: 2^-11 near 0.6.
            EXPECT_NEAR(depthAt(point), expected, variance ? 5e-4f : 2e-4f)
                << point.x << "," << point.z << (variance ? " vsm" : " pcf");
            if (variance) {
                const glm::ivec2 texel = texelOf(point);
                const glm::vec2 moments = momentsAtTexel(texel.x, texel.y);
                EXPECT_NEAR(moments.y, moments.x * moments.x, 1e-5f) << point.x << "," << point.z;
            }
        }
    }
    useVSM = false;
}

// Where no caster covers the map, nothing is in front of any receiver: the map holds the
// farthest depth (moments (1, 1)), whatever colour the window was last cleared to.
TEST_F(ShadowTest, UncoveredTexelsHoldTheFarthestDepth)
{
    delete terrainRenderer;
    terrainRenderer = nullptr;
    delete terrain;
    terrain = nullptr;
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    for (const bool variance : {false, true}) {
        useVSM = variance;
        glClearColor(0.3f, 0.5f, 0.8f, 1.0f);   // a sky colour, as the lit pass leaves it
        renderShadowMap(lightVP);
        for (const glm::ivec2 texel : {glm::ivec2(0, 0), glm::ivec2(2047, 1024), glm::ivec2(300, 1700)}) {
            if (variance) {
                const glm::vec2 moments = momentsAtTexel(texel.x, texel.y);
                EXPECT_EQ(moments.x, 1.0f) << texel.x << "," << texel.y;
                EXPECT_EQ(moments.y, 1.0f) << texel.x << "," << texel.y;
            } else {
                EXPECT_EQ(depthAtTexel(texel.x, texel.y), 1.0f) << texel.x << "," << texel.y;
            }
        }
        // The box itself is in the map.
        EXPECT_NEAR(depthAt(glm::vec3(0.0f, 2.0f, 0.0f)), lightDepth(lightVP, glm::vec3(0.0f, 2.0f, 0.0f)), 3e-4f);
    }
    useVSM = false;
}

TEST_F(ShadowTest, NearestSurfaceToTheSunWinsWhateverTheDrawingOrder)
{
    // A tower drawn early (a carrot), a wide hill drawn after it (the cave) in its shadow.
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(-6.0f, 0.0f, 0.0f), glm::vec3(1.0f, 10.0f, 1.0f)),
                                                 fixture("box.obj")));
    cave = new Geometry(placed(glm::vec3(0.0f), glm::vec3(6.0f, 2.0f, 6.0f)), fixture("box.obj"));
    // The tower's top, seen from the sun, lies in front of the hill's top.
    const glm::vec3 towerTop(-6.0f, 10.0f, 0.0f);
    for (const bool variance : {false, true}) {
        useVSM = variance;
        renderShadowMap(lightVP);
        EXPECT_NEAR(depthAt(towerTop), lightDepth(lightVP, towerTop), variance ? 5e-4f : 2e-4f) << (variance ? "vsm" : "pcf");
    }
    useVSM = false;
}

class ShadowModeTest : public ShadowTest, public ::testing::WithParamInterface<Mode> {
};

TEST_P(ShadowModeTest, BoxOverGroundShadowsTheGroundBesideItWithoutAcne)
{
    // A 2-unit box at the origin; the sun from -x throws its shadow over x = 1 .. 2.3. Behind
    // it a wall 0.1 thin facing the sun, whose shadow a depth bias too large would cut off at
    // its foot.
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(4.0f, 0.0f, -6.0f), glm::vec3(0.1f, 2.0f, 3.0f)),
                                                 fixture("box.obj")));
    renderFrame(Mode::Off);
    const Pixels off = readFramebuffer(kWidth, kHeight);
    renderFrame(GetParam());
    const Pixels on = readFramebuffer(kWidth, kHeight);

    // Ground well away from the box: lit the same with and without shadows (no acne), and
    // flat ground looks the same everywhere in the sun.
    const glm::ivec2 litGround = pixelOf(glm::vec3(-2.0f, 0.0f, 2.5f));
    for (float x = -4.0f; x <= 5.0f; x += 0.5f)
        for (float z : {-2.5f, 2.5f}) {
            const glm::ivec2 p = pixelOf(glm::vec3(x, 0.0f, z));
            EXPECT_NEAR(brightness(on, p), brightness(off, p), 6) << "ground " << x << "," << z;
        }
    // The box's sunlit faces (top, and the side facing the sun) do not shadow themselves.
    for (const glm::vec3 face : {glm::vec3(0.3f, 2.0f, 0.3f), glm::vec3(-1.0f, 1.0f, 0.5f)}) {
        const glm::ivec2 p = pixelOf(face);
        EXPECT_NEAR(brightness(on, p), brightness(off, p), 6) << "face " << face.x << "," << face.y;
    }
    // In the shadow: darker than lit ground, also right at the foot of the box and of the thin
    // wall (no peter-panning).
    for (const glm::vec3 shadowed :
         {glm::vec3(1.7f, 0.0f, 0.0f), glm::vec3(1.1f, 0.0f, 0.5f), glm::vec3(4.3f, 0.0f, -6.0f)}) {
        const glm::ivec2 p = pixelOf(shadowed);
        EXPECT_NEAR(brightness(off, p), brightness(off, litGround), 15) << "shadows off at " << shadowed.x;
        EXPECT_LT(brightness(on, p) * 10, brightness(on, litGround) * 6) << "shadowed at " << shadowed.x;
    }
}

TEST_P(ShadowModeTest, TallObjectNearerTheSunShadowsTheHillDrawnAfterIt)
{
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(-6.0f, 0.0f, 0.0f), glm::vec3(1.0f, 10.0f, 1.0f)),
                                                 fixture("box.obj")));
    cave = new Geometry(placed(glm::vec3(0.0f), glm::vec3(6.0f, 2.0f, 6.0f)), fixture("box.obj"));
    lookFrom(glm::vec3(4.0f, 12.0f, 12.0f), glm::vec3(-1.0f, 2.0f, 0.0f));
    renderFrame(GetParam());
    const Pixels frame = readFramebuffer(kWidth, kHeight);
    // The tower's top throws its shadow onto the hill's top at about x = -0.7; the hill's
    // top beside that stripe is in the sun.
    const glm::ivec2 shadowed = pixelOf(glm::vec3(-1.2f, 2.0f, 0.0f));
    const glm::ivec2 lit = pixelOf(glm::vec3(-1.2f, 2.0f, 2.0f));
    EXPECT_LT(brightness(frame, shadowed) * 10, brightness(frame, lit) * 6);
}

TEST_P(ShadowModeTest, CasterJustOffScreenStillShadowsTheScreenWithCulling)
{
    // A tower 14 high at x = -10, left of the view; the sun from -x lays its shadow along the
    // ground to about x = -0.7, into the view. Culling leaves the tower out of the lit pass
    // only: the sun's pass must still draw it.
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(-10.0f, 0.0f, 0.0f), glm::vec3(1.0f, 14.0f, 1.0f)),
                                                 fixture("box.obj")));
    lookFrom(glm::vec3(3.0f, 6.0f, 6.0f), glm::vec3(3.0f, 0.0f, 0.0f));
    renderFrame(GetParam());
    const Pixels unculled = readFramebuffer(kWidth, kHeight);
    useFrustumCulling = true;
    renderFrame(GetParam());
    useFrustumCulling = false;
    const Pixels culled = readFramebuffer(kWidth, kHeight);
    EXPECT_EQ(drawnSurfaceCount, 1) << "the tower is outside the view and culled from the lit pass";

    // The shadow's tip is on screen and dark, beside ground in the sun.
    const glm::ivec2 shadowed = pixelOf(glm::vec3(-1.8f, 0.0f, 0.0f));
    const glm::ivec2 lit = pixelOf(glm::vec3(-1.8f, 0.0f, 2.0f));
    ASSERT_TRUE(shadowed.x >= 0 && shadowed.x < kWidth && shadowed.y >= 0 && shadowed.y < kHeight);
    EXPECT_LT(brightness(culled, shadowed) * 10, brightness(culled, lit) * 6);
    // And culling changes no pixel of the frame.
    EXPECT_TRUE(culled.rgb == unculled.rgb);
}

INSTANTIATE_TEST_SUITE_P(Filtering, ShadowModeTest, ::testing::Values(Mode::PCF, Mode::VSM),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(modeName(info.param)); });

TEST_F(ShadowTest, OnlyTheVarianceModeBlursTheMap)
{
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    // The texels from the box's top, across its far edge at x = 1, to the ground beyond its
    // shadow: neighbours in the map (along its vertical axis), a step apart in depth.
    useVSM = false;
    renderShadowMap(lightVP);
    const glm::ivec2 from = texelOf(glm::vec3(0.4f, 2.0f, 0.0f));
    const glm::ivec2 to = texelOf(glm::vec3(3.0f, 0.0f, 0.0f));
    ASSERT_EQ(from.x, to.x);
    const int direction = to.y > from.y ? 1 : -1;
    // The step between box top and ground is about 0.013 in map depth. The depth map keeps it
    // sharp: neighbouring texels differ by the slope of a surface (under 1e-3 here) or by the
    // whole step at once, never by a part of it.
    int steps = 0, partSteps = 0;
    for (int y = from.y; y != to.y; y += direction) {
        const float jump = std::fabs(depthAtTexel(from.x, y + direction) - depthAtTexel(from.x, y));
        steps += jump > 1e-2f ? 1 : 0;
        partSteps += jump > 1e-3f && jump <= 1e-2f ? 1 : 0;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(partSteps, 0);
    // Blurred, the moments' variance reaches a good part of the step squared.
    useVSM = true;
    renderShadowMap(lightVP);
    float largest = 0.0f;
    for (int y = from.y; y != to.y; y += direction) {
        const glm::vec2 moments = momentsAtTexel(from.x, y);
        largest = std::max(largest, moments.y - moments.x * moments.x);
    }
    EXPECT_GT(largest, 1e-5f);
    useVSM = false;
}

// The seconds a sun starting from start takes to turn by angle (radians) as seen from the
// origin, which the light's view looks at. The sun travels a straight path from start to noon
// at an even pace, in half its cycle (noon is reached at the end of the cycle's second
// quarter), so after t seconds it stands at start + v t, and the angle a between the two
// directions has tan(a) = |start x v| t / (|start|^2 + (start . v) t).
double secondsToTurn(float angle, const glm::vec3& start, const glm::vec3& noon, float cycleDuration)
{
    const glm::dvec3 from(start);
    const glm::dvec3 velocity = (glm::dvec3(noon) - from) / (static_cast<double>(cycleDuration) / 2.0);
    const double tangent = std::tan(static_cast<double>(angle));
    return tangent * glm::dot(from, from) / (glm::length(glm::cross(from, velocity)) - tangent * glm::dot(from, velocity));
}

// The still casters are drawn once, and again only when the sun has turned by about a texel's
// worth (STILL_SHADOW_TURN) or the polygons change; the view-projection handed on stays the one
// the map was drawn with until then.
TEST_P(ShadowModeTest, StillMapIsDrawnAgainOnlyWhenTheSunHasTurnedFarEnough)
{
    useVSM = GetParam() == Mode::VSM;
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    renderShadowMap(lightVP);
    const glm::mat4 first = lightVP;
    const int redraws = stillShadowRedraws();
    // The frames of 1/60 s the sun takes to turn by the limit from where the map was drawn.
    const double framesToTurn =
        60.0 * secondsToTurn(STILL_SHADOW_TURN, lightStartPosition, lightNoonPosition, light->cycleDuration);
    const int frames = static_cast<int>(std::floor(framesToTurn));
    ASSERT_GT(framesToTurn - frames, 0.05) << "the limit falls too close to a frame to tell the two apart";
    ASSERT_LT(framesToTurn - frames, 0.95) << "the limit falls too close to a frame to tell the two apart";
    EXPECT_GT(frames, 5) << "the sun turns about 1 degree a second; the limit is a fraction of one";
    // Every frame short of the limit: the map and its matrix stay.
    for (int frame = 0; frame < frames; ++frame) {
        light->advance(1.0f / 60.0f);
        renderShadowMap(lightVP);
    }
    EXPECT_EQ(stillShadowRedraws(), redraws);
    EXPECT_EQ(lightVP, first);
    // One more step past it: drawn again, with the sun's matrix of now.
    light->advance(1.0f / 60.0f);
    renderShadowMap(lightVP);
    EXPECT_EQ(stillShadowRedraws(), redraws + 1);
    EXPECT_EQ(lightVP, lightViewProjection(light->position()));
    // Lines instead of polygons: drawn again at once, and back.
    drawWireframe = true;
    renderShadowMap(lightVP);
    drawWireframe = false;
    renderShadowMap(lightVP);
    EXPECT_EQ(stillShadowRedraws(), redraws + 3);
    useVSM = false;
}

// A carrot gathered has left the ground: the still map is drawn again without it, so no shadow
// of it stays where it stood, while it hovers over the skunk (drawn there with what moves) and
// once it is eaten. Nothing but the carrot stands on its place, so the map there holds the
// carrot, then nothing in front of anything.
TEST_P(ShadowModeTest, AGatheredCarrotLeavesNoShadowWhereItStood)
{
    useVSM = GetParam() == Mode::VSM;
    delete terrainRenderer;
    terrainRenderer = nullptr;
    delete terrain;
    terrain = nullptr;
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    Geometry* carrot = carrots.back().get();
    // The skunk well away, so that neither it nor the carrot over it falls on the carrot's place.
    const glm::vec3 skunk(30.0f, 0.0f, 30.0f);
    // The fixture's world has no skunk: this one goes when the test ends, however it ends.
    struct OwnedPlayer {
        explicit OwnedPlayer(Player* made) { player = made; }
        ~OwnedPlayer()
        {
            delete player;
            player = nullptr;
        }
    };
    Camera* skunkCamera = new Camera(glm::mat4(1.0f), glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 300.0f);
    const OwnedPlayer owned(new Player(placed(skunk), skunkCamera, nullptr, fixture("box.obj")));
    // The carrot's top, at its middle and near its corners: where its shadow begins in the map.
    const glm::vec3 where[] = {glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(-0.8f, 2.0f, -0.8f), glm::vec3(0.8f, 2.0f, 0.8f),
                               glm::vec3(-0.8f, 2.0f, 0.8f), glm::vec3(0.8f, 2.0f, -0.8f)};
    const auto farthest = [&](const glm::vec3& point) {
        const glm::ivec2 texel = texelOf(point);
        if (useVSM)
            return momentsAtTexel(texel.x, texel.y) == glm::vec2(1.0f, 1.0f);
        return depthAtTexel(texel.x, texel.y) == 1.0f;
    };
    renderShadowMap(lightVP);
    for (const glm::vec3& point : where)
        EXPECT_FALSE(farthest(point)) << "the carrot on the ground is in the map at " << point.x << "," << point.z;
    const int redraws = stillShadowRedraws();

    // Gathered as the skunk's touch gathers it, and hovering over the skunk as the step leaves it.
    player->carrotsEaten += 1;
    player->heldCarrot = carrot;
    player->gatheredCarrots.push_back(carrot);
    carrot->setModelMatrix(placed(skunk + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(2.0f)));
    renderShadowMap(lightVP);
    EXPECT_EQ(stillShadowRedraws(), redraws + 1) << "a carrot gathered changes the still world";
    for (const glm::vec3& point : where)
        EXPECT_TRUE(farthest(point)) << "a shadow of the gathered carrot at " << point.x << "," << point.z;
    const glm::vec3 hoveringTop = skunk + glm::vec3(0.0f, 4.0f, 0.0f);
    EXPECT_NEAR(depthAt(hoveringTop), lightDepth(lightVP, hoveringTop), 5e-4f) << "the carrot over the skunk is in the map";

    // The skunk walks on with it (across the sunlight, so nothing new falls where it was): the
    // carrot over it moves along, and none of it stays where it hovered.
    const glm::vec3 walkedTo = skunk + glm::vec3(0.0f, 0.0f, 3.0f);
    player->setModelMatrix(placed(walkedTo));
    carrot->setModelMatrix(placed(walkedTo + glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(2.0f)));
    renderShadowMap(lightVP);
    for (const glm::vec3& corner : where)
        EXPECT_TRUE(farthest(skunk + glm::vec3(0.0f, 2.0f, 0.0f) + corner))
            << "a shadow of the carrot where it hovered at " << corner.x << "," << corner.z;
    const glm::vec3 walkedTop = walkedTo + glm::vec3(0.0f, 4.0f, 0.0f);
    EXPECT_NEAR(depthAt(walkedTop), lightDepth(lightVP, walkedTop), 5e-4f) << "the carrot over the skunk is in the map";

    // Eaten: out of sight under the world; the still world is as it was, and stays drawn.
    player->heldCarrot = nullptr;
    carrot->translate(glm::vec3(0.0f, -300.0f, 0.0f), true);
    renderShadowMap(lightVP);
    EXPECT_EQ(stillShadowRedraws(), redraws + 1) << "eating the carrot changes nothing that stands still";
    for (const glm::vec3& point : where)
        EXPECT_TRUE(farthest(point)) << "a shadow of the eaten carrot at " << point.x << "," << point.z;
    useVSM = false;
}

// The moving casters are drawn over the still map each frame and the texels they left go back
// to it: after the eagle has moved, the map is texel for texel the one drawn from scratch.
TEST_P(ShadowModeTest, MapWithTheEagleMovedEqualsTheMapDrawnAfresh)
{
    useVSM = GetParam() == Mode::VSM;
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    eagle = new Eagle(placed(glm::vec3(-3.0f, 6.0f, 4.0f), glm::vec3(1.5f)), fixture("box.obj"));
    renderShadowMap(lightVP);
    const glm::vec3 eagleTop(-3.0f, 7.5f, 4.0f);
    const float groundThere = lightDepth(lightVP, glm::vec3(-3.0f, 0.0f, 4.0f));
    EXPECT_LT(depthAt(eagleTop), groundThere - 0.01f) << "the eagle is in the map";

    const int redraws = stillShadowRedraws();
    for (const glm::vec3& position : {glm::vec3(5.0f, 8.0f, -2.0f), glm::vec3(5.5f, 8.0f, -2.5f)}) {
        eagle->setModelMatrix(placed(position, glm::vec3(1.5f)));
        renderShadowMap(lightVP);
    }
    EXPECT_EQ(stillShadowRedraws(), redraws) << "the eagle's flight needs no still redraw";
    EXPECT_GT(depthAt(eagleTop), groundThere - 0.01f) << "the eagle's old place shows the ground again";
    const std::vector<float> kept = readLitShadowMap();

    invalidateStillShadows();
    renderShadowMap(lightVP);
    const std::vector<float> fresh = readLitShadowMap();
    size_t differing = 0;
    for (size_t i = 0; i < kept.size(); ++i)
        differing += kept[i] != fresh[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    useVSM = false;
}

TEST_F(ShadowTest, DebugViewShowsTheMapInUseOnlyWhenEnabled)
{
    for (const Mode mode : {Mode::PCF, Mode::VSM}) {
        renderFrame(mode);
        const Pixels before = readFramebuffer(kWidth, kHeight);
        drawShadowMapDebug();
        const Pixels unchanged = readFramebuffer(kWidth, kHeight);
        EXPECT_EQ(unchanged.rgb, before.rgb);

        debugShadowMap = true;
        drawShadowMapDebug();
        debugShadowMap = false;
        const Pixels debug = readFramebuffer(kWidth, kHeight);
        // The middle of the window shows the middle of the map: the origin's depth from the
        // sun; a corner of the window shows a corner of the map, which no caster covers.
        const int expected = int(std::lround(lightDepth(lightVP, glm::vec3(0.0f)) * 255.0f));
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(debug.at(kWidth / 2, kHeight / 2, channel), expected, 2) << modeName(mode);
            EXPECT_EQ(debug.at(0, 0, channel), 255) << modeName(mode);
        }
    }
    // The comparison is back on for the lit pass.
    GLint compareMode = 0;
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(compareMode, GL_COMPARE_REF_TO_TEXTURE);
}

// Renders one view in the three modes into a width x height target, writes each frame to
// build/test-output/<prefix>_<mode>.png for people to look at, and returns the frames.
std::vector<Pixels> writeScreenshots(ShadowTest& test, const std::string& prefix, int width, int height)
{
    GLuint color = 0, depth = 0, fbo = 0;
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    windowWidth = width;
    windowHeight = height;
    glViewport(0, 0, width, height);

    std::vector<Pixels> frames;
    for (Mode mode : {Mode::Off, Mode::PCF, Mode::VSM}) {
        test.renderFrame(mode, fbo);
        frames.push_back(readFramebuffer(width, height));
        EXPECT_TRUE(writePng(testOutputPath(prefix + "_" + modeName(mode) + ".png"), frames.back()));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    windowWidth = kWidth;
    windowHeight = kHeight;
    glViewport(0, 0, kWidth, kHeight);
    return frames;
}

// Shadows only ever darken: no pixel of a shadowed frame is brighter than without shadows,
// and some part of the frame is clearly darker.
void expectShadowsOnlyDarken(const Pixels& off, const Pixels& shadowed, const char* mode)
{
    int brighter = 0;
    int darker = 0;
    for (int y = 0; y < off.height; ++y)
        for (int x = 0; x < off.width; ++x) {
            const int difference = brightness(shadowed, {x, y}) - brightness(off, {x, y});
            brighter += difference > 6 ? 1 : 0;
            darker += difference < -60 ? 1 : 0;
        }
    EXPECT_EQ(brighter, 0) << mode;
    EXPECT_GT(darker, off.width * off.height / 200) << mode;
}

// The lit program reads the four shadow texels with two gathers where the driver offers them,
// and with four single fetches where it does not. Both must shade every pixel the same, in
// both filter modes, including where the lookup runs off the edge of the map.
TEST_F(ShadowTest, GatheredAndFetchedShadowTexelsShadeTheSamePixels)
{
    std::ifstream litSource("../VORDELK/shaders/textured_blinnphong.frag");
    ASSERT_TRUE(litSource.good());
    std::string source((std::istreambuf_iterator<char>(litSource)), std::istreambuf_iterator<char>());
    const std::string gatherBranch = "#ifdef GL_ARB_gpu_shader5";
    const size_t at = source.find(gatherBranch);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, gatherBranch.size(), "#if 0");
    const std::string fetchOnlyPath = testOutputPath("textured_blinnphong_fetch_only.frag");
    std::ofstream(fetchOnlyPath) << source;

    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    trees.push_back(std::make_shared<Geometry>(placed(glm::vec3(5.0f, 0.0f, 3.0f), glm::vec3(0.6f, 3.0f, 0.6f)),
                                               fixture("box.obj")));
    // Ground reaching past the map's 200 x 200 footprint, where the lookup clamps to the edge.
    cave = new Geometry(placed(glm::vec3(0.0f, -0.5f, 0.0f), glm::vec3(6.0f, 1.0f, 6.0f)), fixture("ground.obj"));
    // Close by the boxes' shadow edges, then far out towards the horizon.
    const glm::vec3 views[2][2] = {{glm::vec3(2.0f, 7.0f, 12.0f), glm::vec3(1.0f, 0.0f, 0.0f)},
                                   {glm::vec3(12.0f, 14.0f, 30.0f), glm::vec3(-20.0f, 0.0f, -60.0f)}};
    auto renderEveryView = [&](const char* name) {
        std::vector<Pixels> frames;
        for (const auto& view : views)
            for (Mode mode : {Mode::PCF, Mode::VSM}) {
                lookFrom(view[0], view[1]);
                renderFrame(mode);
                frames.push_back(readFramebuffer(kWidth, kHeight));
                EXPECT_TRUE(writePng(testOutputPath("shadow_lookup_" + std::string(name) + "_" + std::to_string(frames.size()) +
                                                "_" + modeName(mode) + ".png"),
                                     frames.back()));
            }
        return frames;
    };
    const std::vector<Pixels> gathered = renderEveryView("gathered");
    Shader* gatheringShader = blinnPhongShader;
    blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert", fetchOnlyPath);
    const std::vector<Pixels> fetched = renderEveryView("fetched");
    delete blinnPhongShader;
    blinnPhongShader = gatheringShader;

    for (size_t frame = 0; frame < gathered.size(); ++frame) {
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    differing += gathered[frame].at(x, y, channel) != fetched[frame].at(x, y, channel) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "frame " << frame;
    }
    // The view holds both shadow and sun, so equal frames are not equally blank ones.
    const Pixels& pcf = gathered[0];
    int darkest = 3 * 255, brightest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            darkest = std::min(darkest, brightness(pcf, {x, y}));
            brightest = std::max(brightest, brightness(pcf, {x, y}));
        }
    EXPECT_GT(brightest - darkest, 120);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowTest, WritesScreenshotsOfBoxesInTheThreeModes)
{
    constexpr int width = 960;
    constexpr int height = 720;
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(2.0f)), fixture("box.obj")));
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(-6.0f, 0.0f, -3.0f), glm::vec3(1.0f, 10.0f, 1.0f)),
                                                 fixture("box.obj")));
    cave = new Geometry(placed(glm::vec3(-1.0f, 0.0f, -5.0f), glm::vec3(6.0f, 2.0f, 4.0f)), fixture("box.obj"));
    trees.push_back(std::make_shared<Geometry>(placed(glm::vec3(5.0f, 0.0f, 3.0f), glm::vec3(0.6f, 3.0f, 0.6f)),
                                               fixture("box.obj")));
    // An afternoon sun over a checkered ground, so that acne or gaps would show.
    light->currentColor = glm::vec3(0.51f, 0.74f, 0.96f);
    std::vector<float> checker;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float shade = ((x + y) % 2) ? 0.85f : 0.65f;
            checker.insert(checker.end(), {shade, shade * 0.95f, shade * 0.8f, 1.0f});
        }
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 32, 32, 0, GL_RGBA, GL_FLOAT, checker.data());
    camera->aspectRatio = float(width) / height;
    lookFrom(glm::vec3(9.0f, 9.0f, 14.0f), glm::vec3(0.0f, 0.0f, -1.0f));

    const std::vector<Pixels> frames = writeScreenshots(*this, "shadows", width, height);
    expectShadowsOnlyDarken(frames[0], frames[1], "pcf");
    expectShadowsOnlyDarken(frames[0], frames[2], "vsm");
}

TEST_F(ShadowTest, WritesScreenshotsOfTheGameWorldInTheThreeModes)
{
    struct stat info;
    if (stat("../data/models/world/terrain.dae", &info) != 0)
        GTEST_SKIP() << "no game data under ../data (built by the assets target)";
    constexpr int width = 960;
    constexpr int height = 576;
    delete terrain;
    terrain = new Geometry(glm::mat4(1.0f), "../data/models/world/terrain.dae", SurfaceStorage::cpuOnly);
    buildTerrainLevels();
    ASSERT_NE(terrainRenderer, nullptr);
    EXPECT_TRUE(terrainRenderer->hasLevels()) << "the game's terrain is drawn at its levels of detail";
    const std::vector<Vertex> ground = terrainVertices();
    ASSERT_FALSE(ground.empty());
    auto standing = [&](float x, float z, float scale) {
        return placed(glm::vec3(x, groundHeight(ground, x, z, 5.0f, 0.0f), z), glm::vec3(scale));
    };
    cave = new Geometry(standing(0.0f, 0.0f, 1.0f), "../data/models/cave/cave.dae");
    for (const glm::vec2 p : {glm::vec2(8.0f, -6.0f), glm::vec2(-10.0f, -12.0f), glm::vec2(14.0f, 6.0f)})
        trees.push_back(std::make_shared<Geometry>(standing(p.x, p.y, 1.0f), "../data/models/world/tree.dae"));
    shrubs.push_back(std::make_shared<Geometry>(standing(5.0f, 5.0f, 1.0f), "../data/models/world/shrub1.dae"));
    shrubs.push_back(std::make_shared<Geometry>(standing(-6.0f, 4.0f, 1.0f), "../data/models/world/shrub2.dae"));
    carrots.push_back(std::make_shared<Geometry>(standing(3.0f, 8.0f, 1.0f), "../data/models/world/carrot.dae"));
    // Mid-morning: the sun halfway along its path, in the noon colour.
    light->setModelMatrix(placed(glm::vec3(-40.0f, 150.0f, 0.0f)));
    light->currentColor = glm::vec3(0.51f, 0.74f, 0.96f);
    camera->aspectRatio = float(width) / height;
    const float eyeHeight = groundHeight(ground, 6.0f, 22.0f, 5.0f, 0.0f) + 7.0f;
    lookFrom(glm::vec3(6.0f, eyeHeight, 22.0f), glm::vec3(0.0f, eyeHeight - 7.0f, 0.0f));

    const std::vector<Pixels> frames = writeScreenshots(*this, "world", width, height);
    expectShadowsOnlyDarken(frames[0], frames[1], "pcf");
    expectShadowsOnlyDarken(frames[0], frames[2], "vsm");

    // As close as the game's follow camera (5 units), by the shrub in front of the cave.
    const float shrubGround = groundHeight(ground, 5.0f, 5.0f, 5.0f, 0.0f);
    lookFrom(glm::vec3(7.0f, shrubGround + 3.0f, 9.5f), glm::vec3(3.0f, shrubGround + 1.0f, 2.0f));
    const std::vector<Pixels> near = writeScreenshots(*this, "world_near", width, height);
    expectShadowsOnlyDarken(near[0], near[1], "pcf near");
    expectShadowsOnlyDarken(near[0], near[2], "vsm near");
}

}  // namespace
