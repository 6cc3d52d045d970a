// Shadow maps: the depth map built at start-up, the variance targets when that mode is first
// drawn; rendered from the sun every frame the shadows are on.
#include "render/ShadowMaps.h"

#include <iostream>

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
// Linear filtering and edge clamping, shared by every texture of the shadow maps.
void setShadowTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void reportIncomplete(const char* name)
{
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::cerr << "ERROR in ShadowMaps: " << name << " framebuffer not complete" << std::endl;
}
}

void initShadowMaps()
{
    // The four programs; the variance mode's two cost nothing until that mode is drawn.
    depthShader = new Shader("../VORDELK/shaders/depth_shader.vert", "../VORDELK/shaders/depth_shader.frag");
    quadDebugShader = new Shader("../VORDELK/shaders/quad_debug.vert", "../VORDELK/shaders/quad_debug.frag");
    depthShaderVSM = new Shader("../VORDELK/shaders/depth_shader_vsm.vert", "../VORDELK/shaders/depth_shader_vsm.frag");
    shadowBlurShader = new Shader("../VORDELK/shaders/blur_vsm.vert", "../VORDELK/shaders/blur_vsm.frag");

    // The percentage-closer map: the depth buffer of the sun's view is the map itself. The lit
    // pass reads it through a comparison sampler, which compares the four texels around the
    // lookup with the receiver's depth and weighs the results bilinearly, all in one fetch.
    // Float depth keeps exactly the depth the fragment computed.
    glGenTextures(1, &shadowMapTexture);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    setShadowTextureParameters();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowMapFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMapFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMapTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    reportIncomplete("shadow map");
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void prepareVarianceShadows()
{
    if (shadowMomentsFBO != 0)
        return;
    // The moments: depth and depth squared, two float channels. Its depth buffer makes the
    // surface nearest the sun win each texel; without it the last object drawn would.
    glGenTextures(1, &shadowMomentsTexture);
    glBindTexture(GL_TEXTURE_2D, shadowMomentsTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_RG, GL_FLOAT, nullptr);
    setShadowTextureParameters();
    glGenRenderbuffers(1, &shadowMapDepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, shadowMapDepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &shadowMomentsFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMomentsFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shadowMomentsTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, shadowMapDepthBuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    reportIncomplete("shadow moments");

    // The blur's intermediate target, at half precision.
    glGenTextures(1, &shadowBlurTexture);
    glBindTexture(GL_TEXTURE_2D, shadowBlurTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16F, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0, GL_RG, GL_FLOAT, nullptr);
    setShadowTextureParameters();
    glGenFramebuffers(1, &shadowBlurFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowBlurFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shadowBlurTexture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    reportIncomplete("shadow blur");
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void releaseShadowMaps()
{
    // Deleting name 0 (the variance targets before that mode's first frame) is ignored.
    glDeleteFramebuffers(1, &shadowMapFBO);
    glDeleteTextures(1, &shadowMapTexture);
    glDeleteFramebuffers(1, &shadowMomentsFBO);
    glDeleteTextures(1, &shadowMomentsTexture);
    glDeleteRenderbuffers(1, &shadowMapDepthBuffer);
    glDeleteFramebuffers(1, &shadowBlurFBO);
    glDeleteTextures(1, &shadowBlurTexture);
    shadowMapFBO = shadowMapTexture = shadowMomentsFBO = shadowMomentsTexture = shadowMapDepthBuffer = 0;
    shadowBlurFBO = shadowBlurTexture = 0;
}

void drawShadowMap(glm::mat4& lightVP)
{
    // The sun's view-projection, and the map's viewport.
    const glm::vec3 lightPosition = light ? light->position() : lightStartPosition;
    lightVP = lightViewProjection(lightPosition);
    glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);

    // Each mode's target starts at the farthest depth (moments (1, 1)): where no caster covers
    // a texel, nothing shadows what lies under it.
    if (useVSM) {
        prepareVarianceShadows();
        glBindFramebuffer(GL_FRAMEBUFFER, shadowMomentsFBO);
        currentShader = depthShaderVSM;
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowMapFBO);
        currentShader = depthShader;
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glUseProgram(currentShader->program);
    glUniformMatrix4fv(glGetUniformLocation(currentShader->program, "lightVP"), 1, GL_FALSE, glm::value_ptr(lightVP));
    // The moments are written with alpha 1, so blending would only read back each texel to
    // keep none of it: off for the pass, which saves a read of the float map per fragment.
    glDisable(GL_BLEND);
    drawScene(nullptr);   // every caster: one outside the player's view may shadow what is in it
    glEnable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderShadowMap(glm::mat4& lightVP)
{
    drawShadowMap(lightVP);
    if (useVSM) {
        beginFramePass("shadow_blur");
        blurShadowMap();
    }
    glViewport(0, 0, windowWidth, windowHeight);
}

void blurShadowMap()
{
    // The moments' framebuffer has a depth buffer, still holding the scene from the light: the
    // quad must not be tested against it, or near texels would keep their old moments.
    glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);   // alpha 1 everywhere: blending would change nothing
    currentShader = shadowBlurShader;
    glUseProgram(currentShader->program);
    const GLint horizontal = glGetUniformLocation(currentShader->program, "horizontal");
    // Along x into the intermediate target.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowBlurFBO);
    glUniform1i(horizontal, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowMomentsTexture);
    renderQuad();
    // Along y back into the moments.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMomentsFBO);
    glUniform1i(horizontal, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowBlurTexture);
    renderQuad();
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void bindShadowMaps(GLuint program)
{
    glUniform1i(glGetUniformLocation(program, "shadowMap"), 1);
    glUniform1i(glGetUniformLocation(program, "shadowMoments"), 3);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, shadowMomentsTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMapTexture);
}

void drawShadowMapDebug()
{
    if (!debugShadowMap)
        return;
    currentShader = quadDebugShader;
    glUseProgram(currentShader->program);
    glUniform1f(glGetUniformLocation(currentShader->program, "near_plane"), 75.0f);
    glUniform1f(glGetUniformLocation(currentShader->program, "far_plane"), 250.0f);
    // Whichever map the shadow mode uses: the moments' first channel is the depth; the depth
    // map shows its depths once the comparison is off for this one draw.
    glActiveTexture(GL_TEXTURE0);
    const bool moments = useVSM && shadowMomentsTexture != 0;
    glBindTexture(GL_TEXTURE_2D, moments ? shadowMomentsTexture : shadowMapTexture);
    if (!moments)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    renderQuad();
    if (!moments)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
}
