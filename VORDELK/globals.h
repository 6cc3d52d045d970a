// Every process-wide global of the game in one list: the window, the settings the keyboard
// toggles, the game flags, the world objects, the shared GPU names and the random sources.
// The one module every subsystem may include; it needs only forward declarations.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

struct GLFWwindow;
struct GLFWgamepadstate;
class btCollisionObject;
class Shader;
class TextRenderer;
class ParticleSystem;
class SSAOPostprocessor;
class SceneTarget;
class QualityController;
class FixedStep;
class Light;
class Geometry;
class TerrainRenderer;
class SkyRenderer;
class GroundSkirt;
class Camera;
class Player;
class Eagle;
class PhysicsWorld;
class CarrotContact;
class BushContact;
class CaveContact;
class CaveAreaContact;
class SoundSystem;
class RecordFile;
class SettingsFile;
struct Settings;
struct GameEvent;
enum class GameEndCause : int;

// ---- window and frame loop ----
extern GLFWwindow* window;            // the only window
extern int windowWidth;               // pixels, current framebuffer width (1280 before the command line)
extern int windowHeight;              // pixels, current framebuffer height (768 before the command line)
extern bool running;                  // the frame loop goes on; false once Escape is pressed
extern bool gameOver;                 // eaten, starved or won; the world is frozen while set
extern bool paused;                   // P, or the window lost its focus: no step is taken, the frame still draws
extern FixedStep dayClock;            // the day's game time in fixed 1/60 s steps: the rules, the HUD's clock, the end

// ---- where the game's data lies (scene/AssetRoot.h) ----
extern std::string assetFolder;       // the folder holding data/ and VORDELK/shaders/ that loaders open under; "": the paths as written

// ---- settings toggled by the keyboard ----
extern bool useSSAO;                  // ambient occlusion on (true)
extern bool showDebugInfo;            // HUD debug lines (true)
extern bool useShadows;               // shadow pass and shadow look-up (true)
extern bool useVSM;                   // variance shadow maps instead of PCF (false)
extern bool drawWireframe;            // polygons as lines (false)
extern bool useTransparency;          // texture alpha reaches blending (false)
extern bool useFrustumCulling;        // skip surfaces outside the camera's view (false)
extern bool debugShadowMap;           // draw the shadow map over the screen (false)
extern int textureSamplingMode;       // 0..5 = filter * 3 + mipmap choice (5: trilinear)
extern float textureAnisotropy;       // anisotropic filtering of mipmapped modes; 0: not offered (set at start), 1: off
extern int cameraMode;                // 0 follows the skunk, 1 free camera
extern bool cameraFollows;            // the skunk's camera comes along, round behind it as it walks (true); false: stays put
extern bool useAdaptiveQuality;       // the render scale follows the frame time (true); off: scale 1
extern bool useSound;                 // sound on (true); M toggles it
extern bool showControls;             // F1: the controls list over the game in place of the day's lines (false)
extern bool fullScreen;               // the window covers the monitor now (Alt+Enter switches; the command line starts it)

// ---- counters and input accumulators ----
extern int drawnSurfaceCount;         // surfaces drawn by the last scene traversal
extern bool useSky;                   // the sky, the fog and the ground's skirt; off (the clear colour alone) only where the benchmark measures their cost
extern float worldFogEnd;              // world units from the eye at which the world is wholly in the fog; set by init, 0 (no fog) in partial worlds
extern unsigned long long fogCulledTriangles;   // triangles the camera passes left out beyond the fog's end, since start
extern double scrollAccumulator;      // wheel offsets not yet consumed by the player
extern float renderScale;             // the 3D passes draw at this share of the window's size (1, 0.75, 0.5, 0.35)
extern QualityController qualityController;   // picks renderScale from the frame times

