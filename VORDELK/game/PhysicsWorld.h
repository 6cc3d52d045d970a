// PhysicsWorld: the Bullet world and every collider in it (the skunk's sphere, the terrain
// mesh, tree cylinders, cave walls, the walls of the world's boundary, and the sensor spheres
// of carrots, bushes and the cave),
// with the lists of sensor bodies the per-frame contact tests walk.
// Owns the Bullet world objects, every shape in collisionShapes, the terrain's triangle mesh,
// every body in the world with its motion state, and the gathered carrot bodies. From
// initPhysics on it also owns the player's body, motion state and shape. destroyPhysics
// releases all of it; restarting a game does not touch the world.
#pragma once

#include <vector>

#include <btBulletDynamicsCommon.h>

#include "game/WorldBoundary.h"

class Player;
class Geometry;
class SimpleDebugDrawer;

// The collision filter group of the boundary's walls (beside Bullet's own groups): they stop
// the skunk, and the camera's boom passes through them (StaticWorldObstacles leaves them out).
constexpr int BOUNDARY_FILTER = 64;

class PhysicsWorld {
public:
    explicit PhysicsWorld(Player* player);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void createDynamicsWorld();
    void addTreeCollider(float radius, Geometry* tree);
    void addCarrotCollider(float radius, Geometry* carrot);
    void addBushCollider(float radius, Geometry* shrub);
    void addTerrainCollider();   // reads the global terrain
    void addCaveColliders();     // reads the global cave
    // The boundary a little inside the terrain collider's x/z extent and its four walls: static
    // boxes without friction (the skunk's sphere slides along them), in BOUNDARY_FILTER. None
    // without a terrain collider.
    void addBoundaryColliders();

    Player* player;                  // not owned; its body is the second body of every pair test
    btRigidBody* terrainBody;        // null when the terrain is no single list of whole triangles
    btRigidBody* caveBody;           // inner sensor sphere, radius 1.5
    btRigidBody* caveAreaBody;       // area sensor sphere, radius 3
    WorldBoundary boundary;          // empty until addBoundaryColliders finds a terrain
    std::vector<btRigidBody*> boundaryBodies;         // its walls
    btDefaultCollisionConfiguration* collisionConfiguration;
    btCollisionDispatcher* dispatcher;
    btDbvtBroadphase* broadphase;
    btSequentialImpulseConstraintSolver* solver;
    btDiscreteDynamicsWorld* dynamicsWorld;   // does not delete its bodies; destroyPhysics does
    btAlignedObjectArray<btCollisionShape*> collisionShapes;   // built by the builders above
    SimpleDebugDrawer* debugDrawer;
    std::vector<btRigidBody*> carrotBodies;           // not yet gathered, in carrots order
    std::vector<btRigidBody*> bushBodies;             // in shrubs order
    std::vector<btRigidBody*> gatheredCarrotBodies;   // out of the world, in gathering order
    btTriangleMesh* terrainMesh;          // the terrain shape's triangles
    btCollisionShape* playerShape;        // the player's sphere, taken over by initPhysics
    double simulatedTime;                 // seconds of game time stepped through, over every game

private:
    // The common recipe: a body of mass 0 at origin with identity rotation, never sleeping.
    btRigidBody* createBody(btCollisionShape* shape, const btVector3& origin);
    void addStaticBody(btRigidBody* body);   // ORs in CF_STATIC_OBJECT, then adds it
    void addSensorBody(btRigidBody* body);   // flags exactly 12 (no response, custom callback)
};

// Starts building the terrain's collision mesh (its triangles and their bounding-volume tree)
// on a worker thread from the global terrain's vertices; the next addTerrainCollider takes the
// result, waiting for the rest of the build, instead of building it itself. World construction
// starts it right after the terrain import, so the build runs beside the other imports.
void prefetchTerrainCollider();
// Builds the world from the globals terrain, cave, trees, carrots, shrubs and player.
void initPhysics();
// Releases every body, motion state, shape and Bullet object; the caller then deletes physicsWorld.
void destroyPhysics();
