// The scene traversal, the lit pass and the screen quad, drawn on the real driver with small
// worlds built from the OBJ fixtures under tests/fixtures/render/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>


#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GLTestContext.h"
#include "SavedGlobals.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneRenderer.h"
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

void setUniform(const char* name, const glm::vec3& v)
{
    glUniform3f(glGetUniformLocation(currentShader->program, name), v.x, v.y, v.z);
}

void setUniform(const char* name, const glm::mat4& m)
{
    glUniformMatrix4fv(glGetUniformLocation(currentShader->program, name), 1, GL_FALSE, glm::value_ptr(m));
}

GLuint makeTexture(GLenum internalFormat, int width, int height, GLenum format, const std::vector<float>& texels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

int brightness(const Pixels& pixels, int x, int y)
{
    return pixels.at(x, y, 0) + pixels.at(x, y, 1) + pixels.at(x, y, 2);
}

// The terrain as the world builds it: its surface kept on the CPU, drawn by its renderer alone.
void makeTerrain(const std::string& path)
{
    terrain = new Geometry(glm::mat4(1.0f), path, SurfaceStorage::cpuOnly);
    buildTerrainLevels();
}

// Flat ground 60 units wide as a grid of cells x cells cells, one vertex per triangle corner
// and each cell's diagonal as the terrain's generator lays it: a terrain the renderer draws
// at its levels of detail, in pieces.
std::string writeGroundGrid(int cells)
{
    const std::string path = testOutputPath("ground_grid.obj");
    std::ofstream obj(path);
    writeGroundGridObj(obj, cells, 60.0f);
    return path;
}

// A small world under a grey-white sun, seen by the scene camera; no player unless a test
// makes one. The lit program is current, with the uniforms the frame loop would set.
class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!requireGL())
            GTEST_SKIP();
        saved.emplace();
        useRunWideGlState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        windowWidth = kWidth;
        windowHeight = kHeight;
        glViewport(0, 0, kWidth, kHeight);

        useShadows = false;
        useSSAO = false;
        useVSM = false;
        drawWireframe = false;
        useTransparency = false;
        useFrustumCulling = false;
        textureSamplingMode = 5;

        blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                                      "../VORDELK/shaders/textured_blinnphong.frag");
        currentShader = blinnPhongShader;
        glUseProgram(currentShader->program);

        light = new Light(placed(lightStartPosition), lightNoonPosition, glm::vec3(0.9f), glm::vec3(0.9f), 60.0f);
        setLightColor(glm::vec3(0.9f, 0.9f, 0.9f));
        setUniform("material.specular", glm::vec3(0.0f));
        setUniform("lightVP", glm::mat4(1.0f));
        glUniform1i(glGetUniformLocation(currentShader->program, "shadowMap"), 1);

        // Surfaces without a texture draw with whatever unit 0 holds: a white texel.
        whiteTexture = makeTexture(GL_RGBA32F, 1, 1, GL_RGBA, {1.0f, 1.0f, 1.0f, 1.0f});
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);

        camera = new Camera(glm::mat4(1.0f), glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 300.0f);
        lookFrom(glm::vec3(0.0f, 6.0f, 14.0f), glm::vec3(0.0f, 0.0f, 0.0f));
    }

    void TearDown() override
    {
        delete ssaoPostprocessor;
        ssaoPostprocessor = nullptr;
        delete terrainRenderer;
        terrainRenderer = nullptr;
        delete terrain;
        delete cave;
        delete eagle;
        terrain = nullptr;
        cave = nullptr;
        eagle = nullptr;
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
        delete blinnPhongShader;
        blinnPhongShader = nullptr;
        currentShader = nullptr;
        if (whiteTexture)
            glDeleteTextures(1, &whiteTexture);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // Each test starts without the full-screen quad and with the settings it found.
        releaseQuad();
        if (saved)
            saved->restore();
    }

    void setLightColor(const glm::vec3& color)
    {
        light->currentColor = color;
        setUniform("light.position", light->position());
        setUniform("light.ambient", 0.3f * color);
        setUniform("light.diffuse", color);
        setUniform("light.specular", 0.8f * color);
    }

    // Puts the scene camera (and the player's matrices, when there is a player) at eye.
    void lookFrom(const glm::vec3& eye, const glm::vec3& target)
    {
        const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
        camera->setModelMatrix(glm::inverse(view));
        if (player) {
            player->viewMatrix = view;
            player->projectionMatrix = sceneProjectionMatrix();
        }
        setUniform("viewMat", sceneViewMatrix());
    }

    // The window pixel that a world point lands on.
    glm::ivec2 pixelOf(const glm::vec3& world) const
    {
        const glm::vec4 clip = sceneProjectionMatrix() * sceneViewMatrix() * glm::vec4(world, 1.0f);
        const glm::vec3 ndc = glm::vec3(clip) / clip.w;
        return glm::ivec2(int((ndc.x * 0.5f + 0.5f) * kWidth), int((ndc.y * 0.5f + 0.5f) * kHeight));
    }

    GLuint whiteTexture = 0;
    std::optional<SavedGlobals> saved;
};

