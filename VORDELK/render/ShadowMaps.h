// Shadow maps: the scene's 2048x2048 light-space depth, rendered from the sun each frame the
// shadows are on. The percentage-closer mode renders depth only, into shadowMapFBO's depth
// texture shadowMapTexture, which the lit pass compares against; the variance mode renders
// two moments (depth, depth squared) into shadowMomentsFBO/Texture (depth buffer
// shadowMapDepthBuffer) and blurs them through shadowBlurFBO/Texture; those are made when that
// mode is first drawn. Also the debug view. The GL objects are released by releaseShadowMaps;
// the programs depthShader, depthShaderVSM, shadowBlurShader and quadDebugShader by the
// frame's clean-up.
#pragma once

#include <glm/glm.hpp>

constexpr int SHADOW_MAP_SIZE = 2048;   // texels per side of the map and of its blur target

// Builds the four programs and the depth map; once, at world construction.
void initShadowMaps();
// Deletes every framebuffer, texture and depth buffer of both modes that exists, and zeroes
// their names; at clean-up, while the context lives.
void releaseShadowMaps();
// Makes the variance mode's moments, depth buffer and blur target unless they exist.
void prepareVarianceShadows();
// Renders the scene from the light into the map of the current mode (the moments blurred);
// lightVP is overwritten with the light's view-projection. Restores the window's viewport.
void renderShadowMap(glm::mat4& lightVP);
// The first half of renderShadowMap: the map of the current mode without the blur, with the
// map's viewport still set (the benchmark times the two halves apart).
void drawShadowMap(glm::mat4& lightVP);
// Separable blur of the moments through shadowBlurTexture and back; called by renderShadowMap.
void blurShadowMap();
// For the lit program in use: "shadowMap" (the depth map, compared) on texture unit 1 and
// "shadowMoments" on unit 3 (nothing bound before the variance mode's first frame).
void bindShadowMaps(unsigned int program);
// Shows the depth of the current mode's map over the whole window when debugShadowMap is set.
void drawShadowMapDebug();

// The light's view-projection for a sun at lightPosition: look-at the origin, orthographic
// 200 x 200 footprint between the distances 75 and 250.
glm::mat4 lightViewProjection(const glm::vec3& lightPosition);
