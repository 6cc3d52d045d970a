// Screen-space ambient occlusion at half the framebuffer's width and height: a geometry pass
// with its own small program that captures each pixel's view-space position, an occlusion pass
// over 48 fixed random sample vectors and a separable two-pass blur. The result ends in
// ssaoTexture, which the lit pass samples on texture unit 2 beside the positions on unit 4,
// weighing the four nearest occlusion pixels by how near their depth is to its own. Owns its
// framebuffers, textures, renderbuffer, screen quad, sample-vector uniform buffer and its three
// programs, all released by the destructor.
#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>

class Shader;

class SSAOPostprocessor {
public:
    SSAOPostprocessor(int width, int height);   // the framebuffer size in pixels
    ~SSAOPostprocessor();
    SSAOPostprocessor(const SSAOPostprocessor&) = delete;
    SSAOPostprocessor& operator=(const SSAOPostprocessor&) = delete;

    // Releases the framebuffers and their attachments and builds them for the new framebuffer
    // size, at half its width and height (rounded up).
    void createFramebuffers(int width, int height);
    // Occlusion pixels per framebuffer pixel along x and y (about one half).
    glm::vec2 upsampleScale() const;
    // viewPosTexture -> ssaoTexture (openness, 1 = open). Each pass draws at the targets' size
    // and gives the viewport back as it found it.
    void computeOcclusion(glm::mat4 projection);
    // ssaoTexture -> ssaoBlurTexture (along x) -> ssaoTexture (along y).
    void blurOcclusion();

    int targetWidth = 0;             // size of every target below
    int targetHeight = 0;
    int framebufferWidth = 0;        // the size they were made for
    int framebufferHeight = 0;

    GLuint screenDataFBO = 0;        // colour 0 = viewPosTexture, depth
    GLuint viewPosTexture = 0;       // RGB16F, view-space position; sky pixels hold the clear colour
    GLuint depthRenderbuffer = 0;
    GLuint ssaoFBO = 0;              // colour 0 = ssaoTexture
    GLuint ssaoTexture = 0;          // unsized RED (8-bit normalised here): the final result
    GLuint ssaoBlurFBO = 0;          // colour 0 = ssaoBlurTexture
    GLuint ssaoBlurTexture = 0;      // intermediate of the blur
    GLuint screenQuadVAO = 0;
    GLuint screenQuadVBO = 0;        // 96 bytes: six (x, y, u, v)
    GLuint randomVectorBuffer = 0;   // the sample vectors, on uniform binding point 0
    Shader* geometryShader = nullptr;   // writes the view-space position and nothing else
    Shader* ssaoShader = nullptr;
    Shader* ssaoBlurShader = nullptr;
    GLuint randomVectorCount = 48;

private:
    void releaseFramebuffers();
    void drawScreenQuad();
};

// Sets the viewport to a target's size for one pass and gives the previous one back after it.
class ViewportScope {
public:
    ViewportScope(int width, int height);
    ~ViewportScope();
    ViewportScope(const ViewportScope&) = delete;
    ViewportScope& operator=(const ViewportScope&) = delete;

private:
    GLint saved[4] = {0, 0, 0, 0};
};

// One frame of ambient occlusion while useSSAO is set: the geometry pass, the occlusion and the
// blur. The program current before (currentShader) is current again after.
void renderSSAO();
// Its first step alone: the scene with the geometry program into screenDataFBO, which
// captures the view-space positions; the program current before it is current again after,
// with the default framebuffer and the viewport as they were (the lit pass's tests make their
// own occlusion from those positions).
void renderSSAOGeometry();
