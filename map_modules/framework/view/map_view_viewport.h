// The viewport arithmetic of a map view: viewport comparison with its scale,
// the render system's lower-left viewport, rectangles converted into it, the
// naked-eye eye viewports, and the map dpi scale search.
#pragma once

#include <stdint.h>

#include <functional>

#include "map_modules/base_api/map_viewport_param.h"

namespace veld {

// Two scales closer than this count as equal.
inline constexpr double kViewportScaleEpsilon = 1e-8;

// Naked-eye modes: top and bottom, side by side, both eyes share the
// viewport.
inline constexpr int32_t kNakeEyeModeTopBottom = 1;
inline constexpr int32_t kNakeEyeModeSideBySide = 2;
inline constexpr int32_t kNakeEyeModeShared = 3;
inline constexpr int32_t kNakeEyeLeft = 1;
inline constexpr int32_t kNakeEyeRight = 2;

struct NakeEyeMapViewParam {
  int32_t on = 0;  // only its low byte counts as the switch
  MapViewportParam nakeEyeViewport;
  MapViewportParam normalViewport;
  int32_t mode = kNakeEyeModeSideBySide;
};

// The render system's viewport: origin lower-left, 16-bit fields, and the
// two values that travel with it.
struct GraphicViewport {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  float scale = 1.0f;
  int32_t extra = 0;
};

// Rectangle (left, top, right, bottom), origin top-left.
struct ViewportRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

bool SameViewport(const MapViewportParam& a, const MapViewportParam& b);
bool SameNakeEyeParam(const NakeEyeMapViewParam& a, const NakeEyeMapViewParam& b);

// The view's viewport in render-system coordinates: an irregular-shape view
// draws at (0, 0) into its own target; any other view at its place with y
// counted from the bottom of the screen.
GraphicViewport GraphicViewportOf(const MapViewportParam& viewport, bool irregularShape);

// `rect` (view pixels) in render-system coordinates inside `graphic`,
// scaled by `scale` and clipped to it. `clipped` (optional) tells whether
// the rectangle reached outside the graphic viewport.
GraphicViewport ReferMapLB(const ViewportRect& rect, const MapViewportParam& viewport, float scale, bool irregularShape,
                           const GraphicViewport& graphic, bool* clipped);

// The viewport eye `eye` draws into in naked-eye mode `param.mode`, starting
// from `current`.
MapViewportParam NakeEyeEyeViewport(const NakeEyeMapViewParam& param, int32_t eye, const MapViewportParam& current);

}  // namespace veld

namespace veld {
// Engine states the viewport and the naked-eye switch write: integer 53
// (the naked-eye eye being drawn, 0 when off) and the boolean naked-eye
// switch 57.
inline constexpr int32_t kViewIntStateNakeEyeEye = 53;
inline constexpr int32_t kViewBoolStateNakeEye = 57;
// Boolean state 330: a change of the map state lays the camera flat, except
// for the map states listed.
inline constexpr int32_t kViewBoolStatePitchResetOnMapState = 330;
inline constexpr int32_t kMapStatesKeepingPitch[] = {0, 4, 22, 39};
}  // namespace veld

namespace veld {

// The reference region of the map dpi scale: its two corners and the
// centre the trials look at (longitude, latitude), the trials' zoom level
// and view angle, and the search's bounds.
inline constexpr double kDpiRegionFirstLon = 134.809248000383;
inline constexpr double kDpiRegionFirstLat = 18.0747317838236;
inline constexpr double kDpiRegionSecondLon = 73.4630133211613;
inline constexpr double kDpiRegionSecondLat = 53.5537627346281;
inline constexpr double kDpiTrialCenterLon = 104.136130660772;
inline constexpr double kDpiTrialCenterLat = 35.8448084557787;
inline constexpr float kDpiTrialZoom = 4.0f;
inline constexpr float kDpiTrialViewAngle = 60.0f;
inline constexpr float kDpiTrialHigh = 1.2f;
inline constexpr float kDpiTrialLow = 0.4f;
inline constexpr float kDpiSearchFloor = 0.1f;
inline constexpr float kDpiSearchSpan = 800.0f;
inline constexpr float kDpiSearchCeilMin = 2.0f;
inline constexpr float kDpiSearchCeilMax = 20.0f;
inline constexpr int32_t kDpiSearchTrials = 20;

// The map scale at which a region of `regionWidth` x `regionHeight` world
// units fills a `width` x `height` screen: `extentAt(scale, compareWidth)`
// gives a trial's visible width (or height) in world units; the scale is
// bracketed by trials at 1.2 and 0.4 and bisected 20 times. 1.0 for sizes
// below 1.
float SearchMapDpiScale(int32_t width, int32_t height, int64_t regionWidth, int64_t regionHeight,
                        const std::function<int64_t(float, bool)>& extentAt);

}  // namespace veld
