// The scene target: a multisampled framebuffer, resolved into the window, through a
// single-sample texture stretched over it when smaller than the window.
#include "render/SceneTarget.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "render/SceneRenderer.h"
#include "scene/Shader.h"

int scaledSize(int windowSize, float scale)
{
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(windowSize) * scale)));
}

int driverSamples(int samples)
{
    if (samples <= 1)
        return 1;
    GLuint probe = 0;
    glGenRenderbuffers(1, &probe);
    glBindRenderbuffer(GL_RENDERBUFFER, probe);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 1, 1);
    GLint given = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &given);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &probe);
    return given;
}

SceneTarget::SceneTarget()
{
    stretchShader = new Shader("../VORDELK/shaders/scaled_frame.vert", "../VORDELK/shaders/scaled_frame.frag");
    glUseProgram(stretchShader->program);
    glUniform1i(glGetUniformLocation(stretchShader->program, "frame"), 0);
}

SceneTarget::~SceneTarget()
{
    release();
    delete stretchShader;
    stretchShader = nullptr;
}

void SceneTarget::release()
{
    // Deleting name 0 is ignored by OpenGL; with one sample the passes' framebuffer is the
    // resolve framebuffer, deleted once.
    if (multisampleFBO == resolveFBO)
        multisampleFBO = 0;
    glDeleteFramebuffers(1, &multisampleFBO);
    glDeleteRenderbuffers(1, &colorRenderbuffer);
    glDeleteRenderbuffers(1, &depthRenderbuffer);
    glDeleteFramebuffers(1, &resolveFBO);
    glDeleteTextures(1, &resolveTexture);
    multisampleFBO = colorRenderbuffer = depthRenderbuffer = resolveFBO = resolveTexture = 0;
    width = height = 0;
}

void SceneTarget::resize(int newWidth, int newHeight)
{
    release();
    width = newWidth;
    height = newHeight;

    if (samples <= 1) {
        // No samples to resolve: the passes draw into the texture that is stretched, with a
        // depth buffer of their own.
        createResolveTarget();
        glGenRenderbuffers(1, &depthRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFBO);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
        multisampleFBO = resolveFBO;
    } else {
        // What the passes draw into: colour and depth with `samples` samples per pixel.
        glGenRenderbuffers(1, &colorRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glGenRenderbuffers(1, &depthRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &multisampleFBO);
        glBindFramebuffer(GL_FRAMEBUFFER, multisampleFBO);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    }
    // A target the driver does not complete would take every pass into nothing (a black
    // picture for the rest of the run): released, so that they draw into the window.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::cerr << "ERROR in SceneTarget: Multisample Framebuffer not complete" << std::endl;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        release();
        return;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneTarget::createResolveTarget()
{
    // The samples averaged into one texel each, filtered linearly when stretched.
    glGenTextures(1, &resolveTexture);
    glBindTexture(GL_TEXTURE_2D, resolveTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &resolveFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::cerr << "ERROR in SceneTarget: Resolve Framebuffer not complete" << std::endl;

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, multisampleFBO);
    glViewport(0, 0, width, height);
}

void SceneTarget::present(int windowWidth, int windowHeight)
{
    // At the window's size the samples are averaged straight into the window.
    if (width == windowWidth && height == windowHeight) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFBO);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth, windowHeight);
        return;
    }
    // A multisampled picture is resolved at its own size; stretching happens in the copy. With
    // one sample the passes drew into the resolve texture itself.
    if (resolveFBO == 0)
        createResolveTarget();
    if (multisampleFBO != resolveFBO) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFBO);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFBO);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // Drawn over the window as a full-screen quad, every pixel of it, filtered linearly.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(stretchShader->program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resolveTexture);
    renderQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
