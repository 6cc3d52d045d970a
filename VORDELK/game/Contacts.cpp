// The physics step and its contact handlers: one fixed step of the world, then a pair test of
// the skunk's sphere against every carrot, every bush, the cave area and the cave's inner sphere.
#include "game/Contacts.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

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

void stepPhysics(float deltaTime)
{
    PhysicsWorld* world = physicsWorld;
    btDiscreteDynamicsWorld* dynamicsWorld = world->dynamicsWorld;
    btRigidBody* playerBody = world->player->body;

    // 1. Nothing touched yet.
    hiddenThisStep = false;
    inCaveThisStep = false;
    // 2. At most one fixed 1/60 s step; the rest of a slow frame is dropped.
    dynamicsWorld->stepSimulation(deltaTime, 1, btScalar(1.0) / btScalar(60.0));
    // 3.-6. The pair tests; lists are not changed while they are walked.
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
    // 7. The carrot gathered in this step moves from the waiting list to the gathered list.
    if (pendingCarrotBody) {
        auto found = std::find(world->carrotBodies.begin(), world->carrotBodies.end(), pendingCarrotBody);
        if (found != world->carrotBodies.end()) {
            world->gatheredCarrotBodies.push_back(*found);
            world->carrotBodies.erase(found);
        }
        pendingCarrotBody = nullptr;
    }
    // 8. Hand the step's findings to the player.
    world->player->isHidden = hiddenThisStep;
    world->player->isInCave = inCaveThisStep;
}
