// The frame loop's body and the per-frame game update, in the order the game relies on.
#include "app/Frame.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/type_ptr.hpp>

#include "app/Gamepad.h"
#include "app/GameSteps.h"
#include "app/HUD.h"
#include "app/Input.h"
#include "app/Screenshot.h"
#include "app/Options.h"
#include "game/Contacts.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/GameEvents.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/GroundSkirt.h"
#include "render/LitPrograms.h"
#include "render/ParticleSystem.h"
#include "render/QualityController.h"
#include "render/RenderScale.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneRenderer.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
#include "render/SkyRenderer.h"
#include "render/TerrainRenderer.h"
#include "render/TextRenderer.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"
#include "sound/SoundSystem.h"

namespace {
void setVec3(const char* name, const glm::vec3& value)
{
    glUniform3f(glGetUniformLocation(currentShader->program, name), value.x, value.y, value.z);
}

template <typename T>
void release(T*& object)
{
    delete object;
    object = nullptr;
}
}

void useLitProgram()
{
    currentShader = litProgram();
    glUseProgram(currentShader->program);
}

void setLightInputs()
{
    setVec3("material.specular", glm::vec3(0.2f, 0.2f, 0.2f));
    setVec3("light.position", light->position());
    setVec3("light.ambient", 0.3f * light->currentColor);
    setVec3("light.diffuse", light->currentColor);
    setVec3("light.specular", 0.8f * light->currentColor);
}

void prepareLitPass(const glm::mat4& lightVP)
{
    // The lit pass's program for the settings, which stays current. The sun's inputs go to it
    // here too: the update sets them only on the program current then, and not at all once the
    // game is over.
    useLitProgram();
    const unsigned int program = currentShader->program;
    glUniformMatrix4fv(glGetUniformLocation(program, "lightVP"), 1, GL_FALSE, glm::value_ptr(lightVP));
    bindShadowMaps(program);
    setLightInputs();
}

void drawScenePasses()
{
    // The occlusion, whose targets have the scaled size, draws with the scaled viewport, and
    // the passes after it into the multisampled scene target (straight into the window only
    // while that has not been built, as in tests of partial worlds).
    const bool offscreen = sceneTarget && sceneTarget->built();
    if (offscreen)
        glViewport(0, 0, sceneTarget->width, sceneTarget->height);
    renderSSAO();
    beginFramePass("lit");
    useLitProgram();
    if (offscreen)
        sceneTarget->bind();
    renderScene();
    // The ground beyond the terrain, then the sky where nothing else is (the shadow-map view
    // goes over both).
    beginFramePass("sky");
    drawGroundSkirt();
    drawSky();
    drawShadowMapDebug();
    beginFramePass("particles");
    // The smoke fades with distance toward the sky behind its cloud, as the world does.
    const FrameSky sky = frameSky();
    const glm::vec3 toCloud = particleSystem->position() - sky.eye;
    const glm::vec3 towardCloud = glm::dot(toCloud, toCloud) > 0.0f ? glm::normalize(toCloud) : glm::vec3(1.0f, 0.0f, 0.0f);
    particleSystem->setFog(skyColourAlong(sky.colours, towardCloud, sky.sunDirection), sky.fogEnd);
    particleSystem->drawParticles(player->viewMatrix, player->projectionMatrix, glm::vec3(1.0f, 0.55f, 0.5f));
    // Resolved (and stretched below the full scale) into the window, where the display is
    // drawn at full resolution.
    if (offscreen) {
        beginFramePass("stretch");
        sceneTarget->present(windowWidth, windowHeight);
    }
}

void drawFrame(double dt)
{
    // Shadow pass from the sun.
    glm::mat4 lightVP(1.0f);
    if (useShadows) {
        beginFramePass("shadow_map");
        renderShadowMap(lightVP);
    }

    // The lit programs' per-frame uniforms.
    prepareLitPass(lightVP);

    // Occlusion, the lit pass with the program for the settings, the shadow-map view and the
    // smoke at the render scale, then the HUD at the window's resolution.
    drawScenePasses();
    beginFramePass("hud");
    drawHUD(dt);
}

