// The sky renderer: the day's sky drawn behind everything, per pixel only where nothing else
// is (after the opaque passes, at the far plane, with the depth test letting through only what
// still holds the cleared depth), and the frame's fog inputs that the lit pass, the ground's
// skirt and the smoke fade toward it with.
// Owns its program and an empty vertex array (the full-screen triangle comes from the vertex
// index); released by the destructor, which the frame's clean-up runs while the context lives.
#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "render/Sky.h"

class Shader;

// The sky and fog of one frame, read from the sun, the frame's view and the terrain.
struct FrameSky {
    SkyColours colours{};
    glm::vec3 sunDirection{0.0f, 1.0f, 0.0f};   // unit, from the eye toward the sun
    glm::vec3 eye{0.0f};                        // world space, of the frame's view
    float fogEnd = 0.0f;                        // world units; 0: no fog (no terrain to fade)
};

// This frame's: the colours for the light's time of day (noon's without a light), the eye of
// sceneViewMatrix, and the world's fog end (worldFogEnd; 0 while useSky is off).
FrameSky frameSky();

// The fog's end for the terrain the terrain renderer draws, seen through the camera: fogEndFor
// the terrain's extent and the camera's far plane; 0 (no fog) without either. init sets
// worldFogEnd from it once the world stands.
float fogEndForWorld();

// Sets a program's fog inputs ("fog.zenith", "fog.horizon", "fog.glow", "fog.sunDirection",
// "fog.end") on program, which must be in use; names the program lacks are ignored.
void setFogInputs(GLuint program, const FrameSky& sky);

// Whether a sphere (world space) lies wholly beyond the fog's end from the eye: every pixel of
// it would be the sky behind it, so it need not be drawn. Never with no fog.
bool beyondFog(const FrameSky& sky, const glm::vec3& centre, float radius);

class SkyRenderer {
public:
    SkyRenderer();   // builds the program and the vertex array
    ~SkyRenderer();
    SkyRenderer(const SkyRenderer&) = delete;
    SkyRenderer& operator=(const SkyRenderer&) = delete;

    // Draws the sky over every pixel of the bound framebuffer whose depth is still the far
    // plane's (the cleared 1), through view and projection; the depth buffer is left as it was
    // and the depth test as the passes use it.
    void draw(const FrameSky& sky, const glm::mat4& view, const glm::mat4& projection) const;

    Shader* program = nullptr;
    GLuint vao = 0;
};

// The frame's sky over the lit pass's picture: made on first use while a light exists (nothing
// is drawn without one, or with useSky off: the clear colour stays), with the frame's view and
// projection.
void drawSky();
