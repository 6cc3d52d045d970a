// PhysicsWorld: building the collision world at start-up and tearing it down at exit.
#include "game/PhysicsWorld.h"

#include <future>
#include <iostream>
#include <vector>

#include "game/Contacts.h"
#include "game/Player.h"
#include "game/SimpleDebugDrawer.h"
#include "globals.h"
#include "scene/Geometry.h"

namespace {
const int SENSOR_FLAGS = btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;

btVector3 toBullet(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

// The terrain's triangles and the shape over them; whoever takes them owns both.
struct TerrainCollisionMesh {
    btTriangleMesh* mesh = nullptr;
    btBvhTriangleMeshShape* shape = nullptr;
};

// One vertex per triangle corner, in triangle order; the index list is not consulted.
// Trailing vertices that make no whole triangle are ignored. Fewer than 3 vertices: nothing.
TerrainCollisionMesh buildTerrainCollisionMesh(const std::vector<Vertex>& vertices)
{
    TerrainCollisionMesh built;
    if (vertices.size() < 3)
        return built;
    built.mesh = new btTriangleMesh(true, false);
    for (size_t k = 0; 3 * k + 2 < vertices.size(); ++k) {
        built.mesh->addTriangle(toBullet(vertices[3 * k].position), toBullet(vertices[3 * k + 1].position),
                                toBullet(vertices[3 * k + 2].position), false);
    }
    built.shape = new btBvhTriangleMeshShape(built.mesh, true, true);
    return built;
}

// The terrain's vertices when they are one per triangle corner. A terrain that is not such a
// list (several meshes, or a vertex count that is not a multiple of 3) would give triangles of
// unrelated vertices: it gets no ground, as a missing one.
std::vector<Vertex> terrainSurfaceVertices()
{
    Surface* surface = terrain ? terrain->getSurface() : nullptr;
    return surface && surface->hasOneVertexPerCorner() ? surface->getVertices() : std::vector<Vertex>();
}

// The build started by prefetchTerrainCollider, until addTerrainCollider takes it. Used from
// the main thread only; the worker touches nothing but its own copy of the vertices.
std::future<TerrainCollisionMesh> prefetchedTerrainMesh;
}

void prefetchTerrainCollider()
{
    if (!prefetchedTerrainMesh.valid())
        prefetchedTerrainMesh = std::async(std::launch::async, buildTerrainCollisionMesh, terrainSurfaceVertices());
}

PhysicsWorld::PhysicsWorld(Player* player)
    : player(player),
      terrainBody(nullptr),
      caveBody(nullptr),
      caveAreaBody(nullptr),
      collisionConfiguration(nullptr),
      dispatcher(nullptr),
      broadphase(nullptr),
      solver(nullptr),
      dynamicsWorld(nullptr),
      debugDrawer(nullptr),
      terrainMesh(nullptr),
      playerShape(nullptr),
      simulatedTime(0.0)
{
}

PhysicsWorld::~PhysicsWorld()
{
    gatheredCarrotBodies.clear();
    gatheredCarrotBodies.shrink_to_fit();
    bushBodies.clear();
    bushBodies.shrink_to_fit();
    boundaryBodies.clear();
    boundaryBodies.shrink_to_fit();
    carrotBodies.clear();
    carrotBodies.shrink_to_fit();
    collisionShapes.clear();
}

void PhysicsWorld::createDynamicsWorld()
{
    btDefaultCollisionConstructionInfo constructionInfo;
    collisionConfiguration = new btDefaultCollisionConfiguration(constructionInfo);
    dispatcher = new btCollisionDispatcher(collisionConfiguration);
    broadphase = new btDbvtBroadphase(nullptr);
    solver = new btSequentialImpulseConstraintSolver();
    dynamicsWorld = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, collisionConfiguration);
    dynamicsWorld->setGravity(btVector3(0, -10, 0));
    debugDrawer = new SimpleDebugDrawer();
    dynamicsWorld->setDebugDrawer(debugDrawer);
}

btRigidBody* PhysicsWorld::createBody(btCollisionShape* shape, const btVector3& origin)
{
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(origin);
    const btScalar mass = 0;
    btVector3 localInertia(0, 0, 0);
    shape->calculateLocalInertia(mass, localInertia);
    btDefaultMotionState* motionState = new btDefaultMotionState(transform);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, localInertia);
    btRigidBody* body = new btRigidBody(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    return body;
}