TEST_F(SceneRendererTest, SkyPixelsAreTheLightColourAndGroundIsLit)
{
    makeTerrain(fixture("ground.obj"));
    setLightColor(glm::vec3(0.2f, 0.4f, 0.6f));
    renderScene();
    const Pixels frame = readFramebuffer(kWidth, kHeight);

    // The top rows look above the horizon of the 60-unit ground.
    for (int x = 0; x < kWidth; x += 40) {
        EXPECT_NEAR(frame.at(x, kHeight - 1, 0), 51, 1) << "x " << x;
        EXPECT_NEAR(frame.at(x, kHeight - 1, 1), 102, 1) << "x " << x;
        EXPECT_NEAR(frame.at(x, kHeight - 1, 2), 153, 1) << "x " << x;
    }
    // The white ground in front of the camera is lit in that colour (ambient plus the sun's
    // diffuse, more than the sky's own value), not left as sky.
    const glm::ivec2 ground = pixelOf(glm::vec3(0.0f));
    EXPECT_GT(frame.at(ground.x, ground.y, 2), 153 + 10);
    EXPECT_NEAR(frame.at(ground.x, ground.y, 0) * 3, frame.at(ground.x, ground.y, 2), 6);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneRendererTest, AWorldWithoutObjectsDrawsOnlyTheSky)
{
    drawnSurfaceCount = 99;
    setLightColor(glm::vec3(0.5f, 0.25f, 0.75f));
    renderScene();
    EXPECT_EQ(drawnSurfaceCount, 0);
    const Pixels frame = readFramebuffer(kWidth, kHeight);
    EXPECT_NEAR(frame.at(kWidth / 2, kHeight / 2, 0), 128, 1);
    EXPECT_NEAR(frame.at(kWidth / 2, kHeight / 2, 1), 64, 1);
    EXPECT_NEAR(frame.at(kWidth / 2, kHeight / 2, 2), 191, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneRendererTest, LitProgramHasTheWholeInterface)
{
    const GLuint program = blinnPhongShader->program;
    for (const char* name : {"modelMat", "normalMat", "material.diffuse", "material.specular", "material.shininess",
                             "light.position", "light.ambient", "light.diffuse", "light.specular",
                             "viewProjMat", "cameraPos", "lightVP", "shadowMap", "useAlpha", "useShadows",
                             "useSSAO", "useVSM", "ssaoTexture"})
        EXPECT_NE(glGetUniformLocation(program, name), -1) << name;
    EXPECT_EQ(glGetAttribLocation(program, "position"), 0);
    EXPECT_EQ(glGetAttribLocation(program, "normal"), 1);
    EXPECT_EQ(glGetAttribLocation(program, "texCoord"), 2);
}

struct CountCase {
    const char* name;
    bool culling;
    bool lookAway;
    int expected;
};

class DrawnSurfaceCountTest : public SceneRendererTest, public ::testing::WithParamInterface<CountCase> {
};

// terrain 1 + cave 2 (never culled) + carrots 2 + player 1 + shrub 1 + tree 2 + eagle 1. The
// terrain is drawn in pieces at its levels of detail, as the game's is, and still counts as one
// surface.
TEST_P(DrawnSurfaceCountTest, CountsWhatIsDrawn)
{
    const CountCase& c = GetParam();
    makeTerrain(writeGroundGrid(8));
    ASSERT_NE(terrainRenderer, nullptr);
    ASSERT_TRUE(terrainRenderer->hasLevels());
    ASSERT_GT(terrainRenderer->getPieceBoxes().size(), 1u);
    cave = new Geometry(placed(glm::vec3(0.0f, 0.0f, -2.0f)), fixture("twoparts.obj"));
    ASSERT_EQ(cave->surfaces.size(), 2u);
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(-2.0f, 0.0f, 0.0f)), fixture("box.obj")));
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(2.0f, 0.0f, 0.0f)), fixture("box.obj")));
    shrubs.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f, 0.0f, 2.0f)), fixture("box.obj")));
    trees.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f, 0.0f, -4.0f)), fixture("twoparts.obj")));
    eagle = new Eagle(placed(glm::vec3(0.0f, 3.0f, 0.0f)), fixture("box.obj"));
    player = new Player(placed(glm::vec3(0.0f, 0.0f, 0.0f)), camera, window, fixture("box.obj"));

    useFrustumCulling = c.culling;
    if (c.lookAway)   // everything lies more than 50 degrees to the left of the view direction
        lookFrom(glm::vec3(0.0f, 2.0f, 30.0f), glm::vec3(40.0f, 2.0f, 0.0f));
    else
        lookFrom(glm::vec3(0.0f, 6.0f, 14.0f), glm::vec3(0.0f));
    renderScene();
    EXPECT_EQ(drawnSurfaceCount, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Culling, DrawnSurfaceCountTest,
                         ::testing::Values(CountCase{"OffLookingAway", false, true, 10},
                                           CountCase{"OnLookingAtThem", true, false, 10},
                                           CountCase{"OnLookingAway", true, true, 3}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Rolling ground 60 units wide as a grid of cells x cells cells, laid as the terrain's
// generator lays it: its coarser levels have errors of their own, unlike flat ground's.
std::string writeRollingGrid(int cells)
{
    const std::string path = testOutputPath("rolling_grid.obj");
    std::ofstream obj(path);
    const float half = 30.0f;
    for (int row = 0; row <= cells; ++row)
        for (int column = 0; column <= cells; ++column) {
            const float x = -half + 60.0f * float(column) / float(cells);
            const float z = -half + 60.0f * float(row) / float(cells);
            obj << "v " << x << " " << 1.5f * std::sin(0.2f * x + 0.1f * z) + 0.6f * std::cos(0.25f * z - 0.15f * x)
                << " " << z << "\n";
        }
    obj << "vn 0 1 0\n";
    const auto corner = [&](int column, int row) { return std::to_string(row * (cells + 1) + column + 1) + "//1"; };
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            obj << "f " << corner(column, row) << " " << corner(column, row + 1) << " " << corner(column + 1, row) << "\n";
            obj << "f " << corner(column + 1, row) << " " << corner(column, row + 1) << " " << corner(column + 1, row + 1)
                << "\n";
        }
    return path;
}

// Each camera pass chooses the terrain's pieces for its own target: the traversal drawn into
// the window's viewport, into half of it (the occlusion's geometry pass) and into 35 % of it (the
// lowest render scale) sends fewer terrain triangles the smaller the target, and the full
// viewport again sends what it sent first (the choice is made afresh, not kept from the pass
// before).
TEST_F(SceneRendererTest, EachPassChoosesTheTerrainsLevelsForItsOwnTarget)
{
    makeTerrain(writeRollingGrid(96));
    ASSERT_NE(terrainRenderer, nullptr);
    ASSERT_TRUE(terrainRenderer->hasLevels());
    lookFrom(glm::vec3(-25.0f, 5.0f, 25.0f), glm::vec3(10.0f, 0.0f, -10.0f));
    const auto terrainTriangles = [&](int width, int height) {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const unsigned long long before = terrainRenderer->sentTriangleCount;
        drawScene();
        return terrainRenderer->sentTriangleCount - before;
    };
    const unsigned long long full = terrainTriangles(kWidth, kHeight);
    const unsigned long long half = terrainTriangles(kWidth / 2, kHeight / 2);
    const unsigned long long lowest = terrainTriangles(kWidth * 35 / 100, kHeight * 35 / 100);
    const unsigned long long fullAgain = terrainTriangles(kWidth, kHeight);
    glViewport(0, 0, kWidth, kHeight);
    EXPECT_GT(full, 0u);
    EXPECT_LT(half, full);
    EXPECT_LT(lowest, half);
    EXPECT_EQ(fullAgain, full);
}

TEST_F(SceneRendererTest, WireframeDrawsLinesAndLeavesFillBehind)
{
    makeTerrain(fixture("ground.obj"));
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.0f), glm::vec3(4.0f)), fixture("box.obj")));
    const glm::vec3 sky(0.2f, 0.4f, 0.6f);
    setLightColor(sky);
    auto countNonSky = [&]() {
        renderScene();
        const Pixels frame = readFramebuffer(kWidth, kHeight);
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (std::abs(frame.at(x, y, 2) - 153) > 2 || std::abs(frame.at(x, y, 0) - 51) > 2)
                    ++count;
        return count;
    };
    const int filled = countNonSky();
    drawWireframe = true;
    const int lines = countNonSky();

    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines * 4, filled) << "lines " << lines << " filled " << filled;
}

