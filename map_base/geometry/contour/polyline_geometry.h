// Geometric functions on polylines shared by overlays, junction views and
// scene components:
//  - point matching: the point of a polyline that best matches a position
//    and a heading, for placing a car or marker on a route or road shape;
//  - simplification: Douglas-Peucker reduction in three dimensions,
//    optionally carrying a parallel array of point identifiers;
//  - fitting: simplify, smooth with cubic Bezier curves through the
//    remaining points, and clean the corners for a line of a given half
//    width (the outlines of scene components and skeleton overlays).
//
// Points are double-precision world coordinates.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/camera/view_pyramid.h"
#include "render/math/math.h"

namespace maco {

// Log tag of the point matching.
inline constexpr char kPolylineLogTag[] = "maps";
// Headings and segment headings are degrees in [0, 360].
inline constexpr float kFullTurnDegrees = 360.0f;
inline constexpr float kHalfTurnDegrees = 180.0f;
// A segment's heading is its direction angle turned by this.
inline constexpr float kSegmentHeadingTurn = 90.0f;
// Score of a segment: distance + this x heading difference.
inline constexpr double kMatchHeadingWeight = 0.5;
// A later segment must beat the best score by more than this.
inline constexpr double kMatchScoreMargin = 0.1;
// Initial best scores of the integer and the double form.
inline constexpr double kMatchInitialScoreInt = 99999.0;
inline constexpr double kMatchInitialScore = 9999900.0;
// Simplification: a span direction is normalised above this squared length
// and used as a line direction from this length on.
inline constexpr double kSimplifyNormalizeMin = 1e-8;
inline constexpr double kSimplifyDirectionMin = 0.001;
// Corner cleaning: two points closer than this (as floats) are one point.
inline constexpr float kCornerSamePoint = 0.000001f;
// Nearly straight: directions whose dot product exceeds this.
inline constexpr double kCornerStraightDot = 0.997;
// Corner kinds by the dot product of the two directions.
inline constexpr double kCornerSharpDot = 0.85;
// Squared-length product under which the corner's cosine is taken as 1.
inline constexpr double kCornerCosineMin = 1e-8;
// Side selector that cleans both sides alike.
inline constexpr int32_t kCornerBothSides = 2;

// A 2D point of the corner cleaning.
struct PolylinePoint2d {
  double x = 0.0;
  double y = 0.0;
};

// Heading of the segment from a to b in degrees, [0, 360]: the direction
// angle of the integer-truncated points (x and y) turned by 90 degrees.
float SegmentHeading(const vitrel::Vector3d& a, const vitrel::Vector3d& b);

class CZvMapPointMatch {
 public:
  // The segment of `points` best matching `position` and `heading`
  // (degrees, any value within one turn of [0, 360]): each segment scores
  // its 2D distance from the position plus half its heading difference;
  // `out` gets the position's projection on the best segment. Returns the
  // segment's index, or -1 (logged) without points or with fewer than two.
  static int32_t GetMapPointMatchInfo(const vitrel::Vector3d& position, float heading, const IntPoint3* points,
                                      int32_t count, vitrel::Vector3d* out);
  // The same with the heading of the polyline's first segment; true when a
  // segment matched.
  static bool GetMapPointMatchInfo(const vitrel::Vector3d& position, const vitrel::Vector3d* points, uint32_t count,
                                   vitrel::Vector3d* out);
};

// Douglas-Peucker simplification: keeps the end points and every point
// farther than `tolerance` (strictly) from the line of its kept neighbours.
// With fewer than two points `out` is left unchanged; otherwise it is
// replaced by the kept points in input order.
void PolylineSimplify(const std::vector<vitrel::Vector3d>& points, std::vector<vitrel::Vector3d>* out,
                      double tolerance);
// The same, with `outIds` the identifiers (`ids`, parallel to `points`) of
// the kept points. Both outputs are left unchanged when `ids` is shorter
// than `points`.
void PolylineSimplifyWithIds(const std::vector<vitrel::Vector3d>& points, std::vector<vitrel::Vector3d>* out,
                             const std::vector<uint32_t>& ids, std::vector<uint32_t>* outIds, double tolerance);

// The outline of a line of half width `halfWidth` through `points`:
// simplified (tolerance = average closed-ring edge length x
// `simplifyFactor`), smoothed and corner-cleaned on side `side` (0, 1, or
// 2 for both). Three points or fewer come back unchanged; an outline of two
// points or fewer comes back empty. Points have z = 0.
std::vector<vitrel::Vector3d> FitPolyline(const std::vector<vitrel::Vector3d>& points, int32_t side, bool closed,
                                          int32_t samples, float halfWidth, float tension, float simplifyFactor);

// Cubic Bezier curves through the points: one curve per vertex of a closed
// polyline, one per segment of an open one, each sampled at samples + 1
// parameters (both ends included, so neighbouring curves repeat their
// shared vertex). Control points lie toward the vertex by `tension`. Fewer
// than two points come back unchanged; fewer than one sample counts as one.
std::vector<vitrel::Vector3d> SmoothPolyline(const std::vector<vitrel::Vector3d>& points, bool closed, int32_t samples,
                                             float tension);

// Removes and bevels corners of a line of half width `halfWidth` that are
// too tight for it, on side `side` (0 or 1; 2 for both). Fewer than four
// points come back unchanged.
std::vector<PolylinePoint2d> CleanCorners(std::vector<PolylinePoint2d> points, int32_t side, bool closed,
                                          float halfWidth);

// B(t) = (1-t)^3 p0 + 3 (1-t)^2 t c0 + 3 (1-t) t^2 c1 + t^3 p1 in float.
vitrel::Vector3f CubicBezier(const vitrel::Vector3f& p0, const vitrel::Vector3f& p1, const vitrel::Vector3f& c0,
                             const vitrel::Vector3f& c1, float t);

}  // namespace maco
