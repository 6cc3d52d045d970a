// The render scale of the 3D passes: the share of the window's size the occlusion's targets and
// the multisampled scene target are built at, and adaptive quality's hand on it. Called by the
// frame (once a frame), the keyboard (F12, a resize) and the tools that draw at a chosen scale.
#pragma once

// renderScale set and the targets built at that share of the window's size; nothing when the
// scale is already that.
void setRenderScale(float scale);
// The scene target's samples per pixel set (4, 2 or 1) and the targets built again; nothing
// when it has them already.
void setRenderSamples(int samples);
// Builds those targets again for the current window size and renderScale (after a resize); a
// minimised window (no size) keeps the ones it has.
void rebuildRenderTargets();
// Hands a frame time (seconds) to adaptive quality and applies the scale it picks, with the
// console line "RENDER SCALE: 50%", and the samples it picks, with "RENDER SCALE: 100%, 2X
// SAMPLES" or "RENDER SCALE: 100%, NO SAMPLES"; nothing while it is off (F12 puts the full quality back when it switches
// it off).
void adaptRenderScale(double frameTime);
// A frame of a window that is minimised or hidden, or that waits for events: adaptive quality
// is fed nothing, and holds its judgement for a few frames after the window comes back.
void holdQualityWhileHidden();
