// The scene traversal and the lit pass. drawScene serves three programs, so it sets every
// uniform by name and relies on OpenGL ignoring the names a program lacks.
#include "render/SceneRenderer.h"

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SSAOPostprocessor.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

glm::mat4 sceneViewMatrix()
{
    if (player)
        return player->viewMatrix;
    if (camera)
        return camera->inverseModelMatrix;
    return glm::mat4(1.0f);
}

glm::mat4 sceneProjectionMatrix()
{
    if (player)
        return player->projectionMatrix;
    if (camera)
        return glm::perspective(camera->fieldOfView, camera->aspectRatio, camera->nearPlane, camera->farPlane);
    return glm::mat4(1.0f);
}

namespace {
void setShininess(GLuint program, float shininess)
{
    glUniform1f(glGetUniformLocation(program, "material.shininess"), shininess);
}
}

void drawScene()
{
    drawScene(camera);
}

void drawScene(Camera* viewer)
{
    if (!currentShader)
        return;
    const GLuint program = currentShader->program;

    // 1.
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // 2.-4.
    glUniform1f(glGetUniformLocation(program, "useAlpha"), useTransparency ? 1.0f : 0.0f);
    const glm::mat4 view = sceneViewMatrix();
    const glm::mat4 viewProjection = sceneProjectionMatrix() * view;
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjMat"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    const glm::vec3 cameraPosition = camera ? camera->position() : glm::vec3(0.0f);
    glUniform3f(glGetUniformLocation(program, "cameraPos"), cameraPosition.x, cameraPosition.y, cameraPosition.z);
    // 5.
    drawnSurfaceCount = 0;

    // 6. Without a viewer there is no frustum to test against, so nothing is culled. The
    // terrain and the cave are never culled as a whole; the terrain's pieces outside the
    // viewer's view are left out whatever the setting, which changes no pixel.
    const bool culling = useFrustumCulling && viewer;
    const unsigned int samplingMode = static_cast<unsigned int>(textureSamplingMode);

    setShininess(program, 64.0f);   // the terrain
    if (terrain)
        terrain->draw(currentShader, viewer, false, samplingMode, view);

    setShininess(program, 2.0f);    // the carrots
    for (const std::shared_ptr<Geometry>& carrot : carrots)
        if (carrot)
            carrot->draw(currentShader, viewer, culling, samplingMode, view);

    setShininess(program, 16.0f);   // the skunk, the shrubs, the cave and the trees
    if (player)
        player->drawWithOwnCamera(currentShader, culling && player->camera, samplingMode, view);
    for (const std::shared_ptr<Geometry>& shrub : shrubs)
        if (shrub)
            shrub->draw(currentShader, viewer, culling, samplingMode, view);
    if (cave)
        cave->draw(currentShader, viewer, false, samplingMode, view);
    for (const std::shared_ptr<Geometry>& tree : trees)
        if (tree)
            tree->draw(currentShader, viewer, culling, samplingMode, view);

    setShininess(program, 32.0f);   // the eagle
    if (eagle)
        eagle->draw(currentShader, viewer, culling, samplingMode, view);

    // 7.
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void renderScene()
{
    // 1. The sky is the light's colour.
    const glm::vec3 sky = light ? light->currentColor : glm::vec3(0.0f);
    glClearColor(sky.r, sky.g, sky.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!currentShader)
        return;
    const GLuint program = currentShader->program;

    // 2.
    glUniform1i(glGetUniformLocation(program, "useShadows"), useShadows ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "useSSAO"), useSSAO ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "useVSM"), useVSM ? 1 : 0);

    // 3. The half-resolution occlusion and the positions it was made from, bound whether or
    // not occlusion is on; the shader ignores them when it is off.
    glUniform1i(glGetUniformLocation(program, "ssaoTexture"), 2);
    glUniform1i(glGetUniformLocation(program, "ssaoPositionTexture"), 4);
    if (ssaoPostprocessor) {
        const glm::vec2 scale = ssaoPostprocessor->upsampleScale();
        glUniform2f(glGetUniformLocation(program, "ssaoScale"), scale.x, scale.y);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->ssaoTexture);
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, ssaoPostprocessor->viewPosTexture);
    }
    glActiveTexture(GL_TEXTURE0);

    // 4. Without transparency every fragment has alpha 1, and blending it over the
    // multisampled window would only read back each sample to keep none of it.
    if (!useTransparency)
        glDisable(GL_BLEND);
    drawScene();
    glEnable(GL_BLEND);
}

void renderQuad()
{
    // Made on the first call, kept until the clean-up releases it.
    if (quadVAO == 0) {
        const float vertices[] = {
            // position          texture coordinate
            -1.0f,  1.0f, 0.0f,  0.0f, 1.0f,
            -1.0f, -1.0f, 0.0f,  0.0f, 0.0f,
             1.0f,  1.0f, 0.0f,  1.0f, 1.0f,
             1.0f, -1.0f, 0.0f,  1.0f, 0.0f,
        };
        glGenVertexArrays(1, &quadVAO);
        glGenBuffers(1, &quadVBO);
        glBindVertexArray(quadVAO);
        glBindBuffer(GL_ARRAY_BUFFER, quadVBO);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    }
    // One strip of two triangles over the whole viewport.
    glBindVertexArray(quadVAO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

void releaseQuad()
{
    glDeleteVertexArrays(1, &quadVAO);
    glDeleteBuffers(1, &quadVBO);
    quadVAO = quadVBO = 0;
}
