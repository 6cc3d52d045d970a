// SimpleDebugDrawer: the collision world's debug drawer. The core profile we render with has
// no immediate mode, so it draws nothing; it only answers Bullet's query for the debug mode,
// which stays 0. Owned by PhysicsWorld, which installs it on the world and deletes it.
#pragma once

#include <LinearMath/btIDebugDraw.h>

class SimpleDebugDrawer : public btIDebugDraw {
public:
    SimpleDebugDrawer() = default;
    ~SimpleDebugDrawer() override = default;
    SimpleDebugDrawer(const SimpleDebugDrawer&) = delete;
    SimpleDebugDrawer& operator=(const SimpleDebugDrawer&) = delete;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                  const btVector3& toColor) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawSphere(const btVector3& point, btScalar radius, const btVector3& color) override;
    void drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& color,
                      btScalar alpha) override;
    void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    void reportErrorWarning(const char* warning) override;
    void draw3dText(const btVector3& location, const char* text) override;
    void setDebugMode(int mode) override;   // ignored: the mode stays 0
    int getDebugMode() const override;

    // Keep Bullet's defaults for the remaining overloads of the names overridden above.
    using btIDebugDraw::drawSphere;
    using btIDebugDraw::drawTriangle;

    int debugMode = 0;
};
