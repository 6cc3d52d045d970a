// VORDELK's benchmark: builds the seeded world (the tests' own, tests/support/SeededWorld) in a
// window on the (virtual) display, flies a fixed camera path over it and prints where the time
// of start-up and of every frame goes: start-up through the step timings init records, the
// frame's passes through the real frame's pass hook. Never passes or fails on time: it prints
// figures and writes bench.json.
//
//   vordelk_bench [--frames N] [--pass-frames N] [--size WxH] [--out FILE] [--pictures DIR]
//                 [--only NAME,NAME]
//   vordelk_bench --compare BEFORE.png AFTER.png DIFF.png [TOLERANCE]
//
// Run from the build directory (the game's relative paths), e.g. bench/run.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Images.h"
#include "SeededWorld.h"
#include "app/Frame.h"
#include "app/HUD.h"
#include "app/Input.h"
#include "app/Placement.h"
#include "app/Startup.h"
#include "app/World.h"
#include "game/Contacts.h"
#include "game/Eagle.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "render/QualityController.h"
#include "render/RenderScale.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneRenderer.h"
#include "render/SceneTarget.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
#include "render/TerrainRenderer.h"
#include "render/TextRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process, every thread of the software rasteriser included: the work a
// frame costs, which other programs on a busy machine disturb far less than the wall time.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

// The seeded world's seeds: those the benchmark's world has always had, so that its figures
// stay comparable with earlier runs.
const unsigned int WORLD_SEED = 4242;
const long long SAMPLE_SEED = 20240611;
// Every frame advances the game by one physics step, whatever the wall time.
const double FRAME_STEP = 1.0 / 60.0;
// The game clock stays here (the sun still moves with each update's dt): far from the
// 59 s of starvation whatever the number of frames.
const double PINNED_CLOCK = 5.0;
// Frames run on the running clock to measure the game's speed: simulated time per wall second.
const int SPEED_FRAMES = 8;

// ---- statistics ----
struct Figures {
    double median = 0.0;
    double p95 = 0.0;
};

Figures figuresOf(std::vector<double> values)
{
    Figures figures;
    if (values.empty())
        return figures;
    std::sort(values.begin(), values.end());
    figures.median = values[values.size() / 2];
    const size_t index95 = std::min(values.size() - 1, static_cast<size_t>(std::ceil(0.95 * values.size())) - 1);
    figures.p95 = values[index95];
    return figures;
}

// The shadow pass (map and blur) of each timed frame averaged over the flight, and its worst
// frame: the still map is redrawn only when the sun has turned or the still world changed, so
// the median says little about what the pass costs in play. Also how many frames redrew the
// still map (stillRedraws[i] true; a count, into stillMap) and the median pass of those frames:
// what one redraw costs; and the same for the frames that only grew its drawn rectangle for the
// camera (stillGrowths[i] true).
void addShadowPassAverage(const std::vector<double>& maps, const std::vector<double>& blurs,
                          const std::vector<bool>& stillRedraws, const std::vector<bool>& stillGrowths,
                          std::map<std::string, double>& passes, std::map<std::string, double>& stillMap)
{
    double sum = 0.0;
    double worst = 0.0;
    std::vector<double> redrawFrames, growthFrames;
    for (size_t i = 0; i < maps.size(); ++i) {
        const double pass = maps[i] + (i < blurs.size() ? blurs[i] : 0.0);
        sum += pass;
        worst = std::max(worst, pass);
        if (i < stillRedraws.size() && stillRedraws[i])
            redrawFrames.push_back(pass);
        else if (i < stillGrowths.size() && stillGrowths[i])
            growthFrames.push_back(pass);
    }
    passes["shadow_pass_mean"] = maps.empty() ? 0.0 : sum / static_cast<double>(maps.size());
    passes["shadow_pass_worst"] = worst;
    stillMap["still_redraws"] = static_cast<double>(redrawFrames.size());
    passes["still_redraw"] = figuresOf(redrawFrames).median;
    stillMap["still_growths"] = static_cast<double>(growthFrames.size());
    passes["still_growth"] = figuresOf(growthFrames).median;
}

// The share of the shadow map's texels that hold what the camera sees of the world, as the sun
// sees it now: what the still map is drawn in, without the margin around it.
double viewedShadowShare()
{
    if (!light)
        return 0.0;
    const TexelRect rect = cameraShadowTexels(lightViewProjection(light->position()), 0);
    const double mapTexels = static_cast<double>(SHADOW_MAP_SIZE) * SHADOW_MAP_SIZE;
    return rect.empty() ? 0.0 : static_cast<double>(rect.x1 - rect.x0) * (rect.y1 - rect.y0) / mapTexels;
}

// ---- the fixed camera path: one slow circle around the cave, a little above the ground ----
glm::mat4 cameraPose(int frame, int frameCount)
{
    const float turn = 6.2831853f * static_cast<float>(frame) / static_cast<float>(std::max(frameCount, 1));
    const float radius = 24.0f;
    const glm::vec3 eyeGround(radius * std::cos(turn), 0.0f, radius * std::sin(turn));
    const float eyeHeight = groundHeight(eyeGround.x, eyeGround.z, 3.0f, 0.0f) + 7.0f;
    const glm::vec3 eye(eyeGround.x, eyeHeight, eyeGround.z);
    const glm::vec3 target(0.0f, groundHeight(0.0f, 0.0f, 5.0f, 0.0f) + 1.0f, 0.0f);
    return glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f)));
}

// ---- the dawn view: from the highest ground west of the cave, looking east over the far
// terrain, with the sun a few seconds into the day, low behind the camera (long shadows) ----
const float DAWN_SECONDS = 6.0f;   // of the day's 60: the sun near its start, the sky still warming

glm::mat4 dawnHilltopPose()
{
    glm::vec3 top(-60.0f, 0.0f, 0.0f);
    for (const Vertex& vertex : terrainVertices()) {
        const glm::vec3& p = vertex.position;
        if (p.x > -75.0f && p.x < -45.0f && std::fabs(p.z) < 30.0f && p.y > top.y)
            top = p;
    }
    const glm::vec3 eye = top + glm::vec3(0.0f, 2.5f, 0.0f);
    const glm::vec3 target(eye.x + 100.0f, 0.0f, eye.z);
    return glm::inverse(glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f)));
}

// ---- configurations: the defaults and each change from them ----
struct Configuration {
    const char* name;
    std::function<void()> apply;
    int width = 0;    // the window's size for this configuration; 0: the run's size (--size)
    int height = 0;
    bool onlyWhenNamed = false;   // left out of the full run; --only runs it
};

void defaultSettings()
{
    useStartSettings();
    useSky = true;
    // Every configuration but "adaptive" measures the full picture.
    useAdaptiveQuality = false;
    setRenderScale(1.0f);
    setRenderSamples(SceneTarget::SAMPLES);
    // Resized to the screen's size, the window can lose the focus, which pauses the game: the
    // measured frames must take the game's steps.
    paused = false;
}

