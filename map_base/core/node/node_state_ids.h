// Engine states (the framework's state tables) that the render-2D,
// background, colour-pick nodes and the depth read-back read and write.
#pragma once

#include <stdint.h>

namespace maco {

// --- boolean table ------------------------------------------------------------------

// A frame-end completion is pending (cleared by the render-2D end node).
inline constexpr int32_t kBoolStateFrameEndPending = 6;
// The background must be rebuilt this frame.
inline constexpr int32_t kBoolStateBackgroundDirty = 10;
// The 2D map is laid out directly, not through the frame-buffer controller;
// the background lays nothing out then.
inline constexpr int32_t kBoolStateDirect2D = 42;
// Cleared before the main map is laid out.
inline constexpr int32_t kBoolStateMainLayoutFirst = 47;
inline constexpr int32_t kBoolStateMainLayoutSecond = 48;
// Background off while set.
inline constexpr int32_t kBoolStateBackgroundOffFirst = 55;
inline constexpr int32_t kBoolStateBackgroundOffSecond = 142;
// The end-of-frame notice is sent while this is off (or int 53 is 2).
inline constexpr int32_t kBoolStateFrameEndQuiet = 57;
// Zoom fade of the background colour: when 149 is set, 77 must be too.
inline constexpr int32_t kBoolStateZoomFadeGate = 149;
inline constexpr int32_t kBoolStateZoomFadeAllowed = 77;

// --- integer table ------------------------------------------------------------------

inline constexpr int32_t kIntStateMapMode = 19;
inline constexpr int32_t kIntStateMapState = 20;
inline constexpr int32_t kIntStateMapTime = 23;
// The render-effect word: 1 selects the zoom fade of the background
// colour; bit 0x10 the light-style record of the background.
inline constexpr int32_t kIntStateBackgroundEffect = 25;
inline constexpr int32_t kBackgroundZoomFadeValue = 1;
inline constexpr int32_t kBackgroundLightStyleBit = 0x10;
// Depth capture mode: 1 also captures when the camera moved, 2 never.
inline constexpr int32_t kIntStateDepthCaptureMode = 30;
inline constexpr int32_t kDepthCaptureOnCameraMove = 1;
inline constexpr int32_t kDepthCaptureOff = 2;
// The end-of-frame notice is sent when this is 2 (or bool 57 is off).
inline constexpr int32_t kIntStateFrameEndMode = 53;
inline constexpr int32_t kFrameEndModeNotify = 2;

// --- float table --------------------------------------------------------------------

// Blend value of the background colour entries.
inline constexpr int32_t kFloatStateBackgroundBlend = 5;
// The zoom the nodes read.
inline constexpr int32_t kFloatStateNodeZoom = 57;

}  // namespace maco
