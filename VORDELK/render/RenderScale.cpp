// The render scale of the 3D passes and the targets built at it.
#include "render/RenderScale.h"

#include <cmath>
#include <iostream>

#include "globals.h"
#include "render/QualityController.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneTarget.h"

void rebuildRenderTargets()
{
    // A minimised window keeps its targets: targets of no size make incomplete framebuffers.
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    const int width = scaledSize(windowWidth, renderScale);
    const int height = scaledSize(windowHeight, renderScale);
    if (ssaoPostprocessor)
        ssaoPostprocessor->createFramebuffers(width, height);
    // The 3D passes' multisampled target, at every scale: the window has no samples. Without
    // samples at the full scale the passes draw straight into the window, which saves the copy.
    if (sceneTarget) {
        if (sceneTarget->samples <= 1 && width == windowWidth && height == windowHeight)
            sceneTarget->release();
        else
            sceneTarget->resize(width, height);
    }
}

void setRenderSamples(int samples)
{
    if (!sceneTarget || sceneTarget->samples == samples)
        return;
    sceneTarget->samples = samples;
    rebuildRenderTargets();
}

void setRenderScale(float scale)
{
    if (scale == renderScale)
        return;
    renderScale = scale;
    rebuildRenderTargets();
}

void adaptRenderScale(double frameTime)
{
    // Switched off, the scale stays where F12 put it (the full scale) or a tool set it.
    if (!useAdaptiveQuality)
        return;
    // Sample counts the driver rounds up to the next are no choice of their own.
    static bool samplesProbed = false;
    if (!samplesProbed) {
        samplesProbed = true;
        for (const int samples : QualityController::SAMPLES)
            if (driverSamples(samples) > samples)
                qualityController.passOverSamples(samples);
    }
    qualityController.addFrame(frameTime);
    if (sceneTarget && qualityController.samples() != sceneTarget->samples) {
        setRenderSamples(qualityController.samples());
        // Edges that go hard or smooth again: the console says why, on the scale's own line.
        std::cout << "RENDER SCALE: " << std::lround(renderScale * 100.0f) << "%, ";
        if (sceneTarget->samples > 1)
            std::cout << sceneTarget->samples << "X SAMPLES" << std::endl;
        else
            std::cout << "NO SAMPLES" << std::endl;
    }
    if (qualityController.scale() != renderScale) {
        setRenderScale(qualityController.scale());
        // A player who sees the picture soften or sharpen can read why on the console.
        std::cout << "RENDER SCALE: " << std::lround(renderScale * 100.0f) << "%" << std::endl;
    }
}

void holdQualityWhileHidden()
{
    if (useAdaptiveQuality)
        qualityController.windowHidden();
}