std::vector<Configuration> configurations()
{
    return {
        {"default", [] {}},
        {"shadows_off", [] { useShadows = false; }},
        {"vsm", [] { useVSM = true; }},
        {"occlusion_off", [] { useSSAO = false; }},
        {"culling_on", [] { useFrustumCulling = true; }},
        {"wireframe", [] { drawWireframe = true; }},
        {"effects_off", [] { useShadows = false; useSSAO = false; }},
        // What the sky, the fog and the skirt cost: the default drawn over the clear colour
        // alone, without fog (so nothing is left out beyond it either).
        {"sky_off", [] { useSky = false; }},
        // What anisotropic filtering of the mipmapped textures costs where the game does not use
        // it: the default with the driver's whole offer. On a software rasteriser a frame takes
        // many seconds with it, so the full run leaves it out; --only anisotropy_on, at a small
        // --size, measures it.
        {"anisotropy_on", [] { textureAnisotropy = Texture::availableAnisotropy(); }, 0, 0, true},
        // The default frame at a smaller and a larger window: what grows with the pixels (the
        // lit and occlusion passes) and what stays (the 2048 x 2048 shadow map, vertex work).
        {"default_800x600", [] {}, 800, 600},
        {"default_1920x1080", [] {}, 1920, 1080},
        // The defaults with adaptive quality on, as the game starts: its frames are handed the
        // time the frame before took, and the figures are those of the scale it settled on.
        {"adaptive", [] { useAdaptiveQuality = true; qualityController.restart(); }},
        // What the anti-aliasing costs per pass: the default frame at a render scale with a
        // sample count held (aa_<samples>_<percent>; "none": one sample, and at the full scale
        // no target at all). The full scale and half of it run always, the rest when named.
        {"aa_none_100", [] { setRenderSamples(1); }},
        {"aa_4x_50", [] { setRenderScale(0.5f); }},
        {"aa_none_50", [] { setRenderScale(0.5f); setRenderSamples(1); }},
        {"aa_2x_100", [] { setRenderSamples(2); }, 0, 0, true},
        {"aa_4x_71", [] { setRenderScale(0.71f); }, 0, 0, true},
        {"aa_none_71", [] { setRenderScale(0.71f); setRenderSamples(1); }, 0, 0, true},
        {"aa_4x_35", [] { setRenderScale(0.35f); }, 0, 0, true},
        {"aa_none_35", [] { setRenderScale(0.35f); setRenderSamples(1); }, 0, 0, true},
    };
}


// Puts the window at width x height and lets the game's resize callback rebuild its targets,
// as a resize in the game does; the camera takes the new aspect, as a game started at that
// size would have it (the text keeps the start-up layout). False when the window system does
// not give the size.
bool useWindowSize(int width, int height, float aspectRatio)
{
    glfwSetWindowSize(window, width, height);
    glfwSetWindowPos(window, 0, 0);
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        glfwPollEvents();   // the framebuffer-size callback runs here
        glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
        if (framebufferWidth == width && framebufferHeight == height && windowWidth == width
            && windowHeight == height)
            break;
        glfwWaitEventsTimeout(0.01);
    }
    camera->aspectRatio = aspectRatio;
    return framebufferWidth == width && framebufferHeight == height && windowWidth == width && windowHeight == height;
}

// One frame of the game as it plays. A window resized to the screen's size can lose the focus
// some frames later, when the window system gets round to it, and that pauses the game: every
// measured frame must take the game's steps, so each starts unpaused.
void playFrame(FrameClock& clock)
{
    paused = false;
    runFrame(clock);
}

// One frame of the game itself, with its clock held so that it sees one physics step of time.
void gameFrame(FrameClock& clock)
{
    setClock(PINNED_CLOCK);
    clock.lastFrameTime = PINNED_CLOCK - FRAME_STEP;
    playFrame(clock);
}

// ---- the real frame's passes, each finished and timed through the frame's pass hook; each
// pass is finished before the next starts, so these frames run a little slower than the game's
// own ----
const char* const PASS_NAMES[] = {"shadow_map", "shadow_blur", "occlusion_geometry", "occlusion",
                                  "occlusion_blur", "lit", "sky", "particles", "stretch", "hud", "swap"};
constexpr int PASS_COUNT = sizeof(PASS_NAMES) / sizeof(PASS_NAMES[0]);

// What each pass sends: the primitives the driver counts between its start and end (a
// GL_PRIMITIVES_GENERATED query), and the terrain's share of them as the terrain counts it.
struct TriangleCounter {
    GLuint queries[PASS_COUNT] = {};
    bool used[PASS_COUNT] = {};
    unsigned long long terrain[PASS_COUNT] = {};
    unsigned long long terrainAtStart = 0;
    // The trees' and bushes' triangles, and their draws per level of detail, as they count them.
    unsigned long long levelled[PASS_COUNT] = {};
    unsigned long long levelledAtStart = 0;
    unsigned long long levelDraws[PASS_COUNT][COUNTED_LEVELS] = {};
    LevelCounters levelsAtStart;
    // The carrots' and the boundary's rocks' triangles, as they count them.
    unsigned long long carrots[PASS_COUNT] = {};
    unsigned long long rocks[PASS_COUNT] = {};
    unsigned long long carrotsAtStart = 0;
    unsigned long long rocksAtStart = 0;
    TriangleCounter() { glGenQueries(PASS_COUNT, queries); }
    ~TriangleCounter() { glDeleteQueries(PASS_COUNT, queries); }
    TriangleCounter(const TriangleCounter&) = delete;
    TriangleCounter& operator=(const TriangleCounter&) = delete;
    static unsigned long long terrainSent() { return terrainRenderer ? terrainRenderer->sentTriangleCount : 0; }
    void reset()
    {
        std::fill(std::begin(used), std::end(used), false);
        std::fill(std::begin(terrain), std::end(terrain), 0ull);
        std::fill(std::begin(levelled), std::end(levelled), 0ull);
        std::fill(std::begin(carrots), std::end(carrots), 0ull);
        std::fill(std::begin(rocks), std::end(rocks), 0ull);
        for (auto& draws : levelDraws)
            std::fill(std::begin(draws), std::end(draws), 0ull);
    }
    void begin(int pass)
    {
        terrainAtStart = terrainSent();
        levelsAtStart = levelCounters;
        carrotsAtStart = carrotLevelCounters.triangles;
        rocksAtStart = rockLevelCounters.triangles;
        glBeginQuery(GL_PRIMITIVES_GENERATED, queries[pass]);
    }
    void end(int pass)
    {
        glEndQuery(GL_PRIMITIVES_GENERATED);
        terrain[pass] = terrainSent() - terrainAtStart;
        levelled[pass] = levelCounters.triangles - levelsAtStart.triangles;
        carrots[pass] = carrotLevelCounters.triangles - carrotsAtStart;
        rocks[pass] = rockLevelCounters.triangles - rocksAtStart;
        for (int level = 0; level < COUNTED_LEVELS; ++level)
            levelDraws[pass][level] = levelCounters.draws[level] - levelsAtStart.draws[level];
        used[pass] = true;
    }
    double sent(int pass) const
    {
        GLuint64 count = 0;
        if (used[pass])
            glGetQueryObjectui64v(queries[pass], GL_QUERY_RESULT, &count);
        return static_cast<double>(count);
    }
};

int passIndex(const char* pass)
{
    for (int i = 0; i < PASS_COUNT; ++i)
        if (std::strcmp(PASS_NAMES[i], pass) == 0)
            return i;
    return -1;
}

