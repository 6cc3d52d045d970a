// The ground's skirt: a ring of low hills beyond the terrain's square, from just under its edge
// (at the edge's own heights) out past the fog's end, so that from any hilltop and from high
// above the ground goes on into the fog and meets the sky without a cut. A few hundred
// triangles in the terrain's texture, lit by the sun alone (no shadow map, no occlusion: it
// lies outside both) and faded by the same fog as the lit pass. Only drawn; nothing collides
// with it.
// Owns its vertex array, buffers and program (released by the destructor, which the frame's
// clean-up runs while the context lives) and shares the terrain's diffuse texture.
#pragma once

#include <memory>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

struct FrameSky;
class Shader;
class Surface;
class Texture;

class GroundSkirt {
public:
    static constexpr int SEGMENTS_PER_SIDE = 16;   // samples along each side of the square
    static constexpr int RINGS = 5;                // rings of vertices from under the edge outwards

    // The skirt around terrain's surface placed by model, reaching fogEnd (world units) beyond
    // the terrain's edge. A surface without vertices makes a skirt that draws nothing.
    GroundSkirt(const std::shared_ptr<Surface>& terrain, const glm::mat4& model, float fogEnd);
    ~GroundSkirt();
    GroundSkirt(const GroundSkirt&) = delete;
    GroundSkirt& operator=(const GroundSkirt&) = delete;

    // Whether it was made around surface with this fog's end (a terrain replaced since, or
    // another far plane, needs a new one).
    bool madeFor(const Surface* surface, float fogEnd) const;

    // Draws it through viewProjection under the sun with the frame's fog, into the bound
    // framebuffer with the depth test as the lit pass left it.
    void draw(const FrameSky& sky, const glm::mat4& viewProjection, unsigned int samplingMode) const;

    // Model-space-free figures for the tests and the benchmark: its vertices (world space) and
    // its triangle count.
    const std::vector<glm::vec3>& getPositions() const { return positions; }
    int triangleCount() const { return static_cast<int>(indexCount / 3); }

    Shader* program = nullptr;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;

private:
    std::weak_ptr<Surface> source;
    float madeForFogEnd = 0.0f;
    std::shared_ptr<Texture> texture;
    std::vector<glm::vec3> positions;
    GLsizei indexCount = 0;
};

// The frame's skirt in the lit pass, after the terrain: made (or made again) around the
// terrain the terrain renderer draws; nothing without one, or without fog.
void drawGroundSkirt();
