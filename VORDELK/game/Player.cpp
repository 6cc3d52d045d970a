// Player: the skunk's fixed step (the velocity commanded from the keys before it; eating,
// turning, sprint stamina and hunger and the spray timer after it) and its frame's camera:
// the two camera modes, orbiting, following and zooming, the view and projection.
#include "game/Player.h"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "game/GameEvents.h"
#include "game/PhysicsWorld.h"
#include "game/Settings.h"
#include "game/StaticWorldObstacles.h"
#include "globals.h"
#include "scene/Camera.h"

namespace {
const float TURN_RATE = 3.4906585f;        // radians per second: 200 degrees
const float MIN_FIELD_OF_VIEW = 0.5235988f;   // 30 degrees
const float MAX_FIELD_OF_VIEW = 1.3962634f;   // 80 degrees
const float MAX_ORBIT_PITCH = FollowCamera::MAX_PITCH;   // 85 degrees above or below the skunk's horizon
const float MAX_FREE_PITCH = 1.4835299f;      // 85 degrees: the free camera never looks straight up or down
const float MOUSE_SENSITIVITY = FollowCamera::MOUSE_SENSITIVITY;   // radians per cursor unit
// The free camera's start, parked while the skunk's camera runs: in front of the cave's
// opening, looking into the cave at the skunk.
const glm::vec3 FREE_CAMERA_START(0.0f, 2.0f, 6.0f);
const glm::vec3 WORLD_UP(0.0f, 1.0f, 0.0f);

bool pressed(GLFWwindow* window, int key) { return queryKey(window, key) == GLFW_PRESS; }
// An action's keys from the settings: any of them held.
bool pressed(GLFWwindow* window, KeyAction action)
{
    for (int key : settings.keys[static_cast<size_t>(action)].keys)
        if (key != 0 && pressed(window, key))
            return true;
    return false;
}
}

void scrollCallback(GLFWwindow*, double, double yOffset)
{
    scrollAccumulator += yOffset;
}

Player::Player(const glm::mat4& model, Camera* camera, GLFWwindow* window, const std::string& path)
    : Geometry(model, path),
      camera(camera),
      window(window),
      up(0.0f, 1.0f, 0.0f),
      viewMatrix(1.0f),
      projectionMatrix(1.0f),
      lastCameraMode(0),
      savedCameraMatrix(1.0f),
      collisionShape(nullptr),
      body(nullptr),
      motionState(nullptr),
      heldCarrot(nullptr),
      eatDuration(1.75f),
      carrotsNeeded(10),
      sprayCost(3),
      sprintLimit(2.0f),
      sprintRecovery(5.0f),
      sprintSecondsPerCarrot(1.0f),
      sprayDuration(3.0f),
      carrotsEaten(0),
      isFull(false),
      isOverfull(false),
      canSprint(true),
      eatTimer(0.0f),
      sprintTime(0.0f),
      recoveryTime(0.0f),
      sprintHungerTime(0.0f),
      sprayTime(0.0f),
      isHidden(true),
      isInCave(true),
      isSpraying(false),
      isSprinting(false),
      bodyOwnedByWorld(false),
      commandedSprint(false),
      commandedMove(false),
      focusedReadings(0),
      lastViewDirection(glm::normalize(glm::vec3(0.0f, -2.0f, 6.0f)))
{
    if (window) {
        glfwSetScrollCallback(window, scrollCallback);
    }

    // The skunk's camera starts behind it, looking out of the cave's opening; the free camera
    // waits in front of the opening.
    const glm::vec3 start = position();
    savedCameraMatrix = glm::translate(glm::mat4(1.0f), start + FREE_CAMERA_START);
    placeCameraBehind();

    // The sphere that carries the skunk; it joins the world in initPhysics.
    collisionShape = new btSphereShape(1);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(start.x, static_cast<btScalar>(static_cast<double>(start.y) + 0.5), start.z));
    const btScalar mass = 3;
    btVector3 localInertia(0, 0, 0);
    collisionShape->calculateLocalInertia(mass, localInertia);
    motionState = new btDefaultMotionState(transform);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, collisionShape, localInertia);
    body = new btRigidBody(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    body->setUserPointer(this);
    body->setFriction(10);
}

