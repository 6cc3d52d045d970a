// The frame: the body of the loop that main runs (and tests step), the passes it draws, and
// the release of the world at exit. The rules it runs are the game's steps (app/GameSteps).
#pragma once

#include <glm/glm.hpp>

#include "sound/SoundSystem.h"

struct FrameClock {
    double lastFrameTime = 0.0;   // GLFW seconds of the previous frame
    // The game's own loop: each day starts once its first frame has reached the screen. That
    // frame plays no time and the clock goes back to 0 after its swap, so the seconds it took
    // to draw (the driver compiles its programs in the game's first) are not played. Off for
    // tools and tests that hand every frame its time.
    bool dayStartsWhenShown = false;
    bool dayShown = false;        // the running day's first frame has been swapped (new days: DAY_STARTED)
};

// One whole frame: clock, the fixed steps of the game its time calls for (none while paused
// or over), the camera, every pass drawn between the last two steps, HUD, swap, error report,
// event polling (waiting for events while minimised), the Escape test and the frame's sounds.
void runFrame(FrameClock& clock);

// Every pass of a frame into the window: shadows, the lit programs' inputs, occlusion, the
// lit pass, the shadow-map view, the smoke and the HUD. dt in seconds.
void drawFrame(double dt);

// Occlusion, the lit pass, the shadow-map view and the smoke, at the render scale, into the
// multisampled scene target, resolved into the window at the end (stretched below scale 1).
// The lit programs must be prepared (prepareLitPass).
void drawScenePasses();

// Makes the lit pass's program for the current settings current (and the one the scene
// traversal sets uniforms on).
void useLitProgram();

// The sun's inputs ("material.specular", "light.*") on the current program.
void setLightInputs();

// The per-frame inputs of the lit pass's program: "lightVP", the shadow maps (unit 1 and 3)
// and the sun's inputs. Leaves that program current.
void prepareLitPass(const glm::mat4& lightVP);

// What the sound needs of this frame: the camera's pose, the skunk, the eagle, the time of day
// from the sun, and whether sound is on.
SoundScene currentSoundScene();

// Releases the shaders and world objects, tears down the collision world, releases every
// other GL object the game made (placed objects, textures, shadow maps, the quad), so that
// nothing is left for after glfwTerminate, and closes the sound.
void cleanup();
