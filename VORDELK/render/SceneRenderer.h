// The scene traversal and the lit pass: drawScene (shared by the occlusion's geometry pass and
// the lit pass; the shadow maps draw their casters themselves), renderScene (the lit frame into
// the window) and renderQuad (a full-screen quad).
// Owns quadVAO/quadVBO, created on the first renderQuad and released by releaseQuad.
#pragma once

#include <glm/glm.hpp>

// Draws every world object that exists with the program in currentShader (already in use), as
// seen from the scene camera: the terrain at the levels of detail that keep its error under a
// pixel of the pass's own target (its viewport), and its pieces outside the camera's view left out; the
// other objects but the cave culled by the camera's frustum test while useFrustumCulling is on. The objects
// and the terrain's pieces are drawn nearest first (the terrain first and the objects farthest
// first while texture alpha reaches blending). Without a camera (a partial world) nothing is
// culled and the terrain is drawn at its full detail, in the objects' fixed order.
// Seen by a camera, whatever surface lies wholly outside the pass's view-projection is not sent
// whatever the setting (it is counted in drawnSurfaceCount as before), but a carrot drawn away
// from where it stands.
// With a lit pass's program, so that a new player finds them, the carrots on the ground are
// drawn floating, bobbing and turning, at a least size on the screen and glowing (after the
// rest), and the bushes open where they would hide the skunk and fade out around an eye inside
// them: with that program's looks program (LitPrograms), which takes its uniforms. Only as
// drawn: no matrix, collider or other game state changes, and the occlusion's geometry program
// draws every object where it stands. The program in currentShader is in use again afterwards.
void drawScene();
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
