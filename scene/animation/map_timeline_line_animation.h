// The camera ride along a line that animation steps of types 2 and 3 start:
// the line simplified at a screen tolerance, and the map headings the ride
// turns through (type 2 turns toward each segment's diagonal, type 3 keeps
// the map angle).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"

namespace veld {

// A point of a line in level-20 world units (y grows southward).
struct TimelinePoint {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Source kind of every engine animation a timeline starts; completion
// events carry it back.
inline constexpr int32_t kTimelineSourceKind = 11;
// Line animation types.
inline constexpr int32_t kTimelineLineDraw = 1;
inline constexpr int32_t kTimelineLineDrawAndTurn = 2;
inline constexpr int32_t kTimelineLineDrawAndRide = 3;
// The simplification tolerance of the ride, in screen pixels.
inline constexpr uint32_t kTimelineLineTolerancePixels = 40;

// The direction of the segment from (x0, y0) to (x1, y1) in degrees within
// [-180, 180]: north 0, west +90, east -90. NaN for a segment of no length.
double TimelineSegmentDirection(double x0, double y0, double x1, double y1);
// The heading change for a segment of direction `t`: within 30 degrees of
// a diagonal the map turns to the nearer of the diagonal's two
// neighbouring axes-aligned 30-degree marks (the first when less than 15
// away); 0 elsewhere, on the marks themselves and for NaN.
double TimelineHeadingCorrection(double t);
// The headings of a ride over `points`: the map angle first, then for type
// 2 each segment's corrected heading when it differs from the last one.
std::vector<double> TimelineLineHeadings(const std::vector<TimelinePoint>& points, double mapAngle, int32_t type);
// The animations facet's record of the ride (points with z 0, simplified
// by `tolerance` world units, both ends kept); false for fewer than two
// points.
bool BuildLineMapAnimation(const std::vector<TimelinePoint>& points, double durationMs, int32_t type, double tolerance,
                           double mapAngle, MapAnimationData* out);

}  // namespace veld
