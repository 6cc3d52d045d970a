// Particle system: the skunk's smoke cloud. A scene object whose model matrix places the
// emitter; each respawn releases one burst of up to 30 particles that drift upwards, age,
// die in the fixed steps, are sorted back to front for blending in each drawn frame and are drawn with one instanced draw of a
// camera-facing quad.
// Owns its program, its smoke texture, its vertex array and its two buffers, all released by the
// destructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "scene/SceneObject.h"

class Shader;
class Texture;

struct Particle {
    glm::vec3 position{0.0f};   // in the particle system's local space
    glm::vec3 velocity{0.0f};   // units per second, local space
    float cameraDepth = 0.0f;   // distance in front of the camera; the sort key
    float life = 1000.0f;       // remaining seconds
};

class ParticleSystem : public SceneObject {
public:
    ParticleSystem(const glm::mat4& model, const std::string& texturePath, float spawnRate,
                   float particleLifetime, float gravityFactor);
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // One fixed step of the smoke: emission, ageing, motion and removal. No GL.
    void updateParticles(float dt);
    // Each particle's depth from the camera of view, the particles back to front, and the
    // instance buffer filled in that order (counted in uploads).
    void sortForView(const glm::mat4& view);
    // The frame's smoke: sorted for the frame's view and uploaded (once per drawn frame, however
    // many steps the frame took), then one instanced draw of every live particle, tinted by colour.
    void drawParticles(const glm::mat4& view, const glm::mat4& projection, const glm::vec3& colour);
    // The distance fog the next draws fade the puffs with: toward colour, wholly at end world
    // units from the eye (0: no fog), as the lit pass fades the world.
    void setFog(const glm::vec3& colour, float end)
    {
        fogColour = colour;
        fogEnd = end;
    }
    glm::vec3 fogColour{0.0f};
    float fogEnd = 0.0f;
    // Moves the emitter to a world position, drops every particle and starts a new burst.
    void respawn(const glm::vec3& position);

    GLuint particleVAO = 0;
    GLuint particleQuadVBO = 0;         // 96 bytes: six (corner x, corner y, u, v)
    GLuint instanceVBO = 0;             // maxParticles * 16 bytes: (position, life fraction)
    Shader* particleShader = nullptr;
    Texture* particleTexture = nullptr;
    int maxParticles = 30;
    bool spawningStopped = true;
    float spawnRate;                    // particles per second while emitting
    float spawnAccumulator = -1.0f;     // seconds since the last emission
    float particleLifetime;             // seconds
    float gravityFactor;                // multiplies (0, -9.81, 0); negative pulls upwards
    std::vector<std::shared_ptr<Particle>> particles;   // back to front after each sortForView
    int uploads = 0;                    // instance buffer fills since construction

private:
    void emitParticle();
};
