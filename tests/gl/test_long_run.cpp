// Long runs of the real world on the hidden test window: thousands of frames with every
// keyboard command cycled and a hundred restarts (no GL error, flat memory, no growth of GL,
// collision or OpenAL objects: the sound runs on OpenAL's null device), a window minimised to
// nothing and back, and the skunk sprinting into trees, walls and up and down the steepest
// slopes for minutes without sinking into the ground.
// Frames are stepped with the clock set to fixed 1/60 s steps and keys scripted through the
// input seam. The figures are printed; none of them is a time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>

#include "GLTestContext.h"
#include "TestWorld.h"
#include "SoundObjects.h"
#include "app/Frame.h"
#include "app/GameSteps.h"
#include "app/Input.h"
#include "app/World.h"
#include "game/Contacts.h"
#include "game/Eagle.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SSAOPostprocessor.h"
#include "scene/Geometry.h"

namespace {

// ---- scripted input ----

// One key event with exactly these keys held, as glfwPollEvents would deliver it.
void pressCommand(int key)
{
    const std::set<int> kept = heldKeys;
    heldKeys = {key};
    keyCallback(window, key, 0, GLFW_PRESS, 0);
    heldKeys = kept;
}

// ---- the world and the clock ----

// The world for the whole test process, on a small viewport (software rendering pays per pixel).
const int VIEW_WIDTH = 96;
const int VIEW_HEIGHT = 72;

// The OpenAL sources and buffers the sound system made at start-up.
SoundObjectCount soundObjectsAtStart;

bool world()
{
    // The sound as the game runs it, on OpenAL's silent null device.
    SeededWorldOptions options;
    options.seed = 4242;
    options.sound = true;
    return testWorld(options, [] {
        soundObjectsAtStart = liveSoundObjects();
        testing::internal::CaptureStdout();
        framebufferSizeCallback(window, VIEW_WIDTH, VIEW_HEIGHT);
        testing::internal::GetCapturedStdout();
        // The narrowest view: every pass still runs each frame, but the culling (on between
        // the command cycles) leaves most trees out, and the software driver sets up their
        // triangles on one thread whatever the window's size.
        scrollCallback(window, 0.0, 10.0);
    });
}

// One frame of the game loop at the next 1/60 s of the clock.
void frame() { runSeededFrame(1.0 / 60.0); }

// The restart command, which puts the clock back to 0.
void restartCommand() { pressCommand(GLFW_KEY_BACKSPACE); }

// ---- what the process holds ----

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int collisionObjects() { return physicsWorld->dynamicsWorld->getNumCollisionObjects(); }

int countLines(const std::string& text, const std::string& start)
{
    int count = 0;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
        count += (at == 0 || text[at - 1] == '\n') ? 1 : 0;
    return count;
}

// ---- the settings every command changes ----

struct CommandSettings {
    bool ssao, debugInfo, shadows, vsm, wireframe, transparency, culling, shadowMapView;
    int samplingMode, cameraMode;
    bool operator==(const CommandSettings& o) const
    {
        return ssao == o.ssao && debugInfo == o.debugInfo && shadows == o.shadows && vsm == o.vsm &&
               wireframe == o.wireframe && transparency == o.transparency && culling == o.culling &&
               shadowMapView == o.shadowMapView && samplingMode == o.samplingMode && cameraMode == o.cameraMode;
    }
};

CommandSettings currentSettings()
{
    return {useSSAO,          showDebugInfo,     useShadows,     useVSM,          drawWireframe,
            useTransparency, useFrustumCulling, debugShadowMap, textureSamplingMode, cameraMode};
}

// The commands with how many presses bring each back to where it started; each press is
// followed by a few frames in the new state.
struct CommandCycle {
    int key;
    int presses;
};
const CommandCycle COMMAND_CYCLES[] = {
    {GLFW_KEY_TAB, 2}, {GLFW_KEY_F2, 2}, {GLFW_KEY_F3, 2}, {GLFW_KEY_F4, 2},  {GLFW_KEY_F5, 3},
    {GLFW_KEY_F6, 2},  {GLFW_KEY_F7, 3}, {GLFW_KEY_F8, 2}, {GLFW_KEY_F9, 2}, {GLFW_KEY_F11, 2},
    {GLFW_KEY_M, 2},
};
const int FRAMES_PER_STATE = 3;

// Every command through its whole cycle, then the spray (which needs three carrots eaten) and
// F10; returns the frames run.
int cycleEveryCommand()
{
    int frames = 0;
    for (const CommandCycle& cycle : COMMAND_CYCLES) {
        for (int press = 0; press < cycle.presses; ++press) {
            pressCommand(cycle.key);
            for (int i = 0; i < FRAMES_PER_STATE; ++i, ++frames)
                frame();
        }
    }
    player->carrotsEaten = player->sprayCost;
    pressCommand(GLFW_KEY_F);
    pressCommand(GLFW_KEY_F10);
    for (int i = 0; i < FRAMES_PER_STATE; ++i, ++frames)
        frame();
    return frames;
}

} // namespace

