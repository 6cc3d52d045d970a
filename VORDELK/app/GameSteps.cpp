// The game's fixed steps within a frame and the poses the frame draws between them.
#include "app/GameSteps.h"

#include <glm/glm.hpp>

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

// The poses before the last step, and the step they were taken before.
struct StepPoses {
    long step = -1;   // dayClock's count before that step
    glm::mat4 skunk{1.0f};
    glm::mat4 eagle{1.0f};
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
    before.carrot = player->heldCarrot;
    before.carrotModel = player->heldCarrot ? player->heldCarrot->modelMatrix : glm::mat4(1.0f);
}

// Column by column: for the small turns of one step this stays a rotation to the eye.
glm::mat4 poseBetween(const glm::mat4& from, const glm::mat4& to, float t)
{
    glm::mat4 pose;
    for (int column = 0; column < 4; ++column)
        pose[column] = from[column] + t * (to[column] - from[column]);
    return pose;
}

void drawBetween(SceneObject* object, const glm::mat4& from, float t)
{
    saved[savedCount++] = SavedPose{object, object->modelMatrix, object->inverseModelMatrix};
    object->setModelMatrix(poseBetween(from, object->modelMatrix, t));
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
    if (glm::distance(glm::vec3(before.eagle[3]), eagle->position()) < EAGLE_JUMP)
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
