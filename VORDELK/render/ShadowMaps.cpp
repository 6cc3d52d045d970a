// Shadow maps: the depth maps built at start-up, the variance targets when that mode is first
// drawn; the still casters drawn when the sun has turned, the moving ones every frame.
#include "render/ShadowMaps.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/SceneRenderer.h"
#include "render/TerrainRenderer.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

glm::mat4 lightViewProjection(const glm::vec3& lightPosition)
{
    // The sun's path crosses the zenith; straight overhead the up vector (0, 1, 0) is parallel to
    // the view direction and leaves the look-at undefined, so the up vector then turns to -z.
    const glm::vec3 horizontal(lightPosition.x, 0.0f, lightPosition.z);
    const glm::vec3 up = glm::dot(horizontal, horizontal) > 1e-8f * glm::dot(lightPosition, lightPosition)
                             ? glm::vec3(0.0f, 1.0f, 0.0f)
                             : glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::mat4 view = glm::lookAt(lightPosition, glm::vec3(0.0f), up);
    const glm::mat4 projection = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, 75.0f, 250.0f);
    return projection * view;
}

TexelRect shadowTexelsOfSphere(const glm::mat4& lightVP, const glm::vec3& center, float radius, int margin)
{
    // The light's projection is orthographic: a sphere covers a disc of the same radius, in
    // texels as many as the projection's scale along the map's axes gives.
    const glm::vec4 clip = lightVP * glm::vec4(center, 1.0f);
    const float halfSize = 0.5f * static_cast<float>(SHADOW_MAP_SIZE);
    const float u = (clip.x + 1.0f) * halfSize;
    const float v = (clip.y + 1.0f) * halfSize;
    const float scaleX = glm::length(glm::vec3(lightVP[0][0], lightVP[1][0], lightVP[2][0]));
    const float scaleY = glm::length(glm::vec3(lightVP[0][1], lightVP[1][1], lightVP[2][1]));
    const float texels = radius * std::max(scaleX, scaleY) * halfSize;
    TexelRect rect;
    const auto toTexel = [](float value) {
        return static_cast<int>(std::clamp(value, -1.0f, static_cast<float>(SHADOW_MAP_SIZE) + 1.0f));
    };
    rect.x0 = std::max(0, toTexel(std::floor(u - texels)) - margin);
    rect.y0 = std::max(0, toTexel(std::floor(v - texels)) - margin);
    rect.x1 = std::min(SHADOW_MAP_SIZE, toTexel(std::ceil(u + texels)) + margin);
    rect.y1 = std::min(SHADOW_MAP_SIZE, toTexel(std::ceil(v + texels)) + margin);
    return rect;
}

bool sunTurnedTooFar(const glm::vec3& drawnFrom, const glm::vec3& now)
{
    const float lengths = glm::length(drawnFrom) * glm::length(now);
    if (lengths <= 0.0f)
        return drawnFrom != now;
    // The angle between the two directions, exact also for the smallest turns.
    const float angle = std::atan2(glm::length(glm::cross(drawnFrom, now)), glm::dot(drawnFrom, now));
    return angle > STILL_SHADOW_TURN;
}