struct PassTimer {
    GLuint queries[PASS_COUNT] = {};
    bool used[PASS_COUNT] = {};
    double wall[PASS_COUNT] = {};
    TriangleCounter triangles;
    double game = 0.0;     // CPU: the game's part of the frame (physics, update, end-of-game test)
    double submit = 0.0;   // from the first pass to the swap
    PassTimer() { glGenQueries(PASS_COUNT, queries); }
    ~PassTimer() { glDeleteQueries(PASS_COUNT, queries); }
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;
    void reset()
    {
        std::fill(std::begin(used), std::end(used), false);
        std::fill(std::begin(wall), std::end(wall), 0.0);
        triangles.reset();
        game = submit = 0.0;
        current = -1;
        inGame = passesBegun = false;
    }
    // The frame says a part begins (null: the swap is done): the part before is finished and
    // its time taken, and this one's clock and query start.
    void begin(const char* pass)
    {
        // Software GL defers rasterisation until something needs the result, so without the
        // finishes a pass's work would be counted in whichever later pass reads its output.
        glFinish();
        const Clock::time_point now = Clock::now();
        if (current >= 0) {
            triangles.end(current);
            glEndQuery(GL_TIME_ELAPSED);
            wall[current] = std::chrono::duration<double, std::milli>(now - start).count();
            used[current] = true;
        } else if (inGame) {
            game = std::chrono::duration<double, std::milli>(now - start).count();
        }
        current = -1;
        inGame = false;
        if (!pass)
            return;
        if (std::strcmp(pass, "game") == 0) {
            inGame = true;
            start = Clock::now();
            return;
        }
        current = passIndex(pass);
        if (current < 0)
            return;   // a part this table has no column for
        if (!passesBegun) {
            passesBegun = true;
            firstPass = now;
        }
        if (std::strcmp(pass, "swap") == 0)
            submit = std::chrono::duration<double, std::milli>(now - firstPass).count();
        start = Clock::now();
        glBeginQuery(GL_TIME_ELAPSED, queries[current]);
        triangles.begin(current);
    }
    // The wall time from the pass's first call to its finish: with the rasteriser on the CPU
    // and every pass finished, this is the pass's cost. llvmpipe's elapsed-time query can lose
    // a pass's work: with shadows and occlusion off, the lit pass (the first after the swap)
    // reads under 1 ms against 96 ms of wall time. The table shows the wall time; bench.json
    // keeps the query beside it as <pass>_query_ms.
    double wallMilliseconds(int pass) const { return wall[pass]; }
    double queryMilliseconds(int pass) const
    {
        if (!used[pass])
            return 0.0;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(queries[pass], GL_QUERY_RESULT, &nanoseconds);
        return static_cast<double>(nanoseconds) / 1.0e6;
    }

private:
    int current = -1;          // the pass being timed, or -1
    bool inGame = false;       // the game's part is being timed
    bool passesBegun = false;
    Clock::time_point start;
    Clock::time_point firstPass;
};

// The timer the pass hook hands the frame's parts to, and what else the hook does at a part.
PassTimer* activeTimer = nullptr;
std::function<void(const char*)> atFramePass;

void onFramePass(const char* pass)
{
    if (activeTimer)
        activeTimer->begin(pass);
    if (atFramePass)
        atFramePass(pass);
}

struct FrameBreakdown {
    double passes[PASS_COUNT] = {};    // wall time of each finished pass
    double queries[PASS_COUNT] = {};   // the same passes by GL_TIME_ELAPSED
    double game = 0.0;      // CPU: the game's part (physics, update, end-of-game test)
    double submit = 0.0;    // every pass up to the swap
    double triangles[PASS_COUNT] = {};          // primitives each pass sent
    double terrainTriangles[PASS_COUNT] = {};   // the terrain's among them
    double levelledTriangles[PASS_COUNT] = {};  // the trees' and bushes' among them
    double levelDraws[PASS_COUNT][COUNTED_LEVELS] = {};   // their draws at each level of detail
    double carrotTriangles[PASS_COUNT] = {};    // the carrots' among them
    double rockTriangles[PASS_COUNT] = {};      // the boundary's rocks' among them
};

// One frame of the game (runFrame itself) with each part timed through the pass hook.
FrameBreakdown timedFrame(PassTimer& timer, FrameClock& clock, bool readResults)
{
    FrameBreakdown breakdown;
    timer.reset();
    activeTimer = &timer;
    framePassHook = onFramePass;
    gameFrame(clock);
    framePassHook = nullptr;
    activeTimer = nullptr;
    breakdown.game = timer.game;
    breakdown.submit = timer.submit;
    if (readResults)
        for (int pass = 0; pass < PASS_COUNT; ++pass) {
            breakdown.passes[pass] = timer.wallMilliseconds(pass);
            breakdown.queries[pass] = timer.queryMilliseconds(pass);
            breakdown.triangles[pass] = timer.triangles.sent(pass);
            breakdown.terrainTriangles[pass] = static_cast<double>(timer.triangles.terrain[pass]);
            breakdown.levelledTriangles[pass] = static_cast<double>(timer.triangles.levelled[pass]);
            breakdown.carrotTriangles[pass] = static_cast<double>(timer.triangles.carrots[pass]);
            breakdown.rockTriangles[pass] = static_cast<double>(timer.triangles.rocks[pass]);
            for (int level = 0; level < COUNTED_LEVELS; ++level)
                breakdown.levelDraws[pass][level] = static_cast<double>(timer.triangles.levelDraws[pass][level]);
        }
    return breakdown;
}

// The game's speed: frames on the running clock, as the game runs them, and the game time the
// collision world stepped through per second of the clock (1.0 while it keeps wall time). The
// stretch runs from the clock reading of a first frame to that of the last, so it holds just
// the frame times handed to the physics step.
double measureGameSpeed(FrameClock& clock)
{
    setClock(PINNED_CLOCK);
    clock.lastFrameTime = PINNED_CLOCK;
    playFrame(clock);
    const double clockStart = clock.lastFrameTime;
    const double simulatedStart = physicsWorld->simulatedTime;
    for (int i = 0; i < SPEED_FRAMES; ++i)
        playFrame(clock);
    const double clockSeconds = clock.lastFrameTime - clockStart;
    return (physicsWorld->simulatedTime - simulatedStart) / std::max(clockSeconds, 1e-9);
}

struct ConfigurationResult {
    std::string name;
    int width = 0;
    int height = 0;
    Figures floor;   // measured at this configuration's size when it has its own
    Figures frame;
    Figures cpu;   // process CPU time per frame
    double gameSpeed = 0.0;
    std::map<std::string, double> passes;   // medians
    // Per pass: the median and the most triangles sent over the flight's views
    // ("<pass>_median", "<pass>_most", "<pass>_terrain_median", "<pass>_terrain_most").
    std::map<std::string, double> triangles;
    // The still shadow map over the same frames: how many redrew it ("still_redraws") or only
    // grew its drawn rectangle for the camera ("still_growths"), and the share of the map the
    // camera saw ("viewed_share_median", "viewed_share_most").
    std::map<std::string, double> stillMap;
    float scale = 1.0f;          // the render scale the frames were drawn at
    int samples = SceneTarget::SAMPLES;   // adaptive: the samples per pixel it settled on
    double settleSeconds = 0.0;  // adaptive: from the first frame to the last change of scale
};

