// The world built by init on the hidden test window, and what runs on it: the spray and the
// restart through the key callback, the resize, the display's win and its drawing, and
// placement on the real terrain (timed and printed, never asserted on time).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "GLTestContext.h"
#include "SavedGlobals.h"
#include "app/Frame.h"
#include "app/GameSteps.h"
#include "app/HUD.h"
#include "app/Input.h"
#include "app/Placement.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/GameEvents.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "render/SSAOPostprocessor.h"
#include "render/TerrainRenderer.h"
#include "render/TextRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {

std::set<int> heldKeys;
int scriptedKey(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }

double initSeconds = 0.0;
std::string initErrors;

// Builds the world once for the whole test process; false without a GL context.
bool world()
{
    static bool built = false;
    if (!requireGL()) {
        return false;
    }
    if (!built) {
        built = true;
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        init();
        initSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        initErrors = testing::internal::GetCapturedStderr();
        std::printf("init took %.3f s: %zu carrots, %zu trees, %zu shrubs\n", initSeconds, carrots.size(),
                    trees.size(), shrubs.size());
    }
    return true;
}

std::string pressKeys(std::set<int> keys)
{
    queryKey = scriptedKey;
    heldKeys = std::move(keys);
    testing::internal::CaptureStdout();
    keyCallback(window, GLFW_KEY_W, 0, GLFW_PRESS, 0);
    std::string out = testing::internal::GetCapturedStdout();
    heldKeys.clear();
    queryKey = glfwGetKey;
    return out;
}

void expectSameMatrix(const glm::mat4& got, const glm::mat4& expected, const char* what)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(got[c][r], expected[c][r], 1e-5f) << what << " [" << c << "][" << r << "]";
        }
    }
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

// The skunk's speed over the ground as its controller last set it.
float groundSpeed()
{
    const btVector3 v = player->body->getLinearVelocity();
    return std::sqrt(v.x() * v.x() + v.z() * v.z());
}

} // namespace

// Every test here shares the one world of the process. Whatever a test changes (settings, the
// input seam, the world lists and the terrain, the window size, the game itself) is put back
// when it ends, passed or failed, so no test depends on the ones that ran before it.
class World : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world())
            GTEST_SKIP();
        saved.emplace();
        savedTerrain = terrain;
        savedCarrots = carrots;
        savedTrees = trees;
        savedShrubs = shrubs;
        savedTextRenderer = textRenderer;
        savedWidth = windowWidth;
        savedHeight = windowHeight;
        for (const auto* list : {&carrots, &trees, &shrubs})
            for (const std::shared_ptr<Geometry>& object : *list)
                placedAt.push_back(object->modelMatrix);
    }

    void TearDown() override
    {
        if (!saved)
            return;
        heldKeys.clear();
        const bool resized = windowWidth != savedWidth || windowHeight != savedHeight;
        saved->restore();
        terrain = savedTerrain;
        carrots = savedCarrots;
        trees = savedTrees;
        shrubs = savedShrubs;
        textRenderer = savedTextRenderer;
        size_t next = 0;   // placed objects back where they stood (a restart mid-meal moves one)
        for (const auto* list : {&carrots, &trees, &shrubs})
            for (const std::shared_ptr<Geometry>& object : *list)
                object->setModelMatrix(placedAt[next++]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth, windowHeight);
        if (resized)
            ssaoPostprocessor->createFramebuffers(windowWidth, windowHeight);
        // A new game, with the fields a restart leaves alone as the world started them.
        restartGame();
        player->eatTimer = 0.0f;
        player->isHidden = true;
        player->isInCave = true;
        useLitProgram();
    }

    std::optional<SavedGlobals> saved;
    Geometry* savedTerrain = nullptr;
    std::vector<std::shared_ptr<Geometry>> savedCarrots, savedTrees, savedShrubs;
    TextRenderer* savedTextRenderer = nullptr;
    int savedWidth = 0, savedHeight = 0;
    std::vector<glm::mat4> placedAt;   // model matrices of carrots, trees, shrubs, in list order
};

// The terrain's own checks run on the same world.
using Terrain = World;

