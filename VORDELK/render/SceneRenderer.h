// The scene traversal and the lit pass: drawScene (shared by the shadow, occlusion and lit
// passes), renderScene (the lit frame into the window) and renderQuad (a full-screen quad).
// Owns quadVAO/quadVBO, created on the first renderQuad and released by releaseQuad.
#pragma once

#include <glm/glm.hpp>

class Camera;

// Draws every world object that exists with the program in currentShader (already in use),
// as seen from the scene camera: the occlusion geometry and lit passes.
void drawScene();
// The same, culled by viewer's frustum test (objects while useFrustumCulling is on, the
// terrain's pieces always); a null viewer draws everything, as the sun's shadow pass must,
// whose casters may stand outside the player's view.
void drawScene(Camera* viewer);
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
