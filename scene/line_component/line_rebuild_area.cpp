/*
 * Decides when line geometry is rebuilt, tests polylines against a rectangle and a tap point, and
 * steps the flow offset. The rebuild check and the flow compare against state stored by an earlier
 * call, so their results depend on the call history. The two polyline tests keep nothing and
 * convert points anew on each call.
 */
#include "scene/line_component/line_rebuild_area.h"

#include <math.h>

#include <vector>

#include "qtk/geo_converter.h"

namespace veld {

namespace {
constexpr int kPickWorldLevel = 20;
}  // namespace

bool LineRebuildArea::needsRebuild(float zoom, const maco::Recti& screen) {
  // The zoom is compared with that of the last rebuild, not the last call, so small steps add up:
  // after a rebuild at 15.0, and with the screen still inside the area, 15.2 returns false and
  // 15.4 rebuilds.
  if (fabsf(last_zoom_ - zoom) <= kLineRebuildZoomStep + kLineRebuildZoomRounding &&
      maco::RectiContainment(cached_area_, screen) == maco::kRectFirstContains) {
    return false;
  }
  last_zoom_ = zoom;
  // 64-bit, as the span of two int32 values and the widened edges can overflow 32 bits. A screen
  // of 0..100 by 0..50 gives the area -100..200 by -50..100.
  const int64_t w = static_cast<int64_t>(screen.maxX) - screen.minX;
  const int64_t h = static_cast<int64_t>(screen.maxY) - screen.minY;
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  };
  cached_area_ = {clamp32(screen.minX - w), clamp32(screen.minY - h), clamp32(screen.maxX + w),
                  clamp32(screen.maxY + h)};
  return true;
}

bool IsLineGeometryVisible(const LineGeometryList& geometry, const maco::BoundsD& rect) {
  std::vector<maco::Point2d> points;
  for (const std::shared_ptr<LineGeometrySet>& set : geometry.sets()) {
    for (const std::shared_ptr<LinePointVector>& line : set->polylines()) {
      if (line == nullptr || line->size() < 2) continue;
      points.resize(line->size());
      for (size_t i = 0; i < line->size(); ++i) {
        LonLatToPixel(kPickWorldLevel, (*line)[i].lon, (*line)[i].lat, points[i].x, points[i].y);
      }
      const bool visible = points.size() == 2
                               ? maco::SegmentIntersectsRect(rect, points[0], points[1])
                               : maco::PolygonIntersectsRect(points.data(), static_cast<int32_t>(points.size()), rect);
      if (visible) return true;
    }
  }
  return false;
}

void UpdateLineFlow(LineFlowState* state, float zoom, float camera_scale) {
  if (state == nullptr) return;
  // The jump is measured from the previous update. A fresh state holds zoom 3, so a first update
  // at zoom 15 restarts.
  if (zoom <= kLineFlowMinZoom || fabsf(zoom - state->zoom) > kLineFlowZoomJump) {
    state->xOffset = camera_scale * kLineFlowRestartPerCameraScale;
    state->phase = kLineFlowPhaseRestart;
  } else {
    // The first running update drops the restart offset before moving. At zoom 15 the rate is 2 x
    // 0.005 + 0.02 = 0.03.
    if (state->phase != kLineFlowPhaseRunning) state->xOffset = 0.0f;
    const float rate = (zoom - kLineFlowMinZoom) * kLineFlowRatePerZoom + kLineFlowBaseRate;
    if (fabsf(state->zoom - zoom) <= kLineFlowZoomTolerance) {
      // No zoom change: no move.
    } else if (zoom > state->zoom) {
      state->xOffset -= rate;
    } else {
      state->xOffset += rate;
    }
    state->phase = kLineFlowPhaseRunning;
  }
  state->zoom = zoom;
}

bool PickLineGeometry(const LineGeometryList& geometry, double x, double y, double threshold) {
  const maco::Point2d p{x, y};
  for (const std::shared_ptr<LineGeometrySet>& set : geometry.sets()) {
    for (const std::shared_ptr<LinePointVector>& line : set->polylines()) {
      if (line == nullptr || line->size() < 2) continue;
      maco::Point2d a;
      LonLatToPixel(kPickWorldLevel, (*line)[0].lon, (*line)[0].lat, a.x, a.y);
      for (size_t i = 1; i < line->size(); ++i) {
        maco::Point2d b;
        LonLatToPixel(kPickWorldLevel, (*line)[i].lon, (*line)[i].lat, b.x, b.y);
        if (maco::PointSegmentDistance(p, a, b, nullptr) <= threshold) return true;
        // The end of this segment starts the next, so a point is converted only once.
        a = b;
      }
    }
  }
  return false;
}

}  // namespace veld
