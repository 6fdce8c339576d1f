// LaneTool: stateless value functions shared by the lane geometry code.
// Point heights carry a fade fraction f in their lower digits:
// z = height + 0.001 + 0.008 f, height rounded to 0.01.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

// Style main keys that fold into their neighbour.
constexpr uint32_t kLaneMainKeyBase = 71012;
constexpr uint32_t kLaneMainKeyBaseAlias = 71013;
constexpr uint32_t kLaneMainKeyEdge = 71014;
constexpr uint32_t kLaneMainKeyEdgeAlias = 71015;
// Element types of rails.
constexpr uint32_t kLaneElementRailA = 58;
constexpr uint32_t kLaneElementRailB = 59;

// The fade coding: 0.001 marks the digits, 0.008 spans the fade.
constexpr double kLaneFadeMark = 0.001;
constexpr double kLaneFadeSpan = 0.008;
// The sub-centimetre digit pair D of a coded height gives the fade
// (D - 10) * 0.0125.
constexpr int32_t kLaneFadeDigitBase = 10;
constexpr double kLaneFadeDigitScale = 0.0125;
// FadeFromDigits' usual window of the digit fraction.
constexpr double kLaneFadeLow = 0.1;
constexpr double kLaneFadeHigh = 0.9;
// EdgeFade with the dim flag: 0.2 + 0.8 f, written as 1 + (1 - f) * this.
constexpr double kLaneEdgeFadeDim = -0.800000011920929;
// HasPartialFade's open window.
constexpr float kLanePartialFadeLow = 0.001f;
constexpr float kLanePartialFadeHigh = 0.98f;
constexpr uint8_t kLaneFadeCodeByte = 255;
// Below these magnitudes a step or a determinant counts as zero.
constexpr double kLaneStepEpsilon = 1e-8;
constexpr double kLaneDeterminantEpsilon = 1e-8;
constexpr double kLaneNormalizeEpsilon = 1e-8;

struct LaneSplitHeight {
  double height;
  float fade;
};

struct LaneStepSplit {
  float remainder;
  double step;
  int64_t count;
};

struct LanePlane {
  double a, b, c, d;
};

struct LaneBox3d {
  veld::lnds::LaneVec3d min;
  veld::lnds::LaneVec3d max;
};

namespace LaneTool {

// 71013 -> 71012, 71015 -> 71014, others unchanged.
uint32_t FoldMainKey(uint32_t mainkey);
bool IsRailType(uint32_t elementType);

// Height and fade of a coded z (the inverse of JoinHeight).
LaneSplitHeight SplitHeight(double z);
double JoinHeight(double height, double fade);
// The coded point at fraction t of segment i of `points` (count points):
// x and y linear, height parts rounded to 0.01, fades linear. Point i when
// i + 1 is not a point of the list; a zero point for an empty list.
veld::lnds::LaneVec3d InterpolateEncoded(const veld::lnds::LaneVec3d* points, size_t count, size_t i, double t);

// The digit fraction of z (100 z minus its floor) mapped from [lo, hi] to
// [0, cap].
float FadeFromDigits(double z, double lo, double hi, double cap);
float EdgeFade(bool dim, double z);
float EdgeFadeTimes4(double z);
// (0.01 h + trunc(trunc(0.01 h) + 0.9)) * 0.01.
double DecodeHeight(double h);
// trunc(100 h + 0.05) * 0.01.
double RoundHeight(double h);
bool HasPartialFade(const float* values, size_t count);
bool HasFadeCode(const uint8_t* bytes, size_t count);

// Profile values along a line (one value per line point, 2 or more
// points): each point (x, y) is projected onto the nearest segment it
// projects onto, and the segment's values are interpolated there. A point
// that projects onto no segment gets 0. Nothing is written for an unusable
// line.
void ProfileValuesAt(size_t count, const LaneFloat3* points, const std::vector<LaneFloat3>& line,
                     const std::vector<float>& values, float* out);
// The same for one point; 0 for an unusable line.
float ProfileValueAt(const LaneFloat3& point, const std::vector<LaneFloat3>& line, const std::vector<float>& values);

// value split by 1 / step: the count of whole steps, the remainder and the
// step (1 for a step within 1e-8 of 0).
LaneStepSplit SplitByStep(double value, double step);
// (a + trunc(trunc(a) * (factor - 1) + 0.9)) * 0.01 with a = 0.01 value.
double CentiValue(double value, double factor);
// Swaps x and y of the first n points of a list of `size` float points
// (x, y, z each); nothing when n exceeds the list.
void SwapXY(float* points, size_t size, size_t n);
// The plane through three points, its normal normalised (left as it is
// when shorter than 1e-4).
LanePlane PlaneFromPoints(const veld::lnds::LaneVec3d& p0, const veld::lnds::LaneVec3d& p1,
                          const veld::lnds::LaneVec3d& p2);
// The inverse of a 4 x 4 matrix by cofactors; false, `out` unchanged, when
// |det| <= 1e-8.
bool InvertMatrix4d(double out[16], const double matrix[16]);
veld::lnds::LaneVec3d BoxHalfExtents(const LaneBox3d& box);

}  // namespace LaneTool
}  // namespace lane