TEST_F(World, InitBuildsEveryObjectInPlaceAndStartsTheClock)
{
    EXPECT_EQ(initErrors.find("ERROR"), std::string::npos) << initErrors;
    EXPECT_LT(glfwGetTime(), initSeconds);   // reset at the end of init
    for (const void* object : {static_cast<const void*>(textRenderer), static_cast<const void*>(particleSystem),
                               static_cast<const void*>(ssaoPostprocessor), static_cast<const void*>(blinnPhongShader),
                               static_cast<const void*>(light), static_cast<const void*>(terrain),
                               static_cast<const void*>(cave), static_cast<const void*>(camera),
                               static_cast<const void*>(player), static_cast<const void*>(eagle),
                               static_cast<const void*>(physicsWorld), static_cast<const void*>(depthShaderVSM)}) {
        EXPECT_NE(object, nullptr);
    }
    EXPECT_EQ(currentShader, blinnPhongShader);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<GLuint>(program), blinnPhongShader->program);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(gameOver);

    EXPECT_EQ(light->position(), lightStartPosition);
    EXPECT_EQ(light->noonPosition, lightNoonPosition);
    EXPECT_EQ(camera->aspectRatio, 320.0f / 240.0f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 1.3962634f);
    EXPECT_EQ(player->camera, camera);
    EXPECT_EQ(glm::vec3(eagle->modelMatrix[3]), glm::vec3(0.0f, 30.0f, -45.0f));

    // The cave stands on the ground at the origin.
    expectSameMatrix(cave->modelMatrix,
                     glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, groundHeight(0.0f, 0.0f, 5.0f, -0.4f), 0.0f)),
                     "cave");

    // Every placed object stands inside the area, away from the cave, on the ground.
    float minX, maxX, minZ, maxZ;
    terrainBounds(minX, maxX, minZ, maxZ);
    ASSERT_LT(minX, maxX);
    EXPECT_FALSE(carrots.empty());
    EXPECT_FALSE(trees.empty());
    EXPECT_FALSE(shrubs.empty());
    struct Kind { const std::vector<std::shared_ptr<Geometry>>* list; float minDistance; };
    for (const Kind& kind : {Kind{&carrots, 10.0f}, Kind{&trees, 7.0f}, Kind{&shrubs, 10.0f}}) {
        for (const std::shared_ptr<Geometry>& object : *kind.list) {
            const glm::vec3 p = object->position();
            EXPECT_TRUE(minX < p.x && p.x < maxX && minZ < p.z && p.z < maxZ) << p.x << ", " << p.z;
            EXPECT_GT(std::sqrt(p.x * p.x + p.z * p.z), kind.minDistance);
            EXPECT_FALSE(object->surfaces.empty());
        }
    }
}

// The terrain's vertices go to the GPU once, into its renderer's pieces at their levels of
// detail; the imported surface stays on the CPU for the heights and the collision mesh.
TEST_F(Terrain, IsOnTheGpuOnceInItsRenderersPieces)
{
    const Surface* ground = terrain->getSurface();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->vao, 0u);
    EXPECT_EQ(ground->vbo, 0u);
    EXPECT_EQ(ground->ebo, 0u);
    EXPECT_FALSE(ground->vertices.empty());
    ASSERT_NE(terrainRenderer, nullptr);
    EXPECT_TRUE(terrainRenderer->draws(ground));
    EXPECT_TRUE(terrainRenderer->hasLevels());
    EXPECT_GT(terrainRenderer->getPieceBoxes().size(), 1u);
    // Its buffer holds each grid point at least once: a sixth of the imported corners (a grid
    // point is the corner of up to six triangles), and more where the pieces meet.
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, terrainRenderer->vbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    std::set<std::pair<float, float>> points;
    for (const Vertex& vertex : ground->vertices)
        points.insert({vertex.position.x, vertex.position.z});
    EXPECT_GE(static_cast<size_t>(size), points.size() * sizeof(Vertex));
    EXPECT_LT(static_cast<size_t>(size), ground->vertices.size() * sizeof(Vertex) / 4);
}