// The median and the most of each pass's triangle counts over the flight (passes that did
// not run are left out).
std::map<std::string, double> triangleFigures(const std::vector<std::vector<double>>& triangles,
                                              const std::vector<std::vector<double>>& terrainTriangles,
                                              const std::vector<std::vector<double>>& levelledTriangles,
                                              const std::vector<std::vector<double>>& levelDraws)
{
    std::map<std::string, double> figures;
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        if (triangles[pass].empty() || *std::max_element(triangles[pass].begin(), triangles[pass].end()) == 0.0)
            continue;
        const std::string name = PASS_NAMES[pass];
        figures[name + "_median"] = figuresOf(triangles[pass]).median;
        figures[name + "_most"] = *std::max_element(triangles[pass].begin(), triangles[pass].end());
        figures[name + "_terrain_median"] = figuresOf(terrainTriangles[pass]).median;
        figures[name + "_terrain_most"] = *std::max_element(terrainTriangles[pass].begin(), terrainTriangles[pass].end());
        figures[name + "_trees_bushes_median"] = figuresOf(levelledTriangles[pass]).median;
        figures[name + "_trees_bushes_most"] = *std::max_element(levelledTriangles[pass].begin(), levelledTriangles[pass].end());
        // The level mix: each level's share of the trees' and bushes' draws over the flight.
        double total = 0.0;
        for (double draws : levelDraws[pass])
            total += draws;
        for (int level = 0; level < COUNTED_LEVELS && total > 0.0; ++level)
            if (levelDraws[pass][static_cast<size_t>(level)] > 0.0)
                figures[name + "_level" + std::to_string(level) + "_share"] = levelDraws[pass][static_cast<size_t>(level)] / total;
    }
    return figures;
}

// The median and the most of one kind of object's share of each pass's triangles
// ("<pass>_<kind>_median", "<pass>_<kind>_most"), for the passes triangleFigures kept.
void addShareFigures(std::map<std::string, double>& figures, const std::string& kind,
                     const std::vector<std::vector<double>>& shares)
{
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        const std::string name = PASS_NAMES[pass];
        if (figures.count(name + "_median") == 0 || shares[pass].empty())
            continue;
        figures[name + "_" + kind + "_median"] = figuresOf(shares[pass]).median;
        figures[name + "_" + kind + "_most"] = *std::max_element(shares[pass].begin(), shares[pass].end());
    }
}

std::string jsonNumber(double value);

// The triangle table: what each pass sends per frame in each configuration, the terrain's
// share beside it.
void printTriangleCounts(const std::vector<ConfigurationResult>& results)
{
    std::cout << "\ntriangles sent per frame (median / most over the flight's views; terrain's share; trees' and bushes' share "
                 "and their draws' shares at levels of detail 0, 1, ...; the carrots' and the boundary's rocks' shares)\n";
    for (const ConfigurationResult& result : results) {
        std::cout << "  " << std::left << std::setw(19) << result.name << std::right;
        for (int pass = 0; pass < PASS_COUNT; ++pass) {
            const std::string name = PASS_NAMES[pass];
            if (result.triangles.count(name + "_median") == 0)
                continue;
            std::cout << "  " << name << " " << jsonNumber(result.triangles.at(name + "_median")) << " / "
                      << jsonNumber(result.triangles.at(name + "_most")) << " (terrain "
                      << jsonNumber(result.triangles.at(name + "_terrain_median")) << " / "
                      << jsonNumber(result.triangles.at(name + "_terrain_most")) << "; trees and bushes "
                      << jsonNumber(result.triangles.at(name + "_trees_bushes_median")) << " / "
                      << jsonNumber(result.triangles.at(name + "_trees_bushes_most"));
            for (const char* kind : {"carrots", "rocks"})
                if (result.triangles.count(name + "_" + kind + "_median"))
                    std::cout << "; " << kind << " " << jsonNumber(result.triangles.at(name + "_" + kind + "_median")) << " / "
                              << jsonNumber(result.triangles.at(name + "_" + kind + "_most"));
            const char* separator = ", levels ";
            for (int level = 0; level < COUNTED_LEVELS; ++level) {
                const std::string share = name + "_level" + std::to_string(level) + "_share";
                if (result.triangles.count(share)) {
                    std::cout << separator << level << ": " << std::fixed << std::setprecision(2) << result.triangles.at(share)
                              << std::defaultfloat;
                    separator = " ";
                }
            }
            std::cout << ")";
        }
        if (result.triangles.count("beyond_fog_median"))
            std::cout << "  left out beyond the fog " << jsonNumber(result.triangles.at("beyond_fog_median")) << " / "
                      << jsonNumber(result.triangles.at("beyond_fog_most"));
        std::cout << "\n";
    }
}

// A fresh game with the configuration's settings, the camera at the path's start.
void startConfiguration(const Configuration& configuration)
{
    restartGame();
    defaultSettings();
    configuration.apply();
    cameraMode = 1;
    gameOver = false;
}

// The configuration of that name, as startConfiguration starts it; nothing for an unknown name.
void startConfigurationNamed(const std::string& name)
{
    for (const Configuration& configuration : configurations())
        if (name == configuration.name)
            startConfiguration(configuration);
}

