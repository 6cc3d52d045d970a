// Keyboard commands, resize and restart.
#include "app/Input.h"

#include <algorithm>
#include <iostream>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/FullScreen.h"
#include "app/HUD.h"
#include "app/Options.h"
#include "app/Screenshot.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/GameEvents.h"
#include "game/RecordFile.h"
#include "game/Settings.h"
#include "game/Player.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "render/QualityController.h"
#include "render/RenderScale.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneTarget.h"
#include "scene/Light.h"
#include "sound/SoundSystem.h"

namespace {

void say(const char* message)
{
    std::cout << message << std::endl;
}

void toggle(bool& setting, const char* enabled, const char* disabled)
{
    setting = !setting;
    say(setting ? enabled : disabled);
}

void toggleCameraMode()
{
    if (cameraMode == 0) {
        cameraMode = 1;
    } else if (cameraMode == 1) {
        cameraMode = 0;
    }
}

void restartCommand()
{
    restartGame();
    say("GAME RESTARTED");
}

// Smoke costs sprayCost carrots and cannot start while a spray is running, nor while paused.
// Too few carrots says so on the display for a moment (the console stays silent, as ever).
void sprayCommand()
{
    if (paused || player->isSpraying) {
        return;
    }
    if (player->carrotsEaten < player->sprayCost) {
        noteSprayRefused();
        return;
    }
    player->isSpraying = true;
    player->carrotsEaten -= player->sprayCost;
    // Below the need the skunk is no longer overfull, as when sprinting burns a carrot.
    if (player->carrotsEaten < player->carrotsNeeded)
        player->isOverfull = false;
    particleSystem->respawn(player->position());
    recordEvent(GameEventType::SPRAY);
    say("PARTICLE SYSTEM RESPAWNED");
}

// Nearest <-> linear filtering, keeping the mipmap choice.
void switchFilter()
{
    textureSamplingMode = (textureSamplingMode + 3) % 6;
    say(textureSamplingMode <= 2 ? "TEXTURE FILTER NEAREST" : "TEXTURE FILTER LINEAR");
}

// Mipmaps off -> nearest -> linear -> off, keeping the filter. With mipmaps the line says when
// they are sampled anisotropically too.
void stepMipmap()
{
    textureSamplingMode = (textureSamplingMode / 3) * 3 + (textureSamplingMode + 1) % 3;
    std::string line;
    switch (textureSamplingMode % 3) {
    case 0: line = "MIPMAP OFF"; break;
    case 1: line = "MIPMAP FILTER NEAREST"; break;
    default: line = "MIPMAP FILTER LINEAR"; break;
    }
    if (textureSamplingMode % 3 != 0 && textureAnisotropy > 1.0f)
        line += ", ANISOTROPIC FILTERING " + std::to_string(static_cast<int>(textureAnisotropy)) + "x";
    say(line.c_str());
}

// Adaptive quality off (the full scale at once) or on (from the full scale, judged again).
void toggleAdaptiveQuality()
{
    toggle(useAdaptiveQuality, "ADAPTIVE QUALITY ENABLED", "ADAPTIVE QUALITY DISABLED");
    qualityController.restart();
    setRenderScale(1.0f);
    setRenderSamples(SceneTarget::SAMPLES);
}

// PCF -> VSM -> off -> PCF.
void cycleShadows()
{
    if (!useShadows) {
        useShadows = true;
        useVSM = false;
        say("PCF SHADOWS ENABLED");
    } else if (!useVSM) {
        useVSM = true;
        say("VSM SHADOWS ENABLED");
    } else {
        useShadows = false;
        say("SHADOWS DISABLED");
    }
}

// P: hold or go on with the day.
void togglePause()
{
    setPaused(!paused);
}

struct Command {
    int key;
    void (*run)();
    bool pressOnly = false;   // runs on the key's own press, never on a repeat or another key's event
    int boundAction = -1;     // a KeyAction: the keys come from the settings, not key
};

// Table order is the order in which held keys run.
const Command commands[] = {
    {GLFW_KEY_TAB, toggleCameraMode},
    {GLFW_KEY_BACKSPACE, restartCommand},
    {GLFW_KEY_F, sprayCommand, false, static_cast<int>(KeyAction::SPRAY)},
    {GLFW_KEY_F2, [] { toggle(showDebugInfo, "DEBUG INFO ENABLED", "DEBUG INFO DISABLED"); }},
    {GLFW_KEY_F3, [] { toggle(drawWireframe, "DRAW WIREFRAME ENABLED", "DRAW WIREFRAME DISABLED"); }},
    {GLFW_KEY_F4, switchFilter},
    {GLFW_KEY_F5, stepMipmap},
    {GLFW_KEY_F6, [] { toggle(useSSAO, "SSAO ENABLED", "SSAO DISABLED"); }},
    {GLFW_KEY_F7, cycleShadows},
    {GLFW_KEY_F8, [] { toggle(useFrustumCulling, "VIEW FRUSTUM CULLING ENABLED", "VIEW FRUSTUM CULLING DISABLED"); }},
    {GLFW_KEY_F9, [] { toggle(useTransparency, "TRANSPARENCY ENABLED", "TRANSPARENCY DISABLED"); }},
    {GLFW_KEY_F10, [] { say("DEBUG DRAW BULLET PHYSICS NOT IMPLEMENTED"); }},
    {GLFW_KEY_F11, [] { toggle(debugShadowMap, "DEBUG DRAW SHADOW MAP ENABLED", "DEBUG DRAW SHADOW MAP DISABLED"); }},
    // Each of these restarts or flips something that a held key must not do again and again.
    {GLFW_KEY_F12, toggleAdaptiveQuality, true},
    {GLFW_KEY_M, [] { toggle(useSound, "SOUND ENABLED", "SOUND DISABLED"); }, true},
    {GLFW_KEY_P, togglePause, true, static_cast<int>(KeyAction::PAUSE)},
    {GLFW_KEY_F1, [] { toggle(showControls, "CONTROLS SHOWN", "CONTROLS HIDDEN"); }, true},
};

} // namespace

