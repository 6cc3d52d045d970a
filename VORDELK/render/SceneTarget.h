// The scaled scene target: while the render scale is below 1 the 3D passes draw into this
// off-screen multisampled framebuffer, which is resolved and stretched onto the window with
// linear filtering before the HUD is drawn over it at full resolution.
// Owns its framebuffers, renderbuffers, resolve texture and program; the framebuffer objects
// are built by resize and released by release or the destructor (the context must be current).
#pragma once

#include <GL/glew.h>

class Shader;

class SceneTarget {
public:
    static constexpr int SAMPLES = 4;   // as the window's own framebuffer

    SceneTarget();   // builds the program; no framebuffer until resize
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // Releases the framebuffers and builds them at width x height pixels.
    void resize(int width, int height);
    // Releases the framebuffers (drawing at the full scale needs none).
    void release();
    bool built() const { return multisampleFBO != 0; }

    // Binds the multisampled framebuffer and sets the viewport to its size.
    void bind() const;
    // Resolves the samples and stretches the picture over the window's framebuffer (bound
    // afterwards, with the viewport set to windowWidth x windowHeight). Depth testing and
    // blending are off for the copy and on again afterwards.
    void present(int windowWidth, int windowHeight) const;

    int width = 0;                    // pixels
    int height = 0;
    GLuint multisampleFBO = 0;        // colour = colorRenderbuffer, depth = depthRenderbuffer
    GLuint colorRenderbuffer = 0;     // RGBA8, SAMPLES samples
    GLuint depthRenderbuffer = 0;     // 24-bit depth, SAMPLES samples
    GLuint resolveFBO = 0;            // colour 0 = resolveTexture
    GLuint resolveTexture = 0;        // RGBA8, linear filtering: what is stretched
    Shader* stretchShader = nullptr;
};

// The size of the scaled target for a window dimension: rounded, at least one pixel.
int scaledSize(int windowSize, float scale);
