// How smooth a line is under a label: the sum of the absolute turn angles
// at the vertices that lie within a sliding window of path length, compared
// with a largest allowed turn. CheckSmoothness judges a placed road name
// over the screen points of its glyphs; the anchor scores grade the anchors
// of a road line (over its world polyline) so that the candidates of a line
// label can prefer straight stretches.
//
// Plain functions without state (logic thread). Polylines are arrays of
// floats with a stride of 2 (x, y) or 3 (x, y, z) per point; only x and y
// enter the angles, distances are three-dimensional (z = 0 for stride 2).
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace veld {

// The largest turn a road name may follow within its window: 40 degrees.
inline constexpr float kLabelMaxTurnRadians = 0.6981317f;
// The best smoothness score (a straight stretch).
inline constexpr uint8_t kLabelBestSmoothness = 100;

struct LabelHelper {
  // Whether the line through `count` points turns by at most `maxTurn`
  // radians within every window of `windowSize` path length. No points:
  // false; fewer than 3: true.
  static bool CheckSmoothness(const vitrel::Vector3f* points, const int32_t& count, float windowSize, float maxTurn);

  // atan2 of (to - from) in x and y, in 0..2 pi.
  static double DirectionAngle(float fromX, float fromY, float toX, float toY);
  // The turn angle (radians, 0 for a straight continuation, pi for a
  // reversal) at vertex i of `count` points with `stride` floats each.
  static float TurnAngleAt(const float* points, int32_t stride, int32_t count, int32_t i);
  // The turn angle of every vertex into `turns` (count entries; the first
  // and the last stay 0). False (nothing written) for fewer than 3 points,
  // a null array or a stride other than 2 or 3.
  static bool ComputeTurnAngles(const float* points, int32_t stride, int32_t count, float* turns);

  // The smoothness score of an anchor at `anchorPoint` on segment `segment`
  // (between points segment and segment + 1) for a label `labelLength`
  // long: `cumulative` holds the path length at every point (0 at point 0).
  // True when the label fits on the line around the anchor and its line is
  // smooth; `score` (0..100) is set to 0 first and then to
  // trunc(clamp(1 - sum / maxTurn, 0, 1) x 100) of the window at the
  // label's end.
  static bool ScoreAnchorSmoothness(const float* points, int32_t stride, int32_t count, int32_t segment,
                                    const vitrel::Vector3f& anchorPoint, float labelLength, const float* cumulative,
                                    float windowSize, float maxTurn, uint8_t* score);
  // The same from precomputed turn angles (ComputeTurnAngles).
  static bool ScoreAnchorSmoothnessWithTurns(const float* points, int32_t stride, int32_t count, int32_t segment,
                                             const vitrel::Vector3f& anchorPoint, float labelLength,
                                             const float* cumulative, const float* turns, float windowSize,
                                             float maxTurn, uint8_t* score);
};

}  // namespace veld