// ---- the display's moments: seconds left to show a notice, counted down by the HUD's frames ----
extern float firstRunHintTime;        // s left of the first run's line of main keys (10 on a first run, else 0)
extern float sprayRefusedTime;        // s left of "need 3 carrots to spray" (2 after F with too few carrots)
extern float sprintBurnTime;          // s left of the counter's flash for carrots a sprint burned
extern int sprintBurnCarrots;         // carrots that flash shows burned ("-1"), summed while it lasts

// ---- world objects (raw owning pointers unless noted) ----
extern Shader* blinnPhongShader;      // the lit program with every setting a uniform (occlusion geometry pass)
constexpr int LIT_PROGRAM_COUNT = 12;   // 3 shadow modes x occlusion on/off x transparency on/off
extern Shader* litPrograms[LIT_PROGRAM_COUNT];   // the lit pass's program per setting combination; null until first drawn
extern Shader* currentShader;         // not owning: the program whose uniforms the traversal sets
extern Shader* depthShader;           // the percentage-closer shadow pass (depth only)
extern Shader* depthShaderVSM;        // the variance shadow pass (two moments)
extern Shader* quadDebugShader;       // shadow-map debug view
extern Shader* shadowBlurShader;      // separable blur of the shadow map
extern TextRenderer* textRenderer;
extern ParticleSystem* particleSystem;
extern SSAOPostprocessor* ssaoPostprocessor;
extern SceneTarget* sceneTarget;      // the 3D passes' multisampled target at renderScale, resolved into the window
extern Light* light;                  // replaced on every restart; never released at exit
extern Geometry* terrain;
extern SkyRenderer* skyRenderer;      // the sky behind everything; made on the first frame that draws it, released by cleanup
extern GroundSkirt* groundSkirt;      // the low ground beyond the terrain's edge; made like the sky
extern TerrainRenderer* terrainRenderer;   // draws the terrain (its only GPU copy) at its levels of detail; null: no terrain is drawn
extern Geometry* cave;
extern Geometry* boundaryRocks;       // the rocks along the world's boundary (made in code); null: no boundary
extern Camera* camera;                // owned by the player, which deletes it
extern Player* player;
extern Eagle* eagle;
extern PhysicsWorld* physicsWorld;
extern SoundSystem* soundSystem;      // the audio device and its sounds; made after init, released by cleanup
extern RecordFile recordFile;         // the best day, kept between runs; opened by main (keeps nothing until then)
extern Settings settings;             // the player's settings of this run (game/Settings.h; defined in app/Options.cpp)
extern SettingsFile settingsFile;     // where they are kept between runs; opened by main (keeps nothing until then)
extern std::vector<std::shared_ptr<Geometry>> carrots;   // placement order; emptied only by the clean-up
extern std::vector<std::shared_ptr<Geometry>> trees;
extern std::vector<std::shared_ptr<Geometry>> shrubs;    // both bush kinds

// ---- GPU objects of the renderer (GL names, 0 until created) ----
extern unsigned int shadowMapFBO;           // the percentage-closer map the lit pass reads: still and moving casters
extern unsigned int shadowMapTexture;       // its depth texture, read through a comparison sampler
extern unsigned int stillShadowMapFBO;      // the percentage-closer map of what never moves, drawn when the sun turns
extern unsigned int stillShadowMapTexture;  // its depth texture
extern unsigned int shadowMomentsFBO;       // variance mode: made when that mode is first drawn; the blurred map
extern unsigned int shadowMomentsTexture;   // variance mode: depth and depth squared, blurred; the lit pass reads it
extern unsigned int castMomentsFBO;         // variance mode: the still moments with the moving casters over them
extern unsigned int castMomentsTexture;
extern unsigned int shadowMapDepthBuffer;   // castMomentsFBO's depth buffer, so the surface nearest the sun wins
extern unsigned int stillMomentsFBO;        // variance mode: the moments of what never moves
extern unsigned int stillMomentsTexture;
extern unsigned int stillMomentsDepthBuffer;
extern unsigned int shadowBlurFBO;          // variance mode: the blur's intermediate target
extern unsigned int shadowBlurTexture;
extern unsigned int quadVAO;
extern unsigned int quadVBO;

