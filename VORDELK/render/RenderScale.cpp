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
    // The 3D passes' multisampled target, at every scale: the window has no samples.
    if (sceneTarget)
        sceneTarget->resize(width, height);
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
    qualityController.addFrame(frameTime);
    if (qualityController.scale() != renderScale) {
        setRenderScale(qualityController.scale());
        // A player who sees the picture soften or sharpen can read why on the console.
        std::cout << "RENDER SCALE: " << std::lround(renderScale * 100.0f) << "%" << std::endl;
    }
}
