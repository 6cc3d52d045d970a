// The physics step and its contact handlers: the world stepped in fixed 1/60 s steps through
// the frame's time, and after each step a pair test of the skunk's sphere against every
// carrot, every bush, the cave area and the cave's inner sphere.
#include "game/Contacts.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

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

// Bullet calls this at the end of every fixed step, between the steps of one frame: the world
// is not walking its objects then, so a gathered carrot may leave it.
void afterEachStep(btDynamicsWorld* dynamicsWorld, btScalar timeStep)
{
    PhysicsWorld* world = static_cast<PhysicsWorld*>(dynamicsWorld->getWorldUserInfo());
    world->simulatedTime += static_cast<double>(timeStep);
    testContacts(world);
}

} // namespace

void stepPhysics(float deltaTime)
{
    PhysicsWorld* world = physicsWorld;
    btDiscreteDynamicsWorld* dynamicsWorld = world->dynamicsWorld;

    // As many fixed steps as the frame's time calls for, each followed by the pair tests;
    // Bullet's accumulator keeps the remainder for the next frame and drops what lies beyond
    // the last allowed step.
    dynamicsWorld->setInternalTickCallback(afterEachStep, world);
    const int steps = dynamicsWorld->stepSimulation(deltaTime, MAX_STEPS_PER_FRAME, PHYSICS_STEP);
    // A frame shorter than the remainder takes no step; it still looks where the skunk stands.
    if (steps == 0) {
        testContacts(world);
    }

    // Hand the last test's findings to the player.
    world->player->isHidden = hiddenThisStep;
    world->player->isInCave = inCaveThisStep;
}
