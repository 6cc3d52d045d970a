// Ambient occlusion: framebuffers, the sample-vector uniform buffer and the three screen passes.
#include "render/SSAOPostprocessor.h"

#include <iostream>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "globals.h"
#include "render/SceneRenderer.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {
const float screenQuad[6][4] = {
    {-1.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f},
    {1.0f, -1.0f, 1.0f, 0.0f},
    {-1.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
};

void setScreenTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
}

SSAOPostprocessor::SSAOPostprocessor(int width, int height)
{
    // The screen quad: attribute 0 = x, y; attribute 1 = u, v.
    glGenVertexArrays(1, &screenQuadVAO);
    glGenBuffers(1, &screenQuadVBO);
    glBindVertexArray(screenQuadVAO);
    glBindBuffer(GL_ARRAY_BUFFER, screenQuadVBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof(screenQuad), screenQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    createFramebuffers(width, height);

    geometryShader = new Shader("../VORDELK/shaders/ssao_geometry.vert", "../VORDELK/shaders/ssao_geometry.frag");
    ssaoShader = new Shader("../VORDELK/shaders/ssao.vert", "../VORDELK/shaders/ssao.frag");
    ssaoBlurShader = new Shader("../VORDELK/shaders/blur.vert", "../VORDELK/shaders/blur.frag");

    // Sample vectors: components in -1..1, scaled from 0.5 (first) towards 1.0 (last).
    std::vector<glm::vec3> randomVectors;
    randomVectors.reserve(randomVectorCount);
    for (GLuint i = 0; i < randomVectorCount; ++i) {
        // Three draws in a fixed order: the arguments of one call have no order in C++.
        const int rx = gameRand();
        const int ry = gameRand();
        const int rz = gameRand();
        const float range = static_cast<float>(GAME_RAND_MAX);
        const glm::vec3 direction(static_cast<float>(rx) * 2.0f / range - 1.0f,
                                  static_cast<float>(ry) * 2.0f / range - 1.0f,
                                  static_cast<float>(rz) * 2.0f / range - 1.0f);
        const float s = static_cast<float>(i) / static_cast<float>(randomVectorCount);
        const float scale = s * 0.5f * s + 0.5f;
        randomVectors.push_back(direction * scale);
    }
    static_assert(sizeof(glm::vec3) == 12, "the sample vectors are packed triples");

    // A block the compiler dropped has no index to bind.
    const GLuint blockIndex = glGetUniformBlockIndex(ssaoShader->program, "RandomVectors");
    if (blockIndex != GL_INVALID_INDEX)
        glUniformBlockBinding(ssaoShader->program, blockIndex, 0);

    // 576 bytes on binding point 0, kept until the destructor releases them.
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(randomVectors.size() * sizeof(glm::vec3));
    glGenBuffers(1, &randomVectorBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, randomVectorBuffer);
    glBufferData(GL_UNIFORM_BUFFER, bytes, randomVectors.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, randomVectorBuffer, 0, bytes);
}

SSAOPostprocessor::~SSAOPostprocessor()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    releaseFramebuffers();
    glDeleteBuffers(1, &screenQuadVBO);
    glDeleteVertexArrays(1, &screenQuadVAO);
    screenQuadVBO = 0;
    screenQuadVAO = 0;
    glDeleteBuffers(1, &randomVectorBuffer);
    randomVectorBuffer = 0;
    delete geometryShader;   // program and both shader objects
    geometryShader = nullptr;
    delete ssaoShader;
    ssaoShader = nullptr;
    delete ssaoBlurShader;
    ssaoBlurShader = nullptr;
}

void SSAOPostprocessor::releaseFramebuffers()
{
    // Deleting name 0 is ignored by OpenGL.
    glDeleteFramebuffers(1, &screenDataFBO);
    glDeleteTextures(1, &viewPosTexture);
    glDeleteRenderbuffers(1, &depthRenderbuffer);
    glDeleteFramebuffers(1, &ssaoFBO);
    glDeleteTextures(1, &ssaoTexture);
    glDeleteFramebuffers(1, &ssaoBlurFBO);
    glDeleteTextures(1, &ssaoBlurTexture);
    screenDataFBO = viewPosTexture = depthRenderbuffer = 0;
    ssaoFBO = ssaoTexture = ssaoBlurFBO = ssaoBlurTexture = 0;
}

ViewportScope::ViewportScope(int width, int height)
{
    glGetIntegerv(GL_VIEWPORT, saved);
    glViewport(0, 0, width, height);
}

ViewportScope::~ViewportScope()
{
    glViewport(saved[0], saved[1], saved[2], saved[3]);
}

glm::vec2 SSAOPostprocessor::upsampleScale() const
{
    if (framebufferWidth <= 0 || framebufferHeight <= 0)
        return glm::vec2(0.5f);
    return glm::vec2(static_cast<float>(targetWidth) / static_cast<float>(framebufferWidth),
                     static_cast<float>(targetHeight) / static_cast<float>(framebufferHeight));
}

