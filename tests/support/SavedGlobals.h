// The game's settings, flags, input seam and clock seam as a test found them, put back when the test ends,
// so a test that changes them (or fails half-way) leaves nothing behind for the next test in
// the same process, whatever the order the tests run in.
#pragma once

#include "globals.h"

class SavedGlobals {
public:
    SavedGlobals();    // takes the values now
    void restore() const;

private:
    int windowWidth_, windowHeight_;
    bool running_, gameOver_;
    bool useSSAO_, showDebugInfo_, useShadows_, useVSM_, drawWireframe_, useTransparency_;
    bool useFrustumCulling_, debugShadowMap_, useAdaptiveQuality_, useSound_;
    bool showControls_;
    int textureSamplingMode_, cameraMode_;
    double scrollAccumulator_;
    Shader* currentShader_;
    KeyQuery queryKey_;
    CursorQuery queryCursorPos_;
    CursorSetter setCursorPos_;
    GamepadQuery queryGamepad_;
    ClockQuery queryClock_;
    ClockSetter setClock_;
};
