// Shadow maps: built once at start-up, rendered from the sun every frame the shadows are on.
#include "render/ShadowMaps.h"

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "globals.h"
#include "render/SceneRenderer.h"
#include "scene/Light.h"
#include "scene/Shader.h"

glm::mat4 lightViewProjection(const glm::vec3& lightPosition)
{
    // The sun's path crosses the zenith; straight overhead the up vector (0, 1, 0) is parallel to
    // the view direction and leaves the look-at undefined, so the up vector then turns to -z.
    const glm::vec3 horizontal(lightPosition.x, 0.0f, lightPosition.z);
    const glm::vec3 up = glm::dot(horizontal, horizontal) > 1e-8f * glm::dot(lightPosition, lightPosition)
                             ? glm::vec3(0.0f, 1.0f, 0.0f)
                             : glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::mat4 view = glm::lookAt(lightPosition, glm::vec3(0.0f), up);
    const glm::mat4 projection = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, 75.0f, 250.0f);
    return projection * view;
}

namespace {
// Gives the bound 2D float texture its whole chain of smaller levels, down to 1 x 1. The levels
// start without contents, as level 0 does: deriving them from the empty level 0 with
// glGenerateMipmap would allocate the same chain but filter 64 MiB of floats on a software
// driver (about 0.3 s of start-up) for values that the linear filters never read.
void allocateMipmapChain(GLsizei size)
{
    GLint level = 1;
    for (GLsizei levelSize = size / 2; levelSize >= 1; levelSize /= 2, ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB32F, levelSize, levelSize, 0, GL_RGB, GL_FLOAT, nullptr);
}
}

void initShadowMaps()
{
    // 1.
    depthShader = new Shader("../VORDELK/shaders/depth_shader.vert", "../VORDELK/shaders/depth_shader.frag");
    quadDebugShader = new Shader("../VORDELK/shaders/quad_debug.vert", "../VORDELK/shaders/quad_debug.frag");
    depthShaderVSM = new Shader("../VORDELK/shaders/depth_shader_vsm.vert", "../VORDELK/shaders/depth_shader_vsm.frag");
    shadowBlurShader = new Shader("../VORDELK/shaders/blur_vsm.vert", "../VORDELK/shaders/blur_vsm.frag");

    // 2. The moment map. Its depth renderbuffer makes the surface nearest the sun win each
    // texel; without it the last object drawn would, whatever its distance.
    glGenFramebuffers(1, &shadowMapFBO);
    glGenTextures(1, &shadowMapTexture);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_RGB, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    allocateMipmapChain(SHADOW_MAP_SIZE);
    glGenRenderbuffers(1, &shadowMapDepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, shadowMapDepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMapFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shadowMapTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, shadowMapDepthBuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // 3. The blur's intermediate target.
    glGenFramebuffers(1, &shadowBlurFBO);
    glGenTextures(1, &shadowBlurTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowBlurFBO);
    glBindTexture(GL_TEXTURE_2D, shadowBlurTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_RGB, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shadowBlurTexture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void releaseShadowMaps()
{
    glDeleteFramebuffers(1, &shadowMapFBO);
    glDeleteTextures(1, &shadowMapTexture);
    glDeleteRenderbuffers(1, &shadowMapDepthBuffer);
    glDeleteFramebuffers(1, &shadowBlurFBO);
    glDeleteTextures(1, &shadowBlurTexture);
    shadowMapFBO = shadowMapTexture = shadowMapDepthBuffer = 0;
    shadowBlurFBO = shadowBlurTexture = 0;
}

void drawShadowMap(glm::mat4& lightVP)
{
    // 1.
    const glm::vec3 lightPosition = light ? light->position() : lightStartPosition;
    lightVP = lightViewProjection(lightPosition);
    // 2.-4.
    glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMapFBO);
    currentShader = depthShaderVSM;
    glUseProgram(currentShader->program);
    glUniformMatrix4fv(glGetUniformLocation(currentShader->program, "lightVP"), 1, GL_FALSE, glm::value_ptr(lightVP));
    // 5.-6. The moments are written with alpha 1, so blending would only read back each texel
    // to keep none of it: off for the pass, which saves a read of the float map per fragment.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    drawScene();
    glEnable(GL_BLEND);
    // 7. No mipmap chain is regenerated: both filters of the map are GL_LINEAR, so no pass
    // ever reads a level other than 0 (the chain allocated at start-up stays as it is).
    // 8.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderShadowMap(glm::mat4& lightVP)
{
    drawShadowMap(lightVP);
    // 9.-10.
    if (useVSM)
        blurShadowMap();
    glViewport(0, 0, windowWidth, windowHeight);
}

void blurShadowMap()
{
    // 1.-2. The map's framebuffer has a depth buffer now, still holding the scene from the
    // light: the quad must not be tested against it, or near texels would keep their old moments.
    glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);   // alpha 1 everywhere: blending would change nothing
    currentShader = shadowBlurShader;
    glUseProgram(currentShader->program);
    const GLint horizontal = glGetUniformLocation(currentShader->program, "horizontal");
    // 3. Along x into the intermediate target.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowBlurFBO);
    glUniform1i(horizontal, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    renderQuad();
    // 4. Along y back into the map.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMapFBO);
    glUniform1i(horizontal, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowBlurTexture);
    renderQuad();
    // 5.
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void drawShadowMapDebug()
{
    // 1.-2.
    if (!debugShadowMap)
        return;
    currentShader = quadDebugShader;
    glUseProgram(currentShader->program);
    // 3.
    glUniform1f(glGetUniformLocation(currentShader->program, "near_plane"), 75.0f);
    glUniform1f(glGetUniformLocation(currentShader->program, "far_plane"), 250.0f);
    // 4.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    renderQuad();
}