TEST_F(World, PlacementOnTheRealTerrainIsFast)
{
    const std::vector<Vertex> vertices = terrainVertices();
    ASSERT_FALSE(vertices.empty());
    float minX, maxX, minZ, maxZ;
    terrainBounds(minX, maxX, minZ, maxZ);

    // The height look-ups alone: one scan of the vertex list per placed object.
    std::mt19937 engine(1);
    std::size_t planned = 0;
    const auto planStart = std::chrono::steady_clock::now();
    planned += planPlacement(PlacedKind::Carrot, scatterPoints(80, 0.4f), vertices, {minX, maxX, minZ, maxZ}, engine).size();
    planned += planPlacement(PlacedKind::Tree, scatterPoints(60, 0.4f), vertices, {minX, maxX, minZ, maxZ}, engine).size();
    planned += planPlacement(PlacedKind::Shrub, scatterPoints(40, 0.6f), vertices, {minX, maxX, minZ, maxZ}, engine).size();
    const double planSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - planStart).count();

    // The whole placement, models loaded, into lists of its own.
    std::vector<std::shared_ptr<Geometry>> keptCarrots, keptTrees, keptShrubs;
    carrots.swap(keptCarrots);
    trees.swap(keptTrees);
    shrubs.swap(keptShrubs);
    const auto placeStart = std::chrono::steady_clock::now();
    placeObjects(minX, maxX, minZ, maxZ, engine);
    const double placeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - placeStart).count();
    const std::size_t placed = carrots.size() + trees.size() + shrubs.size();
    carrots.swap(keptCarrots);
    trees.swap(keptTrees);
    shrubs.swap(keptShrubs);

    std::printf("terrain: %zu vertices; planning %zu objects took %.2f ms; placing %zu with their models took %.1f ms\n",
                vertices.size(), planned, planSeconds * 1000.0, placed, placeSeconds * 1000.0);
    EXPECT_GT(planned, 0u);
    EXPECT_GT(placed, 0u);
}

TEST_F(World, SprayNeedsThreeCarrotsAndNoRunningSpray)
{
    player->isSpraying = false;
    player->carrotsEaten = 2;
    particleSystem->spawningStopped = true;   // no smoke from an earlier spray
    EXPECT_EQ(pressKeys({GLFW_KEY_F}), "");
    EXPECT_EQ(player->carrotsEaten, 2);
    EXPECT_FALSE(player->isSpraying);
    EXPECT_TRUE(particleSystem->spawningStopped);

    player->carrotsEaten = 5;
    frameEvents.clear();
    EXPECT_EQ(pressKeys({GLFW_KEY_F}), "PARTICLE SYSTEM RESPAWNED\n");
    EXPECT_EQ(frameEvents, std::vector<GameEvent>{{GameEventType::SPRAY}});   // the sound's cue
    frameEvents.clear();
    EXPECT_EQ(player->carrotsEaten, 2);
    EXPECT_TRUE(player->isSpraying);
    EXPECT_FALSE(particleSystem->spawningStopped);
    EXPECT_EQ(glm::vec3(particleSystem->modelMatrix[3]), player->position());

    player->carrotsEaten = 6;   // a second press during the spray does nothing
    EXPECT_EQ(pressKeys({GLFW_KEY_F}), "");
    EXPECT_EQ(player->carrotsEaten, 6);
    // Nor a press while the game is paused.
    player->isSpraying = false;
    paused = true;
    EXPECT_EQ(pressKeys({GLFW_KEY_F}), "");
    EXPECT_EQ(player->carrotsEaten, 6);
    EXPECT_TRUE(frameEvents.empty());
    paused = false;
    player->isSpraying = false;
    player->carrotsEaten = 0;
}