TEST(LongRun, TenThousandFramesWithEveryCommandCycledAndAHundredRestarts)
{
    if (!world()) return;
    // Shadows, occlusion, the debug lines and drawing every surface cost the most on software
    // GL: off between the command cycles, which switch each on for a few frames every time.
    // The shadow cycle ends with the variance choice kept, so that is where it starts.
    useShadows = false;
    useVSM = true;
    useSSAO = false;
    showDebugInfo = false;
    useFrustumCulling = true;
    const CommandSettings start = currentSettings();

    // 100 restarts spread over the frames outside the four command cycles; each cycle is
    // followed by a stretch without restarts, long enough for its spray to wear off (a restart
    // keeps the spray going and puts its timer back).
    const int totalFrames = 10000;
    const int warmUpFrames = 1000;
    const std::set<int> cycleAt = {200, 3000, 6000, 9000};
    const int quietAfterCycle = 300;
    const int restartEvery = (totalFrames - static_cast<int>(cycleAt.size()) * quietAfterCycle) / 100;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto began = std::chrono::steady_clock::now();
    const double residentAtStart = residentMegabytes();
    double residentAfterWarmUp = 0.0;
    GLObjectCount objectsAfterWarmUp;
    int collisionAfterWarmUp = 0;
    int restarts = 0, cycles = 0, sprayedWhileSpraying = 0;
    bool settingsCameBack = true;

    int frames = 0, quietUntil = 0, framesSinceRestart = 0;
    while (frames < totalFrames) {
        if (cycleAt.count(frames) != 0) {
            sprayedWhileSpraying += player->isSpraying ? 1 : 0;
            const int cycleStart = frames;
            frames += cycleEveryCommand();
            quietUntil = cycleStart + quietAfterCycle;
            ++cycles;
            settingsCameBack = settingsCameBack && currentSettings() == start;
            continue;
        }
        frame();
        ++frames;
        if (frames >= quietUntil && ++framesSinceRestart == restartEvery) {
            restartCommand();
            ++restarts;
            framesSinceRestart = 0;
        }
        if (frames == warmUpFrames) {
            residentAfterWarmUp = residentMegabytes();
            objectsAfterWarmUp = liveGLObjects();
            collisionAfterWarmUp = collisionObjects();
        }
    }
    const double residentAtEnd = residentMegabytes();
    const GLObjectCount objectsAtEnd = liveGLObjects();
    const SoundObjectCount soundObjectsAtEnd = liveSoundObjects();
    const int collisionAtEnd = collisionObjects();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    std::printf("long run: %d frames, %d restarts, %d command cycles in %.1f s (%.2f ms a frame)\n", frames,
                restarts, cycles, seconds, seconds * 1000.0 / frames);
    std::printf("resident memory: %.1f MB at start, %.1f MB after %d frames, %.1f MB at the end\n", residentAtStart,
                residentAfterWarmUp, warmUpFrames, residentAtEnd);
    std::printf("GL objects after warm-up: %s\nGL objects at the end:    %s\n", objectsAfterWarmUp.text().c_str(),
                objectsAtEnd.text().c_str());
    std::printf("collision objects: %d after warm-up, %d at the end\n", collisionAfterWarmUp, collisionAtEnd);
    std::printf("OpenAL sources and buffers: %d and %d at start-up, %d and %d at the end\n",
                soundObjectsAtStart.sources, soundObjectsAtStart.buffers, soundObjectsAtEnd.sources,
                soundObjectsAtEnd.buffers);

    EXPECT_EQ(restarts, 100);
    EXPECT_EQ(cycles, 4);
    EXPECT_EQ(sprayedWhileSpraying, 0);
    EXPECT_TRUE(settingsCameBack);
    EXPECT_EQ(countLines(out, "GAME RESTARTED"), 100);
    EXPECT_EQ(countLines(out, "PARTICLE SYSTEM RESPAWNED"), 4);
    EXPECT_EQ(countLines(out, "VSM SHADOWS ENABLED"), 4);
    EXPECT_EQ(countLines(errors, "ERROR: OpenGL Error"), 0) << errors.substr(0, 2000);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(objectsAtEnd == objectsAfterWarmUp);
    EXPECT_GT(objectsAtEnd.textures, 0);   // the scan sees the world's objects at all
    EXPECT_EQ(collisionAtEnd, collisionAfterWarmUp);
    // The sound's sources and buffers are those it made at start-up, whatever was played.
    EXPECT_TRUE(soundObjectsAtEnd == soundObjectsAtStart);
    EXPECT_GT(soundObjectsAtStart.sources, 0);   // the sound was open, and the count sees it
    EXPECT_GT(soundObjectsAtStart.buffers, 0);
    // Flat after warm-up: a leak of one small texture or buffer per restart or per command
    // cycle would show as many megabytes over 9000 frames.
    EXPECT_LT(residentAtEnd - residentAfterWarmUp, 8.0);
}

