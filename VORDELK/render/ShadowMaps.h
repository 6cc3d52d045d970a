// Shadow maps: the scene's 2048x2048 light-space depth, seen from the sun. What never moves
// (terrain, cave, trees, shrubs, carrots on the ground) is drawn into a still map only when
// the sun has turned far enough to move a shadow by about a texel or the still world changed,
// and only in the texels that hold what the camera sees and some way around (the rest holds
// nothing in front of anything); when the camera comes to see texels it was not drawn in, it
// is drawn in those alone;
// each frame the map the lit pass reads is the still map with what moves (the skunk, the
// eagle, the carrot being eaten) drawn over it, and only the texels those covered in the last
// frame are copied back from the still map first.
// The percentage-closer mode keeps depth only: stillShadowMapFBO/Texture, and shadowMapFBO's
// depth texture shadowMapTexture, which the lit pass compares against. The variance mode keeps
// two moments (depth, depth squared): stillMomentsFBO/Texture (depth buffer
// stillMomentsDepthBuffer), castMomentsFBO/Texture (depth buffer shadowMapDepthBuffer) with the
// moving casters over them, blurred through shadowBlurFBO/Texture into shadowMomentsFBO/Texture,
// which the lit pass reads; those are made when that mode is first drawn. Also the debug view.
// The GL objects are released by releaseShadowMaps; the programs depthShader, depthShaderVSM,
// shadowBlurShader and quadDebugShader by the frame's clean-up.
#pragma once

#include <glm/glm.hpp>

#include <vector>

constexpr int SHADOW_MAP_SIZE = 2048;   // texels per side of every map and of the blur target
// World units per texel of the map: the light's box is 200 units wide.
constexpr float SHADOW_TEXEL_SIZE = 200.0f / SHADOW_MAP_SIZE;
// The still map is drawn again once the sun's direction has turned by this many radians since it
// was drawn: then the shadow of a caster 10 units above the ground it falls on (the top of a
// large tree) has moved by about a texel: 0.8 of one at noon, 1.1 at the day's start, where the
// sun stands 34 degrees from the zenith. Every 0.3 to 0.4 s of game time.
constexpr float STILL_SHADOW_TURN = 0.0075f;
// The height error, in world units, that the terrain's levels may have in the still maps; the
// terrain is drawn into them lowered by as much.
constexpr float STILL_TERRAIN_ERROR = SHADOW_TEXEL_SIZE;

// Builds the four programs and the depth maps; once, at world construction. The still maps are
// drawn afresh in the first shadow pass after it.
void initShadowMaps();
// Deletes every framebuffer, texture and depth buffer of both modes that exists, and zeroes
// their names; at clean-up, while the context lives.
void releaseShadowMaps();
// Makes the variance mode's moments, depth buffers and blur target unless they exist.
void prepareVarianceShadows();
// The still maps of both modes are drawn afresh in the next shadow pass: for whoever changed
// the still world other than by gathering a carrot (a new world, an object moved by a tool).
void invalidateStillShadows();
// The frame's shadow pass: the map of the current mode (the moments blurred where they
// changed, timed as a pass of its own); lightVP is overwritten with the view-projection the map
// was drawn with (the sun's when the still map was last drawn). Restores the window's viewport.
void renderShadowMap(glm::mat4& lightVP);
// For the lit program in use: "shadowMap" (the depth map, compared) on texture unit 1 and
// "shadowMoments" on unit 3 (nothing bound before the variance mode's first frame).
void bindShadowMaps(unsigned int program);
// Shows the depth of the current mode's map over the whole window when debugShadowMap is set.
void drawShadowMapDebug();
// How often the still maps have been drawn afresh since start-up (both modes): what the
// caching saves.
int stillShadowRedraws();
// How often the still maps' drawn rectangle has grown since start-up (both modes): the camera
// came to see texels the map was not drawn in, and only those it gained were drawn.
int stillShadowGrowths();

// The light's view-projection for a sun at lightPosition: look-at the origin, orthographic
// 200 x 200 footprint between the distances 75 and 250.
glm::mat4 lightViewProjection(const glm::vec3& lightPosition);

// A rectangle of map texels, [x0, x1) x [y0, y1); empty when x1 <= x0 or y1 <= y0.
struct TexelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
// The texels that a sphere (centre and radius in world units) covers in a map drawn with
// lightVP, widened by margin texels on every side and clipped to the map.
TexelRect shadowTexelsOfSphere(const glm::mat4& lightVP, const glm::vec3& center, float radius, int margin);
// The texels of a map drawn with lightVP that hold what a camera with viewProjection can see
// of the box low..high (the world's bounds): the sun's view of the part of the camera's frustum
// inside the box, widened by margin texels on every side and clipped to the map; empty when the
// frustum and the box do not meet.
TexelRect viewedShadowTexels(const glm::mat4& lightVP, const glm::mat4& viewProjection, const glm::vec3& low,
                             const glm::vec3& high, int margin);
// The texels of a map drawn with lightVP that hold what the camera (the skunk's, or the free
// one) sees of the world, widened by margin texels: the world is the terrain's bounds and up to
// the eagle's height above them. The whole map without a camera or a terrain split into levels.
TexelRect cameraShadowTexels(const glm::mat4& lightVP, int margin);
// The smallest rectangle that holds both.
TexelRect enclosing(const TexelRect& a, const TexelRect& b);
// The texels of outer that are not in inner, as up to four rectangles that do not overlap.
std::vector<TexelRect> texelsOutside(const TexelRect& outer, const TexelRect& inner);
// Whether the still map drawn for a sun at drawnFrom still serves a sun at now.
bool sunTurnedTooFar(const glm::vec3& drawnFrom, const glm::vec3& now);
