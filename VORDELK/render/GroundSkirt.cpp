// The skirt's rings of vertices round the terrain's square, and its draw.
#include "render/GroundSkirt.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/type_ptr.hpp>

#include "globals.h"
#include "render/SceneRenderer.h"
#include "render/SkyRenderer.h"
#include "render/TerrainRenderer.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {
// World units of texture repeat, as the terrain's own texture coordinates have it.
const float UNITS_PER_REPEAT = 8.0f;
// How far the innermost ring lies inside the terrain's edge and below its ground: under the
// terrain, so that no gap opens between the two where the edge rises and falls between the
// skirt's samples.
const float TUCK_INSIDE = 1.5f;
const float TUCK_BELOW = 0.6f;

// Low rolling hills along the ring, -1..1, by the angle round the world's middle.
float hills(float angle, float seed)
{
    return 0.6f * std::sin(5.0f * angle + 1.7f * seed) + 0.4f * std::sin(11.0f * angle + 2.9f * seed + 0.5f);
}
}

GroundSkirt::GroundSkirt(const std::shared_ptr<Surface>& terrain, const glm::mat4& model, float fogEnd)
    : source(terrain), madeForFogEnd(fogEnd)
{
    program = new Shader("../VORDELK/shaders/skirt.vert", "../VORDELK/shaders/skirt.frag");
    if (!terrain || terrain->vertices.empty())
        return;
    texture = terrain->diffuseTexture;

    // The terrain's square, world space, and the vertices along its edge.
    std::vector<glm::vec3> world;
    world.reserve(terrain->vertices.size());
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minZ = minX, maxZ = maxX;
    for (const Vertex& vertex : terrain->vertices) {
        const glm::vec3 p = glm::vec3(model * glm::vec4(vertex.position, 1.0f));
        world.push_back(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    const float margin = 0.01f * std::max(maxX - minX, maxZ - minZ);
    std::vector<glm::vec3> edge;
    for (const glm::vec3& p : world)
        if (p.x < minX + margin || p.x > maxX - margin || p.z < minZ + margin || p.z > maxZ - margin)
            edge.push_back(p);
    float meanEdge = 0.0f;
    for (const glm::vec3& p : edge)
        meanEdge += p.y;
    meanEdge /= static_cast<float>(std::max<std::size_t>(1, edge.size()));
    // The edge's height nearest a point on it.
    const auto edgeHeight = [&](const glm::vec2& at) {
        float best = std::numeric_limits<float>::max(), height = meanEdge;
        for (const glm::vec3& p : edge) {
            const float d = glm::dot(glm::vec2(p.x, p.z) - at, glm::vec2(p.x, p.z) - at);
            if (d < best) {
                best = d;
                height = p.y;
            }
        }
        return height;
    };

    // Each ring is the square grown by its offset; the heights go from the edge's own (under it,
    // at it) to low hills about the edge's mean height, and out past the fog's end.
    const glm::vec2 centre(0.5f * (minX + maxX), 0.5f * (minZ + maxZ));
    const glm::vec2 half(0.5f * (maxX - minX), 0.5f * (maxZ - minZ));
    const float offsets[RINGS] = {-TUCK_INSIDE, 0.0f, 12.0f, 45.0f, fogEnd * 1.1f + 10.0f};
    const int around = 4 * SEGMENTS_PER_SIDE;
    std::vector<float> vertices;   // position, normal, texture coordinate
    positions.reserve(static_cast<std::size_t>(RINGS * around));
    for (int ring = 0; ring < RINGS; ++ring)
        for (int k = 0; k < around; ++k) {
            // Round the square's perimeter from its (-x, -z) corner, side by side.
            const int side = k / SEGMENTS_PER_SIDE;
            const float s = static_cast<float>(k % SEGMENTS_PER_SIDE) / SEGMENTS_PER_SIDE * 2.0f - 1.0f;
            glm::vec2 unit;
            switch (side) {
            case 0: unit = glm::vec2(s, -1.0f); break;
            case 1: unit = glm::vec2(1.0f, s); break;
            case 2: unit = glm::vec2(-s, 1.0f); break;
            default: unit = glm::vec2(-1.0f, -s); break;
            }
            const glm::vec2 onEdge = centre + unit * half;
            const glm::vec2 at = centre + unit * (half + glm::vec2(offsets[ring]));
            const float angle = std::atan2(unit.y, unit.x);
            const float own = edgeHeight(onEdge);
            float height = own;
            switch (ring) {
            case 0: height = own - TUCK_BELOW; break;
            case 1: height = own; break;
            case 2: height = 0.5f * (own + meanEdge) + 1.2f * hills(angle, 1.0f); break;
            case 3: height = meanEdge + 3.0f * hills(angle, 2.0f); break;
            default: height = meanEdge + 1.5f * hills(angle, 3.0f); break;
            }
            positions.emplace_back(at.x, height, at.y);
        }
    const auto index = [around](int ring, int k) { return ring * around + (k + around) % around; };
    for (int ring = 0; ring < RINGS; ++ring)
        for (int k = 0; k < around; ++k) {
            const glm::vec3& p = positions[static_cast<std::size_t>(index(ring, k))];
            const glm::vec3 along = positions[static_cast<std::size_t>(index(ring, k + 1))] -
                                    positions[static_cast<std::size_t>(index(ring, k - 1))];
            const glm::vec3 across = positions[static_cast<std::size_t>(index(std::min(ring + 1, RINGS - 1), k))] -
                                     positions[static_cast<std::size_t>(index(std::max(ring - 1, 0), k))];
            glm::vec3 normal = glm::normalize(glm::cross(along, across));
            if (normal.y < 0.0f)
                normal = -normal;
            vertices.insert(vertices.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z, p.x / UNITS_PER_REPEAT,
                                             p.z / UNITS_PER_REPEAT});
        }
    std::vector<unsigned int> indices;
    for (int ring = 0; ring + 1 < RINGS; ++ring)
        for (int k = 0; k < around; ++k) {
            const unsigned int a = static_cast<unsigned int>(index(ring, k));
            const unsigned int b = static_cast<unsigned int>(index(ring, k + 1));
            const unsigned int c = static_cast<unsigned int>(index(ring + 1, k));
            const unsigned int d = static_cast<unsigned int>(index(ring + 1, k + 1));
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    indexCount = static_cast<GLsizei>(indices.size());

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)), indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GroundSkirt::~GroundSkirt()
{
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    vao = vbo = ebo = 0;
    delete program;
    program = nullptr;
}

bool GroundSkirt::madeFor(const Surface* surface, float fogEnd) const
{
    return surface && source.lock().get() == surface && madeForFogEnd == fogEnd;
}

void GroundSkirt::draw(const FrameSky& sky, const glm::mat4& viewProjection, unsigned int samplingMode) const
{
    if (indexCount == 0 || !light)
        return;
    const GLuint name = program->program;
    glUseProgram(name);
    glUniformMatrix4fv(glGetUniformLocation(name, "viewProjMat"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    // The sun as the lit pass has it (its ambient and diffuse shares of the light's colour).
    const glm::vec3 sun = light->position();
    glUniform3f(glGetUniformLocation(name, "lightPosition"), sun.x, sun.y, sun.z);
    const glm::vec3 ambient = 0.3f * light->currentColor;
    glUniform3f(glGetUniformLocation(name, "lightAmbient"), ambient.x, ambient.y, ambient.z);
    glUniform3f(glGetUniformLocation(name, "lightDiffuse"), light->currentColor.x, light->currentColor.y,
                light->currentColor.z);
    glUniform3f(glGetUniformLocation(name, "cameraPos"), sky.eye.x, sky.eye.y, sky.eye.z);
    setFogInputs(name, sky);
    glUniform1i(glGetUniformLocation(name, "diffuse"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->id : 0);
    if (texture)
        Texture::applySamplingMode(samplingMode);
    // Seen from above and from below its tucked-in edge alike. Opaque (alpha 1): blending would
    // only read back every sample it covers to keep none of it.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    const GLboolean blending = glIsEnabled(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    if (culling)
        glEnable(GL_CULL_FACE);
    if (blending)
        glEnable(GL_BLEND);
}

void drawGroundSkirt()
{
    if (!terrain || !terrainRenderer || !terrainRenderer->draws(terrain->getSurface()) || terrain->surfaces.empty())
        return;
    const FrameSky sky = frameSky();
    if (sky.fogEnd <= 0.0f)
        return;
    if (!groundSkirt || !groundSkirt->madeFor(terrain->getSurface(), sky.fogEnd)) {
        delete groundSkirt;
        groundSkirt = new GroundSkirt(terrain->surfaces.front(), terrain->modelMatrix, sky.fogEnd);
    }
    groundSkirt->draw(sky, sceneProjectionMatrix() * sceneViewMatrix(), static_cast<unsigned int>(textureSamplingMode));
    if (currentShader)
        glUseProgram(currentShader->program);
}