TEST(LongRun, AWindowMinimisedToNothingAndBackDrawsANormalFrame)
{
    if (!world()) return;
    restartCommand();
    useSSAO = true;   // the occlusion buffers are the ones that follow the size
    useShadows = false;

    // Minimised: the framebuffer is 0 x 0.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    framebufferSizeCallback(window, 0, 0);
    const std::string emptyErrors = testing::internal::GetCapturedStderr();
    const std::string emptyOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(emptyOut, "FRAMEBUFFER RESIZED: 0, 0\n");
    EXPECT_EQ(emptyErrors, "");   // the occlusion targets are not rebuilt at 0 x 0
    GLint keptWidth = 0, keptHeight = 0;
    glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &keptWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &keptHeight);
    EXPECT_EQ(keptWidth, VIEW_WIDTH / 2);   // the occlusion runs at half the width and height
    EXPECT_EQ(keptHeight, VIEW_HEIGHT / 2);

    // Frames go on while it is empty, but they draw nothing and print nothing.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    drawnSurfaceCount = -1;
    for (int i = 0; i < 10; ++i)
        frame();
    const std::string whileEmpty = testing::internal::GetCapturedStderr();
    const std::string printedWhileEmpty = testing::internal::GetCapturedStdout();
    EXPECT_EQ(whileEmpty, "");
    EXPECT_EQ(printedWhileEmpty, "");
    EXPECT_EQ(drawnSurfaceCount, -1) << "a scene pass ran while minimised";

    // Back at another size: no message but the resize line, complete buffers of that size.
    const int width = 80, height = 64;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    framebufferSizeCallback(window, width, height);
    frame();
    frame();
    const std::string backErrors = testing::internal::GetCapturedStderr();
    const std::string backOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(backOut, "FRAMEBUFFER RESIZED: 80, 64\n");
    EXPECT_EQ(backErrors, "");
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    for (GLuint fbo : {ssaoPostprocessor->screenDataFBO, ssaoPostprocessor->ssaoFBO, ssaoPostprocessor->ssaoBlurFBO}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint texWidth = 0, texHeight = 0;
    glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoBlurTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
    EXPECT_EQ(texWidth, width / 2);   // the occlusion runs at half the width and height
    EXPECT_EQ(texHeight, height / 2);

    // The frame is a scene across the new size (the skunk in its cave at dawn), not a clear.
    frame();
    const Pixels pixels = readFramebuffer(320, 240);
    writePng(testOutputPath("long-run-after-minimise.png"), pixels);
    std::set<int> colours, leftColours, rightColours;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int colour = pixels.at(x, y, 0) << 16 | pixels.at(x, y, 1) << 8 | pixels.at(x, y, 2);
            colours.insert(colour);
            (x < width / 2 ? leftColours : rightColours).insert(colour);
        }
    }
    std::printf("after the minimise: %zu colours in the %d x %d frame\n", colours.size(), width, height);
    EXPECT_GT(colours.size(), 100u);
    EXPECT_GT(leftColours.size(), 20u);
    EXPECT_GT(rightColours.size(), 20u);   // the whole new width is drawn

    testing::internal::CaptureStdout();
    framebufferSizeCallback(window, VIEW_WIDTH, VIEW_HEIGHT);
    testing::internal::GetCapturedStdout();
    useSSAO = false;
}