void SSAOPostprocessor::createFramebuffers(int width, int height)
{
    releaseFramebuffers();
    // Occlusion is soft and blurred: half the width and height carry it at a quarter of the
    // pixels, and the lit pass's depth-aware upsampling keeps silhouettes sharp.
    framebufferWidth = width;
    framebufferHeight = height;
    targetWidth = (width + 1) / 2;
    targetHeight = (height + 1) / 2;

    // The view-space position of the geometry pass, and its depth buffer.
    glGenTextures(1, &viewPosTexture);
    glBindTexture(GL_TEXTURE_2D, viewPosTexture);
    setScreenTextureParameters();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, targetWidth, targetHeight, 0, GL_BGR, GL_FLOAT, nullptr);

    glGenRenderbuffers(1, &depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, targetWidth, targetHeight);

    glGenFramebuffers(1, &screenDataFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, screenDataFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, viewPosTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::cerr << "ERROR in SSAOPostprocessor: ScreenData Framebuffer not complete" << std::endl;

    // The occlusion target.
    glGenTextures(1, &ssaoTexture);
    glBindTexture(GL_TEXTURE_2D, ssaoTexture);
    setScreenTextureParameters();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, targetWidth, targetHeight, 0, GL_RED, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &ssaoFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, ssaoFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ssaoTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::cerr << "ERROR in SSAOPostprocessor: SSAO Framebuffer not complete" << std::endl;

    // The blur's intermediate.
    glGenFramebuffers(1, &ssaoBlurFBO);
    glGenTextures(1, &ssaoBlurTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, ssaoBlurFBO);
    glBindTexture(GL_TEXTURE_2D, ssaoBlurTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, targetWidth, targetHeight, 0, GL_RED, GL_FLOAT, nullptr);
    setScreenTextureParameters();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ssaoBlurTexture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SSAOPostprocessor::drawScreenQuad()
{
    // Both screen programs write alpha 1 over every pixel: blending would change nothing.
    glDisable(GL_BLEND);
    glBindVertexArray(screenQuadVAO);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glEnable(GL_BLEND);
}

void SSAOPostprocessor::computeOcclusion(glm::mat4 projection)
{
    // The occlusion program reads the positions on unit 4; currentShader is left alone.
    const GLuint program = ssaoShader->program;
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "projMat"), 1, GL_FALSE, glm::value_ptr(projection));
    glUniform1i(glGetUniformLocation(program, "random_vector_array_size"), static_cast<GLint>(randomVectorCount));
    glUniform1i(glGetUniformLocation(program, "viewPosTexture"), 4);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, viewPosTexture);

    // Every pixel of the target is written, without depth test (it has no depth buffer) and
    // without blending: nothing to clear first.
    glBindFramebuffer(GL_FRAMEBUFFER, ssaoFBO);
    const ViewportScope viewport(targetWidth, targetHeight);
    glDisable(GL_DEPTH_TEST);
    drawScreenQuad();
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SSAOPostprocessor::blurOcclusion()
{
    const GLuint program = ssaoBlurShader->program;
    glUseProgram(program);
    const ViewportScope viewport(targetWidth, targetHeight);

    // Along x into the intermediate.
    glBindFramebuffer(GL_FRAMEBUFFER, ssaoBlurFBO);
    glUniform1i(glGetUniformLocation(program, "ssaoTexture"), 4);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, ssaoTexture);
    glUniform1i(glGetUniformLocation(program, "filterHorizontally"), 1);
    glDisable(GL_DEPTH_TEST);
    drawScreenQuad();
    glEnable(GL_DEPTH_TEST);

    // Along y back into the result.
    glBindFramebuffer(GL_FRAMEBUFFER, ssaoFBO);
    glUniform1i(glGetUniformLocation(program, "ssaoTexture"), 4);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, ssaoBlurTexture);
    glUniform1i(glGetUniformLocation(program, "filterHorizontally"), 0);
    glDisable(GL_DEPTH_TEST);
    drawScreenQuad();
    glEnable(GL_DEPTH_TEST);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderSSAOGeometry()
{
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, ssaoPostprocessor->screenDataFBO);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    const ViewportScope viewport(ssaoPostprocessor->targetWidth, ssaoPostprocessor->targetHeight);
    // The geometry program takes the frame's view; drawScene sets the rest by name.
    Shader* const previous = currentShader;
    currentShader = ssaoPostprocessor->geometryShader;
    const GLuint program = currentShader->program;
    glUseProgram(program);
    const glm::mat4 view = sceneViewMatrix();
    glUniformMatrix4fv(glGetUniformLocation(program, "viewMat"), 1, GL_FALSE, glm::value_ptr(view));
    // Positions start as the sky colour, whose z >= 0 means no surface.
    const glm::vec3 sky = light ? light->currentColor : glm::vec3(0.0f);
    glClearColor(sky.r, sky.g, sky.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Positions carry alpha 1: blending would only read the target back per fragment.
    glDisable(GL_BLEND);
    drawScene();
    glEnable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    currentShader = previous;
    if (currentShader)
        glUseProgram(currentShader->program);
}

void renderSSAO()
{
    if (!useSSAO)
        return;
    // The occlusion's own programs draw; the program current before is current again after.
    Shader* const previous = currentShader;
    beginFramePass("occlusion_geometry");
    renderSSAOGeometry();
    beginFramePass("occlusion");
    ssaoPostprocessor->computeOcclusion(sceneProjectionMatrix());   // the player's projectionMatrix
    beginFramePass("occlusion_blur");
    ssaoPostprocessor->blurOcclusion();
    currentShader = previous;
    if (currentShader)
        glUseProgram(currentShader->program);
}
