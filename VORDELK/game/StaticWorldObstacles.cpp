// Static-world obstacles: sphere sweeps and ground rays against the static colliders of a
// Bullet world, with the ground collider put back where the ground is drawn.
#include "game/StaticWorldObstacles.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "game/PhysicsWorld.h"
#include "globals.h"
#include "scene/Geometry.h"

namespace {

btVector3 toBullet(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

// A solid that does not move: flagged static and answering contacts. Zero-mass sensors lose
// the static flag when they are made sensors, and answer no contact anyway.
bool isSolidStatic(const btCollisionObject* object)
{
    return object->isStaticObject() && object->hasContactResponse();
}

// The closest hit among the solid static objects, the ground alone or all but the ground.
struct StaticSweepResult : btCollisionWorld::ClosestConvexResultCallback {
    StaticSweepResult(const btVector3& from, const btVector3& to, const btCollisionObject* ground, bool groundOnly)
        : ClosestConvexResultCallback(from, to), ground(ground), groundOnly(groundOnly)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // The world's boundary stops the skunk, not the eye: the boom swings over it freely.
        if (proxy->m_collisionFilterGroup & BOUNDARY_FILTER)
            return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return (object == ground) == groundOnly && isSolidStatic(object);
    }
    const btCollisionObject* ground;
    bool groundOnly;
};

float sweep(const btCollisionWorld* world, const btSphereShape& sphere, const glm::vec3& from, const glm::vec3& to,
            const btCollisionObject* ground, bool groundOnly)
{
    btTransform start, end;
    start.setIdentity();
    end.setIdentity();
    start.setOrigin(toBullet(from));
    end.setOrigin(toBullet(to));
    StaticSweepResult result(start.getOrigin(), end.getOrigin(), ground, groundOnly);
    world->convexSweepTest(&sphere, start, end, result);
    return result.hasHit() ? static_cast<float>(result.m_closestHitFraction) : 1.0f;
}

} // namespace

StaticWorldObstacles::StaticWorldObstacles(const btCollisionWorld* world, const btCollisionObject* ground,
                                           float groundRaise)
    : world(world), ground(ground), groundRaise(groundRaise)
{
}

StaticWorldObstacles::StaticWorldObstacles(const PhysicsWorld& physics)
    : world(physics.dynamicsWorld), ground(physics.terrainBody), groundRaise(0.0f)
{
    // The terrain collider's offset under the terrain as drawn.
    if (ground && terrain)
        groundRaise = terrain->position().y - static_cast<float>(ground->getWorldTransform().getOrigin().y());
}

float StaticWorldObstacles::freeFraction(const glm::vec3& from, const glm::vec3& to, float radius) const
{
    if (!world || glm::length(to - from) < 1e-5f)
        return 1.0f;
    const btSphereShape sphere(radius);
    // Everything solid but the ground where it is; the ground where it is drawn (the same
    // sweep, lowered to its collider).
    float fraction = sweep(world, sphere, from, to, ground, false);
    if (ground) {
        const glm::vec3 lower(0.0f, groundRaise, 0.0f);
        fraction = std::min(fraction, sweep(world, sphere, from - lower, to - lower, ground, true));
    }
    return fraction;
}

bool StaticWorldObstacles::groundHeight(float x, float z, float& height) const
{
    if (!ground)
        return false;
    // A vertical ray through the whole ground collider.
    btVector3 low, high;
    ground->getCollisionShape()->getAabb(ground->getWorldTransform(), low, high);
    const btVector3 from(x, high.y() + 1, z);
    const btVector3 to(x, low.y() - 1, z);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btTransform rayFrom, rayTo;
    rayFrom.setIdentity();
    rayTo.setIdentity();
    rayFrom.setOrigin(from);
    rayTo.setOrigin(to);
    btCollisionWorld::rayTestSingle(rayFrom, rayTo, const_cast<btCollisionObject*>(ground),
                                    ground->getCollisionShape(), ground->getWorldTransform(), result);
    if (!result.hasHit())
        return false;
    height = static_cast<float>(result.m_hitPointWorld.y()) + groundRaise;
    return true;
}