namespace {

// The drawn terrain's height under a point, from its triangles (one vertex per corner, in
// triangle order), through a grid of buckets so a look-up touches a few triangles.
class TerrainSurface {
public:
    explicit TerrainSurface(const std::vector<Vertex>& vertices) : corners(vertices)
    {
        for (const Vertex& v : corners) {
            minX = std::min(minX, v.position.x);
            maxX = std::max(maxX, v.position.x);
            minZ = std::min(minZ, v.position.z);
            maxZ = std::max(maxZ, v.position.z);
        }
        buckets.resize(static_cast<size_t>(SIDE) * SIDE);
        for (size_t t = 0; 3 * t + 2 < corners.size(); ++t) {
            float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
            for (size_t k = 0; k < 3; ++k) {
                const glm::vec3& p = corners[3 * t + k].position;
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
            }
            for (int i = column(x0); i <= column(x1); ++i)
                for (int j = row(z0); j <= row(z1); ++j)
                    buckets[static_cast<size_t>(j) * SIDE + i].push_back(t);
        }
    }

    // False when the point is not over any triangle.
    bool heightAt(float x, float z, float& height) const
    {
        if (x < minX || x > maxX || z < minZ || z > maxZ)
            return false;
        for (size_t t : buckets[static_cast<size_t>(row(z)) * SIDE + column(x)]) {
            const glm::vec3& a = corners[3 * t].position;
            const glm::vec3& b = corners[3 * t + 1].position;
            const glm::vec3& c = corners[3 * t + 2].position;
            const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (std::fabs(d) < 1e-9f)
                continue;
            const float u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
            const float v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
            const float w = 1.0f - u - v;
            const float e = -1e-4f;
            if (u >= e && v >= e && w >= e) {
                height = u * a.y + v * b.y + w * c.y;
                return true;
            }
        }
        return false;
    }

