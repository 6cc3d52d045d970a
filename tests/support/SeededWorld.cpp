// The seeded world: fixed seeds, replaced seams, the game's own init and frame.
#include "SeededWorld.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/Frame.h"
#include "globals.h"
#include "scene/Texture.h"
#include "sound/SoundSystem.h"

std::set<int> heldKeys;
double worldClock = 0.0;

namespace {

int heldKey(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }

void stillCursor(GLFWwindow*, double* x, double* y)
{
    // Either pointer may be null, as GLFW allows for its own cursor query.
    if (x)
        *x = 0.0;
    if (y)
        *y = 0.0;
}

void keepCursor(GLFWwindow*, double, double) {}

double readWorldClock() { return worldClock; }
void setWorldClock(double seconds) { worldClock = seconds; }

// The frame clock of runSeededFrame.
FrameClock seededFrameClock;

} // namespace

void useSeededSeams(bool steppedClock)
{
    queryKey = heldKey;
    queryCursorPos = stillCursor;
    setCursorPos = keepCursor;
    // Passing false leaves the clock seam as it stands; it does not put GLFW's clock back.
    if (steppedClock) {
        queryClock = readWorldClock;
        setClock = setWorldClock;
    }
}

void buildSeededWorld(const SeededWorldOptions& options, std::vector<StartupStep>* timings)
{
    // Zero is a seed of its own; only a negative sampleSeed falls back: with the defaults, -1 and
    // 7, the engine gets 7.
    sampleEngine.seed(static_cast<std::mt19937::result_type>(options.sampleSeed >= 0 ? options.sampleSeed
                                                                                     : options.seed));
    placementSeedOverride = options.seed;
    seedGameRand(options.seed);
    heldKeys.clear();
    worldClock = 0.0;
    // The seams go in before init, so whatever it asks of them meets no held keys and, when
    // stepped, a clock at 0.
    useSeededSeams(options.steppedClock);
    glfwGetFramebufferSize(window, &windowWidth, &windowHeight);
    init(timings);
    useAdaptiveQuality = options.adaptiveQuality;
    if (options.sound)
        startSound();
}

void useStartSettings()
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
    textureAnisotropy = Texture::chosenAnisotropy();
}

void runSeededFrame(double frameTime)
{
    // Taking the last time from the clock itself, not from the previous frame, keeps the step
    // equal to frameTime even after a restart set the clock to 0. From 2.0 with a step of 0.5, the
    // frame runs from 2.0 to 2.5.
    seededFrameClock.lastFrameTime = worldClock;
    worldClock += frameTime;
    runFrame(seededFrameClock);
}