void PhysicsWorld::addStaticBody(btRigidBody* body)
{
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    dynamicsWorld->addRigidBody(body);
}

void PhysicsWorld::addSensorBody(btRigidBody* body)
{
    body->setCollisionFlags(SENSOR_FLAGS);
    dynamicsWorld->addRigidBody(body);
}

void PhysicsWorld::addTreeCollider(float radius, Geometry* tree)
{
    // The cylinder's centre height is the radius, not the ground under the tree: every tree
    // spans y -9.4..10.6, which covers the hills the skunk walks on.
    btCollisionShape* shape = new btCylinderShape(btVector3(radius, 10, radius));
    collisionShapes.push_back(shape);
    const glm::vec3 position = tree->position();
    addStaticBody(createBody(shape, btVector3(position.x, radius, position.z)));
}

void PhysicsWorld::addCarrotCollider(float radius, Geometry* carrot)
{
    btCollisionShape* shape = new btSphereShape(radius);
    collisionShapes.push_back(shape);
    btRigidBody* body = createBody(shape, toBullet(carrot->position()));
    body->setCollisionFlags(SENSOR_FLAGS);
    body->setUserPointer(carrot);
    carrotBodies.push_back(body);
    dynamicsWorld->addRigidBody(body);
}

void PhysicsWorld::addBushCollider(float radius, Geometry* shrub)
{
    btCollisionShape* shape = new btSphereShape(radius);
    collisionShapes.push_back(shape);
    btRigidBody* body = createBody(shape, toBullet(shrub->position()));
    body->setCollisionFlags(SENSOR_FLAGS);
    body->setUserPointer(shrub);
    bushBodies.push_back(body);
    dynamicsWorld->addRigidBody(body);
}