    // The centres and downhill directions (in x, z) of the steepest triangles, at least
    // spacing apart and at least margin inside the edges.
    std::vector<std::pair<glm::vec2, glm::vec2>> steepestSpots(size_t count, float spacing, float margin) const
    {
        std::vector<std::pair<float, size_t>> slopes;
        for (size_t t = 0; 3 * t + 2 < corners.size(); ++t) {
            const glm::vec3 n = glm::cross(corners[3 * t + 1].position - corners[3 * t].position,
                                           corners[3 * t + 2].position - corners[3 * t].position);
            if (glm::length(n) > 0.0f)
                slopes.emplace_back(std::fabs(glm::normalize(n).y), t);
        }
        std::sort(slopes.begin(), slopes.end());
        std::vector<std::pair<glm::vec2, glm::vec2>> spots;
        for (const auto& slope : slopes) {
            const size_t t = slope.second;
            const glm::vec3 centre =
                (corners[3 * t].position + corners[3 * t + 1].position + corners[3 * t + 2].position) / 3.0f;
            const glm::vec2 at(centre.x, centre.z);
            if (at.x < minX + margin || at.x > maxX - margin || at.y < minZ + margin || at.y > maxZ - margin)
                continue;
            bool apart = true;
            for (const auto& spot : spots)
                apart = apart && glm::distance(spot.first, at) > spacing;
            if (!apart)
                continue;
            glm::vec3 n = glm::normalize(glm::cross(corners[3 * t + 1].position - corners[3 * t].position,
                                                    corners[3 * t + 2].position - corners[3 * t].position));
            if (n.y < 0.0f)
                n = -n;
            spots.emplace_back(at, glm::normalize(glm::vec2(n.x, n.z)));   // the normal leans downhill
            if (spots.size() == count)
                break;
        }
        return spots;
    }

    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;

private:
    static constexpr int SIDE = 64;
    int column(float x) const
    {
        return std::clamp(static_cast<int>((x - minX) / (maxX - minX) * SIDE), 0, SIDE - 1);
    }
    int row(float z) const { return std::clamp(static_cast<int>((z - minZ) / (maxZ - minZ) * SIDE), 0, SIDE - 1); }
    std::vector<Vertex> corners;
    std::vector<std::vector<size_t>> buckets;
};

struct Waypoint {
    glm::vec2 at;
    const char* what;
};

} // namespace

