// Small vector helpers shared by the line mesh builders.
#pragma once

#include <math.h>
#include <stdint.h>

#include "map_base/mesh/line_builder_constants.h"
#include "render/math/math.h"

namespace maco {
namespace line_math {

// Texture sides and modes of LineDistanceAccumulator::texCoordAt.
inline constexpr int32_t kSideLeft = 1;
inline constexpr int32_t kSideRight = 0;
inline constexpr int32_t kTexModeRunning = 0;
// Index tables of a quad over vertices 0-1-2-3 split along 0-2.
inline constexpr uint16_t kFanQuadIndexes[6] = {0, 1, 2, 0, 2, 3};

inline vitrel::Vector3f Normalized(vitrel::Vector3f v) {
  vitrel::Vector3f::Normalize(v);
  return v;
}

// The unit normal normalise((dy, -dx, 0)) of the direction (dx, dy): the
// left side of every line builder.
inline vitrel::Vector3f NormalOf(const vitrel::Vector3f& dir) {
  return Normalized(vitrel::Vector3f(dir.y, -dir.x, 0.0f));
}

// The unit normal (-dy, dx, 0) of the round joins and caps (pointing to the
// right side).
inline vitrel::Vector3f RightNormalOf(const vitrel::Vector3f& unit_dir) {
  return vitrel::Vector3f(-unit_dir.y, unit_dir.x, 0.0f);
}

inline double Cross2(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

inline float Dot2(const vitrel::Vector3f& a, const vitrel::Vector3f& b) { return a.x * b.x + a.y * b.y; }

inline float Length3(const vitrel::Vector3f& v) { return sqrtf(vitrel::Vector3f::Dot(v, v)); }

// v rotated in the xy plane by `angle` (counter-clockwise for a positive
// angle); z 0.
inline vitrel::Vector3f Rotate2(const vitrel::Vector3f& v, double angle) {
  const double c = cos(angle), s = sin(angle);
  return vitrel::Vector3f(static_cast<float>(v.x * c - v.y * s), static_cast<float>(v.x * s + v.y * c), 0.0f);
}

// Fan steps over a turn of `angle` radians: one per pi/8, at least 1.
inline int32_t FanSteps(double angle) {
  int32_t steps = static_cast<int32_t>(angle / kFanStepAngle + kFanStepRoundUp);
  if (steps < 1) steps = 1;
  if (steps > kFanMaxSteps) steps = kFanMaxSteps;
  return steps;
}

}  // namespace line_math
}  // namespace maco
