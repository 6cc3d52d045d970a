// VORDELK's benchmark: builds the real world with fixed seeds in a window on the (virtual)
// display, flies a fixed camera path over it and prints where the time of start-up and of
// every frame goes. Never passes or fails on time: it prints figures and writes bench.json.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Images.h"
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
#include "render/SSAOPostprocessor.h"
#include "render/SceneRenderer.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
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

// ---- fixed inputs: no key is ever down, the cursor never moves ----
int noKey(GLFWwindow*, int) { return GLFW_RELEASE; }
void stillCursor(GLFWwindow*, double* x, double* y)
{
    if (x)
        *x = 0.0;
    if (y)
        *y = 0.0;
}
void ignoreCursor(GLFWwindow*, double, double) {}

const unsigned int SAMPLE_SEED = 20240611u;
const long long PLACEMENT_SEED = 4242;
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

// ---- configurations: the defaults and each change from them ----
struct Configuration {
    const char* name;
    std::function<void()> apply;
    int width = 0;    // the window's size for this configuration; 0: the run's size (--size)
    int height = 0;
};

void defaultSettings()
{
    useShadows = true;
    useVSM = false;
    useSSAO = true;
    useFrustumCulling = false;
    drawWireframe = false;
    useTransparency = false;
    debugShadowMap = false;
    showDebugInfo = true;
    textureSamplingMode = 5;
    textureAnisotropy = Texture::availableAnisotropy();
    // Every configuration but "adaptive" measures the full picture.
    useAdaptiveQuality = false;
    setRenderScale(1.0f);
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
        // What anisotropic filtering of the mipmapped textures costs: the default without it.
        {"anisotropy_off", [] { textureAnisotropy = std::min(textureAnisotropy, 1.0f); }},
        // The default frame at a smaller and a larger window: what grows with the pixels (the
        // lit and occlusion passes) and what stays (the 2048 x 2048 shadow map, vertex work).
        {"default_800x600", [] {}, 800, 600},
        {"default_1920x1080", [] {}, 1920, 1080},
        // The defaults with adaptive quality on, as the game starts: its frames are handed the
        // time the frame before took, and the figures are those of the scale it settled on.
        {"adaptive", [] { useAdaptiveQuality = true; qualityController.restart(); }},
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

// ---- timer queries, one per pass, read after the frame's swap; each pass is finished before
// the next starts, so these frames run a little slower than the game's own ----
const char* const PASS_NAMES[] = {"shadow_map", "shadow_blur", "occlusion_geometry", "occlusion",
                                  "occlusion_blur", "lit", "particles", "stretch", "hud", "swap"};
constexpr int PASS_COUNT = sizeof(PASS_NAMES) / sizeof(PASS_NAMES[0]);

struct PassTimer {
    GLuint queries[PASS_COUNT] = {};
    bool used[PASS_COUNT] = {};
    double wall[PASS_COUNT] = {};
    PassTimer() { glGenQueries(PASS_COUNT, queries); }
    ~PassTimer() { glDeleteQueries(PASS_COUNT, queries); }
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;
    void reset()
    {
        std::fill(std::begin(used), std::end(used), false);
        std::fill(std::begin(wall), std::end(wall), 0.0);
    }
    template <typename Work>
    void time(int pass, Work work)
    {
        // Software GL defers rasterisation until something needs the result, so without the
        // finishes a pass's work would be counted in whichever later pass reads its output.
        glFinish();
        const Clock::time_point start = Clock::now();
        glBeginQuery(GL_TIME_ELAPSED, queries[pass]);
        work();
        glFinish();
        glEndQuery(GL_TIME_ELAPSED);
        wall[pass] = millisecondsSince(start);
        used[pass] = true;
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
};

struct FrameBreakdown {
    double passes[PASS_COUNT] = {};    // wall time of each finished pass
    double queries[PASS_COUNT] = {};   // the same passes by GL_TIME_ELAPSED
    double physics = 0.0;   // CPU: the physics step
    double update = 0.0;    // CPU: the game update
    double submit = 0.0;    // CPU: every pass's calls up to the swap
};

// The frame of runFrame (app/Frame.cpp) step by step in the same order, with a timer query
// around each pass and the CPU time of the game's steps. The end-of-game test is left out:
// the benchmark's clock never reaches it and nobody is caught on the path.
FrameBreakdown timedFrame(PassTimer& timer, bool readResults)
{
    FrameBreakdown breakdown;
    timer.reset();
    const float dt = static_cast<float>(FRAME_STEP);
    useLitProgram();
    if (!gameOver) {
        Clock::time_point start = Clock::now();
        stepPhysics(dt);
        breakdown.physics = millisecondsSince(start);
        start = Clock::now();
        update(dt);
        breakdown.update = millisecondsSince(start);
    }
    const Clock::time_point submitStart = Clock::now();
    glm::mat4 lightVP(1.0f);
    if (useShadows) {
        timer.time(0, [&] { drawShadowMap(lightVP); });
        if (useVSM)
            timer.time(1, [] { blurShadowMap(); });
        glViewport(0, 0, windowWidth, windowHeight);
    }
    prepareLitPass(lightVP);
    // Below the full scale the passes draw into the scaled target, stretched over the window.
    const bool scaled = renderScale < 1.0f && sceneTarget && sceneTarget->built();
    if (scaled)
        glViewport(0, 0, sceneTarget->width, sceneTarget->height);
    if (useSSAO) {
        timer.time(2, [] { renderSSAOGeometry(); });
        timer.time(3, [] { ssaoPostprocessor->computeOcclusion(sceneProjectionMatrix()); });
        useLitProgram();
        timer.time(4, [] { ssaoPostprocessor->blurOcclusion(); });
        useLitProgram();
    }
    useLitProgram();
    if (scaled)
        sceneTarget->bind();
    timer.time(5, [] {
        renderScene();
        drawShadowMapDebug();
    });
    timer.time(6, [] {
        particleSystem->drawParticles(player->viewMatrix, player->projectionMatrix, glm::vec3(1.0f, 0.55f, 0.5f));
    });
    if (scaled)
        timer.time(7, [] { sceneTarget->present(windowWidth, windowHeight); });
    timer.time(8, [&] { drawHUD(FRAME_STEP); });
    breakdown.submit = millisecondsSince(submitStart);
    timer.time(9, [] { glfwSwapBuffers(window); });
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        std::cerr << "ERROR: OpenGL Error " << static_cast<unsigned int>(error) << std::endl;
    glfwPollEvents();
    if (readResults)
        for (int pass = 0; pass < PASS_COUNT; ++pass) {
            breakdown.passes[pass] = timer.wallMilliseconds(pass);
            breakdown.queries[pass] = timer.queryMilliseconds(pass);
        }
    return breakdown;
}

// One frame of the game itself, with its clock held so that it sees one physics step of time.
void gameFrame(FrameClock& clock)
{
    setClock(PINNED_CLOCK);
    clock.lastFrameTime = PINNED_CLOCK - FRAME_STEP;
    runFrame(clock);
}

// The game's speed: frames on the running clock, as the game runs them, and the game time the
// collision world stepped through per second of the clock (1.0 while it keeps wall time). The
// stretch runs from the clock reading of a first frame to that of the last, so it holds just
// the frame times handed to the physics step.
double measureGameSpeed(FrameClock& clock)
{
    setClock(PINNED_CLOCK);
    clock.lastFrameTime = PINNED_CLOCK;
    runFrame(clock);
    const double clockStart = clock.lastFrameTime;
    const double simulatedStart = physicsWorld->simulatedTime;
    for (int i = 0; i < SPEED_FRAMES; ++i)
        runFrame(clock);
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
    float scale = 1.0f;          // the render scale the frames were drawn at
    double settleSeconds = 0.0;  // adaptive: from the first frame to the last change of scale
};

// A fresh game with the configuration's settings, the camera at the path's start.
void startConfiguration(const Configuration& configuration)
{
    restartGame();
    defaultSettings();
    configuration.apply();
    cameraMode = 1;
    gameOver = false;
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
        for (int i = 0; i < 20 * frames; ++i) {
            camera->setModelMatrix(cameraPose(i % frames, frames));
            const Clock::time_point start = Clock::now();
            const double cpuStart = processCpuMilliseconds();
            setClock(PINNED_CLOCK);
            clock.lastFrameTime = PINNED_CLOCK - lastFrame;
            runFrame(clock);
            lastFrame = millisecondsSince(start) / 1000.0;
            if (renderScale != scale) {
                scale = renderScale;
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
    }
    PassTimer timer;
    std::vector<std::vector<double>> passTimes(PASS_COUNT), queryTimes(PASS_COUNT);
    std::vector<double> physics, updates, submits;
    for (int i = -2; i < passFrames; ++i) {
        camera->setModelMatrix(cameraPose(std::max(i, 0) * frames / std::max(passFrames, 1), frames));
        const FrameBreakdown breakdown = timedFrame(timer, i >= 0);
        if (i < 0)
            continue;
        for (int pass = 0; pass < PASS_COUNT; ++pass) {
            passTimes[pass].push_back(breakdown.passes[pass]);
            queryTimes[pass].push_back(breakdown.queries[pass]);
        }
        physics.push_back(breakdown.physics);
        updates.push_back(breakdown.update);
        submits.push_back(breakdown.submit);
    }
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        result.passes[PASS_NAMES[pass]] = figuresOf(passTimes[pass]).median;
        result.passes[std::string(PASS_NAMES[pass]) + "_query"] = figuresOf(queryTimes[pass]).median;
    }
    result.passes["cpu_physics"] = figuresOf(physics).median;
    result.passes["cpu_update"] = figuresOf(updates).median;
    result.passes["cpu_submit"] = figuresOf(submits).median;
    return result;
}

// The floor: the same window doing only clear and swap.
Figures measureFloor(int frames)
{
    std::vector<double> frameTimes;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    for (int i = -5; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        glClearColor(0.3f, 0.5f, 0.8f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
        if (i >= 0)
            frameTimes.push_back(millisecondsSince(start));
    }
    return figuresOf(frameTimes);
}

// Fixed views of the default frame, the variance mode, culling on (which must differ from the
// default only in the HUD's surface count) and the default without anisotropic filtering (the
// ground further off blurred), each with its occlusion result, as PNGs.
void writePictures(const std::string& directory)
{
    struct View {
        const char* name;
        int frame;
        const char* configuration;
    };
    const View views[] = {{"view_a", 0, "default"},
                          {"view_b", 100, "default"},
                          {"view_a_vsm", 0, "vsm"},
                          {"view_a_culling", 0, "culling_on"},
                          {"view_b_culling", 100, "culling_on"},
                          {"view_a_anisotropy_off", 0, "anisotropy_off"},
                          {"view_b_anisotropy_off", 100, "anisotropy_off"}};
    std::error_code ignored;   // a directory that cannot be made shows up as a failed write
    std::filesystem::create_directories(directory, ignored);
    for (const View& view : views) {
        for (const Configuration& configuration : configurations())
            if (std::string(configuration.name) == view.configuration)
                startConfiguration(configuration);
        PassTimer timer;
        for (int i = 0; i < 4; ++i) {
            setClock(PINNED_CLOCK);
            camera->setModelMatrix(cameraPose(view.frame, 300));
            // The last frame is read before its swap, from the back buffer.
            if (i < 3) {
                timedFrame(timer, false);
                continue;
            }
            // Same frame as timedFrame up to the HUD; read, then swap.
            const float dt = static_cast<float>(FRAME_STEP);
            useLitProgram();
            stepPhysics(dt);
            update(dt);
            glm::mat4 lightVP(1.0f);
            if (useShadows)
                renderShadowMap(lightVP);
            prepareLitPass(lightVP);
            renderSSAO();
            useLitProgram();
            renderScene();
            particleSystem->drawParticles(player->viewMatrix, player->projectionMatrix, glm::vec3(1.0f, 0.55f, 0.5f));
            setClock(PINNED_CLOCK);   // the HUD's countdown reads the same in every picture
            drawHUD(FRAME_STEP);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(GL_BACK);
            const std::string base = directory + "/" + view.name;
            const bool written =
                writePicture(base + ".png", readPicture(windowWidth, windowHeight)) &&
                writePicture(base + "_occlusion.png",
                             readRedTexture(ssaoPostprocessor->ssaoTexture, ssaoPostprocessor->targetWidth,
                                            ssaoPostprocessor->targetHeight));
            glfwSwapBuffers(window);
            glfwPollEvents();
            if (written)
                std::cout << "wrote " << base << ".png and " << base << "_occlusion.png" << std::endl;
            else
                std::cerr << "ERROR: cannot write " << base << ".png" << std::endl;
        }
    }
}

// ---- start-up: the steps of init (app/World.cpp) in its order, each timed ----
struct StartupPhase {
    std::string name;
    double milliseconds;
};

std::vector<StartupPhase> timedStartup(double windowMilliseconds)
{
    std::vector<StartupPhase> phases;
    phases.push_back({"window_and_context", windowMilliseconds});
    auto timed = [&phases](const char* name, const std::function<void()>& step) {
        const Clock::time_point start = Clock::now();
        step();
        phases.push_back({name, millisecondsSince(start)});
    };
    int width = 0;
    int height = 0;
    timed("shadow_maps_and_their_shaders", [] {
        glEnable(GL_DEPTH_TEST);
        initShadowMaps();
    });
    glfwGetFramebufferSize(window, &width, &height);
    gameOver = false;
    timed("text_renderer", [&] {
        textRenderer = new TextRenderer("../data/fonts/cliff.ttf", static_cast<unsigned int>(width),
                                        static_cast<unsigned int>(height));
    });
    timed("particles", [] {
        particleSystem = new ParticleSystem(glm::mat4(1.0f), "../data/models/skunk/smoke.png", 100, 15, -0.05f);
    });
    timed("occlusion_postprocessor", [&] { ssaoPostprocessor = new SSAOPostprocessor(width, height); });
    timed("scaled_target", [] {
        sceneTarget = new SceneTarget();
        renderScale = 1.0f;
        qualityController.restart();
    });
    timed("lit_shader", [] {
        blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                                      "../VORDELK/shaders/textured_blinnphong.frag");
        currentShader = blinnPhongShader;
        glUseProgram(blinnPhongShader->program);
    });
    light = new Light(glm::translate(glm::mat4(1.0f), lightStartPosition), lightNoonPosition,
                      glm::vec3(1.0f, 0.89f, 0.6f), glm::vec3(0.87f, 0.53f, 0.0f), 60.0f);
    const char* const terrainPath = "../data/models/world/terrain.dae";
    timed("import_terrain", [&] {
        terrain = new Geometry(glm::mat4(1.0f), terrainPath, TERRAIN_PIECES_PER_SIDE);
        checkTerrain(*terrain, terrainPath);
        prefetchTerrainCollider();
    });
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    terrainBounds(minX, maxX, minZ, maxZ);
    timed("import_cave", [] {
        cave = new Geometry(glm::mat4(1.0f), "../data/models/cave/cave.dae");
        const float caveHeight = groundHeight(0.0f, 0.0f, 5.0f, -0.4f);
        cave->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, caveHeight, 0.0f)));
    });
    timed("placement", [&] {
        std::mt19937 placementEngine(static_cast<std::uint32_t>(placementSeedOverride));
        placeObjects(minX, maxX, minZ, maxZ, placementEngine);
    });
    camera = new Camera(glm::mat4(1.0f), 1.3962634f, static_cast<float>(width) / static_cast<float>(height),
                        0.2f, 200.0f);
    timed("import_skunk", [] { player = new Player(playerStartMatrix, camera, window, "../data/models/skunk/skunk.dae"); });
    timed("import_eagle", [] { eagle = new Eagle(eagleStartMatrix, "../data/models/eagle/eagle.dae"); });
    timed("collision_world", [] { initPhysics(); });
    setClock(0.0);
    timed("first_frame", [] {
        FrameClock clock;
        runFrame(clock);
        glFinish();
    });
    return phases;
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

    // Fixed seeds and inputs: the same world and the same path on every run.
    sampleEngine.seed(SAMPLE_SEED);
    placementSeedOverride = PLACEMENT_SEED;
    queryKey = noKey;
    queryCursorPos = stillCursor;
    setCursorPos = ignoreCursor;

    const Clock::time_point processStart = Clock::now();
    prefetchWorldModels();
    const int startError = openWindow(false);
    if (startError != 0)
        return startError;
    const double windowMilliseconds = millisecondsSince(processStart);
    const std::vector<StartupPhase> phases = timedStartup(windowMilliseconds);
    const double startupMilliseconds = millisecondsSince(processStart);
    const double startupPeak = peakResidentMegabytes();

    if (!pictureDirectory.empty())
        writePictures(pictureDirectory);

    const int runWidth = windowWidth;
    const int runHeight = windowHeight;
    const float runAspectRatio = camera->aspectRatio;
    std::vector<ConfigurationResult> results;
    for (const Configuration& configuration : configurations()) {
        if (!only.empty() && only.find("," + std::string(configuration.name) + ",") == std::string::npos)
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
            results.back().floor = measureFloor(frames);
            useWindowSize(runWidth, runHeight, runAspectRatio);
        }
    }
    std::cerr << "measuring the floor..." << std::endl;
    const Figures floor = measureFloor(frames);
    for (ConfigurationResult& result : results)
        if (result.width == runWidth && result.height == runHeight)
            result.floor = floor;

    // ---- the table ----
    std::cout << "\nVORDELK benchmark, " << windowWidth << " x " << windowHeight << ", " << frames
              << " frames per configuration (passes: median of " << passFrames << " frames)\n\n";
    std::cout << "start-up                          ms\n";
    for (const StartupPhase& phase : phases)
        std::cout << "  " << std::left << std::setw(32) << phase.name << std::right << std::setw(8)
                  << jsonNumber(phase.milliseconds) << "\n";
    std::cout << "  " << std::left << std::setw(32) << "total" << std::right << std::setw(8)
              << jsonNumber(startupMilliseconds) << "\n";
    std::cout << "  peak memory after start-up: " << jsonNumber(startupPeak) << " MiB\n\n";

    std::cout << std::left << std::setw(19) << "configuration" << std::right << std::setw(10) << "median"
              << std::setw(10) << "p95" << std::setw(9) << "cpu" << std::setw(8) << "speed";
    for (const char* pass : PASS_NAMES)
        std::cout << std::setw(10) << passColumn(pass);
    std::cout << std::setw(9) << "physics" << std::setw(9) << "update" << std::setw(9) << "submit" << "\n";
    for (const ConfigurationResult& result : results) {
        std::cout << std::left << std::setw(19) << result.name << std::right << std::setw(10)
                  << jsonNumber(result.frame.median) << std::setw(10) << jsonNumber(result.frame.p95) << std::setw(9)
                  << jsonNumber(result.cpu.median) << std::setw(8)
                  << std::setprecision(2) << std::fixed << result.gameSpeed;
        for (const char* pass : PASS_NAMES)
            std::cout << std::setw(10) << jsonNumber(result.passes.at(pass));
        std::cout << std::setw(9) << jsonNumber(result.passes.at("cpu_physics")) << std::setw(9)
                  << jsonNumber(result.passes.at("cpu_update")) << std::setw(9)
                  << jsonNumber(result.passes.at("cpu_submit")) << "\n";
    }
    std::cout << std::left << std::setw(19) << "floor" << std::right << std::setw(10) << jsonNumber(floor.median)
              << std::setw(10) << jsonNumber(floor.p95) << "   (clear and swap only)\n";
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
            std::cout << "adaptive: settled at render scale " << jsonNumber(result.scale) << " after "
                      << jsonNumber(result.settleSeconds) << " s; its frame = "
                      << jsonNumber(result.frame.median / std::max(floor.median, 1e-9)) << " x the floor\n";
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
    json << "  \"floor_ms\": " << jsonNumber(floor.median) << ",\n";
    json << "  \"floor_p95_ms\": " << jsonNumber(floor.p95) << ",\n";
    json << "  \"startup_ms\": " << jsonNumber(startupMilliseconds) << ",\n";
    json << "  \"peak_rss_mib\": " << jsonNumber(peakResidentMegabytes()) << ",\n";
    json << "  \"startup_peak_rss_mib\": " << jsonNumber(startupPeak) << ",\n";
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
            json << ", \"settle_s\": " << jsonNumber(result.settleSeconds);
        json << ", \"passes\": {";
        bool first = true;
        for (const auto& pass : result.passes) {
            json << (first ? "" : ", ") << "\"" << pass.first << "_ms\": " << jsonNumber(pass.second);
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
