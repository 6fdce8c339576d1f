/*
 * Turns a line and the map angle into the record of a camera ride. The line is flattened and
 * simplified first; the headings then come from the points that remain, each segment's direction
 * giving a correction that is added to the map angle. The functions share no state and work on
 * their arguments alone.
 */
#include "scene/animation/map_timeline_line_animation.h"

#include <math.h>

#include <utility>

#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/number_cast.h"

namespace veld {

namespace {

constexpr const char* kLineTag = "MapAnimationTimeline";
constexpr double kDegreesPerRadian = 180.0 / M_PI;
constexpr double kHeadingEpsilon = 1e-8;
constexpr double kNearerMark = 15.0;
constexpr double kLineFlagOn = 1.0;

// The correction toward `near` when that is less than 15 degrees away,
// else toward `far`.
double Toward(double t, double near, double far) { return near - t < kNearerMark ? near - t : far - t; }

}  // namespace

double TimelineSegmentDirection(double x0, double y0, double x1, double y1) {
  // The slope form below turns vertical segments round; they are exact.
  if (x1 == x0) {
    // NaN fails every range test in TimelineHeadingCorrection, so such a segment gets the plain
    // map angle.
    if (y1 == y0) return NAN;
    return y1 < y0 ? 0.0 : 180.0;
  }
  const float slope = static_cast<float>((y1 - y0) / (x1 - x0));
  const double e = atan(static_cast<double>(slope)) * kDegreesPerRadian;
  // Opposite segments have the same slope, so the sign of x1 - x0 picks the side: slope -1 gives e
  // = -45, which is -45 (northeast) going east and 135 (southwest) going west.
  double direction = x1 > x0 ? -(e + 90.0) : 90.0 - e;
  if (direction > 180.0) direction -= 360.0;
  if (direction < -180.0) direction += 360.0;
  return direction;
}

double TimelineHeadingCorrection(double t) {
  // The upper mark goes in as `near`, because Toward subtracts without taking the absolute value:
  // -40 gives +10, -50 gives -10, and -45, exactly 15 away, gives -15.
  if (t > -60.0 && t < -30.0) return Toward(t, -30.0, -60.0);
  if (t > -150.0 && t < -120.0) return Toward(t, -120.0, -150.0);
  if (t > 120.0 && t < 150.0) return Toward(t, 150.0, 120.0);
  if (t > 30.0 && t < 60.0) return Toward(t, 60.0, 30.0);
  return 0.0;
}

std::vector<double> TimelineLineHeadings(const std::vector<TimelinePoint>& points, double mapAngle, int32_t type) {
  std::vector<double> headings(1, mapAngle);
  if (type == kTimelineLineDrawAndRide) return headings;
  for (size_t i = 1; i < points.size(); ++i) {
    const double t = TimelineSegmentDirection(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    const double u = mapAngle + TimelineHeadingCorrection(t);
    // Only the last heading is compared, so an earlier one can return: map angle 0 with directions
    // -40, -50, -90 gives 0, 10, -10, 0. Headings therefore do not pair up with points by index.
    if (fabs(u - headings.back()) <= kHeadingEpsilon) continue;
    headings.push_back(u);
    VELD_LOGI(kLineTag, "lineDir:%f oriDir:%f transDir:%f", t, mapAngle, u);
  }
  return headings;
}

bool BuildLineMapAnimation(const std::vector<TimelinePoint>& points, double durationMs, int32_t type, double tolerance,
                           double mapAngle, MapAnimationData* out) {
  if (out == nullptr || points.size() < 2) return false;
  std::vector<vitrel::Vector3d> flat;
  flat.reserve(points.size());
  for (const TimelinePoint& p : points) flat.push_back(vitrel::Vector3d(p.x, p.y, 0.0));
  std::vector<vitrel::Vector3d> kept;
  maco::PolylineSimplify(flat, &kept, tolerance);
  std::vector<TimelinePoint> simplified;
  simplified.reserve(kept.size());
  MapAnimationData data;
  data.token = kMapAnimationTokenPath;
  // A duration beyond the int32_t range is clamped to its limit instead of overflowing.
  data.duration = qtk::SaturatingCast<int32_t>(durationMs);
  data.trace = kTimelineSourceKind;
  data.params[kMapAnimationKeyPathFlag] = kLineFlagOn;
  std::vector<double>& xs = data.arrayParams[kMapAnimationKeyPathX];
  std::vector<double>& ys = data.arrayParams[kMapAnimationKeyPathY];
  std::vector<double>& zs = data.arrayParams[kMapAnimationKeyPathZ];
  for (const vitrel::Vector3d& p : kept) {
    xs.push_back(p.x);
    ys.push_back(p.y);
    zs.push_back(p.z);
    TimelinePoint point;
    point.x = p.x;
    point.y = p.y;
    simplified.push_back(point);
  }
  // Uses the simplified points, so a small bend that the tolerance removed does not turn the map.
  data.arrayParams[kMapAnimationKeyPathExtra] = TimelineLineHeadings(simplified, mapAngle, type);
  *out = std::move(data);
  return true;
}

}  // namespace veld
