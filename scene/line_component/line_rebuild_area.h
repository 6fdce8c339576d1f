// When a line component rebuilds its geometry, and which of its lines a tap
// hits: the zoom and the 3 x 3-screen world area of its last rebuild, and
// the tap test over its polylines. The component holds one rebuild area;
// logic thread only.
#pragma once

#include <stdint.h>

#include "map_base/geometry/contour/polyline_routines.h"
#include "scene/line_component/line_geometry.h"

namespace veld {

// A zoom change beyond this rebuilds; a change of the step itself does not,
// whatever rounding the two float zooms carry (15.3f - 15.0f is 0.3000002).
inline constexpr float kLineRebuildZoomStep = 0.3f;
inline constexpr float kLineRebuildZoomRounding = 1e-5f;
// Taps count within this many screen pixels of a line.
inline constexpr double kLinePickPixels = 25.0;
// An empty cached area.
inline constexpr int32_t kLineAreaEmptyMin = 2147483647;
inline constexpr int32_t kLineAreaEmptyMax = -2147483647;

class LineRebuildArea {
 public:
  // True when the zoom moved more than 0.3 (give or take float rounding) from the last rebuild or the
  // screen (world units, truncated) left the cached area; then the zoom and
  // the screen widened by its own size on every side are kept.
  bool needsRebuild(float zoom, const maco::Recti& screen);

  float lastZoom() const { return last_zoom_; }
  const maco::Recti& cachedArea() const { return cached_area_; }

 private:
  float last_zoom_ = 0.0f;
  maco::Recti cached_area_{kLineAreaEmptyMin, kLineAreaEmptyMin, kLineAreaEmptyMax, kLineAreaEmptyMax};
};

// Whether any polyline of two or more points (longitude and latitude,
// converted to world units at zoom 20) meets the rectangle: the segment
// test for two points, the polygon test otherwise. One-point polylines are
// never visible.
bool IsLineGeometryVisible(const LineGeometryList& geometry, const maco::BoundsD& rect);

// The flow of a flowing line: its x offset, phase and the zoom of the last
// update.
inline constexpr float kLineFlowStartZoom = 3.0f;
struct LineFlowState {
  float xOffset = 0.0f;
  float phase = 0.0f;
  float zoom = kLineFlowStartZoom;
};
// Flow constants: below this zoom (or on a zoom jump beyond the step) the
// flow restarts at -150 x the camera scale in phase 1; in phase 2 it moves
// by (zoom - 13) x 0.005 + 0.02 per update, against the zoom's direction.
inline constexpr float kLineFlowMinZoom = 13.0f;
inline constexpr float kLineFlowZoomJump = 0.1f;
inline constexpr float kLineFlowRestartPerCameraScale = -150.0f;
inline constexpr float kLineFlowRatePerZoom = 0.005f;
inline constexpr float kLineFlowBaseRate = 0.02f;
inline constexpr float kLineFlowZoomTolerance = 1e-8f;
inline constexpr float kLineFlowPhaseRestart = 1.0f;
inline constexpr float kLineFlowPhaseRunning = 2.0f;
void UpdateLineFlow(LineFlowState* state, float zoom, float camera_scale);

// Whether a segment of any polyline (longitude and latitude, converted to
// world units at zoom 20) lies within `threshold` world units of (x, y).
bool PickLineGeometry(const LineGeometryList& geometry, double x, double y, double threshold);

}  // namespace veld