void PhysicsWorld::addTerrainCollider()
{
    // The mesh built beside the other imports, or built now.
    const TerrainCollisionMesh built = prefetchedTerrainMesh.valid()
                                           ? prefetchedTerrainMesh.get()
                                           : buildTerrainCollisionMesh(terrainSurfaceVertices());
    if (!built.shape) {
        std::cerr << "ERROR in PhysicsWorld: terrain has no single surface with triangles, no ground collider"
                  << std::endl;
        return;
    }
    terrainMesh = built.mesh;
    btCollisionShape* shape = built.shape;
    collisionShapes.push_back(shape);
    // The collider lies 1 below the drawn terrain, so the skunk's sphere of radius 1 rests with
    // its centre (the skunk's drawn origin) on the drawn surface.
    terrainBody = createBody(shape, btVector3(0, terrain->position().y - 1, 0));
    terrainBody->setCollisionFlags(terrainBody->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    terrainBody->setFriction(10);
    dynamicsWorld->addRigidBody(terrainBody);
}

void PhysicsWorld::addCaveColliders()
{
    // An open-fronted pen around the cave's position: back wall at z - 2.5, side walls at x +- 2.
    const glm::vec3 p = cave->position();
    btCollisionShape* areaShape = new btSphereShape(3);
    btCollisionShape* innerShape = new btSphereShape(1.5);
    btCollisionShape* backShape = new btBoxShape(btVector3(2, 2, 0.15f));
    btCollisionShape* sideShapeRight = new btBoxShape(btVector3(0.15f, 2, 2.25f));
    btCollisionShape* sideShapeLeft = new btBoxShape(btVector3(0.15f, 2, 2.25f));
    collisionShapes.push_back(areaShape);
    collisionShapes.push_back(innerShape);
    collisionShapes.push_back(backShape);
    collisionShapes.push_back(sideShapeRight);
    collisionShapes.push_back(sideShapeLeft);

    caveAreaBody = createBody(areaShape, toBullet(p));
    caveBody = createBody(innerShape, toBullet(p));
    btRigidBody* backWall =
        createBody(backShape, btVector3(p.x, p.y, static_cast<float>(static_cast<double>(p.z) - 2.5)));
    btRigidBody* sideWallRight = createBody(sideShapeRight, btVector3(p.x + 2, p.y, p.z));
    btRigidBody* sideWallLeft = createBody(sideShapeLeft, btVector3(p.x - 2, p.y, p.z));

    addStaticBody(sideWallRight);
    addStaticBody(sideWallLeft);
    addStaticBody(backWall);
    addSensorBody(caveAreaBody);
    addSensorBody(caveBody);
}

void PhysicsWorld::addBoundaryColliders()
{
    if (!terrainBody)
        return;
    // The terrain's extent as its collider has it (the collider is only moved up or down).
    btVector3 low, high;
    terrainBody->getCollisionShape()->getAabb(terrainBody->getWorldTransform(), low, high);
    boundary = WorldBoundary::insideTerrain(static_cast<float>(low.x()), static_cast<float>(high.x()),
                                            static_cast<float>(low.z()), static_cast<float>(high.z()));
    for (const BoundaryWall& wall : boundaryWalls(boundary)) {
        btCollisionShape* shape = new btBoxShape(toBullet(wall.halfExtents));
        collisionShapes.push_back(shape);
        btRigidBody* body = createBody(shape, toBullet(wall.centre));
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        // Friction 0: the contact's friction is the product of the two bodies', so the sphere
        // pressed against a wall at an angle keeps its way along it instead of sticking.
        body->setFriction(0);
        dynamicsWorld->addRigidBody(body, btBroadphaseProxy::StaticFilter | BOUNDARY_FILTER,
                                    btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        boundaryBodies.push_back(body);
    }
}

void initPhysics()
{
    physicsWorld = new PhysicsWorld(player);
    physicsWorld->createDynamicsWorld();
    registerStepCallbacks(physicsWorld);
    physicsWorld->dynamicsWorld->addRigidBody(player->body);
    physicsWorld->playerShape = player->collisionShape;
    player->bodyOwnedByWorld = true;
    for (const auto& tree : trees) {
        physicsWorld->addTreeCollider(0.6f, tree.get());
    }
    for (const auto& carrot : carrots) {
        physicsWorld->addCarrotCollider(0.3f, carrot.get());
    }
    for (const auto& shrub : shrubs) {
        physicsWorld->addBushCollider(2.0f, shrub.get());
    }
    physicsWorld->addTerrainCollider();
    physicsWorld->addCaveColliders();
    physicsWorld->addBoundaryColliders();
}

namespace {
void deleteBody(btCollisionObject* object)
{
    btRigidBody* body = btRigidBody::upcast(object);
    if (body && body->getMotionState()) {
        delete body->getMotionState();
    }
    delete object;
}
}

void destroyPhysics()
{
    PhysicsWorld* world = physicsWorld;
    if (!world) {
        return;
    }
    // 1. Every object still in the world, last first.
    if (world->dynamicsWorld) {
        btDiscreteDynamicsWorld* dynamicsWorld = world->dynamicsWorld;
        for (int i = dynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = dynamicsWorld->getCollisionObjectArray()[i];
            dynamicsWorld->removeCollisionObject(object);
            deleteBody(object);
        }
    }
    // The gathered carrots left the world when they were eaten; they are ours to free too.
    for (btRigidBody* body : world->gatheredCarrotBodies) {
        deleteBody(body);
    }
    world->gatheredCarrotBodies.clear();
    // 2. The shapes, then the meshes and the player's sphere that no list walks.
    for (int i = 0; i < world->collisionShapes.size(); ++i) {
        delete world->collisionShapes[i];
        world->collisionShapes[i] = nullptr;
    }
    delete world->terrainMesh;
    world->terrainMesh = nullptr;
    delete world->playerShape;
    world->playerShape = nullptr;
    // 3. The Bullet world's own objects, in the reverse of their creation.
    delete world->debugDrawer;
    world->debugDrawer = nullptr;
    delete world->dynamicsWorld;
    world->dynamicsWorld = nullptr;
    delete world->solver;
    world->solver = nullptr;
    delete world->broadphase;
    world->broadphase = nullptr;
    delete world->dispatcher;
    world->dispatcher = nullptr;
    delete world->collisionConfiguration;
    world->collisionConfiguration = nullptr;
    // 4. No shape is left to point at.
    world->collisionShapes.clear();
    world->carrotBodies.clear();
    world->bushBodies.clear();
    world->boundaryBodies.clear();
    world->terrainBody = nullptr;
    world->caveBody = nullptr;
    world->caveAreaBody = nullptr;
}
