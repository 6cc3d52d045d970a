// The render scale of the 3D passes: the share of the window's size the occlusion's targets and
// the multisampled scene target are built at, and adaptive quality's hand on it. Called by the
// frame (once a frame), the keyboard (F12, a resize) and the tools that draw at a chosen scale.
#pragma once

// renderScale set and the targets built at that share of the window's size; nothing when the
// scale is already that.
void setRenderScale(float scale);
// Builds those targets again for the current window size and renderScale (after a resize); a
// minimised window (no size) keeps the ones it has.
void rebuildRenderTargets();
// Hands a frame time (seconds) to adaptive quality and applies the scale it picks, with the
// console line "RENDER SCALE: 50%"; nothing while it is off (F12 puts the full scale back when
// it switches it off).
void adaptRenderScale(double frameTime);
