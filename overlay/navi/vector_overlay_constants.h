// The numbers of the vector junction-view overlay: its display modes,
// result codes, engine parameters and view state, the label-scale and car
// size limits, the capture texture and the tracking category.
#pragma once

#include <stdint.h>

namespace veld {

// Display modes.
inline constexpr int32_t kVectorDisplayNormal = 0;
inline constexpr int32_t kVectorDisplayOffscreen1 = 1;
inline constexpr int32_t kVectorDisplayOffscreen2 = 2;
inline constexpr int32_t kVectorDisplayHidden = 3;

// setVectorData results beside the service's own failure codes.
inline constexpr int32_t kVectorDataOk = 0;
inline constexpr int32_t kVectorDataBadInput = -1;
inline constexpr int32_t kVectorDataViewportError = -5;

// captureScreenshot results.
inline constexpr int32_t kScreenshotNotOffscreen = 0;
inline constexpr int32_t kScreenshotBadRegion = 1;
inline constexpr int32_t kScreenshotNothingToRead = 2;
inline constexpr int32_t kScreenshotQueued = 3;

// Label scale limits (a NaN becomes the lower one).
inline constexpr float kVectorLabelScaleMin = 0.001f;
inline constexpr float kVectorLabelScaleMax = 2.0f;

// Boolean engine parameters: draw the car; captured drawing.
inline constexpr int32_t kEngineBoolDrawVectorCar = 298;
inline constexpr int32_t kEngineBoolCapturedVector = 299;
// View state: a junction view is shown on screen.
inline constexpr int32_t kViewStateVectorShown = 47;

// Overlay priority: normally, and while a captured package waits for its
// first capture.
inline constexpr int32_t kVectorOverlayLayer = 1000;
inline constexpr int32_t kVectorOverlayCapturingLayer = 0;

// Car size: the width is the guide-line width times this; the height stays
// between these fractions of the area height (times the pixel ratio).
inline constexpr float kVectorCarWidthFactor = 4.4f;
inline constexpr float kVectorCarMinHeightRatio = 0.1936f;
inline constexpr float kVectorCarMaxHeightRatio = 0.2438f;
// Lift of the car above its base height: for model type 50, otherwise.
inline constexpr int8_t kVectorCarTallModelType = 50;
inline constexpr float kVectorCarTallLift = 6.0f;
inline constexpr float kVectorCarLift = 0.1f;
inline constexpr float kVectorCarTurn = 180.0f;

// Marker of an unknown car position and the tolerance of its test.
inline constexpr double kVectorInvalidCoordinate = -9999999.0;
inline constexpr double kVectorCoordinateEpsilon = 1e-8;
// Below this |s2 - s0| the guide-line ratio is 1.
inline constexpr float kVectorRatioEpsilon = 1e-8f;

// Clear node of normal drawing: depth only.
inline constexpr int32_t kVectorClearMask = 2;
inline constexpr float kVectorClearDepth = 1.0f;
inline constexpr int32_t kVectorClearStencil = 0;

// Capture texture: colour format code and creation options.
inline constexpr uint32_t kVectorCaptureFormat = 2099219;
inline constexpr uint8_t kVectorCaptureFlag = 0;
inline constexpr int32_t kVectorCaptureOrder = 22;

// Tracking category of the junction view and the host cache type cleared
// when it ends.
inline constexpr int32_t kVectorTrackMainType = 12;
inline constexpr int32_t kVectorTrackSubType = 10;

// Bytes per pixel of a screenshot.
inline constexpr int32_t kScreenshotBytesPerPixel = 4;

// Scenery images, by isDay.
inline constexpr const char* kVectorGrassDay = "VM3DRes/cross_bk_grass_day.png";
inline constexpr const char* kVectorGrassNight = "VM3DRes/cross_bk_grass_night.png";
inline constexpr const char* kVectorSkyDay = "VM3DRes/cross_sky_day.png";
inline constexpr const char* kVectorSkyNight = "VM3DRes/cross_sky_night.png";
// Clip-space bands of the scenery: the grass below the horizon line, the
// sky above it.
inline constexpr float kVectorHorizonY = 0.5f;
// The exit label boards (the last exit's, the others') and their size
// around the label.
inline constexpr const char* kVectorExitBoardLast = "VM3DRes/exit_label_bk_main_day.png";
inline constexpr const char* kVectorExitBoardOther = "VM3DRes/exit_label_bk_secondary_day.png";
inline constexpr float kVectorExitBoardWidth = 1.15f;
inline constexpr float kVectorExitBoardHeight = 1.25f;

// Log tags.
inline constexpr const char* kVectorDrawTag = "overlay.vector";
inline constexpr const char* kVectorDataTag = "RoadCrossImage";

}  // namespace veld