ConfigurationResult measure(const Configuration& configuration, int frames, int passFrames)
{
    ConfigurationResult result;
    result.name = configuration.name;
    startConfiguration(configuration);
    FrameClock clock;
    const int warmUp = 5;
    std::vector<double> frameTimes, cpuTimes;
    if (useAdaptiveQuality) {
        // As in the game: each frame is handed the time the last one took, so the scale
        // follows this machine. The figures are those of the frames after the last change,
        // once the controller has had 4 s and 8 frames (its window of at least a second and
        // three frames, and its hold before a step up) to move on, and there are as many of
        // them as the other configurations measure.
        const Clock::time_point begin = Clock::now();
        Clock::time_point lastChange = begin;
        double lastFrame = FRAME_STEP;
        float scale = renderScale;
        int samples = sceneTarget ? sceneTarget->samples : 1;
        for (int i = 0; i < 20 * frames; ++i) {
            camera->setModelMatrix(cameraPose(i % frames, frames));
            const Clock::time_point start = Clock::now();
            const double cpuStart = processCpuMilliseconds();
            setClock(PINNED_CLOCK);
            clock.lastFrameTime = PINNED_CLOCK - lastFrame;
            playFrame(clock);
            lastFrame = millisecondsSince(start) / 1000.0;
            const int nowSamples = sceneTarget ? sceneTarget->samples : 1;
            if (renderScale != scale || nowSamples != samples) {
                scale = renderScale;
                samples = nowSamples;
                lastChange = Clock::now();
                frameTimes.clear();
                cpuTimes.clear();
                continue;
            }
            frameTimes.push_back(lastFrame * 1000.0);
            cpuTimes.push_back(processCpuMilliseconds() - cpuStart);
            const int unchanged = static_cast<int>(frameTimes.size());
            if (unchanged >= std::max(frames, 8) && millisecondsSince(lastChange) >= 4000.0)
                break;
        }
        result.scale = renderScale;
        result.samples = sceneTarget ? sceneTarget->samples : 1;
        result.settleSeconds = std::chrono::duration<double>(lastChange - begin).count();
    }
    for (int i = -warmUp; i < frames && !useAdaptiveQuality; ++i) {
        camera->setModelMatrix(cameraPose(std::max(i, 0), frames));
        const Clock::time_point start = Clock::now();
        const double cpuStart = processCpuMilliseconds();
        gameFrame(clock);
        if (i >= 0) {
            frameTimes.push_back(millisecondsSince(start));
            cpuTimes.push_back(processCpuMilliseconds() - cpuStart);
        }
    }
    result.frame = figuresOf(frameTimes);
    result.cpu = figuresOf(cpuTimes);
    result.gameSpeed = measureGameSpeed(clock);

    // The same path again, fewer frames, each pass timed on its own (adaptive: at the scale
    // it settled on).
    startConfiguration(configuration);
    if (useAdaptiveQuality) {
        useAdaptiveQuality = false;
        setRenderScale(result.scale);
        setRenderSamples(result.samples);
    }
    PassTimer timer;
    std::vector<std::vector<double>> passTimes(PASS_COUNT), queryTimes(PASS_COUNT);
    std::vector<std::vector<double>> triangles(PASS_COUNT), terrainTriangles(PASS_COUNT), levelledTriangles(PASS_COUNT);
    std::vector<std::vector<double>> levelDraws(PASS_COUNT, std::vector<double>(COUNTED_LEVELS, 0.0));
    std::vector<std::vector<double>> carrotTriangles(PASS_COUNT), rockTriangles(PASS_COUNT);
    std::vector<double> games, submits;
    std::vector<bool> stillRedraws, stillGrowths;
    std::vector<double> viewedShares;
    std::vector<double> beyondFog;   // triangles the frame's camera passes left out beyond the fog
    // The sun at play pace: in play each frame moves the day on by its own wall time, here the
    // held clock moves it by one physics step, so the rest of this configuration's median frame
    // is added. The still map is then redrawn as often as in play at this frame rate, and the
    // shadow pass's mean holds what those redraws cost.
    const float sunCatchUp = static_cast<float>(std::max(0.0, result.frame.median / 1000.0 - FRAME_STEP));
    for (int i = -2; i < passFrames; ++i) {
        camera->setModelMatrix(cameraPose(std::max(i, 0) * frames / std::max(passFrames, 1), frames));
        if (light)
            light->advance(sunCatchUp);
        const int redrawsBefore = stillShadowRedraws();
        const int growthsBefore = stillShadowGrowths();
        const unsigned long long culledBefore = fogCulledTriangles;
        const FrameBreakdown breakdown = timedFrame(timer, clock, i >= 0);
        if (i < 0)
            continue;
        beyondFog.push_back(static_cast<double>(fogCulledTriangles - culledBefore));
        stillRedraws.push_back(stillShadowRedraws() != redrawsBefore);
        stillGrowths.push_back(stillShadowGrowths() != growthsBefore);
        viewedShares.push_back(viewedShadowShare());
        for (int pass = 0; pass < PASS_COUNT; ++pass) {
            passTimes[pass].push_back(breakdown.passes[pass]);
            queryTimes[pass].push_back(breakdown.queries[pass]);
            triangles[pass].push_back(breakdown.triangles[pass]);
            terrainTriangles[pass].push_back(breakdown.terrainTriangles[pass]);
            levelledTriangles[pass].push_back(breakdown.levelledTriangles[pass]);
            carrotTriangles[pass].push_back(breakdown.carrotTriangles[pass]);
            rockTriangles[pass].push_back(breakdown.rockTriangles[pass]);
            for (int level = 0; level < COUNTED_LEVELS; ++level)
                levelDraws[pass][static_cast<size_t>(level)] += breakdown.levelDraws[pass][level];
        }
        games.push_back(breakdown.game);
        submits.push_back(breakdown.submit);
    }
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        result.passes[PASS_NAMES[pass]] = figuresOf(passTimes[pass]).median;
        result.passes[std::string(PASS_NAMES[pass]) + "_query"] = figuresOf(queryTimes[pass]).median;
    }
    addShadowPassAverage(passTimes[0], passTimes[1], stillRedraws, stillGrowths, result.passes, result.stillMap);
    result.stillMap["viewed_share_median"] = figuresOf(viewedShares).median;
    result.stillMap["viewed_share_most"] =
        viewedShares.empty() ? 0.0 : *std::max_element(viewedShares.begin(), viewedShares.end());
    result.triangles = triangleFigures(triangles, terrainTriangles, levelledTriangles, levelDraws);
    addShareFigures(result.triangles, "carrots", carrotTriangles);
    addShareFigures(result.triangles, "rocks", rockTriangles);
    result.triangles["beyond_fog_median"] = figuresOf(beyondFog).median;
    result.triangles["beyond_fog_most"] = beyondFog.empty() ? 0.0 : *std::max_element(beyondFog.begin(), beyondFog.end());
    result.passes["cpu_game"] = figuresOf(games).median;
    result.passes["cpu_submit"] = figuresOf(submits).median;
    return result;
}

// What the fog leaves out where it leaves out most: from each corner of the world, 7 units over
// its ground, looking across it to the cave, one frame each with the sky and fog and one
// without. The triangles the camera passes (occlusion geometry and lit) left out beyond the
// fog, the lit pass's triangles and time with them left out and with everything drawn (the
// median of the four corners each).
struct CornerFigures {
    double leftOut = 0.0;
    double litWith = 0.0, litWithout = 0.0;
    double litMsWith = 0.0, litMsWithout = 0.0;
};

CornerFigures measureFromTheCorners()
{
    startConfigurationNamed("default");
    PassTimer timer;
    FrameClock clock;
    const int lit = passIndex("lit");
    std::vector<double> leftOut, litWith, litWithout, msWith, msWithout;
    for (int corner = 0; corner < 4; ++corner) {
        const glm::vec2 place((corner & 1) ? 95.0f : -95.0f, (corner & 2) ? 95.0f : -95.0f);
        const glm::vec3 eye(place.x, groundHeight(place.x, place.y, 3.0f, 0.0f) + 7.0f, place.y);
        camera->setModelMatrix(glm::inverse(glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f))));
        for (const bool sky : {true, false}) {
            useSky = sky;
            timedFrame(timer, clock, false);   // the view's shadows and levels settle
            const unsigned long long before = fogCulledTriangles;
            const FrameBreakdown breakdown = timedFrame(timer, clock, true);
            (sky ? litWith : litWithout).push_back(breakdown.triangles[lit]);
            (sky ? msWith : msWithout).push_back(breakdown.passes[lit]);
            if (sky)
                leftOut.push_back(static_cast<double>(fogCulledTriangles - before));
        }
    }
    useSky = true;
    return {figuresOf(leftOut).median, figuresOf(litWith).median, figuresOf(litWithout).median,
            figuresOf(msWith).median, figuresOf(msWithout).median};
}

