// The game's fixed steps within a frame and the poses the frame draws between them.
#include "app/GameSteps.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "game/Contacts.h"
#include "game/DayEnd.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/GameEvents.h"
#include "game/Player.h"
#include "game/RecordFile.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "scene/Geometry.h"
#include "scene/Light.h"

namespace {

// A step moves the eagle by at most about half a unit: a longer way between two steps is its
// jump home, which is drawn at once rather than swept across the sky.
const float EAGLE_JUMP = 3.0f;   // world units

// An object's model matrix and its inverse, as the rules left them.
struct SavedPose {
    SceneObject* object = nullptr;
    glm::mat4 model{1.0f};
    glm::mat4 inverse{1.0f};
};

// No rule turns anything by more than a few degrees in one step (the skunk turns 3.3, the
// eagle's circle half of one): a larger turn between two steps is a new pose, such as the eagle
// facing the skunk as its dive begins, and is drawn at once rather than swung through.
const float LARGE_TURN = 0.7853982f;   // radians: 45 degrees

// The poses before the last step, and the step they were taken before.
struct StepPoses {
    long step = -1;   // dayClock's count before that step
    glm::mat4 skunk{1.0f};
    glm::mat4 eagle{1.0f};
    EagleState eagleState = CIRCLING;
    Geometry* carrot = nullptr;   // the carrot being eaten then
    glm::mat4 carrotModel{1.0f};
};

StepPoses before;
SavedPose saved[3];
int savedCount = 0;

void rememberPosesBeforeStep()
{
    before.step = dayClock.steps();
    before.skunk = player->modelMatrix;
    before.eagle = eagle->modelMatrix;
    before.eagleState = eagle->state;
    before.carrot = player->heldCarrot;
    before.carrotModel = player->heldCarrot ? player->heldCarrot->modelMatrix : glm::mat4(1.0f);
}

// A pose taken apart: where it stands, how it is turned, and its size along each of its axes.
struct PoseParts {
    glm::vec3 translation;
    glm::quat rotation;
    glm::vec3 scale;
};

// False for a pose with an axis of no length, which has no turn to take apart.
bool takeApart(const glm::mat4& pose, PoseParts& parts)
{
    glm::mat3 turn;
    for (int axis = 0; axis < 3; ++axis) {
        parts.scale[axis] = glm::length(glm::vec3(pose[axis]));
        if (!(parts.scale[axis] > 1e-6f))
            return false;
        turn[axis] = glm::vec3(pose[axis]) / parts.scale[axis];
    }
    parts.rotation = glm::normalize(glm::quat_cast(turn));
    parts.translation = glm::vec3(pose[3]);
    return true;
}

// The pose a share t of the way from one step's pose to the next: the position along the
// straight line, the turn along the shortest arc (a matrix blended column by column would
// shrink on the way, to 71 % of its size half-way through a quarter turn and to nothing through
// a half turn), the size the step left. False, with nothing written, when the two poses are no
// step's flight apart: turned by more than LARGE_TURN, or not taken apart.
bool poseBetween(const glm::mat4& from, const glm::mat4& to, float t, glm::mat4& pose)
{
    PoseParts a, b;
    if (!takeApart(from, a) || !takeApart(to, b))
        return false;
    // q and -q are the same turn: take the one nearer the start, for the shorter way.
    if (glm::dot(a.rotation, b.rotation) < 0.0f)
        b.rotation = -b.rotation;
    const float turned = 2.0f * std::acos(std::min(1.0f, glm::dot(a.rotation, b.rotation)));
    if (turned > LARGE_TURN)
        return false;
    const glm::quat rotation = glm::slerp(a.rotation, b.rotation, t);
    pose = glm::translate(glm::mat4(1.0f), glm::mix(a.translation, b.translation, t)) * glm::mat4_cast(rotation)
           * glm::scale(glm::mat4(1.0f), b.scale);
    return true;
}

// The object drawn between its pose before the step and its stepped pose, or left at the
// stepped pose when the two are no step's flight apart.
void drawBetween(SceneObject* object, const glm::mat4& from, float t)
{
    glm::mat4 pose;
    if (!poseBetween(from, object->modelMatrix, t, pose))
        return;
    saved[savedCount++] = SavedPose{object, object->modelMatrix, object->inverseModelMatrix};
    object->setModelMatrix(pose);
}

bool eagleHasCaught()
{
    return eagle->catchDistance > glm::distance(eagle->target, eagle->position());
}

} // namespace

void update(float dt)
{
    player->stepRules(dt);

    player->isInCave = glm::distance(cave->position(), player->position()) < 2.0f;
    const bool hidden = player->isHidden || player->isInCave;

    const glm::vec3 position = player->position();
    eagle->hunt(dt, glm::vec3(position.x, position.y + 2.0f, position.z), hidden, player->isSpraying);

    particleSystem->updateParticles(dt);

    light->advance(dt);
}

void endOfGameTest()
{
    const GameEndCause ending =
        dayEndingAfterStep(eagleHasCaught(), dayClock.time(), player->isFull, player->isInCave);
    if (ending == GameEndCause::NONE)
        return;
    // Eaten or starved: the skunk lies on its side. A won skunk stands in its cave.
    if (ending != GameEndCause::WON) {
        player->rotateZ(1.570795f);
        player->translate(glm::vec3(0.0f, 0.3f, 0.0f), false);
    }
    gameOver = true;
    dayEnding = ending;
    recordEvent(GameEventType::GAME_ENDED, ending);
    // The day goes into the record with its time and the carrots it ended with, here in the
    // step and not while drawing: the file is flushed to the disk when a record falls.
    recordFile.keepDay({ending, dayClock.time(), player->carrotsEaten});
}

void gameStep()
{
    rememberPosesBeforeStep();
    stepWorld();
    update(PHYSICS_STEP);
    dayClock.stepTaken();
    endOfGameTest();
}

int playSteps(double frameTime)
{
    const int due = dayClock.addFrame(frameTime);
    int taken = 0;
    while (taken < due && !gameOver) {
        gameStep();
        ++taken;
    }
    if (gameOver)
        dayClock.dropPending();
    return taken;
}

void placeForDrawing()
{
    savedCount = 0;
    if (gameOver || before.step < 0 || before.step + 1 != dayClock.steps())
        return;
    const float t = dayClock.betweenSteps();
    drawBetween(player, before.skunk, t);
    // The eagle changed its state in the step (a dive began, a retreat ended at home): drawn
    // at its new pose, as after a jump.
    if (eagle->state == before.eagleState && glm::distance(glm::vec3(before.eagle[3]), eagle->position()) < EAGLE_JUMP)
        drawBetween(eagle, before.eagle, t);
    if (player->heldCarrot != nullptr && player->heldCarrot == before.carrot)
        drawBetween(player->heldCarrot, before.carrotModel, t);
}

void restoreSteppedPoses()
{
    for (int i = 0; i < savedCount; ++i) {
        saved[i].object->modelMatrix = saved[i].model;
        saved[i].object->inverseModelMatrix = saved[i].inverse;
    }
    savedCount = 0;
}
