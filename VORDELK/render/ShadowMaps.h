// Shadow maps: the 2048x2048 moment map rendered from the sun each frame (light-space depth
// in the first channel, its square in the second), its separable blur for variance shadows,
// and the debug view. Owns shadowMapFBO/Texture/DepthBuffer and shadowBlurFBO/Texture
// (released by releaseShadowMaps) and creates the programs depthShader, depthShaderVSM,
// shadowBlurShader and quadDebugShader (released by the frame's clean-up).
#pragma once

#include <glm/glm.hpp>

constexpr int SHADOW_MAP_SIZE = 2048;   // texels per side of the map and of its blur target

// Builds the four programs and both framebuffers; once, at world construction.
void initShadowMaps();
// Deletes both framebuffers, their textures and the depth buffer, and zeroes their names; at
// clean-up, while the context lives.
void releaseShadowMaps();
// Renders the scene from the light into shadowMapTexture (blurred when useVSM); lightVP is
// overwritten with the light's view-projection. Restores the window's viewport.
void renderShadowMap(glm::mat4& lightVP);
// The first half of renderShadowMap: the moments into shadowMapTexture, without the blur and
// with the map's viewport still set (the benchmark times the two halves apart).
void drawShadowMap(glm::mat4& lightVP);
// Separable blur of the map through shadowBlurTexture and back; called by renderShadowMap.
void blurShadowMap();
// Shows the map's depth over the whole window when debugShadowMap is set.
void drawShadowMapDebug();

// The light's view-projection for a sun at lightPosition: look-at the origin, orthographic
// 200 x 200 footprint between the distances 75 and 250.
glm::mat4 lightViewProjection(const glm::vec3& lightPosition);