void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)scancode;
    // Escape's own press ends the loop, however short: a tap that is over before the frame's
    // test of the key (between two slow frames) would be missed by that test alone.
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
        running = false;
    // Alt+Enter: onto the whole screen, or back to the window; the Enter is not the options'.
    if (key == GLFW_KEY_ENTER && action == GLFW_PRESS && (mods & GLFW_MOD_ALT) != 0) {
        toggleFullScreen();
        // Kept for the next run, as the options' line keeps it.
        settings.fullScreen = fullScreen;
        saveSettings();
        return;
    }
    // Print Screen: the next frame drawn is kept as a picture.
    if (key == GLFW_KEY_PRINT_SCREEN && action == GLFW_PRESS) {
        requestScreenshot();
        return;
    }
    // The options over the paused game take their keys first; a key being bound there is
    // nothing else's.
    if (key != GLFW_KEY_ESCAPE && optionsKey(key, action))
        return;
    // The event only says that something changed: every held command key runs again,
    // so a held key repeats and a second key re-runs the first. The press-only commands
    // run on their own key's press alone. A command bound to an action has the settings' keys.
    for (const Command& command : commands) {
        const KeyBinding binding =
            command.boundAction >= 0 ? settings.keys[static_cast<size_t>(command.boundAction)] : KeyBinding{{{command.key, 0}}};
        if (command.pressOnly) {
            if (binding.has(key) && action == GLFW_PRESS) {
                command.run();
            }
        } else if (std::any_of(binding.keys.begin(), binding.keys.end(),
                               [&](int bound) { return bound != 0 && queryKey(window, bound) == GLFW_PRESS; })) {
            command.run();
        }
    }
    // What the keys changed (the F-keys' settings, M) is kept.
    saveSettings();
}

void setPaused(bool hold)
{
    if (hold == paused)
        return;
    paused = hold;
    say(paused ? "GAME PAUSED" : "GAME RESUMED");
    if (soundSystem)
        soundSystem->setPaused(paused);
}

namespace {
bool focusLossPending = false;   // a focus-out event came; confirmed after the events
}

void windowFocusCallback(GLFWwindow*, int focused)
{
    // The player may have looked away. The window system also sends a focus-out on the way
    // to giving the window the focus explicitly, so the loss is confirmed after the events.
    if (focused == GLFW_FALSE)
        focusLossPending = true;
}