void runFrame(FrameClock& clock)
{
    // The frame time from the game clock; a restart set the clock back to 0, so it is never
    // negative.
    const double now = queryClock();
    if (clock.lastFrameTime > now)
        clock.lastFrameTime = 0.0;
    const double dt = now - clock.lastFrameTime;
    clock.lastFrameTime = now;
    // A day begun since the last frame began (a restart, in its events or between frames) has
    // not been on the screen yet; in the game's loop its first frame plays none of its time.
    if (std::any_of(frameEvents.begin(), frameEvents.end(),
                    [](const GameEvent& event) { return event.type == GameEventType::DAY_STARTED; }))
        clock.dayShown = false;
    const bool dayFirstShown = clock.dayStartsWhenShown && !clock.dayShown;
    // This frame's events start afresh; the last frame's went to the sound at its end.
    frameEvents.clear();

    // The last frame's time chooses the scale this one draws at. A minimised or hidden window
    // draws nothing, and a paused game without the focus waits for events between frames:
    // their frame times say nothing (on X11 a minimised window keeps its size), so adaptive
    // quality is fed none of them.
    const bool minimised = windowWidth <= 0 || windowHeight <= 0 || glfwGetWindowAttrib(window, GLFW_ICONIFIED);
    const bool idle = minimised || (paused && !glfwGetWindowAttrib(window, GLFW_FOCUSED));
    if (idle || !glfwGetWindowAttrib(window, GLFW_VISIBLE))
        holdQualityWhileHidden();
    else
        adaptRenderScale(dt);

    // The game, while it runs and is not paused: the fixed steps the frame's time calls for.
    beginFramePass("game");
    useLitProgram();
    const bool playing = !gameOver;
    if (playing && !paused)
        playSteps(dayFirstShown ? 0.0 : dt);

    // The frame's camera (it may orbit while paused) over the skunk as drawn between its last
    // two steps; the stepped poses come back once the frame is drawn.
    placeForDrawing();
    if (playing)
        player->placeCamera(static_cast<float>(dt));

    // The passes, while the window has a framebuffer to draw into. A minimised one has none,
    // and nothing is drawn; nor is a frame that the drawing seam passes over (tools that step
    // thousands of frames and look at a few). The game's state is the same either way: the
    // rules ran in the steps above, and drawing only reads them.
    const bool drawn = !minimised && (frameDrawFilter == nullptr || frameDrawFilter());
    if (drawn)
        drawFrame(dt);
    restoreSteppedPoses();
    // A screenshot asked for is this frame as drawn, read before the swap leaves the back
    // buffer undefined; one asked for during frames that draw nothing waits for a drawn one.
    if (drawn)
        takeRequestedScreenshot(windowWidth, windowHeight);

    // Present, report one pending GL error, run the callbacks, test Escape.
    beginFramePass("swap");
    glfwSwapBuffers(window);
    beginFramePass(nullptr);
    // The day's first frame is on the screen: its clock, and with it the sun's and the
    // eagle's steps, start now, however long start-up and this frame took.
    if (dayFirstShown) {
        setClock(0.0);
        clock.lastFrameTime = 0.0;
        clock.dayShown = true;
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        std::cerr << "ERROR: OpenGL Error " << static_cast<unsigned int>(error) << std::endl;
    // A minimised window, and a paused game that has lost the focus, wait for the window
    // system instead of spinning (a few frames a second).
    if (idle)
        glfwWaitEventsTimeout(0.25);
    else
        glfwPollEvents();
    confirmFocusLoss(glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_FALSE);
    // The pad's buttons pressed since the last frame (its sticks are read by the skunk's steps).
    pollGamepadButtons();
    // The options over the paused game want the cursor free; the game wants it captured.
    followCursor(window);
    // Escape held (its press ended the loop in the key callback already, however short).
    if (running)
        running = queryKey(window, GLFW_KEY_ESCAPE) == GLFW_RELEASE;

    // The frame's events, the commands among them, are heard from where the camera stands.
    if (soundSystem)
        soundSystem->update(frameEvents, currentSoundScene());
}

SoundScene currentSoundScene()
{
    SoundScene scene;
    scene.cameraPose = glm::inverse(player->viewMatrix);
    scene.skunkPosition = player->position();
    scene.eaglePosition = eagle->position();
    scene.dayFraction = light->dayFraction();
    scene.enabled = useSound;
    return scene;
}

void cleanup()
{
    // No program stays in use, so deleting the programs below frees them at once.
    glUseProgram(0);
    release(blinnPhongShader);
    releaseLitPrograms();
    release(depthShader);
    release(quadDebugShader);
    release(depthShaderVSM);
    release(shadowBlurShader);
    currentShader = nullptr;

    release(textRenderer);

    release(particleSystem);
    release(skyRenderer);
    release(groundSkirt);
    worldFogEnd = 0.0f;
    release(ssaoPostprocessor);
    release(sceneTarget);
    renderScale = 1.0f;
    release(player);   // also releases the camera it owns
    release(eagle);
    release(terrainRenderer);
    release(terrain);
    release(cave);
    release(boundaryRocks);

    if (physicsWorld)
        destroyPhysics();
    release(physicsWorld);

    // The GPU objects shared for the whole run go now, while the context lives, not with the
    // process's static destructors after glfwTerminate: the placed objects (the last holders
    // of their models' shared surfaces), the loaded material textures, the shadow maps'
    // targets and the full-screen quad.
    carrots.clear();
    trees.clear();
    shrubs.clear();
    loadedTextures.clear();
    releaseShadowMaps();
    releaseQuad();

    // The sound's sources and buffers go with its device.
    if (soundSystem)
        soundSystem->cleanup();
    release(soundSystem);
}
