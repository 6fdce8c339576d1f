// Small numeric helpers of the runtime state: clamps that map a NaN to the
// lower bound, and the guarded ratio every divisor of the runtime state
// goes through.
#pragma once

#include <math.h>

namespace maco {

inline float ClampFloat(float v, float lo, float hi) {
  if (!(v > lo)) return lo;  // NaN too
  return v < hi ? v : hi;
}

inline double ClampDouble(double v, double lo, double hi) {
  if (!(v > lo)) return lo;
  return v < hi ? v : hi;
}

// Smallest divisor taken as non-zero.
inline constexpr double kRatioEpsilon = 1e-9;

// clamp(num / den, 0, 1) for a positive, finite divisor. A divisor at or
// below zero (or not finite) gives the limit the ratio tends to: 1 when the
// numerator is positive, else 0.
inline double SafeUnitRatio(double num, double den) {
  if (den > kRatioEpsilon && isfinite(den)) return ClampDouble(num / den, 0.0, 1.0);
  return num > 0.0 ? 1.0 : 0.0;
}

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace maco