TEST(LongRun, ASprintingSkunkNeverSinksThroughTheTerrain)
{
    if (!world()) return;
    restartCommand();
    useShadows = false;
    useSSAO = false;
    showDebugInfo = false;
    cameraMode = 0;
    Surface* ground = terrain->getSurface();
    ASSERT_NE(ground, nullptr);
    const TerrainSurface surface(ground->vertices);

    // The course: into the cave's walls from outside and inside, into the nearest trees, and
    // up and down across the steepest slopes, again and again.
    std::vector<Waypoint> course = {
        {{0.0f, -9.0f}, "behind the cave"},   {{0.0f, 0.0f}, "into the back wall from outside"},
        {{9.0f, 0.0f}, "beside the cave"},    {{0.0f, 0.0f}, "into the side wall from outside"},
        {{0.0f, 9.0f}, "before the opening"}, {{0.0f, -6.0f}, "into the back wall from inside"},
    };
    std::vector<std::shared_ptr<Geometry>> byDistance = trees;
    std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) {
        return glm::length(glm::vec2(a->position().x, a->position().z)) <
               glm::length(glm::vec2(b->position().x, b->position().z));
    });
    for (size_t i = 0; i < std::min<size_t>(4, byDistance.size()); ++i) {
        const glm::vec3 p = byDistance[i]->position();
        course.push_back({{p.x, p.z}, "into a tree"});
    }
    ASSERT_GE(course.size(), 8u) << "no trees to drive into";
    const float margin = 12.0f;
    for (const auto& spot : surface.steepestSpots(4, 15.0f, margin + 6.0f)) {
        course.push_back({spot.first + 8.0f * spot.second, "below a steep slope"});
        course.push_back({spot.first - 8.0f * spot.second, "up the steep slope"});
        course.push_back({spot.first + 8.0f * spot.second, "down the steep slope"});
    }
    ASSERT_GE(course.size(), 12u) << "no slopes found";

    const double minutes = 3.0;
    const int steps = static_cast<int>(minutes * 60.0 * 60.0);
    const float stepSeconds = 1.0f / 60.0f;
    float deepest = -1e9f;
    glm::vec3 deepestAt(0.0f);
    int overTerrain = 0, reached = 0, gaveUp = 0, sprinting = 0;
    float steepestClimb = 0.0f;
    size_t next = 0;
    float onLeg = 0.0f;
    glm::vec3 previous = player->position();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto began = std::chrono::steady_clock::now();
    for (int step = 0; step < steps; ++step) {
        // Always sprinting: the stamina and the eagle are held off so nothing but the course
        // changes the run.
        player->sprintTime = 0.0f;
        player->canSprint = true;
        player->isOverfull = false;
        eagle->circleTimer = 0.0f;

        const glm::vec3 p = player->position();
        const glm::vec2 target = course[next].at;
        glm::vec2 toTarget = target - glm::vec2(p.x, p.z);
        if (glm::length(toTarget) < 1.5f || onLeg > 8.0f) {
            (glm::length(toTarget) < 1.5f ? reached : gaveUp) += 1;
            next = (next + 1) % course.size();
            onLeg = 0.0f;
            toTarget = course[next].at - glm::vec2(p.x, p.z);
        }
        // Steer the heading (the model's z axis) towards the target with A and D.
        const glm::vec3 heading = glm::normalize(glm::vec3(player->modelMatrix[2]));
        const glm::vec2 want = glm::length(toTarget) > 1e-4f ? glm::normalize(toTarget) : glm::vec2(0.0f, 1.0f);
        const float turn = heading.z * want.x - heading.x * want.y;
        heldKeys = {GLFW_KEY_W, GLFW_KEY_LEFT_SHIFT};
        if (turn > 0.05f)
            heldKeys.insert(GLFW_KEY_A);
        else if (turn < -0.05f)
            heldKeys.insert(GLFW_KEY_D);

        // The game's part of a frame: the physics step, then the update that draws the skunk
        // where its sphere is.
        stepPhysics(stepSeconds);
        update(stepSeconds);
        onLeg += stepSeconds;

        const glm::vec3 now = player->position();
        sprinting += glm::length(glm::vec2(now.x - previous.x, now.z - previous.z)) > 12.0f * stepSeconds ? 1 : 0;
        float height = 0.0f;
        if (surface.heightAt(now.x, now.z, height)) {
            ++overTerrain;
            if (height - now.y > deepest) {
                deepest = height - now.y;
                deepestAt = now;
            }
            float before = 0.0f;
            if (surface.heightAt(previous.x, previous.z, before)) {
                const float run = glm::length(glm::vec2(now.x - previous.x, now.z - previous.z));
                if (run > 1e-3f)
                    steepestClimb = std::max(steepestClimb, (height - before) / run);
            }
        }
        previous = now;
    }
    heldKeys.clear();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    std::printf("drove %.1f simulated minutes (%d steps in %.1f s): %d steps over the terrain, %d at sprint pace; "
                "%d waypoints reached, %d given up (stuck against a wall or tree)\n",
                minutes, steps, seconds, overTerrain, sprinting, reached, gaveUp);
    std::printf("largest depth of the skunk's centre below the drawn surface: %.3f at (%.1f, %.1f, %.1f); "
                "steepest climb driven: %.2f\n",
                deepest, deepestAt.x, deepestAt.y, deepestAt.z, steepestClimb);

    EXPECT_EQ(errors, "");
    EXPECT_EQ(overTerrain, steps) << "the skunk left the terrain";
    EXPECT_GT(reached, 10);
    EXPECT_GT(gaveUp, 0) << "nothing stopped the skunk: the walls and trees were never reached";
    EXPECT_GT(sprinting, steps / 4);
    EXPECT_GT(steepestClimb, 0.3f) << "the course never went up a real slope";
    // Resting, the sphere's centre lies on the drawn surface (its collider is a unit lower).
    // Pressed down at sprint speed it may dip a little; through the collider is a unit down.
    EXPECT_LT(deepest, 0.5f);
    restartCommand();
}