TEST_F(SceneRendererTest, TextureAlphaReachesBlendingOnlyWithTransparency)
{
    makeTerrain(fixture("ground.obj"));
    const GLuint halfClear = makeTexture(GL_RGBA32F, 1, 1, GL_RGBA, {1.0f, 1.0f, 1.0f, 0.5f});
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, halfClear);
    setLightColor(glm::vec3(0.0f, 0.0f, 1.0f));   // sky blue only; lit ground has no red either
    setUniform("light.ambient", glm::vec3(1.0f, 0.0f, 0.0f));   // ...except through the ambient
    const glm::ivec2 ground = pixelOf(glm::vec3(0.0f));

    renderScene();
    const int opaqueRed = readFramebuffer(kWidth, kHeight).at(ground.x, ground.y, 0);
    useTransparency = true;
    renderScene();
    const int blendedRed = readFramebuffer(kWidth, kHeight).at(ground.x, ground.y, 0);

    EXPECT_EQ(opaqueRed, 255);
    EXPECT_NEAR(blendedRed, 128, 2);   // half the ground's red over a sky without red
    glDeleteTextures(1, &halfClear);
}

// The occlusion's positions come from its own geometry pass over the fixture world; its
// result (at half the window's width and height) is then written by the test. Making the
// occlusion's targets leaves unit 0 empty: the white texel goes back there.
void makeOcclusion(GLuint whiteTexture)
{
    ssaoPostprocessor = new SSAOPostprocessor(kWidth, kHeight);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    renderSSAOGeometry();
}