TEST_F(World, RestartStartsANewGameInTheSameWorld)
{
    // A game that ended with the skunk eaten, mid-meal, after some play.
    glfwSetTime(45.0);
    light->advance(20.0f);
    const Light* oldLight = light;
    player->rotateZ(1.570795f);
    player->translate(glm::vec3(12.0f, 3.3f, -4.0f), false);
    btTransform away;
    away.setIdentity();
    away.setRotation(btQuaternion(btVector3(0, 0, 1), 1.0f));
    away.setOrigin(btVector3(12.0f, 4.0f, -4.0f));
    player->body->setCenterOfMassTransform(away);
    player->motionState->setWorldTransform(away);
    player->body->setLinearVelocity(btVector3(3, -2, 1));
    player->body->setAngularVelocity(btVector3(0, 5, 0));
    player->carrotsEaten = 7;
    player->isFull = true;
    player->isOverfull = true;
    player->isSpraying = true;
    player->sprintTime = 1.5f;
    player->recoveryTime = 2.0f;
    player->sprintHungerTime = 0.5f;
    player->sprayTime = 1.0f;
    Geometry* meal = carrots.front().get();
    player->heldCarrot = meal;
    player->eatTimer = 0.7f;
    const std::size_t gathered = player->gatheredCarrots.size();
    eagle->translate(glm::vec3(5.0f, -20.0f, 30.0f), false);
    eagle->state = ATTACKING;
    eagle->circleTimer = 17.0f;
    eagle->circleDuration = 22.0f;
    eagle->target = glm::vec3(12.0f, 5.3f, -4.0f);
    eagle->targetHidden = true;
    eagle->targetSpraying = true;
    const glm::mat4 home = eagle->homeMatrix;
    gameOver = true;
    dayEnding = GameEndCause::EATEN;
    useSSAO = false;
    cameraMode = 1;

    EXPECT_EQ(pressKeys({GLFW_KEY_BACKSPACE}), "GAME RESTARTED\n");

    EXPECT_FALSE(gameOver);
    EXPECT_EQ(dayEnding, GameEndCause::NONE);
    EXPECT_LT(glfwGetTime(), 1.0);
    // A new sun at the start of its day.
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->position(), lightStartPosition);
    EXPECT_EQ(light->phase, 3);
    EXPECT_EQ(light->phaseTime, 0.0f);
    EXPECT_EQ(light->cycleDuration, 60.0f);
    EXPECT_EQ(light->sunriseColor, glm::vec3(1.0f, 0.89f, 0.6f));
    EXPECT_EQ(light->sunsetColor, glm::vec3(0.87f, 0.53f, 0.0f));
    (void)oldLight;

    // The skunk upright at the start, its body at rest half a unit above, motion state too.
    expectSameMatrix(player->modelMatrix, playerStartMatrix, "player");
    const btVector3 expectedOrigin(0.0f, 0.5f, 0.0f);
    const btTransform& bodyTransform = player->body->getCenterOfMassTransform();
    EXPECT_LT((bodyTransform.getOrigin() - expectedOrigin).length(), 1e-6f);
    EXPECT_LT(bodyTransform.getRotation().getAngle(), 1e-4f);
    btTransform motion;
    player->motionState->getWorldTransform(motion);
    EXPECT_LT((motion.getOrigin() - expectedOrigin).length(), 1e-6f);
    EXPECT_LT(motion.getRotation().getAngle(), 1e-4f);
    EXPECT_EQ(player->body->getLinearVelocity().length(), 0.0f);
    EXPECT_EQ(player->body->getAngularVelocity().length(), 0.0f);

    EXPECT_EQ(player->carrotsEaten, 0);
    EXPECT_FALSE(player->isFull);
    EXPECT_EQ(player->sprintTime, 0.0f);
    EXPECT_EQ(player->recoveryTime, 0.0f);
    EXPECT_EQ(player->sprintHungerTime, 0.0f);
    EXPECT_EQ(player->sprayTime, 0.0f);
    EXPECT_EQ(player->heldCarrot, nullptr);
    EXPECT_EQ(player->eatTimer, 0.0f);
    EXPECT_EQ(meal->position(), glm::vec3(300.0f, -300.0f, 300.0f));

    // The eagle home and circling.
    expectSameMatrix(eagle->modelMatrix, eagleStartMatrix, "eagle");
    EXPECT_EQ(eagle->state, CIRCLING);
    EXPECT_EQ(eagle->circleTimer, 0.0f);
    EXPECT_EQ(eagle->circleDuration, eagle->minCircleTime);
    EXPECT_EQ(eagle->target, glm::vec3(0.0f));
    EXPECT_FALSE(eagle->targetHidden);
    EXPECT_FALSE(eagle->targetSpraying);
    EXPECT_EQ(eagle->homeMatrix, home);

    // Sprint allowed, not overfull, the spray over (its timer started again).
    EXPECT_TRUE(player->canSprint);
    EXPECT_FALSE(player->isOverfull);
    EXPECT_FALSE(player->isSpraying);

    // The skunk's camera behind the skunk at the start, facing the cave's opening (+z): on the
    // camera object while it still holds that pose, else on the pose parked for the switch back.
    const glm::mat4& skunkCamera = player->lastCameraMode == 0 ? camera->modelMatrix : player->savedCameraMatrix;
    EXPECT_EQ(glm::vec3(skunkCamera[3]), glm::vec3(0.0f, 2.0f, -6.0f));

    // Kept: settings, camera mode, what the skunk gathered.
    EXPECT_FALSE(useSSAO);
    EXPECT_EQ(cameraMode, 1);
    EXPECT_EQ(player->gatheredCarrots.size(), gathered);
}

