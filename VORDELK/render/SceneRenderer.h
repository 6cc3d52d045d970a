// The scene traversal and the lit pass: drawScene (shared by the shadow, occlusion and lit
// passes), renderScene (the lit frame into the window) and renderQuad (a full-screen quad).
// Owns quadVAO/quadVBO, created on the first renderQuad and released by releaseQuad.
#pragma once

#include <glm/glm.hpp>

#include "render/TerrainLevels.h"

class Camera;

// Draws every world object that exists with the program in currentShader (already in use),
// as seen from the scene camera: the occlusion geometry and lit passes.
void drawScene();
// The same, culled by viewer's frustum test (objects while useFrustumCulling is on, the
// terrain's pieces always); a null viewer draws everything, as the sun's shadow pass must,
// whose casters may stand outside the player's view.
void drawScene(Camera* viewer);
// The same with the terrain at the detail terrainDetail asks for. Seen by a viewer, the
// objects and the terrain's pieces are drawn nearest first (the terrain first and the objects
// farthest first while texture alpha reaches blending).
void drawScene(Camera* viewer, const TerrainDetail& terrainDetail);
// The terrain detail a camera pass needs: under one pixel of the window's full height, from
// the frame's eye with viewer's field of view.
TerrainDetail cameraTerrainDetail(const Camera& viewer);
// The detail the sun's pass draws the terrain at: the camera passes' own levels, so that the
// ground the lit pass draws is the ground the sun's depth holds (see the definition).
TerrainDetail shadowTerrainDetail();
// The lit pass into the bound (default) framebuffer, cleared to the light's colour.
void renderScene();
// Full-screen triangle strip; attribute 0 = vec3 position, 1 = vec2 texture coordinate.
void renderQuad();
// Deletes the full-screen quad's vertex array and buffer (if made); at clean-up, while the
// context lives. A later renderQuad makes them anew.
void releaseQuad();

// The frame's view and projection as every pass reads them: the player's, or, while no
// player exists (partial worlds), the scene camera's own pose and lens; identity without both.
glm::mat4 sceneViewMatrix();
glm::mat4 sceneProjectionMatrix();