// The floor: clear and swap only, in a window of its own made as the game's window was made
// until its 3D passes got a multisampled target of their own (4 samples), so that the ratios
// to the floor stay comparable with the figures measured before; at width x height.
Figures measureFloor(int frames, int width, int height)
{
    glfwWindowHint(GLFW_SAMPLES, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* floorWindow = glfwCreateWindow(width, height, "VORDELK floor", nullptr, nullptr);
    glfwWindowHint(GLFW_SAMPLES, 0);
    if (!floorWindow) {
        std::cerr << "ERROR: cannot open the floor's window" << std::endl;
        return Figures();
    }
    glfwMakeContextCurrent(floorWindow);
    glViewport(0, 0, width, height);
    std::vector<double> frameTimes;
    for (int i = -5; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        glClearColor(0.3f, 0.5f, 0.8f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(floorWindow);
        glfwPollEvents();
        if (i >= 0)
            frameTimes.push_back(millisecondsSince(start));
    }
    glfwMakeContextCurrent(window);
    glfwDestroyWindow(floorWindow);
    return figuresOf(frameTimes);
}

// One game frame whose picture is read when its swap begins: the HUD's countdown pinned so it
// reads the same in every picture, the back buffer made the read buffer, then read(), whose
// answer (whether the pictures were written) this returns.
bool frameReadAtSwap(FrameClock& clock, const std::function<bool()>& read)
{
    bool written = false;
    atFramePass = [&](const char* pass) {
        if (pass && std::strcmp(pass, "hud") == 0)
            setClock(PINNED_CLOCK);
        if (!pass || std::strcmp(pass, "swap") != 0)
            return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        written = read();
    };
    framePassHook = onFramePass;
    gameFrame(clock);
    framePassHook = nullptr;
    atFramePass = nullptr;
    return written;
}

// Consecutive frames of the flight in the default configuration, strip_00.png onwards, with the
// terrain's and the trees' and bushes' triangles of each frame (all passes): where a count changes,
// pieces or objects changed their level between the two frames, and the pair shows whether the change can be seen (popping,
// cracks, shadows that swim).
void writeFlightStrip(const std::string& directory)
{
    const int FIRST_FRAME = 40;   // of the path's 300: the cave's mouth, hills and trees behind it
    const int STRIP_FRAMES = 12;
    startConfigurationNamed("default");
    FrameClock clock;
    for (int i = 0; i < 3; ++i) {
        camera->setModelMatrix(cameraPose(FIRST_FRAME, 300));
        gameFrame(clock);
    }
    for (int i = 0; i < STRIP_FRAMES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/strip_%02d.png", i);
        const std::string path = directory + name;
        camera->setModelMatrix(cameraPose(FIRST_FRAME + i, 300));
        const unsigned long long terrainBefore = TriangleCounter::terrainSent();
        const unsigned long long levelledBefore = levelCounters.triangles;
        const bool written =
            frameReadAtSwap(clock, [&] { return writePicture(path, readPicture(windowWidth, windowHeight)); });
        const unsigned long long terrainSent = TriangleCounter::terrainSent() - terrainBefore;
        const unsigned long long levelledSent = levelCounters.triangles - levelledBefore;
        if (written)
            std::cout << "wrote " << path << " (flight frame " << FIRST_FRAME + i << ", terrain triangles "
                      << terrainSent << ", trees' and bushes' triangles " << levelledSent << ")" << std::endl;
        else
            std::cerr << "ERROR: cannot write " << path << std::endl;
    }
}

// Fixed views of the default frame, the variance mode, culling on (which must differ from the
// default only in the HUD's surface count) and the lowest render scale, each with its occlusion
// result, as PNGs.
void writePictures(const std::string& directory)
{
    struct View {
        const char* name;
        int frame;                 // on the flight's path of 300 frames, unless dawn
        const char* configuration;
        bool dawn = false;         // the hilltop at dawn instead of the path
    };
    const View views[] = {{"view_a", 0, "default"},
                          {"view_b", 100, "default"},
                          {"view_a_vsm", 0, "vsm"},
                          {"view_a_culling", 0, "culling_on"},
                          {"view_b_culling", 100, "culling_on"},
                          {"view_dawn", 0, "default", true},
                          {"view_dawn_vsm", 0, "vsm", true},
                          // At the lowest render scale, where the terrain's pieces are chosen
                          // for the smallest targets.
                          {"view_a_35", 0, "aa_4x_35"},
                          {"view_b_35", 100, "aa_4x_35"}};
    std::error_code ignored;   // a directory that cannot be made shows up as a failed write
    std::filesystem::create_directories(directory, ignored);
    for (const View& view : views) {
        startConfigurationNamed(view.configuration);
        // The game's own frames; the last is read from the back buffer when its swap begins,
        // with the HUD's countdown the same in every picture.
        FrameClock clock;
        const std::string base = directory + "/" + view.name;
        if (view.dawn)
            light->advance(DAWN_SECONDS);
        const glm::mat4 pose = view.dawn ? dawnHilltopPose() : cameraPose(view.frame, 300);
        for (int i = 0; i < 3; ++i) {
            camera->setModelMatrix(pose);
            gameFrame(clock);
        }
        camera->setModelMatrix(pose);
        const bool written = frameReadAtSwap(clock, [&] {
            return writePicture(base + ".png", readPicture(windowWidth, windowHeight)) &&
                   writePicture(base + "_occlusion.png",
                                readRedTexture(ssaoPostprocessor->ssaoTexture, ssaoPostprocessor->targetWidth,
                                               ssaoPostprocessor->targetHeight));
        });
        if (written)
            std::cout << "wrote " << base << ".png and " << base << "_occlusion.png" << std::endl;
        else
            std::cerr << "ERROR: cannot write " << base << ".png" << std::endl;
    }
    writeFlightStrip(directory);
}

// ---- start-up: the window, then the seeded world with the steps init records, then the
// first frame ----
std::vector<StartupStep> timedStartup(double windowMilliseconds)
{
    std::vector<StartupStep> steps;
    steps.push_back({"window_and_context", windowMilliseconds});
    SeededWorldOptions options;
    options.seed = WORLD_SEED;
    options.sampleSeed = SAMPLE_SEED;
    options.steppedClock = false;   // the game's own running clock
    buildSeededWorld(options, &steps);
    const Clock::time_point start = Clock::now();
    FrameClock clock;
    runFrame(clock);
    glFinish();
    steps.push_back({"first_frame", millisecondsSince(start)});
    return steps;
}

std::string jsonNumber(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << value;
    return text.str();
}

// The table's heading for a pass: at most 9 characters and each told apart from the others
// (docs/benchmark.md names them); bench.json keeps the full names.
std::string passColumn(const std::string& pass)
{
    static const std::map<std::string, std::string> columns = {
        {"shadow_map", "shadow"},     {"shadow_blur", "shad_blur"}, {"occlusion_geometry", "occ_geom"},
        {"occlusion", "occlusion"},   {"occlusion_blur", "occ_blur"}, {"particles", "particles"}};
    const auto column = columns.find(pass);
    return column != columns.end() ? column->second : pass;
}

int compareCommand(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "USAGE: vordelk_bench --compare BEFORE.png AFTER.png DIFF.png [TOLERANCE]" << std::endl;
        return 2;
    }
    const int tolerance = argc > 5 ? std::atoi(argv[5]) : 8;
    Picture before, after;
    if (!loadPicture(argv[2], before) || !loadPicture(argv[3], after)) {
        std::cerr << "ERROR: cannot read both pictures" << std::endl;
        return 2;
    }
    PictureDifference difference;
    if (!comparePictures(before, after, tolerance, argv[4], difference)) {
        std::cerr << "ERROR: the pictures differ in size" << std::endl;
        return 2;
    }
    std::cout << "max channel difference " << difference.maxChannel << ", mean " << jsonNumber(difference.meanChannel)
              << ", pixels over " << tolerance << ": " << jsonNumber(100.0 * difference.shareOverTolerance) << " %"
              << std::endl;
    return 0;
}

} // namespace

