// Player: the skunk. Its model, the rigid sphere that moves it, the scene camera it owns and
// steers, the frame's view and projection, and the food economy (eating, sprint, spray).
// Owns the camera (deleted by the destructor). The body, its motion state and its shape are
// created here; initPhysics hands them to the collision world, which releases them. A player
// whose body never joined a world releases them itself.
#pragma once

#include <vector>

#include "game/CameraBoom.h"
#include "game/FollowCamera.h"
#include "game/GamepadMotion.h"
#include "scene/Geometry.h"

struct GLFWwindow;
class btSphereShape;
class btRigidBody;
class btDefaultMotionState;

class Player : public Geometry {
public:
    Player(const glm::mat4& model, Camera* camera, GLFWwindow* window, const std::string& path);
    ~Player() override;

    // One whole update of deltaTime, as one fixed step and its frame: commandMotion, stepRules
    // and placeCamera in that order.
    void advance(float deltaTime) override;
    virtual void drawWithOwnCamera(Shader* shader, bool useCulling, unsigned int samplingMode,
                                   const glm::mat4& view);

    // Before a fixed step: the keys held now command the body's velocity for the step (W or
    // S at walking or sprint speed; neither stops the sphere, spin included). Only in the
    // player camera mode; the free camera leaves the body as it was.
    void commandMotion();
    // After a fixed step: fullness, eating, the skunk drawn where its sphere is, turning,
    // sprint stamina, recovery and hunger, the spray, the carrot hovering over the skunk.
    void stepRules(float deltaTime);
    // Once a frame, after the steps: the camera mode's pose, the orbit (or the follow) and zoom
    // (or the free camera's flight over frameTime), the view and projection matrices of the frame.
    void placeCamera(float frameTime);

    // The camera's boom at full length at once: a new game starts with the eye the orbit wants.
    void resetCameraBoom() { cameraBoom.reset(); }
    // The skunk's camera as a day starts it: the anchor behind the skunk's heading at the start
    // distance and height (6 along the ground, 2 up), so the view looks over the skunk the way
    // it faces, out of the cave's opening at the start; the boom at full length. While the free
    // camera is active, the skunk camera's parked pose is set instead, resumed on the switch back.
    void placeCameraBehind();

    void moveWithKeys(float deltaTime);   // the skunk's part of stepRules
    void moveFreeCamera(float deltaTime);

    Camera* camera;
    GLFWwindow* window;
    glm::vec3 up;
    glm::mat4 viewMatrix;          // of the frame; read by every pass
    glm::mat4 projectionMatrix;    // of the frame
    int lastCameraMode;
    glm::mat4 savedCameraMatrix;   // the other mode's camera pose
    btSphereShape* collisionShape;
    btRigidBody* body;
    btDefaultMotionState* motionState;
    Geometry* heldCarrot;          // not owned; the carrot being eaten
    float eatDuration;             // 1.75 s
    int carrotsNeeded;             // 10
    int sprayCost;                 // 3
    float sprintLimit;             // 2 s
    float sprintRecovery;          // 5 s
    float sprintSecondsPerCarrot;  // 1 s
    float sprayDuration;           // 3 s
    int carrotsEaten;
    bool isFull;
    bool isOverfull;
    bool canSprint;
    float eatTimer;
    float sprintTime;
    float recoveryTime;
    float sprintHungerTime;
    float sprayTime;
    bool isHidden;
    bool isInCave;
    bool isSpraying;
    bool isSprinting;              // the last step moved at sprint speed
    std::vector<Geometry*> gatheredCarrots;
    bool bodyOwnedByWorld;         // set by initPhysics: the world frees body, motion state, shape

private:
    glm::vec2 mouseMovement();     // cursor offset since the last frame, 0 while unfocused
    void applyZoom();
    void orbitCamera();            // the camera object turned about the skunk with the mouse
    // The camera object following the skunk (cameraFollows): orbited by the mouse, eased behind
    // the heading while the skunk walks; it came along with the skunk in the steps.
    void followSkunk(float frameTime);
    bool commandedSprint;          // the last commandMotion asked for sprint speed
    bool commandedMove;            // the last commandMotion moved the skunk (W or S)
    // The player camera's eye for this frame: where the orbit wants it, kept in the world.
    glm::vec3 placeEye(const glm::vec3& wantedEye, float deltaTime);
    int focusedReadings;           // cursor readings taken with focus since it was (re)gained
    glm::vec3 lastViewDirection;   // unit, camera object -> skunk; kept while that has no direction
    CameraBoom cameraBoom;         // keeps the player camera's eye out of the ground and walls
    FollowCamera followCamera;     // the anchor's offset from the skunk while the camera follows
    GamepadMotion stepPad;         // the pad as the last commandMotion read it (walk, turn, sprint)
    GamepadMotion framePad;        // the pad as this frame's placeCamera read it (look)
    float lookSeconds = 0.0f;      // this frame's time, over which the pad's stick looks
};

// GLFW scroll callback: collects the wheel's vertical offsets in scrollAccumulator, which the
// player's camera consumes once per frame. Registered by the Player constructor.
void scrollCallback(GLFWwindow* window, double xOffset, double yOffset);
