// The value types of the map camera controls: world and screen rectangles,
// viewports, the world's size, and the parameter block that holds a
// control's posture values and what it derives from them.
//
// World coordinates are level-20 units (the world is 2^28 units wide, y
// grows southwards); angles are degrees; pixels are viewport pixels.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

// World width in level-20 units and the largest centre coordinate.
inline constexpr double kCamWorldSize = 268435456.0;
inline constexpr double kCamWorldMax = 268435455.0;
inline constexpr double kCamEarthRadius = 6378137.0;

// A rectangle in world units (left, top, right, bottom).
struct CamWorldRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Four world corners (x, y) of a visible area.
struct CamCorners {
  double x[4] = {0.0, 0.0, 0.0, 0.0};
  double y[4] = {0.0, 0.0, 0.0, 0.0};
};

// A screen rectangle in pixels: origin and size.
struct CamScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// An int16 viewport (left, top, width, height).
struct CamViewport {
  int16_t left = 0;
  int16_t top = 0;
  int16_t width = 1;
  int16_t height = 1;
};

// The posture values of a control and what it derives from them.
struct CameraControlParam {
  // zoom
  float zoomLevel = 1.0f;
  float previousZoomLevel = 1.0f;
  float logicalZoomScale = 1.0f;  // device scale x map zoom scale
  float pixelsPerUnit = 1.0f;     // screen pixels per world unit at zoomLevel
  float pixelUnit = 1.0f;         // world units per pixel at the projection-centre row
  // centre: world, geographic (degrees, metres), earth-centred (metres)
  vitrel::Vector3d center{0, 0, 0};
  vitrel::Vector3d centerLonLat{0, 0, 0};
  vitrel::Vector3d centerEcef{0, 0, 0};
  // screen
  CamViewport viewport;        // pixel viewport
  CamViewport groundViewport;  // its top lowered to the sky row
  CamViewport scaledViewport;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  uint32_t scaledWindowWidth = 0;
  uint32_t scaledWindowHeight = 0;
  // projection centre: fraction of the width from the left, of the height
  // from the bottom
  float nx = 0.5f;
  float ny = 0.5f;
  // naked-eye horizontal offsets of the left and right eye
  float nakeEyeLeftOffset = -0.016f;
  float nakeEyeRightOffset = 0.016f;
  // angles
  float aspectRatio = 1.0f;
  float fieldOfView = 45.0f;
  float pitch = 0.0f;
  float rollAngle = 0.0f;
  // distances
  double farDistance = 1.0;
  double horizonDistance = 1.0;
  double cameraDistance = 0.0;
  // far point (world)
  vitrel::Vector3d farPoint{0, 0, 0};
  // sky
  float skyPointX = 0.0f;
  float computedSkyHeight = 0.0f;  // pixels from the top
  float winSkyHeight = -1.0f;      // host-set sky height, -1 none
  // flags
  bool skyVisible = false;
  bool highPitch = false;
  bool forceCentredProjection = false;
  bool dynamicScale = false;
  // planes
  double nearPlane = 0.0;
  double farPlane = 0.0;
  // naked-eye state
  bool nakeEyeEnabled = false;
  int32_t nakeEyeState = 0;  // 0 off, 1 left eye, other > 0 right eye
  int32_t nakeEyeParam = 2;
  // tilt overshoot: maximum pitch x 1.02 while set
  bool tiltOvershoot = false;
  // limits
  int8_t maxZoomLevel = 20;
  int8_t minZoomLevel = 3;
  // read by label and overlay culling through the posture
  float heightThreshold = 1.0f;
  // the far plane, the sky row and the bounds of a raised centre use the
  // far point projected from the eye onto the ground
  bool farFromEye = true;
};

// A pixel value as int16, saturated (-32768 for a value that is not a
// number).
inline int16_t CamToInt16(double v) {
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

// Landscape when the viewport is wider than tall.
inline bool CamIsLandscape(const CameraControlParam& param) { return param.viewport.width > param.viewport.height; }