// A minute of the flight with adaptive quality on, as the game starts, every frame handed the
// time the one before took: the changes of scale and samples it made, and when. The camera goes
// round the flight's circle once in the minute, turning as a player looking round would (the
// timed flight turns by 360 / --frames degrees a frame, far faster).
struct AdaptiveMinute {
    struct Change {
        double seconds;
        float scale;
        int samples;
    };
    std::vector<Change> changes;
    float scale = 1.0f;
    int samples = SceneTarget::SAMPLES;
    int changesAfterSettling = 0;   // in the minute's last 40 s
    double spread = 0.0;   // the spread of one-second medians the controller measured at the end
};
AdaptiveMinute measureAdaptiveMinute(int pathFrames, double seconds)
{
    AdaptiveMinute minute;
    startConfigurationNamed("adaptive");
    FrameClock clock;
    const Clock::time_point begin = Clock::now();
    double lastFrame = FRAME_STEP;
    float scale = renderScale;
    int samples = sceneTarget ? sceneTarget->samples : 1;
    while (millisecondsSince(begin) < seconds * 1000.0) {
        const int along = static_cast<int>(millisecondsSince(begin) / (seconds * 1000.0) * pathFrames);
        camera->setModelMatrix(cameraPose(along % pathFrames, pathFrames));
        const Clock::time_point start = Clock::now();
        setClock(PINNED_CLOCK);
        clock.lastFrameTime = PINNED_CLOCK - lastFrame;
        playFrame(clock);
        lastFrame = millisecondsSince(start) / 1000.0;
        const int nowSamples = sceneTarget ? sceneTarget->samples : 1;
        if (renderScale != scale || nowSamples != samples) {
            scale = renderScale;
            samples = nowSamples;
            const double at = millisecondsSince(begin) / 1000.0;
            minute.changes.push_back({at, scale, samples});
            if (at >= seconds - 40.0)
                ++minute.changesAfterSettling;
        }
    }
    minute.scale = renderScale;
    minute.samples = sceneTarget ? sceneTarget->samples : 1;
    minute.spread = qualityController.spread();
    return minute;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--compare")
        return compareCommand(argc, argv);

    int frames = 300;
    int passFrames = 60;
    windowWidth = 1280;
    windowHeight = 768;
    std::string outPath = "bench.json";
    std::string pictureDirectory;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--frames")
            frames = std::max(1, std::atoi(value.c_str()));
        else if (option == "--pass-frames")
            passFrames = std::max(1, std::atoi(value.c_str()));
        else if (option == "--size")
            std::sscanf(value.c_str(), "%dx%d", &windowWidth, &windowHeight);
        else if (option == "--out")
            outPath = value;
        else if (option == "--pictures")
            pictureDirectory = value;
        else if (option == "--only")
            only = "," + value + ",";
        else {
            std::cerr << "unknown option " << option << std::endl;
            return 2;
        }
    }

    const Clock::time_point processStart = Clock::now();
    prefetchWorldModels();
    const int startError = openWindow(false);
    if (startError != 0)
        return startError;
    const double windowMilliseconds = millisecondsSince(processStart);
    const std::vector<StartupStep> phases = timedStartup(windowMilliseconds);
    const double startupMilliseconds = millisecondsSince(processStart);
    const double startupPeak = peakResidentMegabytes();

    if (!pictureDirectory.empty())
        writePictures(pictureDirectory);

    const int runWidth = windowWidth;
    const int runHeight = windowHeight;
    const float runAspectRatio = camera->aspectRatio;
    std::vector<ConfigurationResult> results;
    for (const Configuration& configuration : configurations()) {
        const bool named = only.find("," + std::string(configuration.name) + ",") != std::string::npos;
        if (only.empty() ? configuration.onlyWhenNamed : !named)
            continue;
        const bool ownSize = configuration.width > 0 && configuration.height > 0;
        if (ownSize && !useWindowSize(configuration.width, configuration.height,
                                      float(configuration.width) / float(configuration.height))) {
            std::cerr << "ERROR: the window cannot be made " << configuration.width << " x " << configuration.height
                      << ": " << configuration.name << " is left out" << std::endl;
            useWindowSize(runWidth, runHeight, runAspectRatio);
            continue;
        }
        std::cerr << "measuring " << configuration.name << "..." << std::endl;
        results.push_back(measure(configuration, frames, passFrames));
        results.back().width = windowWidth;
        results.back().height = windowHeight;
        if (ownSize) {
            results.back().floor = measureFloor(frames, windowWidth, windowHeight);
            useWindowSize(runWidth, runHeight, runAspectRatio);
        }
    }
    std::cerr << "measuring the view from the corners..." << std::endl;
    const CornerFigures corners = measureFromTheCorners();
    // The minute of adaptive quality: with the full run, or when --only names adaptive_minute.
    const bool runMinute = only.empty() || only.find(",adaptive_minute,") != std::string::npos;
    AdaptiveMinute minute;
    if (runMinute) {
        std::cerr << "measuring a minute of adaptive quality..." << std::endl;
        minute = measureAdaptiveMinute(frames, 60.0);
    }
    std::cerr << "measuring the floor..." << std::endl;
    const Figures floor = measureFloor(frames, windowWidth, windowHeight);
    for (ConfigurationResult& result : results)
        if (result.width == runWidth && result.height == runHeight)
            result.floor = floor;

    // ---- the table ----
    std::cout << "\nVORDELK benchmark, " << windowWidth << " x " << windowHeight << ", " << frames
              << " frames per configuration (passes: median of " << passFrames << " frames)\n\n";
    std::cout << "start-up                          ms\n";
    for (const StartupStep& phase : phases)
        std::cout << "  " << std::left << std::setw(32) << phase.name << std::right << std::setw(8)
                  << jsonNumber(phase.milliseconds) << "\n";
    std::cout << "  " << std::left << std::setw(32) << "total" << std::right << std::setw(8)
              << jsonNumber(startupMilliseconds) << "\n";
    std::cout << "  peak memory after start-up: " << jsonNumber(startupPeak) << " MiB\n\n";

    std::cout << std::left << std::setw(19) << "configuration" << std::right << std::setw(10) << "median"
              << std::setw(10) << "p95" << std::setw(9) << "cpu" << std::setw(8) << "speed";
    for (const char* pass : PASS_NAMES)
        std::cout << std::setw(10) << passColumn(pass);
    std::cout << std::setw(9) << "game" << std::setw(9) << "submit" << "\n";
    for (const ConfigurationResult& result : results) {
        std::cout << std::left << std::setw(19) << result.name << std::right << std::setw(10)
                  << jsonNumber(result.frame.median) << std::setw(10) << jsonNumber(result.frame.p95) << std::setw(9)
                  << jsonNumber(result.cpu.median) << std::setw(8)
                  << std::setprecision(2) << std::fixed << result.gameSpeed;
        for (const char* pass : PASS_NAMES)
            std::cout << std::setw(10) << jsonNumber(result.passes.at(pass));
        std::cout << std::setw(9) << jsonNumber(result.passes.at("cpu_game")) << std::setw(9)
                  << jsonNumber(result.passes.at("cpu_submit")) << "\n";
    }
    std::cout << std::left << std::setw(19) << "floor" << std::right << std::setw(10) << jsonNumber(floor.median)
              << std::setw(10) << jsonNumber(floor.p95) << "   (clear and swap only)\n";
    std::cout << "\nshadow pass over the timed flight with the sun at play pace (map and blur): mean and worst\n"
                 "frame, ms; frames that redrew the still map, and their median, ms; frames that only grew it\n"
                 "for the camera, and their median, ms:\n";
    for (const ConfigurationResult& result : results)
        if (result.passes.at("shadow_pass_worst") > 0.0)
            std::cout << "  " << std::left << std::setw(19) << result.name << std::right << std::setw(10)
                      << jsonNumber(result.passes.at("shadow_pass_mean")) << std::setw(10)
                      << jsonNumber(result.passes.at("shadow_pass_worst")) << std::setw(8)
                      << static_cast<int>(result.stillMap.at("still_redraws")) << std::setw(10)
                      << jsonNumber(result.passes.at("still_redraw")) << std::setw(8)
                      << static_cast<int>(result.stillMap.at("still_growths")) << std::setw(10)
                      << jsonNumber(result.passes.at("still_growth")) << "\n";
    std::cout << "\nshare of the shadow map that holds what the camera sees, median / most over the flight:\n";
    for (const ConfigurationResult& result : results)
        if (result.passes.at("shadow_pass_worst") > 0.0)
            std::cout << "  " << std::left << std::setw(19) << result.name << std::right << std::setw(10)
                      << jsonNumber(result.stillMap.at("viewed_share_median")) << std::setw(10)
                      << jsonNumber(result.stillMap.at("viewed_share_most")) << "\n";
    const ConfigurationResult* defaults = nullptr;
    for (const ConfigurationResult& result : results)
        if (result.name == "default")
            defaults = &result;
    if (defaults)
        std::cout << "\ndefault frame = " << jsonNumber(defaults->frame.median / std::max(floor.median, 1e-9))
                  << " x the floor\n";
    for (const ConfigurationResult& result : results)
        if (result.width != runWidth || result.height != runHeight)
            std::cout << result.name << " at " << result.width << " x " << result.height << ": floor "
                      << jsonNumber(result.floor.median) << " ms, frame = "
                      << jsonNumber(result.frame.median / std::max(result.floor.median, 1e-9)) << " x its floor\n";
    for (const ConfigurationResult& result : results)
        if (result.name == "adaptive")
            std::cout << "adaptive: settled at render scale " << jsonNumber(result.scale) << " with " << result.samples
                      << " sample(s) after " << jsonNumber(result.settleSeconds) << " s; its frame = "
                      << jsonNumber(result.frame.median / std::max(floor.median, 1e-9)) << " x the floor\n";
    // What each anti-aliasing choice costs: the frame and the passes that change with it.
    std::cout << "\nanti-aliasing: frame / lit / stretch, ms (multiple of the floor)\n";
    for (const ConfigurationResult& result : results)
        if (result.name == "default" || result.name.rfind("aa_", 0) == 0)
            std::cout << "  " << std::left << std::setw(19) << (result.name == "default" ? "aa_4x_100" : result.name)
                      << std::right << std::setw(10) << jsonNumber(result.frame.median) << std::setw(10)
                      << jsonNumber(result.passes.at("lit")) << std::setw(10) << jsonNumber(result.passes.at("stretch"))
                      << "   (" << jsonNumber(result.frame.median / std::max(floor.median, 1e-9)) << " x)\n";
    if (runMinute) {
        std::cout << "\na minute of adaptive quality: " << minute.changes.size() << " changes, "
                  << minute.changesAfterSettling << " in its last 40 s; at the end render scale "
                  << jsonNumber(minute.scale) << " with " << minute.samples << " sample(s); the spread of its"
                  << " one-second medians " << jsonNumber(100.0 * minute.spread) << " %\n ";
        for (const AdaptiveMinute::Change& change : minute.changes)
            std::cout << " " << jsonNumber(change.seconds) << " s: " << std::lround(change.scale * 100.0f) << "% "
                      << change.samples << "x;";
        std::cout << "\n";
    }
    printTriangleCounts(results);
    std::cout << "\nfrom the world's corners across it (median of the four): " << jsonNumber(corners.leftOut)
              << " triangles of the camera passes left out beyond the fog; lit pass " << jsonNumber(corners.litWith)
              << " triangles in " << jsonNumber(corners.litMsWith) << " ms with the sky and fog, "
              << jsonNumber(corners.litWithout) << " in " << jsonNumber(corners.litMsWithout) << " ms without\n";
    std::cout << "peak memory: " << jsonNumber(peakResidentMegabytes()) << " MiB\n";

    // ---- bench.json ----
    std::ofstream json(outPath);
    json << "{\n";
    json << "  \"width\": " << windowWidth << ",\n  \"height\": " << windowHeight << ",\n";
    json << "  \"frames\": " << frames << ",\n  \"pass_frames\": " << passFrames << ",\n";
    if (defaults) {
        json << "  \"default_ms\": " << jsonNumber(defaults->frame.median) << ",\n";
        json << "  \"default_p95_ms\": " << jsonNumber(defaults->frame.p95) << ",\n";
        json << "  \"default_cpu_ms\": " << jsonNumber(defaults->cpu.median) << ",\n";
        json << "  \"game_speed\": " << jsonNumber(defaults->gameSpeed) << ",\n";
    }
    if (runMinute) {
        json << "  \"adaptive_minute\": {\"changes\": " << minute.changes.size()
             << ", \"changes_in_last_40_s\": " << minute.changesAfterSettling
             << ", \"render_scale\": " << jsonNumber(minute.scale) << ", \"samples\": " << minute.samples
             << ", \"spread\": " << jsonNumber(minute.spread) << ", \"at_s\": [";
        for (size_t i = 0; i < minute.changes.size(); ++i)
            json << (i ? ", " : "") << jsonNumber(minute.changes[i].seconds);
        json << "]},\n";
    }
    json << "  \"floor_ms\": " << jsonNumber(floor.median) << ",\n";
    json << "  \"floor_p95_ms\": " << jsonNumber(floor.p95) << ",\n";
    json << "  \"startup_ms\": " << jsonNumber(startupMilliseconds) << ",\n";
    json << "  \"peak_rss_mib\": " << jsonNumber(peakResidentMegabytes()) << ",\n";
    json << "  \"startup_peak_rss_mib\": " << jsonNumber(startupPeak) << ",\n";
    json << "  \"from_the_corners\": {\"left_out_beyond_fog\": " << jsonNumber(corners.leftOut)
         << ", \"lit_triangles\": " << jsonNumber(corners.litWith) << ", \"lit_triangles_sky_off\": "
         << jsonNumber(corners.litWithout) << ", \"lit_ms\": " << jsonNumber(corners.litMsWith)
         << ", \"lit_ms_sky_off\": " << jsonNumber(corners.litMsWithout) << "},\n";
    json << "  \"startup\": {";
    for (size_t i = 0; i < phases.size(); ++i)
        json << (i ? ", " : "") << "\"" << phases[i].name << "_ms\": " << jsonNumber(phases[i].milliseconds);
    json << "},\n";
    if (defaults) {
        json << "  \"passes\": {";
        bool first = true;
        for (const auto& pass : defaults->passes) {
            json << (first ? "" : ", ") << "\"" << pass.first << "_ms\": " << jsonNumber(pass.second);
            first = false;
        }
        json << "},\n";
    }
    json << "  \"configurations\": {\n";
    for (size_t i = 0; i < results.size(); ++i) {
        const ConfigurationResult& result = results[i];
        json << "    \"" << result.name << "\": {\"width\": " << result.width << ", \"height\": " << result.height
             << ", \"floor_ms\": " << jsonNumber(result.floor.median)
             << ", \"median_ms\": " << jsonNumber(result.frame.median)
             << ", \"p95_ms\": " << jsonNumber(result.frame.p95)
             << ", \"cpu_ms\": " << jsonNumber(result.cpu.median) << ", \"game_speed\": " << jsonNumber(result.gameSpeed)
             << ", \"render_scale\": " << jsonNumber(result.scale);
        if (result.name == "adaptive")
            json << ", \"settle_s\": " << jsonNumber(result.settleSeconds) << ", \"samples\": " << result.samples;
        json << ", \"passes\": {";
        bool first = true;
        for (const auto& pass : result.passes) {
            json << (first ? "" : ", ") << "\"" << pass.first << "_ms\": " << jsonNumber(pass.second);
            first = false;
        }
        json << "}, \"still_map\": {";
        first = true;
        for (const auto& figure : result.stillMap) {
            json << (first ? "" : ", ") << "\"" << figure.first << "\": " << jsonNumber(figure.second);
            first = false;
        }
        json << "}, \"triangles\": {";
        first = true;
        for (const auto& count : result.triangles) {
            json << (first ? "" : ", ") << "\"" << count.first << "\": " << jsonNumber(count.second);
            first = false;
        }
        json << "}}" << (i + 1 < results.size() ? "," : "") << "\n";
    }
    json << "  }\n}\n";
    std::cout << "wrote " << outPath << std::endl;

    cleanup();
    glfwTerminate();
    return 0;
}
