// The physics step and its contact handlers: the world stepped in fixed 1/60 s steps, the
// skunk's velocity commanded before each, and after each step a pair test of the skunk's sphere against every
// carrot, every bush, the cave area and the cave's inner sphere.
#include "game/Contacts.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "game/FixedStep.h"
#include "game/GameEvents.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"

btScalar CarrotContact::addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* wrapper0, int, int,
                                        const btCollisionObjectWrapper* wrapper1, int, int)
{
    btCollisionObject* carrotBody = const_cast<btCollisionObject*>(wrapper0->getCollisionObject());
    Player* eater = static_cast<Player*>(wrapper1->getCollisionObject()->getUserPointer());
    Geometry* carrot = static_cast<Geometry*>(carrotBody->getUserPointer());

    // One carrot at a time: while one is held (being eaten, or gathered earlier in this very
    // step) a touched carrot stays where it is and can be gathered in a later step. A carrot
    // body only ever leaves the world together with its count.
    if (eater->eatTimer > 0 || eater->heldCarrot != nullptr || pendingCarrotBody != nullptr) {
        return 0;
    }
    eater->carrotsEaten += 1;
    if (eater->carrotsEaten > eater->carrotsNeeded) {
        eater->isOverfull = true;
    }
    eater->heldCarrot = carrot;
    eater->gatheredCarrots.push_back(carrot);
    // Safe inside the pair test: it does not walk the world's object list.
    physicsWorld->dynamicsWorld->removeCollisionObject(carrotBody);
    pendingCarrotBody = carrotBody;
    recordEvent(GameEventType::CARROT_GATHERED);
    return 0;
}

btScalar BushContact::addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                                      const btCollisionObjectWrapper*, int, int)
{
    hiddenThisStep = true;
    return 0;
}

btScalar CaveContact::addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                                      const btCollisionObjectWrapper*, int, int)
{
    inCaveThisStep = true;
    return 0;
}

namespace {

// The pair tests of one step: the skunk's sphere against every carrot, every bush, the cave
// area and the cave's inner sphere, in that order. The flags start afresh, so they describe
// where the skunk stands now. The lists are not changed while a test walks them: the carrot
// gathered here moves from the waiting list to the gathered list after all of them.
void testContacts(PhysicsWorld* world)
{
    btDiscreteDynamicsWorld* dynamicsWorld = world->dynamicsWorld;
    btRigidBody* playerBody = world->player->body;

    hiddenThisStep = false;
    inCaveThisStep = false;
    for (btRigidBody* body : world->carrotBodies) {
        dynamicsWorld->contactPairTest(body, playerBody, carrotContact);
    }
    for (btRigidBody* body : world->bushBodies) {
        dynamicsWorld->contactPairTest(body, playerBody, bushContact);
    }
    if (world->caveAreaBody) {
        dynamicsWorld->contactPairTest(world->caveAreaBody, playerBody, caveAreaContact);
    }
    if (world->caveBody) {
        dynamicsWorld->contactPairTest(world->caveBody, playerBody, caveContact);
    }
    if (pendingCarrotBody) {
        auto found = std::find(world->carrotBodies.begin(), world->carrotBodies.end(), pendingCarrotBody);
        if (found != world->carrotBodies.end()) {
            world->gatheredCarrotBodies.push_back(*found);
            world->carrotBodies.erase(found);
        }
        pendingCarrotBody = nullptr;
    }
}

// Bullet calls this before every fixed step: the keys of this frame command the skunk's
// velocity for the step, so no step runs with gravity and friction unopposed.
void beforeEachStep(btDynamicsWorld* dynamicsWorld, btScalar)
{
    PhysicsWorld* world = static_cast<PhysicsWorld*>(dynamicsWorld->getWorldUserInfo());
    world->player->commandMotion();
}

// Bullet calls this at the end of every fixed step: the world is not walking its objects then,
// so a gathered carrot may leave it.
void afterEachStep(btDynamicsWorld* dynamicsWorld, btScalar timeStep)
{
    PhysicsWorld* world = static_cast<PhysicsWorld*>(dynamicsWorld->getWorldUserInfo());
    world->simulatedTime += static_cast<double>(timeStep);
    testContacts(world);
}

// Hand the last test's findings to the player.
void handFlagsToPlayer(PhysicsWorld* world)
{
    world->player->isHidden = hiddenThisStep;
    world->player->isInCave = inCaveThisStep;
}

} // namespace

void registerStepCallbacks(PhysicsWorld* world)
{
    world->dynamicsWorld->setInternalTickCallback(beforeEachStep, world, true);
    world->dynamicsWorld->setInternalTickCallback(afterEachStep, world, false);
}

void stepWorld()
{
    // Exactly one fixed step: Bullet's own accumulator gets exactly a step, so it keeps no
    // remainder and never takes a second.
    physicsWorld->dynamicsWorld->stepSimulation(PHYSICS_STEP, 1, PHYSICS_STEP);
    handFlagsToPlayer(physicsWorld);
}

void stepPhysics(float deltaTime)
{
    const int steps = dayClock.addFrame(deltaTime);
    for (int i = 0; i < steps; ++i) {
        stepWorld();
        dayClock.stepTaken();
    }
    // A frame shorter than the remainder takes no step; it still looks where the skunk stands.
    if (steps == 0) {
        testContacts(physicsWorld);
        handFlagsToPlayer(physicsWorld);
    }
}

// The contact callbacks the physics step tests with (declared with the other globals in
// globals.h).
CarrotContact carrotContact;
BushContact bushContact;
CaveContact caveContact;
CaveAreaContact caveAreaContact;
