// The scene traversal and the lit pass. drawScene serves the lit programs and the occlusion's
// geometry program, so it sets every uniform by name and relies on OpenGL ignoring the names a
// program lacks.
#include "render/SceneRenderer.h"

#include <algorithm>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SSAOPostprocessor.h"
#include "render/TerrainLevels.h"
#include "render/TerrainRenderer.h"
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

// The terrain detail the camera passes need: under one pixel of the window's full resolution,
// whatever scale the passes draw at, from the frame's eye with the camera's field of view, so
// that the occlusion and lit passes choose the same levels and the picture does not change with
// the scale. Without a camera, the full detail.
TerrainDetail cameraTerrainDetail(const Camera* viewer)
{
    if (!viewer)
        return TerrainDetail::fromWorldError(0.0f);
    const glm::vec3 eye = glm::vec3(glm::inverse(sceneViewMatrix())[3]);
    return TerrainDetail::fromCamera(eye, viewer->fieldOfView, static_cast<float>(windowHeight));
}

// One thing the traversal draws: a world object or a piece of the terrain.
struct DrawItem {
    float distance;    // from the eye, world units
    float shininess;   // the material's exponent
    Geometry* object;  // null for a terrain piece
    int piece;         // the terrain piece, for those
};

// The objects of the world in the order they have always been drawn, with their material's
// shininess; the terrain is not among them.
std::vector<DrawItem> worldObjects()
{
    std::vector<DrawItem> items;
    const auto add = [&](Geometry* object, float shininess) {
        if (object)
            items.push_back({0.0f, shininess, object, -1});
    };
    for (const std::shared_ptr<Geometry>& carrot : carrots)
        add(carrot.get(), 2.0f);
    add(player, 16.0f);
    for (const std::shared_ptr<Geometry>& shrub : shrubs)
        add(shrub.get(), 16.0f);
    add(cave, 16.0f);
    for (const std::shared_ptr<Geometry>& tree : trees)
        add(tree.get(), 16.0f);
    add(eagle, 32.0f);
    return items;
}
}

void drawScene()
{
    if (!currentShader)
        return;
    const GLuint program = currentShader->program;
    Camera* const viewer = camera;

    // Wireframe draws the outlines of what follows.
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The pass's uniforms: transparency, the viewer's view-projection and position.
    glUniform1f(glGetUniformLocation(program, "useAlpha"), useTransparency ? 1.0f : 0.0f);
    const glm::mat4 view = sceneViewMatrix();
    const glm::mat4 viewProjection = sceneProjectionMatrix() * view;
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjMat"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    const glm::vec3 cameraPosition = camera ? camera->position() : glm::vec3(0.0f);
    glUniform3f(glGetUniformLocation(program, "cameraPos"), cameraPosition.x, cameraPosition.y, cameraPosition.z);
    // The HUD's count of drawn surfaces starts afresh each pass.
    drawnSurfaceCount = 0;

    // Without a camera there is no frustum to test against, so nothing is culled. The
    // terrain and the cave are never culled as a whole; the terrain's pieces outside the
    // camera's view are left out whatever the setting, which changes no pixel.
    const bool culling = useFrustumCulling && viewer;
    const unsigned int samplingMode = static_cast<unsigned int>(textureSamplingMode);
    const auto drawObject = [&](Geometry* object) {
        if (object == player)
            player->drawWithOwnCamera(currentShader, culling && player->camera, samplingMode, view);
        else
            object->draw(currentShader, viewer, culling && object != cave, samplingMode, view);
    };

    // The terrain's pieces at the levels the pass needs. The terrain renderer holds the terrain's
    // only copy on the GPU: a terrain it was not built from is not drawn.
    std::vector<TerrainRenderer::VisiblePiece> pieces;
    if (terrain && terrainRenderer && terrainRenderer->draws(terrain->getSurface()))
        pieces = terrainRenderer->choosePieces(cameraTerrainDetail(viewer), terrain->modelMatrix, viewer, view);
    if (!pieces.empty())
        ++drawnSurfaceCount;
    std::vector<DrawItem> items = worldObjects();

    // Seen by a camera, everything nearest first, so that the depth test skips what is
    // hidden before it is shaded. Blended texels must see what lies behind them drawn
    // already: with transparency the terrain goes first and the objects farthest first.
    // Without a camera there is no eye to sort from: the terrain, then the fixed order.
    if (viewer) {
        const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
        for (DrawItem& item : items)
            item.distance = glm::length(glm::vec3(item.object->modelMatrix[3]) - eye);
        std::vector<DrawItem> terrainItems;
        for (const TerrainRenderer::VisiblePiece& piece : pieces)
            terrainItems.push_back({piece.distance, 64.0f, nullptr, piece.piece});
        if (useTransparency) {
            std::stable_sort(items.begin(), items.end(),
                             [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
            items.insert(items.begin(), terrainItems.begin(), terrainItems.end());
        } else {
            items.insert(items.end(), terrainItems.begin(), terrainItems.end());
            std::stable_sort(items.begin(), items.end(),
                             [](const DrawItem& a, const DrawItem& b) { return a.distance < b.distance; });
        }
    } else {
        std::vector<DrawItem> terrainItems;
        for (const TerrainRenderer::VisiblePiece& piece : pieces)
            terrainItems.push_back({0.0f, 64.0f, nullptr, piece.piece});
        items.insert(items.begin(), terrainItems.begin(), terrainItems.end());
    }

    // In that order; the terrain's state is made current again after any object.
    float shininess = -1.0f;
    bool terrainBound = false;
    for (const DrawItem& item : items) {
        if (item.shininess != shininess) {
            shininess = item.shininess;
            setShininess(program, shininess);
        }
        if (item.object) {
            if (terrainBound)
                terrainRenderer->endPieces();
            drawObject(item.object);
            terrainBound = false;
            continue;
        }
        if (!terrainBound) {
            terrainRenderer->bind(*currentShader, terrain->modelMatrix, samplingMode);
            terrainBound = true;
        }
        terrainRenderer->drawPiece(item.piece);
    }
    if (terrainBound)
        terrainRenderer->endPieces();
    glBindVertexArray(0);

    // Filled polygons again for whatever is drawn next.
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void renderScene()
{
    // The sky is the light's colour.
    const glm::vec3 sky = light ? light->currentColor : glm::vec3(0.0f);
    glClearColor(sky.r, sky.g, sky.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!currentShader)
        return;
    const GLuint program = currentShader->program;

    // The settings, for the every-setting program (the per-setting ones ignore them).
    glUniform1i(glGetUniformLocation(program, "useShadows"), useShadows ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "useSSAO"), useSSAO ? 1 : 0);
    glUniform1i(glGetUniformLocation(program, "useVSM"), useVSM ? 1 : 0);

    // The half-resolution occlusion and the positions it was made from, bound whether or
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

    // Without transparency every fragment has alpha 1, and blending it over the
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
