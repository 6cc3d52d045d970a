// Definitions and initial values of the process-wide globals listed in globals.h. The few held
// by value whose classes live in the layers above (dayClock, qualityController, recordFile, the
// contact callbacks, frameEvents and dayEnding) are defined beside their classes instead, so
// that this bottom layer includes nothing above it; globals.h still declares them all.
#include "globals.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

GLFWwindow* window = nullptr;
int windowWidth = 1280;
int windowHeight = 768;
bool running = true;
bool gameOver = false;
bool paused = false;

std::string assetFolder;

// With these defaults litProgram gets shadows 1, occlusion 1 and transparency 0, so it picks
// variant (1 * 2 + 1) * 2 + 0 = 6.
bool useSSAO = true;
bool showDebugInfo = true;
bool useShadows = true;
// Counts for the lit program only while useShadows is on; with shadows off, litProgram takes
// shadow mode 0 whatever this holds.
bool useVSM = false;
bool drawWireframe = false;
bool useTransparency = false;
bool useFrustumCulling = false;
bool debugShadowMap = false;
// 5 = 1 * 3 + 2: filter 1 with mipmap choice 2.
int textureSamplingMode = 5;
float textureAnisotropy = 0.0f;
int cameraMode = 0;
bool cameraFollows = true;
bool useAdaptiveQuality = true;
bool useSound = true;
bool showControls = false;
bool fullScreen = false;

int drawnSurfaceCount = 0;
bool useSky = true;
float worldFogEnd = 0.0f;
unsigned long long fogCulledTriangles = 0;
double scrollAccumulator = 0.0;
float renderScale = 1.0f;

float firstRunHintTime = 0.0f;
float sprayRefusedTime = 0.0f;
float sprintBurnTime = 0.0f;
int sprintBurnCarrots = 0;

Shader* blinnPhongShader = nullptr;
// The empty braces set every entry to null, which litProgram reads as "not built yet".
Shader* litPrograms[LIT_PROGRAM_COUNT] = {};
Shader* currentShader = nullptr;
Shader* depthShader = nullptr;
Shader* depthShaderVSM = nullptr;
Shader* quadDebugShader = nullptr;
Shader* shadowBlurShader = nullptr;
TextRenderer* textRenderer = nullptr;
ParticleSystem* particleSystem = nullptr;
SSAOPostprocessor* ssaoPostprocessor = nullptr;
SceneTarget* sceneTarget = nullptr;
Light* light = nullptr;
Geometry* terrain = nullptr;
SkyRenderer* skyRenderer = nullptr;
// drawGroundSkirt deletes and replaces this object when the terrain's surface or the fog's end
// changes, so a copy of the pointer may dangle after a frame.
GroundSkirt* groundSkirt = nullptr;
TerrainRenderer* terrainRenderer = nullptr;
Geometry* cave = nullptr;
Geometry* boundaryRocks = nullptr;
Camera* camera = nullptr;
Player* player = nullptr;
Eagle* eagle = nullptr;
PhysicsWorld* physicsWorld = nullptr;
SoundSystem* soundSystem = nullptr;
std::vector<std::shared_ptr<Geometry>> carrots;
std::vector<std::shared_ptr<Geometry>> trees;
std::vector<std::shared_ptr<Geometry>> shrubs;

// glGen* never hands out the name 0, so 0 can mark an object as not yet created, and glDelete*
// ignores it.
unsigned int shadowMapFBO = 0;
unsigned int shadowMapTexture = 0;
unsigned int stillShadowMapFBO = 0;
unsigned int stillShadowMapTexture = 0;
unsigned int shadowMomentsFBO = 0;
unsigned int shadowMomentsTexture = 0;
unsigned int castMomentsFBO = 0;
unsigned int castMomentsTexture = 0;
unsigned int shadowMapDepthBuffer = 0;
unsigned int stillMomentsFBO = 0;
unsigned int stillMomentsTexture = 0;
unsigned int stillMomentsDepthBuffer = 0;
unsigned int shadowBlurFBO = 0;
unsigned int shadowBlurTexture = 0;
unsigned int quadVAO = 0;
unsigned int quadVBO = 0;

// A namespace-scope const is private to its source file by default; the extern declarations in
// globals.h are what let other files link to these four.
const glm::mat4 playerStartMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
const glm::mat4 eagleStartMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 30.0f, -45.0f));
const glm::vec3 lightStartPosition(-100.0f, 150.0f, 0.0f);
const glm::vec3 lightNoonPosition(20.0f, 150.0f, 0.0f);

static unsigned int randomDeviceSeed()
{
    std::random_device device;
    return device();
}
std::mt19937 sampleEngine(randomDeviceSeed());
std::uniform_real_distribution<float> unitDistribution(0.0f, 1.0f);
// Wider than an unsigned int, so that every 32-bit seed fits beside the negative "not set".
long long placementSeedOverride = -1;

// The classic portable rand(): a 32-bit linear congruential sequence, 15 bits out per draw.
static unsigned long gameRandState = 1;
int gameRand()
{
    // The mask keeps the state to 32 bits where unsigned long has 64. From state 1 the next is
    // 1103527590.
    gameRandState = (gameRandState * 1103515245UL + 12345UL) & 0xffffffffUL;
    // Drops the low 16 bits, which repeat after short periods in such a sequence, and keeps the
    // next 15: 1103527590 / 65536 gives 16838 as the first draw.
    return static_cast<int>((gameRandState / 65536UL) % 32768UL);
}
// Seed 1 restores the initial state, so the next draw is 16838 again.
void seedGameRand(unsigned int seed) { gameRandState = seed; }

btCollisionObject* pendingCarrotBody = nullptr;
bool hiddenThisStep = false;
bool inCaveThisStep = false;

KeyQuery queryKey = glfwGetKey;
CursorQuery queryCursorPos = glfwGetCursorPos;
GamepadQuery queryGamepad = glfwGetGamepadState;
CursorSetter setCursorPos = glfwSetCursorPos;

// Replace both together: a substitute reading would not notice a time set on GLFW's own clock.
ClockQuery queryClock = glfwGetTime;
ClockSetter setClock = glfwSetTime;
FrameDrawQuery frameDrawFilter = nullptr;
FramePassHook framePassHook = nullptr;