// ---- constant start values ----
extern const glm::mat4 playerStartMatrix;   // uniform scale 0.5
extern const glm::mat4 eagleStartMatrix;    // translation (0, 30, -45)
extern const glm::vec3 lightStartPosition;  // (-100, 150, 0)
extern const glm::vec3 lightNoonPosition;   // (20, 150, 0)

// ---- random sources ----
extern std::mt19937 sampleEngine;                        // scatter samples; seeded from the random device
extern std::uniform_real_distribution<float> unitDistribution;   // [0, 1)
// Seed for the placement engine of world construction; negative: the calendar time.
// Tests that need a fixed world set it (and seed sampleEngine) before init.
extern long long placementSeedOverride;

// The game's own rand(): integers 0..32767 from one never-seeded sequence, shared by the
// occlusion kernel, the smoke and the eagle (the platform's rand() reaches 2^31 - 1 here).
constexpr int GAME_RAND_MAX = 32767;
int gameRand();
void seedGameRand(unsigned int seed);   // tests only: put the sequence back to a known start

// ---- physics hand-over values ----
extern btCollisionObject* pendingCarrotBody;   // not owning; the carrot gathered in this step
extern bool hiddenThisStep;                    // touched a bush or the cave area in this step
extern bool inCaveThisStep;                    // touched the cave's inner sphere in this step
extern CarrotContact carrotContact;
extern BushContact bushContact;
extern CaveContact caveContact;
extern CaveAreaContact caveAreaContact;

// ---- game events of the frame (game/GameEvents.h) ----
extern std::vector<GameEvent> frameEvents;   // recorded by game and app code; the frame hands them to the sound
extern GameEndCause dayEnding;               // how the day ended (NONE while it runs): set by the end-of-game test alone

// ---- input seam: GLFW's key and cursor queries, replaceable by tests ----
using KeyQuery = int (*)(GLFWwindow*, int);
using CursorQuery = void (*)(GLFWwindow*, double*, double*);
using CursorSetter = void (*)(GLFWwindow*, double, double);
extern KeyQuery queryKey;            // glfwGetKey
extern CursorQuery queryCursorPos;   // glfwGetCursorPos
extern CursorSetter setCursorPos;    // glfwSetCursorPos
// The gamepad's state: true with state filled when joystick is a gamepad GLFW has a mapping for.
using GamepadQuery = int (*)(int joystick, GLFWgamepadstate* state);
extern GamepadQuery queryGamepad;    // glfwGetGamepadState

// ---- clock seam: GLFW's clock, replaceable by tests and tools that own game time ----
// Every reading of the game clock (the frame time, the end-of-game test, the display) and every
// setting of it (world construction, restart) goes through these two.
using ClockQuery = double (*)();
using ClockSetter = void (*)(double);
extern ClockQuery queryClock;        // glfwGetTime: seconds since the game clock was last set
extern ClockSetter setClock;         // glfwSetTime

// ---- frame drawing seam: whether a frame with a window to draw into draws its passes ----
// Null in the game: every such frame draws. Tests that step thousands of frames of whole games
// but look at a few pictures pass over the others, which then go the way of a minimised
// window's frames (the steps, the camera, the swap and the events, no pass).
using FrameDrawQuery = bool (*)();
extern FrameDrawQuery frameDrawFilter;

// ---- frame pass hook: told when each part of a frame begins (null in the game) ----
// The benchmark finishes and times each pass of the real frame through it. Called with "game",
// "shadow_map", "shadow_blur", "occlusion_geometry", "occlusion", "occlusion_blur", "lit",
// "particles", "stretch", "hud" and "swap" as each begins (those that run), and with null
// once the swap is done.
using FramePassHook = void (*)(const char* pass);
extern FramePassHook framePassHook;
inline void beginFramePass(const char* pass)
{
    if (framePassHook)
        framePassHook(pass);
}