Player::~Player()
{
    delete camera;
    camera = nullptr;
    window = nullptr;
    gatheredCarrots.clear();
    gatheredCarrots.shrink_to_fit();
    if (!bodyOwnedByWorld) {
        delete body;
        delete motionState;
        delete collisionShape;
    }
    body = nullptr;
    motionState = nullptr;
    collisionShape = nullptr;
}

void Player::drawWithOwnCamera(Shader* shader, bool useCulling, unsigned int samplingMode, const glm::mat4& view)
{
    draw(shader, camera, useCulling, samplingMode, view);
}

void Player::advance(float deltaTime)
{
    commandMotion();
    stepRules(deltaTime);
    placeCamera(deltaTime);
}

void Player::commandMotion()
{
    commandedSprint = false;
    commandedMove = false;
    if (cameraMode != 0) {
        return;
    }
    // Sprint speed while Shift is held and sprinting is allowed.
    commandedSprint = pressed(window, KeyAction::SPRINT) && !isOverfull && canSprint;
    // The pad's trigger sprints as Shift does.
    stepPad = readGamepadMotion();
    commandedSprint = commandedSprint || (stepPad.sprint && !isOverfull && canSprint);
    const float speed = commandedSprint ? 16.0f : 8.0f;

    // Along the heading, the model's local z axis. The downward part keeps the sphere on the
    // ground while it moves, over crests too. With no key the sphere stops where it is: its
    // spin goes as well, or it would roll on.
    // Standing, the sphere may only fall straight down: on a slope it neither slides nor
    // rolls, and off a crest it still lands.
    const glm::vec3 f = glm::vec3(modelMatrix[2]) / glm::length(glm::vec3(modelMatrix[2]));
    const bool walking = pressed(window, KeyAction::WALK_FORWARD) || pressed(window, KeyAction::WALK_BACK);
    body->setLinearFactor(walking ? btVector3(1, 1, 1) : btVector3(0, 1, 0));
    body->setAngularFactor(walking ? 1 : 0);
    if (pressed(window, KeyAction::WALK_FORWARD)) {
        body->setLinearVelocity(btVector3(f.x * speed, -speed, f.z * speed));
        commandedMove = true;
    } else if (pressed(window, KeyAction::WALK_BACK)) {
        body->setLinearVelocity(btVector3(-f.x * speed, -speed, -f.z * speed));
        commandedMove = true;
    } else {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    // With no key walking, the pad's left stick walks, at its deflection's share of the speed
    // (the downward part stays whole, so the sphere keeps to the ground as it does for a key).
    if (!commandedMove && stepPad.walk != 0.0f) {
        const float along = stepPad.walk * speed;
        body->setLinearFactor(btVector3(1, 1, 1));
        body->setAngularFactor(1);
        body->setLinearVelocity(btVector3(f.x * along, -speed, f.z * along));
        commandedMove = true;
    }
}

void Player::stepRules(float deltaTime)
{
    // 1. Full once enough carrots are in.
    if (carrotsEaten >= carrotsNeeded) {
        isFull = true;
    }

    // 2. Eating: the held carrot spins (and hovers over the skunk, placed once the skunk has
    //    moved, below), then drops out of sight.
    if (heldCarrot) {
        if (eatDuration > eatTimer) {
            eatTimer += deltaTime;
            heldCarrot->rotateY(static_cast<float>(static_cast<double>(deltaTime) * M_PI), true);
        } else {
            eatTimer = 0.0f;
            heldCarrot->translate(glm::vec3(0.0f, -300.0f, 0.0f), true);
            heldCarrot = nullptr;
            recordEvent(GameEventType::CARROT_EATEN);
        }
    }

    // 3. The skunk's own rules run in the player camera mode; the free camera leaves them.
    if (cameraMode == 0) {
        moveWithKeys(deltaTime);
    }

    // The carrot being eaten hovers 2 units over the skunk where this step left it.
    if (heldCarrot) {
        const glm::vec3 p = position();
        glm::mat4 hovering = heldCarrot->modelMatrix;
        hovering[3] = glm::vec4(p.x, p.y + 2.0f, p.z, 1.0f);
        heldCarrot->setModelMatrix(hovering);
    }

    // 4. The spray wears off.
    if (isSpraying) {
        sprayTime += deltaTime;
        if (sprayTime > sprayDuration) {
            isSpraying = false;
            sprayTime = 0.0f;
        }
    }
}

void Player::placeCamera(float frameTime)
{
    // The pad's right stick looks over this frame's time, as the mouse does (see mouseMovement).
    framePad = readGamepadMotion();
    lookSeconds = frameTime;

    // 1. Each camera mode resumes its own camera pose.
    if (cameraMode != lastCameraMode) {
        const glm::mat4 current = camera->modelMatrix;
        camera->setModelMatrix(savedCameraMatrix);
        savedCameraMatrix = current;
        lastCameraMode = cameraMode;
        // The other mode's eye: the boom starts at full length, not where it was pulled in.
        cameraBoom.reset();
    }

    // 2. Look over the skunk from 5 units towards the camera object, or through the free camera.
    if (cameraMode == 0) {
        if (cameraFollows)
            followSkunk(frameTime);
        else
            orbitCamera();
        applyZoom();
        const glm::vec3 p = position();
        const glm::vec3 c = camera->position();
        const glm::vec3 toSkunk = p - c;
        const float length = glm::length(toSkunk);
        if (length > 1e-5f) {
            const glm::vec3 direction = toSkunk / length;
            // Looking from straight above or below has no up direction for lookAt: keep the
            // last usable one instead.
            const glm::vec3 gaze = 5.0f * direction + WORLD_UP;
            if (glm::length(glm::cross(glm::normalize(gaze), up)) > 1e-3f) {
                lastViewDirection = direction;
            }
        }
        const glm::vec3 eye = placeEye(p - 5.0f * lastViewDirection, frameTime);
        viewMatrix = glm::lookAt(eye, p + WORLD_UP, up);
    } else {
        moveFreeCamera(frameTime);
        viewMatrix = camera->inverseModelMatrix;
    }

    // 3. The lens.
    projectionMatrix = glm::perspective(camera->fieldOfView, camera->aspectRatio, camera->nearPlane, camera->farPlane);
}

void Player::moveWithKeys(float deltaTime)
{
    // 1. Sprint stamina: used while Shift is held and sprinting is allowed, moving or not. A
    //    sprint begins (an event, for its sound) only when the skunk moves at sprint speed.
    const bool sprinting = commandedSprint;
    const bool moving = commandedMove;
    if (sprinting && sprintTime <= sprintLimit) {
        sprintTime += deltaTime;
    }
    if (sprinting && moving && !isSprinting) {
        recordEvent(GameEventType::SPRINT_STARTED);
    }
    isSprinting = sprinting && moving;

    // 2. Recovery after the sprint limit is passed (that step still ran at sprint speed).
    if (sprintTime > sprintLimit) {
        canSprint = false;
        recoveryTime += deltaTime;
        if (recoveryTime >= sprintRecovery) {
            recoveryTime = 0.0f;
            sprintTime = 0.0f;
            canSprint = true;
        }
    }

    // 3. The skunk is where its sphere's centre is after the step. A following camera's anchor
    //    comes along, keeping its offset; until the switch back to the skunk's camera in this
    //    frame's placement it is the parked pose (the skunk catches up with its sphere, which
    //    the free camera left alone).
    const glm::vec3 before = position();
    const btVector3& origin = body->getCenterOfMassPosition();
    modelMatrix[3] = glm::vec4(origin.x(), origin.y(), origin.z(), 1.0f);
    if (cameraFollows) {
        glm::vec4& anchor = lastCameraMode == 0 ? camera->modelMatrix[3] : savedCameraMatrix[3];
        anchor += glm::vec4(position() - before, 0.0f);
    }

    // 4. Turning (the model only; the sphere does not turn); the next step's velocity follows.
    if (pressed(window, KeyAction::TURN_LEFT)) {
        rotateY(deltaTime * TURN_RATE, true);
    } else if (pressed(window, KeyAction::TURN_RIGHT)) {
        rotateY(deltaTime * -TURN_RATE, true);
    }
    // The pad's left stick turns too, at its deflection's share of the rate.
    if (stepPad.turn != 0.0f)
        rotateY(deltaTime * TURN_RATE * stepPad.turn, true);

    // 5. Sprint hunger: one carrot per second of moving sprint. What runs past the second
    //    counts towards the next, so steps of any length burn one a second.
    if (sprinting && moving) {
        sprintHungerTime += deltaTime;
    }
    if (sprintHungerTime > sprintSecondsPerCarrot && carrotsEaten >= 1) {
        carrotsEaten -= 1;
        sprintHungerTime = std::fmod(sprintHungerTime, sprintSecondsPerCarrot);
        if (carrotsEaten < carrotsNeeded) {
            isOverfull = false;
        }
    }
}

void Player::orbitCamera()
{
    // Orbit the camera object about the skunk with the mouse. The pitch stays within 85
    // degrees of the horizon, and is skipped while the camera object has no horizontal
    // offset (no axis to pitch about).
    const glm::vec2 mouse = mouseMovement();
    const glm::vec3 p = position();
    const glm::vec3 v = camera->position() - p;
    const glm::mat4 yaw = glm::rotate(glm::mat4(1.0f), mouse.x * -MOUSE_SENSITIVITY, WORLD_UP);
    glm::mat4 pitch(1.0f);
    const glm::vec3 side = glm::cross(v, WORLD_UP);
    const float sideLength = glm::length(side);
    const float distance = glm::length(v);
    if (distance > 1e-5f && sideLength > 1e-4f * distance) {
        // Already steeper than the limit (the skunk walked under the anchor), it may only come
        // back towards the horizon.
        const float elevation = std::asin(std::clamp(v.y / distance, -1.0f, 1.0f));
        const float angle = FollowCamera::limitedPitchStep(elevation, mouse.y * MOUSE_SENSITIVITY, MAX_ORBIT_PITCH);
        pitch = glm::rotate(glm::mat4(1.0f), angle, side / sideLength);
    }
    const glm::vec3 orbited = glm::vec3(pitch * yaw * glm::vec4(v, 0.0f));
    camera->modelMatrix[3] = glm::vec4(p + orbited, 1.0f);
}

void Player::followSkunk(float frameTime)
{
    const glm::vec3 p = position();
    const glm::vec3 offset = followCamera.follow(camera->position() - p, glm::vec3(modelMatrix[2]), commandedMove,
                                                 mouseMovement(), frameTime);
    camera->modelMatrix[3] = glm::vec4(p + offset, 1.0f);
}

void Player::placeCameraBehind()
{
    const glm::vec3 offset = followCamera.placeBehind(glm::vec3(modelMatrix[2]));
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), position() + offset);
    if (lastCameraMode == 0)
        camera->setModelMatrix(pose);
    else
        savedCameraMatrix = pose;
    lastViewDirection = glm::normalize(-offset);
    cameraBoom.reset();
}

