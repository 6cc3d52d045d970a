// Shadow maps: the depth maps built at start-up, the variance targets when that mode is first
// drawn; the still casters drawn when the sun has turned, the moving ones every frame.
#include "render/ShadowMaps.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "game/Eagle.h"
#include "game/Player.h"
#include "globals.h"
#include "render/ObjectLevels.h"
#include "render/SceneRenderer.h"
#include "render/TerrainLevels.h"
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

namespace {
// The texels from least to most (map texel coordinates, rounded outwards), widened by margin
// texels on every side and clipped to the map.
TexelRect texelsBetween(const glm::vec2& least, const glm::vec2& most, int margin)
{
    const auto toTexel = [](float value) {
        return static_cast<int>(std::clamp(value, -1.0f, static_cast<float>(SHADOW_MAP_SIZE) + 1.0f));
    };
    TexelRect rect;
    rect.x0 = std::max(0, toTexel(std::floor(least.x)) - margin);
    rect.y0 = std::max(0, toTexel(std::floor(least.y)) - margin);
    rect.x1 = std::min(SHADOW_MAP_SIZE, toTexel(std::ceil(most.x)) + margin);
    rect.y1 = std::min(SHADOW_MAP_SIZE, toTexel(std::ceil(most.y)) + margin);
    return rect;
}

// Corner i (0..7) of the box low..high: bit 0 picks x, bit 1 y, bit 2 z from high.
glm::vec3 boxCorner(const glm::vec3& low, const glm::vec3& high, int i)
{
    return glm::vec3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
}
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
    return texelsBetween(glm::vec2(u, v) - texels, glm::vec2(u, v) + texels, margin);
}

namespace {
// The texels of a map drawn with lightVP that the points fall in, widened by margin texels on
// every side and clipped to the map; empty without points.
TexelRect texelsAround(const glm::mat4& lightVP, const std::vector<glm::vec3>& points, int margin)
{
    if (points.empty())
        return TexelRect();
    const float halfSize = 0.5f * static_cast<float>(SHADOW_MAP_SIZE);
    glm::vec2 least(std::numeric_limits<float>::max());
    glm::vec2 most(std::numeric_limits<float>::lowest());
    for (const glm::vec3& point : points) {
        const glm::vec4 clip = lightVP * glm::vec4(point, 1.0f);
        const glm::vec2 texel = (glm::vec2(clip) / clip.w + 1.0f) * halfSize;
        least = glm::min(least, texel);
        most = glm::max(most, texel);
    }
    return texelsBetween(least, most, margin);
}
}

TexelRect viewedShadowTexels(const glm::mat4& lightVP, const glm::mat4& viewProjection, const glm::vec3& low,
                             const glm::vec3& high, int margin)
{
    // The part of the frustum inside the box is a convex solid. Each of its corners is a corner
    // of one of the two inside the other, or where an edge of one passes through a face of the
    // other; the sun's orthographic view of the solid is bounded by those corners' texels.
    const glm::mat4 toWorld = glm::inverse(viewProjection);
    glm::vec3 frustum[8];
    glm::vec3 box[8];
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 corner = toWorld * glm::vec4(boxCorner(glm::vec3(-1.0f), glm::vec3(1.0f), i), 1.0f);
        frustum[i] = glm::vec3(corner) / corner.w;
        box[i] = boxCorner(low, high, i);
    }
    // The twelve edges of either solid: corners whose numbers differ in one bit.
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit))
                edges.emplace_back(i, i | bit);
    // Points found on a face lie on it only up to rounding: both tests allow a little.
    const float boxSlack = 1e-4f * (1.0f + glm::length(high - low));
    const auto inBox = [&](const glm::vec3& p) {
        return glm::all(glm::greaterThanEqual(p, low - boxSlack)) && glm::all(glm::lessThanEqual(p, high + boxSlack));
    };
    const auto inFrustum = [&](const glm::vec3& p) {
        const glm::vec4 c = viewProjection * glm::vec4(p, 1.0f);
        const float slack = 1e-4f * std::abs(c.w);
        return c.w > 0.0f && std::abs(c.x) <= c.w + slack && std::abs(c.y) <= c.w + slack
               && std::abs(c.z) <= c.w + slack;
    };

    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i) {
        if (inBox(frustum[i]))
            corners.push_back(frustum[i]);
        if (inFrustum(box[i]))
            corners.push_back(box[i]);
    }
    for (const auto& [a, b] : edges) {
        // The frustum's edge through the box's six faces.
        const glm::vec3 p = frustum[a];
        const glm::vec3 q = frustum[b];
        for (int axis = 0; axis < 3; ++axis)
            for (float face : {low[axis], high[axis]}) {
                const float from = p[axis] - face;
                const float to = q[axis] - face;
                if (from * to > 0.0f || from == to)
                    continue;
                const glm::vec3 crossing = p + (q - p) * (from / (from - to));
                if (inBox(crossing))
                    corners.push_back(crossing);
            }
        // The box's edge through the frustum's six faces: w + x, w - x, ... in clip space.
        const glm::vec4 ca = viewProjection * glm::vec4(box[a], 1.0f);
        const glm::vec4 cb = viewProjection * glm::vec4(box[b], 1.0f);
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {1.0f, -1.0f}) {
                const float from = ca.w + sign * ca[axis];
                const float to = cb.w + sign * cb[axis];
                if (from * to > 0.0f || from == to)
                    continue;
                const glm::vec3 crossing = box[a] + (box[b] - box[a]) * (from / (from - to));
                if (inFrustum(crossing))
                    corners.push_back(crossing);
            }
    }
    return texelsAround(lightVP, corners, margin);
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
    TexelRect viewed;               // the texels it was drawn in: what the camera could see, and more
    // The texels of the still map that may hold anything but the farthest depth: those drawn in
    // since it was last cleared; the whole map until its first clear.
    TexelRect held{0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE};
    std::vector<TexelRect> movingTexels;   // what the moving casters covered in the last pass
};
StillShadow stillShadows[2];   // percentage-closer, variance
int stillRedrawCount = 0;
int stillGrowCount = 0;
// The variance mode's texels whose blur is out of date; after a still redraw, every texel the
// still casters were drawn in.
std::vector<TexelRect> texelsToBlur;
// The texels of the blurred moments that may hold anything but the farthest depth: those the
// blur wrote since they were last cleared; the whole map until its first clear.
TexelRect blurredHeld{0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE};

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
    blurredHeld = {0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE};
}

