// The four contact handlers of the physics step and the step itself: a touched carrot is
// gathered, a touched bush or cave area hides the skunk, the cave's inner sphere marks it in.
// The step is one fixed 1/60 s step of the day.
#pragma once

#include <btBulletCollisionCommon.h>

class CarrotContact : public btCollisionWorld::ContactResultCallback {
public:
    ~CarrotContact() override = default;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0,
                             int index0, const btCollisionObjectWrapper* wrapper1, int partId1,
                             int index1) override;
};

class BushContact : public btCollisionWorld::ContactResultCallback {
public:
    ~BushContact() override = default;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0,
                             int index0, const btCollisionObjectWrapper* wrapper1, int partId1,
                             int index1) override;
};

// The cave area hides the skunk exactly as a bush does.
class CaveAreaContact : public BushContact {
public:
    ~CaveAreaContact() override = default;
};

class CaveContact : public btCollisionWorld::ContactResultCallback {
public:
    ~CaveContact() override = default;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0,
                             int index0, const btCollisionObjectWrapper* wrapper1, int partId1,
                             int index1) override;
};

class btDiscreteDynamicsWorld;
class PhysicsWorld;

// The world's fixed step, the day's step (game/FixedStep): 1/60 s.
constexpr float PHYSICS_STEP = 1.0f / 60.0f;   // seconds

// Puts the two step callbacks on the world, once, where it is made: before each fixed step
// the skunk's velocity is commanded from the keys (Bullet's pre-tick callback), after it the
// contact pair tests run (its tick callback).
void registerStepCallbacks(PhysicsWorld* world);

// One fixed step of the world: the skunk's commanded velocity, the collision step, the pair
// tests; the skunk's hidden and in-cave flags are those of this step's tests.
void stepWorld();

// The world alone through a frame's time (tools and tests of the physics): as many fixed
// steps as the day's accumulator finds due, each followed by the pair tests, and the day's
// clock moved on by them. A frame without a step tests once where the skunk stands.
void stepPhysics(float deltaTime);
