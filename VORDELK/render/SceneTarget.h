// The scene target: the 3D passes draw into this off-screen 4x multisampled framebuffer at the
// render scale's share of the window, every scale the full one included (the window itself is
// single-sampled). At the window's size it is resolved straight into the window; smaller, it is
// resolved and stretched onto the window with linear filtering. The HUD is drawn over it at
// full resolution.
// Owns its framebuffers, renderbuffers, resolve texture and program; the framebuffer objects
// are built by resize and released by release or the destructor (the context must be current).
#pragma once

#include <GL/glew.h>

class Shader;

class SceneTarget {
public:
    static constexpr int SAMPLES = 4;   // samples per pixel at the full quality: the world's anti-aliasing

    SceneTarget();   // builds the program; no framebuffer until resize
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // Releases the framebuffers and builds them at width x height pixels with `samples` samples
    // per pixel (1: none; the passes draw into resolveTexture itself, which is stretched). A
    // framebuffer the driver does not complete is reported ("ERROR in SceneTarget: ...") and
    // released at once, so that the passes draw into the window instead (built() is false).
    void resize(int width, int height);
    // Releases the framebuffers.
    void release();
    bool built() const { return multisampleFBO != 0; }

    // Binds the multisampled framebuffer and sets the viewport to its size.
    void bind() const;
    // Resolves the samples into the window's framebuffer: straight when the target has the
    // window's size, otherwise through resolveTexture stretched over it (depth testing and
    // blending off for that copy and on again afterwards). The window's framebuffer is bound
    // afterwards, with the viewport set to windowWidth x windowHeight.
    void present(int windowWidth, int windowHeight);

    int width = 0;                    // pixels
    int height = 0;
    int samples = SAMPLES;            // samples per pixel the next resize builds with
    // What the passes draw into: colour = colorRenderbuffer, depth = depthRenderbuffer; with one
    // sample, resolveFBO itself (colour resolveTexture, depth depthRenderbuffer).
    GLuint multisampleFBO = 0;
    GLuint colorRenderbuffer = 0;     // RGBA8, `samples` samples; none with one sample
    GLuint depthRenderbuffer = 0;     // 24-bit depth, `samples` samples
    GLuint resolveFBO = 0;            // colour 0 = resolveTexture; made only when stretched
    GLuint resolveTexture = 0;        // RGBA8, linear filtering: what is stretched
    Shader* stretchShader = nullptr;

private:
    void createResolveTarget();   // resolveFBO and resolveTexture at width x height
};

// The samples per pixel the driver gives a renderbuffer asked for `samples` (it may give more:
// llvmpipe has only 1 and 4).
int driverSamples(int samples);

// The size of the scaled target for a window dimension: rounded, at least one pixel.
int scaledSize(int windowSize, float scale);