TEST_F(World, AfterARestartTheSkunkSprintsAndNoSprayRuns)
{
    // Each case reaches its state by play where it can, then restarts.
    struct Case {
        const char* name;
        std::function<void()> play;
    };
    const Case cases[] = {
        {"during the recovery",
         [] {
             heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};   // 2.25 s of sprint: past the limit
             for (int frame = 0; frame < 9; ++frame)
                 player->advance(0.25f);
             heldKeys.clear();
             player->advance(0.25f);
             ASSERT_FALSE(player->canSprint);
             ASSERT_GT(player->recoveryTime, 0.0f);
         }},
        {"while overfull",
         [] {
             player->carrotsEaten = 11;   // one carrot past the need, as a contact leaves it
             player->isOverfull = true;
             heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
             player->advance(0.25f);
             ASSERT_FLOAT_EQ(groundSpeed(), 8.0f);   // overfull: no sprint
         }},
        {"while spraying",
         [] {
             player->carrotsEaten = 3;
             ASSERT_EQ(pressKeys({GLFW_KEY_F}), "PARTICLE SYSTEM RESPAWNED\n");
             player->advance(0.5f);
             ASSERT_TRUE(player->isSpraying);
         }},
    };
    queryKey = scriptedKey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartGame();
        c.play();
        if (HasFatalFailure())
            return;
        restartGame();
        queryKey = scriptedKey;   // the spray's key press put the real keyboard back

        EXPECT_TRUE(player->canSprint);
        EXPECT_FALSE(player->isOverfull);
        EXPECT_FALSE(player->isSpraying);
        // Shift and W: the sprint speed, and its time counts.
        heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
        player->advance(0.25f);
        EXPECT_FLOAT_EQ(groundSpeed(), 16.0f);
        EXPECT_FLOAT_EQ(player->sprintTime, 0.25f);
        // The spray stays off for the rest of its old duration and beyond.
        heldKeys.clear();
        for (int frame = 0; frame < 16; ++frame) {
            player->advance(0.25f);
            EXPECT_FALSE(player->isSpraying) << "frame " << frame;
        }
        heldKeys.clear();
    }
}

TEST_F(World, ASprayBelowTheNeedClearsOverfull)
{
    struct Case {
        int carrots;
        bool overfullAfter;
    };
    // 11 - 3 = 8 is below the need of 10; 14 - 3 = 11 is still past it.
    for (const Case& c : {Case{11, false}, Case{14, true}}) {
        player->isSpraying = false;
        player->carrotsEaten = c.carrots;
        player->isOverfull = true;
        EXPECT_EQ(pressKeys({GLFW_KEY_F}), "PARTICLE SYSTEM RESPAWNED\n");
        EXPECT_EQ(player->carrotsEaten, c.carrots - 3);
        EXPECT_EQ(player->isOverfull, c.overfullAfter) << c.carrots << " carrots";
    }
}

TEST_F(World, RestartWithoutAMealLeavesTheCarrotsWhereTheyAre)
{
    player->heldCarrot = nullptr;
    player->eatTimer = 0.3f;   // no carrot held: the timer is not touched
    const glm::vec3 carrotAt = carrots.back()->position();
    restartGame();
    EXPECT_EQ(player->eatTimer, 0.3f);
    EXPECT_EQ(carrots.back()->position(), carrotAt);
    player->eatTimer = 0.0f;
}

TEST_F(World, ResizeFollowsTheFramebufferButKeepsTheCameraAspect)
{
    const float aspect = camera->aspectRatio;
    struct Case { int width, height; };
    for (const Case& c : {Case{200, 100}, Case{320, 240}}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        framebufferSizeCallback(window, c.width, c.height);
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "FRAMEBUFFER RESIZED: " + std::to_string(c.width) + ", " + std::to_string(c.height) + "\n");
        EXPECT_EQ(errors, "");
        EXPECT_EQ(windowWidth, c.width);
        EXPECT_EQ(windowHeight, c.height);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        GLint texWidth = 0, texHeight = 0;
        glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
        // The occlusion runs at half the window's width and height.
        EXPECT_EQ(texWidth, (c.width + 1) / 2);
        EXPECT_EQ(texHeight, (c.height + 1) / 2);
        EXPECT_EQ(camera->aspectRatio, aspect);
    }
}

