// The scene target: the 3D passes draw into this off-screen 4x multisampled framebuffer at the
// render scale's share of the window, every scale the full one included (the window itself is
// single-sampled). At the window's size it is resolved straight into the window when that keeps
// alpha; otherwise into a single-sampled texture of its own size, copied into the window at the
// window's size and stretched onto it with linear filtering below it. The sky is drawn under
// the resolved picture, through what the samples left uncovered. The HUD is drawn over it at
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

    // Whether the passes draw into samples that resolve() averages (false with one sample, or
    // when nothing is built).
    bool multisampled() const { return multisampleFBO != 0 && multisampleFBO != resolveFBO; }

    // Binds the multisampled framebuffer and sets the viewport to its size; the frame's picture
    // is to be resolved again.
    void bind();
    // Averages the samples (colour and alpha: alpha is then the share of each pixel the passes
    // covered) where the sky can go under them: straight into the window's framebuffer when
    // the target has the window's size and the window keeps alpha, otherwise into
    // resolveTexture. That framebuffer is left bound, with the viewport at the target's size.
    // Nothing to do with one sample.
    void resolve(int windowWidth, int windowHeight);
    // Puts the picture into the window's framebuffer: resolved first if resolve() has not been
    // since the last bind(), then copied when the target has the window's size (nothing to do
    // when it was resolved there), otherwise stretched over it (depth testing and blending off
    // for that copy and on again afterwards). The window's framebuffer is bound afterwards,
    // with the viewport set to windowWidth x windowHeight.
    void present(int windowWidth, int windowHeight);

    int width = 0;                    // pixels
    int height = 0;
    int samples = SAMPLES;            // samples per pixel the next resize builds with
    // What the passes draw into: colour = colorRenderbuffer, depth = depthRenderbuffer; with one
    // sample, resolveFBO itself (colour resolveTexture, depth depthRenderbuffer).
    GLuint multisampleFBO = 0;
    GLuint colorRenderbuffer = 0;     // RGBA8, `samples` samples; none with one sample
    GLuint depthRenderbuffer = 0;     // 24-bit depth, `samples` samples
    GLuint resolveFBO = 0;            // colour 0 = resolveTexture; made at the first resolve
    GLuint resolveTexture = 0;        // RGBA8, linear filtering: what is copied or stretched
    Shader* stretchShader = nullptr;

private:
    bool resolved = false;            // this frame's samples are averaged
    bool resolvedIntoWindow = false;  // ... and into the window's framebuffer
    void createResolveTarget();   // resolveFBO and resolveTexture at width x height
};

// The samples per pixel the driver gives a renderbuffer asked for `samples` (it may give more:
// llvmpipe has only 1 and 4).
int driverSamples(int samples);

// The size of the scaled target for a window dimension: rounded, at least one pixel.
int scaledSize(int windowSize, float scale);