void confirmFocusLoss(bool unfocusedNow)
{
    // Looked away for real: the day waits for the player (P goes on).
    if (focusLossPending && unfocusedNow)
        setPaused(true);
    focusLossPending = false;
}

void windowIconifyCallback(GLFWwindow*, int iconified)
{
    if (iconified == GLFW_TRUE)
        setPaused(true);
}

void framebufferSizeCallback(GLFWwindow* window, int width, int height)
{
    std::cout << "FRAMEBUFFER RESIZED: " << width << ", " << height << std::endl;
    windowWidth = width;
    windowHeight = height;
    // The windowed size is kept between runs.
    keepWindowSize(width, height, window && glfwGetWindowMonitor(window) != nullptr);
    // A minimised window has a framebuffer of 0 x 0: frames draw nothing until it comes back
    // (see runFrame), and the occlusion targets keep their size, since targets of no size make
    // incomplete framebuffers. Restoring the window resizes them as usual.
    if (width <= 0 || height <= 0)
        return;
    glViewport(0, 0, width, height);
    // The occlusion's targets and the scaled target follow the window at the render scale.
    rebuildRenderTargets();
    // What each step costs changed with the pixels: steps banned before may pay now.
    qualityController.holdJudgement();
}

void restartGame()
{
    // A new sun from its start, and the clock from 0 (the frame loop notices the reset), the
    // day's steps too. The sun's colour is the night the day begins with from now on, not only
    // from the first step: a day restarted while paused shows its own sky at once.
    delete light;
    light = nullptr;
    setClock(0.0);
    dayClock.restart();
    light = new Light(glm::translate(glm::mat4(1.0f), lightStartPosition), lightNoonPosition,
                      glm::vec3(1.0f, 0.89f, 0.6f), glm::vec3(0.87f, 0.53f, 0.0f), 60.0f);
    light->matchColorToCycle();

    // The skunk at its start.
    player->setModelMatrix(playerStartMatrix);

    // Its body half a unit above that, upright and at rest. The motion state is set too,
    // since the controller reads it and it would otherwise lag until a full physics step.
    const glm::vec3 start = player->position();
    btTransform bodyTransform;
    bodyTransform.setIdentity();
    bodyTransform.setOrigin(btVector3(start.x, start.y + 0.5f, start.z));
    player->body->setCenterOfMassTransform(bodyTransform);
    if (player->motionState != nullptr) {
        player->motionState->setWorldTransform(bodyTransform);
    }
    player->body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    player->body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));

    // Hunger, sprint and spray timers. Sprint is allowed again: a restart during the
    // recovery would otherwise leave it barred for good (recovery only runs while the sprint
    // time is over its limit), and so would a carrot too many (overfull only clears through
    // sprinting, which overfull bars). The spray's timer starts again, so the spray ends.
    player->carrotsEaten = 0;
    player->sprintTime = 0.0f;
    player->recoveryTime = 0.0f;
    player->sprintHungerTime = 0.0f;
    player->sprayTime = 0.0f;
    player->isFull = false;
    player->isOverfull = false;
    player->canSprint = true;
    player->isSpraying = false;
    player->isSprinting = false;

    // A carrot being eaten goes out of sight.
    if (player->heldCarrot != nullptr) {
        player->heldCarrot->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(300.0f, -300.0f, 300.0f)));
        player->heldCarrot = nullptr;
        player->eatTimer = 0.0f;
    }

    // The eagle home and circling, as constructed.
    eagle->setModelMatrix(eagleStartMatrix);
    eagle->state = CIRCLING;
    eagle->circleTimer = 0.0f;
    eagle->circleDuration = eagle->minCircleTime;
    eagle->target = glm::vec3(0.0f);
    eagle->targetHidden = false;
    eagle->targetSpraying = false;

    // The camera's boom at full length, as at the start of the first day.
    player->resetCameraBoom();
    player->placeCameraBehind();   // and behind the skunk, facing the opening, as on the first day

    // The next game runs, with no ending and nothing broken in the record yet; its first
    // second is no measure for adaptive quality, and its sounds begin a new day.
    gameOver = false;
    dayEnding = GameEndCause::NONE;
    recordFile.startDay();
    qualityController.holdJudgement();
    recordEvent(GameEventType::DAY_STARTED);
}

void runSprayCommand() { sprayCommand(); }

void runRestartCommand() { restartCommand(); }