void writeOcclusion(const std::vector<float>& openness)
{
    glActiveTexture(GL_TEXTURE5);   // a unit no pass reads
    glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ssaoPostprocessor->targetWidth, ssaoPostprocessor->targetHeight,
                    GL_RED, GL_FLOAT, openness.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(SceneRendererTest, AmbientOcclusionDarkensOnlyWhenOn)
{
    makeTerrain(fixture("ground.obj"));
    makeOcclusion(whiteTexture);
    // Occlusion result: the left half fully occluded, the right half open.
    const int w = ssaoPostprocessor->targetWidth;
    const int h = ssaoPostprocessor->targetHeight;
    std::vector<float> occlusion(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            occlusion[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0.0f : 1.0f;
    writeOcclusion(occlusion);

    // Two ground points mirrored about the view's centre line look the same unoccluded.
    const glm::ivec2 left = pixelOf(glm::vec3(-2.0f, 0.0f, 0.0f));
    const glm::ivec2 right = pixelOf(glm::vec3(2.0f, 0.0f, 0.0f));
    renderScene();
    Pixels frame = readFramebuffer(kWidth, kHeight);
    EXPECT_NEAR(brightness(frame, left.x, left.y), brightness(frame, right.x, right.y), 3);

    useSSAO = true;
    renderScene();
    frame = readFramebuffer(kWidth, kHeight);
    EXPECT_LT(brightness(frame, left.x, left.y) * 10, brightness(frame, right.x, right.y) * 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The lit pass reads the half-resolution occlusion through a depth-aware upsampling: a box
// floating above the ground gets an occlusion of its own (fully occluded) and the ground
// behind it none. Every window pixel must then look either fully open or fully occluded;
// a plain bilinear read would blend the two along every silhouette.
TEST_F(SceneRendererTest, OcclusionDoesNotBleedAcrossSilhouettes)
{
    makeTerrain(fixture("ground.obj"));
    carrots.push_back(std::make_shared<Geometry>(placed(glm::vec3(0.5f, 1.5f, 0.0f), glm::vec3(3.0f)), fixture("box.obj")));
    makeOcclusion(whiteTexture);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth) << "the geometry pass gives the window's viewport back";
    EXPECT_EQ(viewport[3], kHeight);

    // The box's pixels (world height above 1) fully occluded, the ground and the sky open.
    const int w = ssaoPostprocessor->targetWidth;
    const int h = ssaoPostprocessor->targetHeight;
    std::vector<float> positions(static_cast<size_t>(w) * h * 3);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->viewPosTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, positions.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    const glm::mat4 viewToWorld = glm::inverse(sceneViewMatrix());
    std::vector<float> boxOccluded(static_cast<size_t>(w) * h, 1.0f);
    int boxPixels = 0;
    for (size_t i = 0; i < boxOccluded.size(); ++i) {
        const glm::vec3 view(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        if (view.z < 0.0f && (viewToWorld * glm::vec4(view, 1.0f)).y > 1.0f) {
            boxOccluded[i] = 0.0f;
            ++boxPixels;
        }
    }
    ASSERT_GT(boxPixels, 100) << "the box fills a good part of the view";

    useSSAO = false;
    renderScene();
    const Pixels open = readFramebuffer(kWidth, kHeight);
    useSSAO = true;
    writeOcclusion(std::vector<float>(static_cast<size_t>(w) * h, 0.0f));
    renderScene();
    const Pixels occluded = readFramebuffer(kWidth, kHeight);
    writeOcclusion(boxOccluded);
    renderScene();
    const Pixels frame = readFramebuffer(kWidth, kHeight);
    EXPECT_TRUE(writePng(testOutputPath("occlusion_silhouettes.png"), frame));

    auto differs = [](const Pixels& a, const Pixels& b, int x, int y, int tolerance) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.at(x, y, c) - b.at(x, y, c)) > tolerance)
                return true;
        return false;
    };
    int openPixels = 0, occludedPixels = 0, blended = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!differs(open, occluded, x, y, 8))
                continue;   // the sky, and where occlusion changes little
            const bool asOpen = !differs(frame, open, x, y, 2);
            const bool asOccluded = !differs(frame, occluded, x, y, 2);
            openPixels += asOpen;
            occludedPixels += asOccluded;
            if (!asOpen && !asOccluded && ++blended <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " blends the box's occlusion and the ground's";
        }
    EXPECT_EQ(blended, 0);
    EXPECT_GT(occludedPixels, 2000) << "the box";
    EXPECT_GT(openPixels, 20000) << "the ground";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneRendererTest, QuadIsMadeOnceAndCoversTheViewport)
{
    Shader quadShader("../VORDELK/shaders/quad_debug.vert", "../VORDELK/shaders/quad_debug.frag");
    glUseProgram(quadShader.program);
    const GLuint grey = makeTexture(GL_RGBA32F, 1, 1, GL_RGBA, {0.5f, 0.0f, 0.0f, 1.0f});
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, grey);
    glDisable(GL_DEPTH_TEST);

    ASSERT_EQ(quadVAO, 0u) << "every test starts without the quad";
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderQuad();
    const unsigned int vao = quadVAO;
    const unsigned int vbo = quadVBO;
    EXPECT_NE(vao, 0u);
    EXPECT_NE(vbo, 0u);
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, quadVBO);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 80);
    glClear(GL_COLOR_BUFFER_BIT);
    renderQuad();
    EXPECT_EQ(quadVAO, vao);
    EXPECT_EQ(quadVBO, vbo);
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    const Pixels frame = readFramebuffer(kWidth, kHeight);
    for (const glm::ivec2 p : {glm::ivec2(0, 0), glm::ivec2(kWidth - 1, 0), glm::ivec2(0, kHeight - 1),
                               glm::ivec2(kWidth - 1, kHeight - 1), glm::ivec2(kWidth / 2, kHeight / 2)})
        EXPECT_NEAR(frame.at(p.x, p.y, 1), 128, 1) << p.x << "," << p.y;
    glEnable(GL_DEPTH_TEST);
    glDeleteTextures(1, &grey);
}

}  // namespace