void Player::moveFreeCamera(float deltaTime)
{
    // Speed.
    const float speed = pressed(window, KeyAction::SPRINT) ? 50.0f : 10.0f;
    // Fly along the camera's own axes, up and down along the world's.
    if (pressed(window, KeyAction::WALK_FORWARD)) {
        camera->translate(glm::vec3(camera->modelMatrix[2]) * -deltaTime * speed, false);
    } else if (pressed(window, KeyAction::WALK_BACK)) {
        camera->translate(glm::vec3(camera->modelMatrix[2]) * deltaTime * speed, false);
    }
    if (pressed(window, KeyAction::TURN_LEFT)) {
        camera->translate(glm::vec3(camera->modelMatrix[0]) * -deltaTime * speed, false);
    } else if (pressed(window, KeyAction::TURN_RIGHT)) {
        camera->translate(glm::vec3(camera->modelMatrix[0]) * deltaTime * speed, false);
    }
    if (pressed(window, GLFW_KEY_Q)) {
        camera->translate(glm::vec3(0.0f, deltaTime * speed, 0.0f), false);
    } else if (pressed(window, GLFW_KEY_E)) {
        camera->translate(glm::vec3(0.0f, -deltaTime * speed, 0.0f), false);
    }
    // Look around: pitch about the camera's own x axis, never past 85 degrees up or down (one
    // flick of the mouse would turn the world upside down), then turn about the world vertical
    // through the camera. The cursor is put back by the reading.
    const glm::vec2 mouse = mouseMovement();
    const glm::vec3 forward = -glm::normalize(glm::vec3(camera->modelMatrix[2]));
    const float pitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
    camera->rotateX(FollowCamera::limitedPitchStep(pitch, mouse.y * -MOUSE_SENSITIVITY, MAX_FREE_PITCH));
    const glm::vec3 c = camera->position();
    camera->translate(-c, false);
    camera->rotateY(mouse.x * -MOUSE_SENSITIVITY, false);
    camera->translate(c, false);
    // Zoom.
    applyZoom();
}

