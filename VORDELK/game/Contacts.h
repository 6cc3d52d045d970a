// The four contact handlers of the physics step and the step itself: a touched carrot is
// gathered, a touched bush or cave area hides the skunk, the cave's inner sphere marks it in.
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

// Advances the world by at most one fixed 1/60 s step, then runs the contact pair tests.
void stepPhysics(float deltaTime);
