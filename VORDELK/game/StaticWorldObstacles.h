// Static-world obstacles: the camera boom's questions answered by Bullet over the solid,
// unmoving colliders of a collision world (terrain, cave walls, tree trunks). Sensors (carrots,
// bushes, the cave's areas), moving bodies (the skunk) and the walls of the world's boundary
// (collision filter group BOUNDARY_FILTER) are not obstacles. The ground
// collider may lie below the ground as drawn (the game's terrain collider lies 1 unit lower,
// so the skunk's sphere rests with its centre on the drawn surface): the query raises it by
// groundRaise. Owns nothing; the world and its objects must outlive it.
#pragma once

#include "game/CameraBoom.h"

class btCollisionWorld;
class btCollisionObject;
class PhysicsWorld;

class StaticWorldObstacles : public CameraObstacles {
public:
    // ground: the terrain's collision object (null: no ground), groundRaise: how far its
    // collider lies under the drawn ground.
    StaticWorldObstacles(const btCollisionWorld* world, const btCollisionObject* ground, float groundRaise);
    // The game's collision world, with the global terrain for where its ground is drawn.
    explicit StaticWorldObstacles(const PhysicsWorld& physics);

    float freeFraction(const glm::vec3& from, const glm::vec3& to, float radius) const override;
    bool groundHeight(float x, float z, float& height) const override;

private:
    const btCollisionWorld* world;
    const btCollisionObject* ground;
    float groundRaise;
};
