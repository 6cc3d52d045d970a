// Taking and putting back the game's settings, flags, input seam and clock seam around a test.
#include "SavedGlobals.h"

// Copies the game's global settings, flags and input and clock hooks into members on construction,
// and writes them back when restore() is called. A test therefore constructs the object before
// changing any of these globals. The current shader is held as a pointer, so the shader itself is
// neither copied nor kept alive.
SavedGlobals::SavedGlobals()
    : windowWidth_(windowWidth), windowHeight_(windowHeight), running_(running), gameOver_(gameOver),
      useSSAO_(useSSAO), showDebugInfo_(showDebugInfo), useShadows_(useShadows), useVSM_(useVSM),
      drawWireframe_(drawWireframe), useTransparency_(useTransparency), useFrustumCulling_(useFrustumCulling),
      debugShadowMap_(debugShadowMap), useAdaptiveQuality_(useAdaptiveQuality), useSound_(useSound), showControls_(showControls), textureSamplingMode_(textureSamplingMode), cameraMode_(cameraMode),
      scrollAccumulator_(scrollAccumulator), currentShader_(currentShader), queryKey_(queryKey),
      queryCursorPos_(queryCursorPos), setCursorPos_(setCursorPos), queryGamepad_(queryGamepad), queryClock_(queryClock), setClock_(setClock)
{
}

// Writes each saved value back and leaves the copies as they were, so it can be called more than
// once with the same result. A global added to the set needs a member, an entry in the
// constructor's list and a line here.
void SavedGlobals::restore() const
{
    windowWidth = windowWidth_;
    windowHeight = windowHeight_;
    running = running_;
    gameOver = gameOver_;
    useSSAO = useSSAO_;
    showDebugInfo = showDebugInfo_;
    useShadows = useShadows_;
    useVSM = useVSM_;
    drawWireframe = drawWireframe_;
    useTransparency = useTransparency_;
    useFrustumCulling = useFrustumCulling_;
    debugShadowMap = debugShadowMap_;
    useAdaptiveQuality = useAdaptiveQuality_;
    useSound = useSound_;
    showControls = showControls_;
    textureSamplingMode = textureSamplingMode_;
    cameraMode = cameraMode_;
    scrollAccumulator = scrollAccumulator_;
    currentShader = currentShader_;
    queryKey = queryKey_;
    queryCursorPos = queryCursorPos_;
    setCursorPos = setCursorPos_;
    queryGamepad = queryGamepad_;
    queryClock = queryClock_;
    setClock = setClock_;
}
