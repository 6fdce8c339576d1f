// The line geometry of the twisted turn arrow, as pure functions on
// caller-owned points: line bounds, the segment crossing test, the log
// form of a point list, densifying a line at its corners, the anchor
// search, the hairpin test, the end directions of a line and the twist and
// head decisions. The 3D turn-arrow item and the junction view use the
// bound and the crossing test too.
//
// Points are level-20 world coordinates. No state; any thread.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "overlay/core/map_overlay_types.h"

namespace veld {

using TwistPoint = Coord3D<double>;

// A world rectangle min x, min y, max x, max y.
struct LineBound {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  // Minimum strictly below maximum on both axes.
  bool isProper() const { return minX < maxX && minY < maxY; }
  // Grown by at least one point: minimum at most maximum on both axes (a
  // straight line along an axis has no extent across it).
  bool hasPoints() const { return minX <= maxX && minY <= maxY; }
};

// The empty rectangle: minimum +2147483647, maximum -2147483647.
LineBound GetInvalidBound();

// The x and y extent of `count` points; the invalid bound for null points
// or a count below 1.
void computeLineBounds(LineBound* out, const TwistPoint* points, int32_t count);

// Whether segment a0-a1 meets segment b0-b1 (2D). False when their boxes
// are apart or a straddle test (cross products in double) is negative.
// When `out` is given and the determinant exceeds 1e-8 in magnitude it
// receives the crossing (along a); parallel segments that pass the tests
// answer true without a point.
bool segmentsIntersect(const float a0[2], const float a1[2], const float b0[2], const float b1[2], float* out);

// "%f,%f;" per point (x and y), concatenated.
std::string formatPointsForLog(const TwistPoint* points, int32_t count);

// The line with Catmull-Rom points added at corners (turning by more than
// 5 degrees) whose next segment is longer than the densifying step; the
// first and last point kept.
void DensifyCorners(const std::vector<TwistPoint>& in, std::vector<TwistPoint>* out);

// The anchor on a line: cumulative 3D lengths into `distances`, the total,
// the index of the first point matching `anchor` within 0.01 per component
// (`fromIndex` on), else the first point at half the total length or
// beyond; the anchor's share of the length (0.5 for a line without
// length). With `halfAsFloat` the half length is compared as a float.
struct AnchorOnLine {
  int32_t index = -1;
  double total = 0.0;
  float ratio = 0.5f;
  bool matched = false;
};
AnchorOnLine FindAnchorOnLine(const std::vector<TwistPoint>& points, const TwistPoint& anchor,
                              std::vector<double>* distances, int32_t fromIndex, bool halfAsFloat);

// True when the line folds back at the anchor: three points either side of
// it, and the two sides' mean directions within 60 degrees.
bool IsHairpinAtAnchor(const std::vector<TwistPoint>& points, int32_t anchorIndex);

// The end directions of a line (2D unit vectors): A along the last segment,
// B back along the first, each helped by points along the line when its
// segment is short. False when the anchor lies at either end.
struct EndDirections {
  double ax = 0.0, ay = 0.0;
  double bx = 0.0, by = 0.0;
};
bool ComputeEndDirections(const std::vector<TwistPoint>& points, const std::vector<double>& distances,
                          int32_t anchorIndex, EndDirections* out);

// Angle between two 2D vectors in degrees (0 when either has no length).
double AngleBetweenDegrees(double ux, double uy, double vx, double vy);

using TwistAngleRange = std::pair<float, float>;

// The twist decision on the input line `points` (anchor `anchorIndexFull`,
// `pointDistances`) with the final line's first and last point and the
// camera's horizontal direction C (unit vector from the look-at point to
// the eye). `twistIndex` starts as the default and may become the final
// anchor index.
struct TwistDecision {
  bool on = false;
  bool side = false;
  int32_t twistIndex = 0;
};
TwistDecision DecideTwist(const std::vector<TwistPoint>& points, const std::vector<double>& pointDistances,
                          int32_t anchorIndexFull, const TwistPoint& finalFirst, const TwistPoint& finalLast,
                          const std::vector<TwistAngleRange>& ranges, double cameraX, double cameraY,
                          int32_t defaultIndex, int32_t finalAnchorIndex);

// The twist angle of a decision: half the camera elevation (clamped to
// 0..90), signed by the side.
float TwistAngleFor(const TwistDecision& decision, float elevationDegrees);

// The head decision on the final line: a range of `headRanges` holds the
// turn angle and the camera lies within 60 degrees of the start direction.
bool DecideHead(const std::vector<TwistPoint>& points, const std::vector<double>& distances, int32_t anchorIndex,
                const std::vector<TwistAngleRange>& headRanges, double cameraX, double cameraY);

// Walking back from the end, the first index at which the length to the
// end reaches min(total x lengthRatio, maxLength); 0 when none does.
int32_t HeadStartIndex(const std::vector<double>& distances, double total, float lengthRatio, double maxLength);

}  // namespace veld