// The win is decided in the step that makes it come true, once; the display only shows it.
TEST_F(World, AWinEndsTheDayInItsStepOnceAndTheDisplayKeepsItsMessage)
{
    restartGame();
    frameEvents.clear();
    // Ten carrots eaten, standing in the cave where the day starts: the display's lines of
    // that state declare nothing, and the next step ends the day.
    player->carrotsEaten = 10;
    player->isFull = true;
    player->isInCave = true;
    for (const HudLine& line : hudLines(1.0 / 60.0)) EXPECT_NE(line.text, "YOU MADE IT!!!");
    EXPECT_FALSE(gameOver) << "the display declares nothing";
    EXPECT_TRUE(frameEvents.empty());
    gameStep();
    EXPECT_TRUE(gameOver);
    EXPECT_EQ(dayEnding, GameEndCause::WON);
    ASSERT_EQ(frameEvents.size(), 1u);
    EXPECT_EQ(eventName(frameEvents.front()), std::string("ended: won"));
    // The ended day's lines: the win in the message slot, no countdown, however often they are
    // made and even with the eagle at the skunk and the clock past the day.
    eagle->target = eagle->position();
    glfwSetTime(70.0);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(playSteps(1.0 / 60.0), 0) << "the frozen world takes no step";
        std::vector<std::string> messages;
        for (const HudLine& line : hudLines(1.0 / 60.0)) {
            if (line.y == 150.0f) messages.push_back(line.text);
            EXPECT_NE(line.text.rfind("time until starvation: ", 0), 0u);
        }
        EXPECT_EQ(messages, std::vector<std::string>{"YOU MADE IT!!!"});
    }
    EXPECT_EQ(frameEvents.size(), 1u) << "the day ended once";
    restartGame();
    EXPECT_FALSE(gameOver);
    EXPECT_EQ(dayEnding, GameEndCause::NONE);
    for (const HudLine& line : hudLines(1.0 / 60.0)) EXPECT_NE(line.y, 150.0f) << line.text;
    frameEvents.clear();
}

TEST_F(World, DrawHudPutsTheCounterAndMessageOnScreen)
{
    restartGame();
    player->carrotsEaten = 3;
    player->eatTimer = 1.0f;
    player->heldCarrot = nullptr;
    glViewport(0, 0, 320, 240);
    glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawHUD(1.0 / 60.0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    const Pixels pixels = readFramebuffer(320, 240);
    writePng(testOutputPath("hud-test.png"), pixels);
    // The counter (orange, about y 30..60 from the bottom) and the hunger message (green, at y 300:
    // off this small window) and nothing else but the debug lines, which start at y 440.
    int orange = 0;
    for (int y = 20; y < 70; ++y) {
        for (int x = 20; x < 250; ++x) {
            if (pixels.at(x, y, 0) > 200 && pixels.at(x, y, 1) > 120 && pixels.at(x, y, 2) < 90) ++orange;
        }
    }
    EXPECT_GT(orange, 50);
    int drawnElsewhere = 0;
    for (int y = 80; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (pixels.at(x, y, 2) < 60 || pixels.at(x, y, 0) > 40) ++drawnElsewhere;
        }
    }
    EXPECT_EQ(drawnElsewhere, 0);
    player->carrotsEaten = 0;
    player->eatTimer = 0.0f;
}