int stillShadowRedraws()
{
    return stillRedrawCount;
}

int stillShadowGrowths()
{
    return stillGrowCount;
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

// How many texels past what the camera sees the still map is drawn (12.5 world units), so that
// the camera can move and turn a little before the map must be drawn again for it.
constexpr int VIEWED_MARGIN = 128;
// How far past a point's own texel the lit pass's lookups reach: the normal offset (up to two
// texels), the comparison's or the blur's neighbour, and rounding.
constexpr int LOOKUP_REACH = 4;
// The eagle circles 30 units up; what the camera can see of the world reaches this far above
// the terrain's highest point.
constexpr float VIEWED_CEILING = 35.0f;

bool overlaps(const TexelRect& a, const TexelRect& b)
{
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool holds(const TexelRect& outer, const TexelRect& inner)
{
    return inner.empty()
           || (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

// The texels a box (model space, drawn with model) covers in a map drawn with lightVP, and one
// around them for the rasteriser's rounding.
TexelRect texelsOfBox(const glm::mat4& lightVP, const glm::mat4& model, const glm::vec3& low, const glm::vec3& high)
{
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(glm::vec3(model * glm::vec4(boxCorner(low, high, i), 1.0f)));
    return texelsAround(lightVP, corners, 1);
}


TexelRect casterTexels(const Geometry& caster, const glm::mat4& lightVP);

// The texels of rect in the bound framebuffer cleared (the buffers given), under a scissor:
// what lies outside holds the farthest depth already, and clearing it would cost a pass over
// the whole 2048 x 2048 map for nothing.
void clearTexels(const TexelRect& rect, GLbitfield buffers)
{
    if (rect.empty())
        return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
    glClear(buffers);
    glDisable(GL_SCISSOR_TEST);
}

// The mode's still map cleared to the farthest depth (moments (1, 1)) in the texels of rect:
// where no caster covers a texel, nothing shadows what lies under it.
void clearStillMap(const TexelRect& rect)
{
    if (useVSM) {
        glBindFramebuffer(GL_FRAMEBUFFER, stillMomentsFBO);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        clearTexels(rect, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, stillShadowMapFBO);
        clearTexels(rect, GL_DEPTH_BUFFER_BIT);
    }
}

// What never moves, in the scene traversal's order: the terrain, the carrots still on the
// ground, the shrubs, the cave, the trees and the boundary's rocks; into the mode's still map, only into the texels
// of viewed, and only what reaches them. The texels of viewed must hold nothing yet (cleared).
void drawStillCasters(const glm::mat4& lightVP, const TexelRect& viewed)
{
    glBindFramebuffer(GL_FRAMEBUFFER, useVSM ? stillMomentsFBO : stillShadowMapFBO);
    if (viewed.empty())
        return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewed.x0, viewed.y0, viewed.x1 - viewed.x0, viewed.y1 - viewed.y0);
    useDepthProgram(lightVP);
    const unsigned int samplingMode = static_cast<unsigned int>(textureSamplingMode);
    if (terrain && terrainRenderer && terrainRenderer->draws(terrain->getSurface())) {
        // The terrain at the sun's detail: pieces whose coarser levels stay within a texel of
        // the full grid (a quarter of its triangles), the whole of it lowered by that texel.
        // A coarser level may lie above the ground the lit pass draws by up to its error, and
        // would shade that ground and whatever stands on it; lowered, it never does. The whole
        // terrain goes down by the same amount, so pieces at different levels still meet. A
        // terrain drawn whole is the very ground the lit pass draws: it stays where it is.
        const float lowering = terrainRenderer->hasLevels() ? STILL_TERRAIN_ERROR : 0.0f;
        const float heightScale = glm::length(glm::vec3(terrain->modelMatrix[1]));
        const float modelError = heightScale > 0.0f ? lowering / heightScale : 0.0f;
        const glm::mat4 lowered = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -lowering, 0.0f)) * terrain->modelMatrix;
        const std::vector<TerrainRenderer::VisiblePiece> pieces =
            terrainRenderer->choosePieces(TerrainDetail::fromWorldError(modelError), lowered, nullptr, NO_VIEW);
        const std::vector<TerrainRenderer::Box>& boxes = terrainRenderer->getPieceBoxes();
        terrainRenderer->bind(*currentShader, lowered, samplingMode);
        for (const TerrainRenderer::VisiblePiece& piece : pieces) {
            const TerrainRenderer::Box& box = boxes[static_cast<size_t>(piece.piece)];
            if (overlaps(texelsOfBox(lightVP, lowered, box.low, box.high), viewed))
                terrainRenderer->drawPiece(piece.piece);
        }
        terrainRenderer->endPieces();
        glBindVertexArray(0);
    }
    const auto drawIfViewed = [&](Geometry* caster) {
        if (caster && overlaps(casterTexels(*caster, lightVP), viewed)) {
            // A tree or bush at the coarsest level whose error stays within a texel.
            caster->drawnLevel = shadowLevel(*caster, lightVP, SHADOW_MAP_SIZE);
            caster->draw(currentShader, nullptr, false, samplingMode, NO_VIEW);
            caster->drawnLevel = 0;
        }
    };
    for (const std::shared_ptr<Geometry>& carrot : carrots)
        if (carrot && !gathered(carrot.get()))
            drawIfViewed(carrot.get());
    for (const std::shared_ptr<Geometry>& shrub : shrubs)
        drawIfViewed(shrub.get());
    drawIfViewed(cave);
    for (const std::shared_ptr<Geometry>& tree : trees)
        drawIfViewed(tree.get());
    drawIfViewed(boundaryRocks);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_SCISSOR_TEST);
}

