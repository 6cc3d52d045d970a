// Particle system: emission and integration in the game update, the instanced smoke draw.
#include "render/ParticleSystem.h"

#include <algorithm>
#include <iostream>

#include <glm/gtc/type_ptr.hpp>

#include "globals.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {
// The quad around each particle: corner (x, y) in view-space units and its (u, v).
const float quadCorners[6][4] = {
    {-1.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f},
    {1.0f, -1.0f, 1.0f, 0.0f},
    {-1.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
};
}

ParticleSystem::ParticleSystem(const glm::mat4& model, const std::string& texturePath, float spawnRate,
                               float particleLifetime, float gravityFactor)
    : SceneObject(model), spawnRate(spawnRate), particleLifetime(particleLifetime), gravityFactor(gravityFactor)
{
    // 2. Program and smoke sprite (its alpha channel shapes the puff).
    particleShader = new Shader("../VORDELK/shaders/particles.vert", "../VORDELK/shaders/particles.frag");
    particleTexture = new Texture(texturePath, true);
    std::cout << "loaded texture: " << particleTexture->getPath() << std::endl;

    // 3. Attribute 0: the quad per vertex; attribute 1: one (position, life) per instance.
    glGenVertexArrays(1, &particleVAO);
    glBindVertexArray(particleVAO);
    glGenBuffers(1, &particleQuadVBO);
    glBindBuffer(GL_ARRAY_BUFFER, particleQuadVBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quadCorners), quadCorners, GL_STATIC_DRAW);
    glGenBuffers(1, &instanceVBO);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(maxParticles) * 4 * sizeof(float), nullptr,
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, particleQuadVBO);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVBO);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

ParticleSystem::~ParticleSystem()
{
    glDeleteVertexArrays(1, &particleVAO);
    glDeleteBuffers(1, &particleQuadVBO);
    glDeleteBuffers(1, &instanceVBO);
    particleVAO = particleQuadVBO = instanceVBO = 0;
    delete particleShader;
    particleShader = nullptr;
    delete particleTexture;
    particleTexture = nullptr;
    particles.clear();
}

void ParticleSystem::emitParticle()
{
    auto particle = std::make_shared<Particle>();
    particle->life = particleLifetime;
    // Three draws in a fixed order: the arguments of one call have no order in C++.
    const int r1 = gameRand();
    const int r2 = gameRand();
    const int r3 = gameRand();
    const float range = static_cast<float>(GAME_RAND_MAX);
    particle->velocity = glm::vec3((static_cast<float>(r3) / range - 0.2f) * 3.0f,
                                   (static_cast<float>(r2) / range) * 3.0f,
                                   (static_cast<float>(r1) / range - 0.2f) * 3.0f);
    particles.push_back(particle);
}

void ParticleSystem::updateParticles(float dt)
{
    // 1. Emission: spawnRate * elapsed, to the nearest whole particle, until the list is full.
    if (!spawningStopped) {
        spawnAccumulator += dt;
        const int count = static_cast<int>(spawnRate * spawnAccumulator + 0.5f);
        if (count > 0) {
            spawnAccumulator = 0.0f;
            for (int k = 0; k < count; ++k) {
                if (static_cast<int>(particles.size()) < maxParticles)
                    emitParticle();
                else
                    spawningStopped = true;
            }
        }
    }

    // 2. Age, remove the dead (their successor takes their index and is processed next), move.
    const glm::vec3 gravity(0.0f, -9.81f, 0.0f);
    size_t i = 0;
    while (i < particles.size()) {
        Particle& particle = *particles[i];
        particle.life -= dt;
        if (particle.life < 0.0f) {
            particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        particle.velocity += dt * gravity * gravityFactor;
        particle.position += particle.velocity * dt;
        ++i;
    }
}

void ParticleSystem::sortForView(const glm::mat4& view)
{
    // 1. The depth in front of the camera that draws them.
    const glm::mat4 modelView = view * modelMatrix;
    for (const auto& particle : particles)
        particle->cameraDepth = -(modelView * glm::vec4(particle->position, 1.0f)).z;

    // 2. Farthest first, so nearer puffs blend over farther ones.
    std::sort(particles.begin(), particles.end(),
              [](const std::shared_ptr<Particle>& a, const std::shared_ptr<Particle>& b) {
                  return a->cameraDepth > b->cameraDepth;
              });

    // 3. Orphan the instance buffer, then fill it in draw order.
    std::vector<float> instances;
    instances.reserve(particles.size() * 4);
    for (const auto& particle : particles) {
        instances.push_back(particle->position.x);
        instances.push_back(particle->position.y);
        instances.push_back(particle->position.z);
        instances.push_back(particle->life / particleLifetime);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(maxParticles) * 4 * sizeof(float), nullptr,
                 GL_STREAM_DRAW);
    if (!instances.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instances.size() * sizeof(float)),
                        instances.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++uploads;
}

void ParticleSystem::drawParticles(const glm::mat4& view, const glm::mat4& projection, const glm::vec3& colour)
{
    // The order and the buffer for this frame's camera, whatever the steps did since the last.
    sortForView(view);

    // 1. currentShader is left alone.
    const GLuint program = particleShader->program;
    glUseProgram(program);

    // 2.
    const glm::mat4 modelView = view * modelMatrix;
    glUniformMatrix4fv(glGetUniformLocation(program, "modelViewMat"), 1, GL_FALSE, glm::value_ptr(modelView));
    glUniformMatrix4fv(glGetUniformLocation(program, "projMat"), 1, GL_FALSE, glm::value_ptr(projection));
    glUniform1i(glGetUniformLocation(program, "particleTexture"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, particleTexture->id);
    glUniform3f(glGetUniformLocation(program, "color"), colour.x, colour.y, colour.z);
    glUniform3f(glGetUniformLocation(program, "fogColor"), fogColour.x, fogColour.y, fogColour.z);
    glUniform1f(glGetUniformLocation(program, "fogEnd"), fogEnd);

    // 3. Every particle in one call.
    glBindVertexArray(particleVAO);
    glVertexAttribDivisor(0, 0);
    glVertexAttribDivisor(1, 1);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particles.size()));
    glBindVertexArray(0);
}

void ParticleSystem::respawn(const glm::vec3& position)
{
    // 1. Only the translation column moves; the inverse is left as it is.
    modelMatrix[3] = glm::vec4(position, 1.0f);
    // 2.-3.
    particles.clear();
    spawnAccumulator = 0.0f;
    spawningStopped = false;
}