glm::vec3 Player::placeEye(const glm::vec3& wantedEye, float deltaTime)
{
    // The world keeps the eye out of the ground, the cave and the trunks: the boom hangs from
    // the point the camera looks at, 1 unit over the skunk. Without a world it stays put.
    if (!physicsWorld || !physicsWorld->dynamicsWorld)
        return wantedEye;
    return cameraBoom.place(position(), position() + WORLD_UP, wantedEye, deltaTime, StaticWorldObstacles(*physicsWorld));
}

glm::vec2 Player::mouseMovement()
{
    // Without focus the cursor cannot be put back, so its offset means nothing; the first
    // reading with focus (the first frame, or the first after focus returns) only re-centres.
    // Nor while paused: the options over the game free the cursor, which is not to be put back.
    const bool focused = window == nullptr || glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
    if (paused) {
        focusedReadings = 0;
        return glm::vec2(0.0f);
    }
    // The player's sensitivity, and the vertical axis flipped when asked; the pad's look too.
    const auto scaled = [](glm::vec2 offset) {
        return glm::vec2(offset.x * settings.mouseSensitivity,
                         offset.y * settings.mouseSensitivity * (settings.invertMouse ? -1.0f : 1.0f));
    };
    if (!focused) {
        focusedReadings = 0;
        // The pad's right stick looks all the same: it needs no cursor.
        return scaled(gamepadLookOffset(framePad, lookSeconds));
    }
    double mx = 0.0;
    double my = 0.0;
    queryCursorPos(window, &mx, &my);
    setCursorPos(window, 0.0, 0.0);
    // The pad's right stick moves the view as the cursor would have.
    const glm::vec2 padLook = gamepadLookOffset(framePad, lookSeconds);
    mx += static_cast<double>(padLook.x);
    my += static_cast<double>(padLook.y);
    // The window system reports focus before GLFW has handled the focus event, on which it
    // captures the cursor and the cursor position can jump to the pointer's place in the
    // window: the first two readings with focus only re-centre.
    if (focusedReadings < 2) {
        ++focusedReadings;
        return glm::vec2(0.0f);
    }
    return scaled(glm::vec2(static_cast<float>(mx), static_cast<float>(my)));
}

void Player::applyZoom()
{
    const float fieldOfView = camera->fieldOfView - static_cast<float>(scrollAccumulator) * 0.1f;
    camera->fieldOfView = std::clamp(fieldOfView, MIN_FIELD_OF_VIEW, MAX_FIELD_OF_VIEW);
    scrollAccumulator = 0.0;
}
