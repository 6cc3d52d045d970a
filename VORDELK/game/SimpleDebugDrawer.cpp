// SimpleDebugDrawer: every drawing call is dropped (no immediate mode in the core profile).
#include "game/SimpleDebugDrawer.h"

// Satisfies Bullet's debug drawing interface with empty bodies, so calls from the collision world
// have no effect.
void SimpleDebugDrawer::drawLine(const btVector3&, const btVector3&, const btVector3&, const btVector3&) {}

void SimpleDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
{
    // Passes the single colour for both ends; the four-vector overload then drops it.
    drawLine(from, to, color, color);
}

void SimpleDebugDrawer::drawSphere(const btVector3&, btScalar, const btVector3&) {}

void SimpleDebugDrawer::drawTriangle(const btVector3&, const btVector3&, const btVector3&, const btVector3&,
                                     btScalar)
{
}

void SimpleDebugDrawer::drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) {}

void SimpleDebugDrawer::reportErrorWarning(const char*) {}

void SimpleDebugDrawer::draw3dText(const btVector3&, const char*) {}

// The argument is discarded, so getDebugMode keeps returning 0 unless the public debugMode field
// is assigned directly.
void SimpleDebugDrawer::setDebugMode(int) {}

int SimpleDebugDrawer::getDebugMode() const { return debugMode; }
