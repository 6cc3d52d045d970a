// The sky's full-screen triangle at the far plane and the frame's fog inputs.
#include "render/SkyRenderer.h"

#include <algorithm>
#include <limits>

#include <glm/gtc/type_ptr.hpp>

#include "globals.h"
#include "render/SceneRenderer.h"
#include "render/TerrainRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {
// The terrain's extent on the ground, world space, from its pieces' boxes; false without a
// terrain that the renderer draws.
bool terrainExtent(float& minX, float& maxX, float& minZ, float& maxZ)
{
    if (!terrain || !terrainRenderer || !terrainRenderer->draws(terrain->getSurface()))
        return false;
    minX = minZ = std::numeric_limits<float>::max();
    maxX = maxZ = std::numeric_limits<float>::lowest();
    for (const TerrainRenderer::Box& box : terrainRenderer->getPieceBoxes())
        for (int corner = 0; corner < 4; ++corner) {
            const glm::vec3 local((corner & 1) ? box.high.x : box.low.x, box.low.y, (corner & 2) ? box.high.z : box.low.z);
            const glm::vec3 world = glm::vec3(terrain->modelMatrix * glm::vec4(local, 1.0f));
            minX = std::min(minX, world.x);
            maxX = std::max(maxX, world.x);
            minZ = std::min(minZ, world.z);
            maxZ = std::max(maxZ, world.z);
        }
    return minX < maxX && minZ < maxZ;
}
}

FrameSky frameSky()
{
    FrameSky sky;
    sky.colours = skyColoursAt(light ? light->dayFraction() : 0.25f);
    sky.eye = glm::vec3(glm::inverse(sceneViewMatrix())[3]);
    if (light) {
        const glm::vec3 toSun = light->position() - sky.eye;
        if (glm::dot(toSun, toSun) > 0.0f)
            sky.sunDirection = glm::normalize(toSun);
    }
    sky.fogEnd = useSky ? worldFogEnd : 0.0f;
    return sky;
}

float fogEndForWorld()
{
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    if (!camera || !terrainExtent(minX, maxX, minZ, maxZ))
        return 0.0f;
    return fogEndFor(minX, maxX, minZ, maxZ, camera->farPlane);
}

void setFogInputs(GLuint program, const FrameSky& sky)
{
    const auto vec3 = [program](const char* name, const glm::vec3& value) {
        glUniform3f(glGetUniformLocation(program, name), value.x, value.y, value.z);
    };
    vec3("fog.zenith", sky.colours.zenith);
    vec3("fog.horizon", sky.colours.horizon);
    vec3("fog.glow", sky.colours.glow);
    vec3("fog.sunDirection", sky.sunDirection);
    glUniform1f(glGetUniformLocation(program, "fog.end"), sky.fogEnd);
}

bool beyondFog(const FrameSky& sky, const glm::vec3& centre, float radius)
{
    return sky.fogEnd > 0.0f && glm::length(centre - sky.eye) - radius >= sky.fogEnd;
}

SkyRenderer::SkyRenderer()
{
    program = new Shader("../VORDELK/shaders/sky.vert", "../VORDELK/shaders/sky.frag");
    glGenVertexArrays(1, &vao);
}

SkyRenderer::~SkyRenderer()
{
    glDeleteVertexArrays(1, &vao);
    vao = 0;
    delete program;
    program = nullptr;
}

void SkyRenderer::draw(const FrameSky& sky, const glm::mat4& view, const glm::mat4& projection) const
{
    const GLuint name = program->program;
    glUseProgram(name);
    // The direction through a pixel from the view's turn alone, so the eye's place does not
    // matter to the sky.
    const glm::mat4 inverseTurnProjection = glm::inverse(projection * glm::mat4(glm::mat3(view)));
    glUniformMatrix4fv(glGetUniformLocation(name, "inverseTurnProjection"), 1, GL_FALSE,
                       glm::value_ptr(inverseTurnProjection));
    setFogInputs(name, sky);
    // Only where the depth is still the cleared far plane, with nothing written to it; no
    // blending (the sky is opaque) and no face culling (the triangle's winding is the view's).
    GLboolean blending = glIsEnabled(GL_BLEND);
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    if (blending)
        glEnable(GL_BLEND);
    if (culling)
        glEnable(GL_CULL_FACE);
}

void drawSky()
{
    if (!light || !useSky)
        return;
    if (!skyRenderer)
        skyRenderer = new SkyRenderer();
    skyRenderer->draw(frameSky(), sceneViewMatrix(), sceneProjectionMatrix());
    if (currentShader)
        glUseProgram(currentShader->program);
}