namespace {
// What a mode's still map was drawn for, and what the moving casters covered since.
struct StillShadow {
    bool drawn = false;             // false: draw it in the next pass
    glm::vec3 sunPosition{0.0f};    // the sun's position it was drawn from
    glm::mat4 lightVP{1.0f};        // the view-projection it was drawn with
    bool wireframe = false;         // drawn as lines
    size_t gatheredCarrots = 0;     // carrots gathered by then, which it leaves out
    std::vector<TexelRect> movingTexels;   // what the moving casters covered in the last pass
};
StillShadow stillShadows[2];   // percentage-closer, variance
int stillRedrawCount = 0;
// The variance mode's texels whose blur is out of date; everything after a still redraw.
std::vector<TexelRect> texelsToBlur;
bool blurWholeMap = false;

const TexelRect WHOLE_MAP{0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE};

// Linear filtering and edge clamping, shared by every texture of the shadow maps.
void setShadowTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void reportIncomplete(const char* name)
{
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::cerr << "ERROR in ShadowMaps: " << name << " framebuffer not complete" << std::endl;
}

// A float depth texture and the depth-only framebuffer that draws into it.
void createDepthMap(unsigned int& texture, unsigned int& fbo, const char* name)
{
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    setShadowTextureParameters();
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    reportIncomplete(name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A two-channel colour texture of the given format and its framebuffer, without depth.
void createColorMap(unsigned int& texture, unsigned int& fbo, GLenum format, const char* name)
{
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_RG, GL_FLOAT,
                 nullptr);
    setShadowTextureParameters();
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    reportIncomplete(name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Full-precision moments with a depth buffer, so the surface nearest the sun wins each texel.
void createMomentsMap(unsigned int& texture, unsigned int& depthBuffer, unsigned int& fbo, const char* name)
{
    createColorMap(texture, fbo, GL_RG32F, name);
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    reportIncomplete(name);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
}

void initShadowMaps()
{
    // The four programs; the variance mode's two cost nothing until that mode is drawn.
    depthShader = new Shader("../VORDELK/shaders/depth_shader.vert", "../VORDELK/shaders/depth_shader.frag");
    quadDebugShader = new Shader("../VORDELK/shaders/quad_debug.vert", "../VORDELK/shaders/quad_debug.frag");
    depthShaderVSM = new Shader("../VORDELK/shaders/depth_shader_vsm.vert", "../VORDELK/shaders/depth_shader_vsm.frag");
    shadowBlurShader = new Shader("../VORDELK/shaders/blur_vsm.vert", "../VORDELK/shaders/blur_vsm.frag");

    // The percentage-closer map: the depth buffer of the sun's view is the map itself. The lit
    // pass reads it through a comparison sampler, which compares the four texels around the
    // lookup with the receiver's depth and weighs the results bilinearly, all in one fetch.
    // Float depth keeps exactly the depth the fragment computed.
    createDepthMap(shadowMapTexture, shadowMapFBO, "shadow map");
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The still casters' depth, copied under the moving ones each frame.
    createDepthMap(stillShadowMapTexture, stillShadowMapFBO, "still shadow map");
    invalidateStillShadows();
}

void prepareVarianceShadows()
{
    if (shadowMomentsFBO != 0)
        return;
    // The moments: depth and depth squared, two float channels. Their depth buffers make the
    // surface nearest the sun win each texel; without them the last object drawn would. The
    // still casters' moments, and those with the moving casters over them.
    createMomentsMap(stillMomentsTexture, stillMomentsDepthBuffer, stillMomentsFBO, "still moments");
    createMomentsMap(castMomentsTexture, shadowMapDepthBuffer, castMomentsFBO, "shadow moments");

    // The blur's intermediate target, at half precision, and its result, which the lit pass reads.
    createColorMap(shadowBlurTexture, shadowBlurFBO, GL_RG16F, "shadow blur");
    createColorMap(shadowMomentsTexture, shadowMomentsFBO, GL_RG32F, "blurred shadow moments");
}

void releaseShadowMaps()
{
    // Deleting name 0 (the variance targets before that mode's first frame) is ignored.
    for (unsigned int* fbo : {&shadowMapFBO, &stillShadowMapFBO, &shadowMomentsFBO, &stillMomentsFBO, &castMomentsFBO,
                              &shadowBlurFBO}) {
        glDeleteFramebuffers(1, fbo);
        *fbo = 0;
    }
    for (unsigned int* texture : {&shadowMapTexture, &stillShadowMapTexture, &shadowMomentsTexture,
                                  &stillMomentsTexture, &castMomentsTexture, &shadowBlurTexture}) {
        glDeleteTextures(1, texture);
        *texture = 0;
    }
    for (unsigned int* buffer : {&shadowMapDepthBuffer, &stillMomentsDepthBuffer}) {
        glDeleteRenderbuffers(1, buffer);
        *buffer = 0;
    }
    invalidateStillShadows();
}

void invalidateStillShadows()
{
    for (StillShadow& still : stillShadows)
        still = StillShadow();
    texelsToBlur.clear();
    blurWholeMap = false;
}

int stillShadowRedraws()
{
    return stillRedrawCount;
}

namespace {
const glm::mat4 NO_VIEW(1.0f);   // the sun's passes cull nothing, so no view is needed

bool gathered(const Geometry* carrot)
{
    return player && std::find(player->gatheredCarrots.begin(), player->gatheredCarrots.end(), carrot)
                         != player->gatheredCarrots.end();
}

// Makes the mode's depth program current with lightVP, lines for the wireframe mode.
void useDepthProgram(const glm::mat4& lightVP)
{
    currentShader = useVSM ? depthShaderVSM : depthShader;
    glUseProgram(currentShader->program);
    glUniformMatrix4fv(glGetUniformLocation(currentShader->program, "lightVP"), 1, GL_FALSE, glm::value_ptr(lightVP));
    if (drawWireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

// What never moves, in the scene traversal's order: the terrain, the carrots still on the
// ground, the shrubs, the cave and the trees. Into the mode's still map, cleared to the
// farthest depth (moments (1, 1)): where no caster covers a texel, nothing shadows what lies
// under it.
void drawStillCasters(const glm::mat4& lightVP)
{
    if (useVSM) {
        glBindFramebuffer(GL_FRAMEBUFFER, stillMomentsFBO);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, stillShadowMapFBO);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    useDepthProgram(lightVP);
    const unsigned int samplingMode = static_cast<unsigned int>(textureSamplingMode);
    if (terrain && terrainRenderer && terrainRenderer->draws(terrain->getSurface())) {
        // The terrain at the sun's detail: pieces whose coarser levels stay within a quarter of
        // a texel of the full grid, well inside the half texel (or more, on slopes) by which
        // the lit pass moves each lookup along the normal, so the ground never shades itself.
        const float heightScale = glm::length(glm::vec3(terrain->modelMatrix[1]));
        const float modelError = heightScale > 0.0f ? STILL_TERRAIN_ERROR / heightScale : 0.0f;
        terrainRenderer->draw(*currentShader, terrain->modelMatrix, TerrainDetail::fromWorldError(modelError), nullptr,
                              NO_VIEW, samplingMode);
    } else if (terrain) {
        terrain->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
    }
    for (const std::shared_ptr<Geometry>& carrot : carrots)
        if (carrot && !gathered(carrot.get()))
            carrot->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
    for (const std::shared_ptr<Geometry>& shrub : shrubs)
        if (shrub)
            shrub->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
    if (cave)
        cave->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
    for (const std::shared_ptr<Geometry>& tree : trees)
        if (tree)
            tree->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The texels a moving caster covers in the map, with two texels around them for the
// rasteriser's rounding and the filters' reach; empty when nothing of it reaches the map.
TexelRect movingTexelsOf(const Geometry& caster, const glm::mat4& lightVP)
{
    const glm::mat3 linear(caster.modelMatrix);
    const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
    TexelRect all;
    for (const std::shared_ptr<Surface>& surface : caster.surfaces) {
        const glm::vec3 center = glm::vec3(caster.modelMatrix * glm::vec4(surface->center, 1.0f));
        const float radius = glm::distance(surface->center, surface->boundPoint) * scale;
        const TexelRect rect = shadowTexelsOfSphere(lightVP, center, radius, 2);
        if (rect.empty())
            continue;
        all = all.empty() ? rect
                          : TexelRect{std::min(all.x0, rect.x0), std::min(all.y0, rect.y0), std::max(all.x1, rect.x1),
                                      std::max(all.y1, rect.y1)};
    }
    return all;
}

// The skunk, the eagle and the carrot being eaten, over the still casters in the bound map
// (depth-tested, so a caster nearer the sun keeps its texel); the texels each covers are kept.
void drawMovingCasters(const glm::mat4& lightVP, std::vector<TexelRect>& covered)
{
    useDepthProgram(lightVP);
    const unsigned int samplingMode = static_cast<unsigned int>(textureSamplingMode);
    Geometry* const moving[] = {player, eagle, player ? player->heldCarrot : nullptr};
    for (Geometry* caster : moving) {
        if (!caster)
            continue;
        caster->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
        const TexelRect rect = movingTexelsOf(*caster, lightVP);
        if (!rect.empty())
            covered.push_back(rect);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The still map's texels in rect copied into the map the moving casters are drawn over
// (depth, and the moments in the variance mode).
void copyStillTexels(const TexelRect& rect)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, useVSM ? stillMomentsFBO : stillShadowMapFBO);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, useVSM ? castMomentsFBO : shadowMapFBO);
    const GLbitfield buffers = useVSM ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT;
    glBlitFramebuffer(rect.x0, rect.y0, rect.x1, rect.y1, rect.x0, rect.y0, rect.x1, rect.y1, buffers, GL_NEAREST);
}

TexelRect widened(const TexelRect& rect, int texels)
{
    return {std::max(0, rect.x0 - texels), std::max(0, rect.y0 - texels), std::min(SHADOW_MAP_SIZE, rect.x1 + texels),
            std::min(SHADOW_MAP_SIZE, rect.y1 + texels)};
}
}

void drawShadowMap(glm::mat4& lightVP)
{
    const glm::vec3 sun = light ? light->position() : lightStartPosition;
    if (useVSM)
        prepareVarianceShadows();
    StillShadow& still = stillShadows[useVSM ? 1 : 0];
    const size_t gatheredCarrots = player ? player->gatheredCarrots.size() : 0;
    glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    // The moments are written with alpha 1, so blending would only read back each texel to
    // keep none of it: off for the pass, which saves a read of the float map per fragment.
    glDisable(GL_BLEND);

    // The still casters again when the sun has turned by about a texel's worth, a carrot has
    // left the ground or the polygons changed; the whole map then starts from them.
    // Otherwise only the texels the moving casters covered last time go back to the still map.
    if (!still.drawn || still.wireframe != drawWireframe || still.gatheredCarrots != gatheredCarrots
        || sunTurnedTooFar(still.sunPosition, sun)) {
        still.drawn = true;
        still.sunPosition = sun;
        still.lightVP = lightViewProjection(sun);
        still.wireframe = drawWireframe;
        still.gatheredCarrots = gatheredCarrots;
        drawStillCasters(still.lightVP);
        copyStillTexels(WHOLE_MAP);
        still.movingTexels.clear();
        ++stillRedrawCount;
        if (useVSM) {
            texelsToBlur.clear();
            blurWholeMap = true;
        }
    } else {
        for (const TexelRect& rect : still.movingTexels)
            copyStillTexels(rect);
        if (useVSM)
            texelsToBlur.insert(texelsToBlur.end(), still.movingTexels.begin(), still.movingTexels.end());
        still.movingTexels.clear();
    }

    // What moves, where it is now, in the sun's view of the still map.
    glBindFramebuffer(GL_FRAMEBUFFER, useVSM ? castMomentsFBO : shadowMapFBO);
    drawMovingCasters(still.lightVP, still.movingTexels);
    if (useVSM)
        texelsToBlur.insert(texelsToBlur.end(), still.movingTexels.begin(), still.movingTexels.end());
    glEnable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    lightVP = still.lightVP;
}

void renderShadowMap(glm::mat4& lightVP)
{
    drawShadowMap(lightVP);
    if (useVSM) {
        beginFramePass("shadow_blur");
        blurShadowMap();
    }
    glViewport(0, 0, windowWidth, windowHeight);
}

void blurShadowMap()
{
    if (shadowMomentsFBO == 0)
        return;
    // The quads must not be depth-tested: the blur's targets have no depth buffer, but the
    // test stays off so that nothing depends on what is bound.
    glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);   // alpha 1 everywhere: blending would change nothing
    currentShader = shadowBlurShader;
    glUseProgram(currentShader->program);
    const GLint horizontal = glGetUniformLocation(currentShader->program, "horizontal");
    // Each changed rectangle: along x into the intermediate target, then along y into the map
    // the lit pass reads. A texel's blur reaches one texel each way, so the x pass covers two
    // texels more around the rectangle and the y pass one.
    const std::vector<TexelRect> rects = blurWholeMap ? std::vector<TexelRect>{WHOLE_MAP} : texelsToBlur;
    glEnable(GL_SCISSOR_TEST);
    for (const TexelRect& rect : rects) {
        const TexelRect across = widened(rect, 2);
        glScissor(across.x0, across.y0, across.x1 - across.x0, across.y1 - across.y0);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowBlurFBO);
        glUniform1i(horizontal, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, castMomentsTexture);
        renderQuad();
        const TexelRect down = widened(rect, 1);
        glScissor(down.x0, down.y0, down.x1 - down.x0, down.y1 - down.y0);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowMomentsFBO);
        glUniform1i(horizontal, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadowBlurTexture);
        renderQuad();
    }
    glDisable(GL_SCISSOR_TEST);
    texelsToBlur.clear();
    blurWholeMap = false;
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void bindShadowMaps(GLuint program)
{
    glUniform1i(glGetUniformLocation(program, "shadowMap"), 1);
    glUniform1i(glGetUniformLocation(program, "shadowMoments"), 3);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, shadowMomentsTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
}

void drawShadowMapDebug()
{
    if (!debugShadowMap)
        return;
    currentShader = quadDebugShader;
    glUseProgram(currentShader->program);
    glUniform1f(glGetUniformLocation(currentShader->program, "near_plane"), 75.0f);
    glUniform1f(glGetUniformLocation(currentShader->program, "far_plane"), 250.0f);
    // Whichever map the shadow mode uses: the moments' first channel is the depth; the depth
    // map shows its depths once the comparison is off for this one draw.
    glActiveTexture(GL_TEXTURE0);
    const bool moments = useVSM && shadowMomentsTexture != 0;
    glBindTexture(GL_TEXTURE_2D, moments ? shadowMomentsTexture : shadowMapTexture);
    if (!moments)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    renderQuad();
    if (!moments)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
}