// The texels a caster covers in the map, with two texels around them for the rasteriser's
// rounding and the filters' reach; empty when nothing of it reaches the map.
TexelRect casterTexels(const Geometry& caster, const glm::mat4& lightVP)
{
    const glm::mat3 linear(caster.modelMatrix);
    const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
    TexelRect all;
    for (const std::shared_ptr<Surface>& surface : caster.surfaces) {
        const glm::vec3 center = glm::vec3(caster.modelMatrix * glm::vec4(surface->center, 1.0f));
        const float radius = glm::distance(surface->center, surface->boundPoint) * scale;
        all = enclosing(all, shadowTexelsOfSphere(lightVP, center, radius, 2));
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
        const TexelRect rect = casterTexels(*caster, lightVP);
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

TexelRect enclosing(const TexelRect& a, const TexelRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

std::vector<TexelRect> texelsOutside(const TexelRect& outer, const TexelRect& inner)
{
    if (outer.empty())
        return {};
    if (inner.empty() || inner.x1 <= outer.x0 || outer.x1 <= inner.x0 || inner.y1 <= outer.y0
        || outer.y1 <= inner.y0)
        return {outer};
    // Full-width bands below and above inner, then what is left and right of it between them.
    const int y0 = std::max(outer.y0, inner.y0);
    const int y1 = std::min(outer.y1, inner.y1);
    const TexelRect parts[] = {{outer.x0, outer.y0, outer.x1, y0},
                               {outer.x0, y1, outer.x1, outer.y1},
                               {outer.x0, y0, std::max(outer.x0, inner.x0), y1},
                               {std::min(outer.x1, inner.x1), y0, outer.x1, y1}};
    std::vector<TexelRect> outside;
    for (const TexelRect& part : parts)
        if (!part.empty())
            outside.push_back(part);
    return outside;
}

TexelRect cameraShadowTexels(const glm::mat4& lightVP, int margin)
{
    if ((!player && !camera) || !terrain || !terrainRenderer || !terrainRenderer->draws(terrain->getSurface())
        || !terrainRenderer->hasLevels())
        return WHOLE_MAP;
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(std::numeric_limits<float>::lowest());
    for (const TerrainRenderer::Box& piece : terrainRenderer->getPieceBoxes())
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 world = glm::vec3(terrain->modelMatrix * glm::vec4(boxCorner(piece.low, piece.high, i), 1.0f));
            low = glm::min(low, world);
            high = glm::max(high, world);
        }
    high.y += VIEWED_CEILING;
    return viewedShadowTexels(lightVP, sceneProjectionMatrix() * sceneViewMatrix(), low, high, margin);
}

namespace {
// The first half of renderShadowMap: the still map drawn again if it must be, the moving
// casters over it, without the blur, with the map's viewport still set.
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
    // left the ground or the polygons changed; the whole map then starts from them. They are
    // drawn only where the camera sees, and some way around: the map keeps its texels where
    // they have always been (the sun's box over the whole world), so nothing shimmers as the
    // camera moves, and what lies out of view costs nothing. When only the camera has come to
    // see texels they were not drawn in, the drawn rectangle grows to take those in, and the
    // casters are drawn in what it gained alone: what is drawn already still holds for this sun.
    // Otherwise only the texels the moving casters covered last time go back to the still map.
    if (!still.drawn || still.wireframe != drawWireframe || still.gatheredCarrots != gatheredCarrots
        || sunTurnedTooFar(still.sunPosition, sun)) {
        still.drawn = true;
        still.sunPosition = sun;
        still.lightVP = lightViewProjection(sun);
        still.wireframe = drawWireframe;
        still.gatheredCarrots = gatheredCarrots;
        still.viewed = cameraShadowTexels(still.lightVP, VIEWED_MARGIN);
        // Only the texels that held casters are cleared (the rest hold the farthest depth since
        // the last clear), and the casters go into the new rectangle. The map the lit pass
        // reads differs from the still map only there and where the moving casters were drawn
        // over it: only those texels are copied.
        clearStillMap(still.held);
        drawStillCasters(still.lightVP, still.viewed);
        TexelRect changed = enclosing(still.held, still.viewed);
        for (const TexelRect& rect : still.movingTexels)
            changed = enclosing(changed, rect);
        copyStillTexels(changed);
        still.held = still.viewed;
        still.movingTexels.clear();
        ++stillRedrawCount;
        if (useVSM) {
            // The blurred moments start from nothing in front of anything, as the still map
            // does (cleared where the blur wrote), and only the texels the casters were drawn
            // in are blurred.
            glBindFramebuffer(GL_FRAMEBUFFER, shadowMomentsFBO);
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            clearTexels(blurredHeld, GL_COLOR_BUFFER_BIT);
            blurredHeld = TexelRect();
            texelsToBlur.clear();
            if (!still.viewed.empty())
                texelsToBlur.push_back(still.viewed);
        }
    } else {
        for (const TexelRect& rect : still.movingTexels)
            copyStillTexels(rect);
        if (useVSM)
            texelsToBlur.insert(texelsToBlur.end(), still.movingTexels.begin(), still.movingTexels.end());
        still.movingTexels.clear();
        if (!holds(still.viewed, cameraShadowTexels(still.lightVP, LOOKUP_REACH))) {
            // The texels outside the drawn rectangle were cleared when the map was drawn and
            // have held nothing since, so the casters go straight into them.
            const TexelRect grown = enclosing(still.viewed, cameraShadowTexels(still.lightVP, VIEWED_MARGIN));
            for (const TexelRect& gained : texelsOutside(grown, still.viewed)) {
                drawStillCasters(still.lightVP, gained);
                copyStillTexels(gained);
                if (useVSM)
                    texelsToBlur.push_back(gained);
            }
            still.viewed = grown;
            still.held = enclosing(still.held, grown);
            ++stillGrowCount;
        }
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

// Separable blur of the moments where they changed since the last blur (every texel the still
// casters were drawn in, after they were), into shadowMomentsTexture.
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
    glEnable(GL_SCISSOR_TEST);
    for (const TexelRect& rect : texelsToBlur) {
        const TexelRect across = widened(rect, 2);
        glScissor(across.x0, across.y0, across.x1 - across.x0, across.y1 - across.y0);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowBlurFBO);
        glUniform1i(horizontal, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, castMomentsTexture);
        renderQuad();
        const TexelRect down = widened(rect, 1);
        glScissor(down.x0, down.y0, down.x1 - down.x0, down.y1 - down.y0);
        blurredHeld = enclosing(blurredHeld, down);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowMomentsFBO);
        glUniform1i(horizontal, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadowBlurTexture);
        renderQuad();
    }
    glDisable(GL_SCISSOR_TEST);
    texelsToBlur.clear();
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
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