TEST_F(World, DrawHudAtTheGamesWindowSizeShowsEveryLine)
{
    // The whole overlay at the default 1280 x 768, through a text renderer of that size.
    restartGame();
    player->carrotsEaten = 10;
    player->eatTimer = 1.0f;
    showDebugInfo = true;
    const int width = 1280, height = 768;
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    TextRenderer* const small = textRenderer;
    textRenderer = new TextRenderer("../data/fonts/cliff.ttf", width, height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawHUD(1.0 / 60.0);
    const Pixels pixels = readFramebuffer(width, height);
    writePng(testOutputPath("hud-full.png"), pixels);
    delete textRenderer;
    textRenderer = small;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    glViewport(0, 0, 320, 240);

    // Count the pixels of a colour in a band of rows.
    auto count = [&](int y0, int y1, int x0, int x1, auto match) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (match(pixels.at(x, y, 0), pixels.at(x, y, 1), pixels.at(x, y, 2))) ++n;
        return n;
    };
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    auto green = [](int r, int g, int b) { return g > 120 && r < 140 && b < 140 && g > r + 20; };
    auto orange = [](int r, int g, int b) { return r > 200 && g > 120 && g < 200 && b < 90; };
    for (int y : {440, 460, 480, 520, 540, 560}) {
        EXPECT_GT(count(y, y + 14, 20, 300, white), 30) << "debug line at " << y;
    }
    EXPECT_EQ(count(496, 516, 0, width, white), 0) << "the gap between the debug groups";
    EXPECT_GT(count(300, 320, 295, 900, green), 50) << "hunger message";
    EXPECT_GT(count(28, 60, 20, 400, orange), 50) << "counter";
    EXPECT_EQ(count(140, 190, 0, width, white), 0) << "no end message while running";
    player->carrotsEaten = 0;
    player->eatTimer = 0.0f;
}

TEST_F(Terrain, AnUnfitTerrainSaysWhatIsWrongAndPlacesNothing)
{
    const std::string dir = binaryPath("");
    const std::string twoMeshes = dir + "/terrain-two-meshes.obj";
    // Two materials, so the import cannot merge the two meshes into one.
    writeFile(dir + "/terrain-two-meshes.mtl", "newmtl grass\nKd 0 1 0\nnewmtl rock\nKd 0.5 0.5 0.5\n");
    writeFile(twoMeshes, "mtllib terrain-two-meshes.mtl\nv 0 0 0\nv 1 0 0\nv 0 0 1\nv 5 0 5\nv 6 0 5\nv 5 0 6\n"
                         "vn 0 1 0\no a\nusemtl grass\nf 1//1 3//1 2//1\no b\nusemtl rock\nf 4//1 6//1 5//1\n");
    const std::string loose = dir + "/terrain-loose-corner.obj";
    writeFile(loose, "v 0 0 0\nv 1 0 0\nv 0 0 1\nv 2 0 2\nvn 0 1 0\nf 1//1 2//1 3//1\nl 3 4\n");
    const std::string missing = dir + "/terrain-missing.obj";
    std::remove(missing.c_str());
    const std::string good = dir + "/terrain-good.obj";
    writeFile(good, "v -20 1 -20\nv 20 2 -20\nv -20 3 20\nvn 0 1 0\nf 1//1 3//1 2//1\n");

    struct Case { const std::string* path; bool fit; const char* says; };
    const Case cases[] = {
        {&missing, false, "has no mesh"},
        {&twoMeshes, false, "has 2 meshes"},
        {&loose, false, "not one per triangle corner"},
        {&good, true, ""},
    };
    Geometry* const realTerrain = terrain;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Geometry model(glm::mat4(1.0f), *c.path);
        const std::string importErrors = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        const bool fit = checkTerrain(model, *c.path);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fit, c.fit) << *c.path << "\n" << importErrors;
        if (c.fit) {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_EQ(report.rfind("ERROR", 0), 0u) << report;
            EXPECT_NE(report.find(*c.path), std::string::npos) << report;
            EXPECT_NE(report.find(c.says), std::string::npos) << report;
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        }

        // Placement on it: nothing on a terrain without its single surface, never a crash.
        terrain = &model;
        float minX, maxX, minZ, maxZ;
        terrainBounds(minX, maxX, minZ, maxZ);
        if (model.getSurface() == nullptr) {
            EXPECT_GT(minX, maxX) << *c.path;
            EXPECT_EQ(groundHeight(0.0f, 0.0f, 5.0f, -0.4f), 0.0f);
            std::vector<std::shared_ptr<Geometry>> keptCarrots, keptTrees, keptShrubs;
            carrots.swap(keptCarrots);
            trees.swap(keptTrees);
            shrubs.swap(keptShrubs);
            std::mt19937 engine(4);
            placeObjects(minX, maxX, minZ, maxZ, engine);
            EXPECT_TRUE(carrots.empty() && trees.empty() && shrubs.empty()) << *c.path;
            carrots.swap(keptCarrots);
            trees.swap(keptTrees);
            shrubs.swap(keptShrubs);
        }
        terrain = realTerrain;
    }
}
