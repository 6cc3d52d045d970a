// The four contact handlers of the physics step and the step itself: a touched carrot is
// gathered, a touched bush or cave area hides the skunk, the cave's inner sphere marks it in.
// The step keeps game time with the frame's time, in fixed 1/60 s steps.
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

// The world's fixed step, and the most game time one frame may advance: 30 steps, half a
// second. A longer frame (a stalled machine, a dragged window) drops the rest rather than
// moving the skunk further in one go.
constexpr float PHYSICS_STEP = 1.0f / 60.0f;       // seconds
constexpr int MAX_STEPS_PER_FRAME = 30;             // 0.5 s of game time

// Advances the world by as many fixed steps as the frame's time calls for (Bullet carries the
// remainder over to the next frame), running the contact pair tests after every step, so that
// a carrot touched between two frames is still found. A frame without a step tests once where
// the skunk stands. The skunk's hidden and in-cave flags are those of the last test.
void stepPhysics(float deltaTime);
