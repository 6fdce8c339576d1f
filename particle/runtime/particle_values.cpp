/*
 * Samples and blends particle values: the Draw overloads take their random numbers from the
 * PlayState passed in, so the order of calls matters, while easing, normalising and colour
 * blending depend on their arguments alone.
 */
#include "particle/runtime/particle_values.h"

#include <math.h>

#include "particle/runtime/particle_runtime_constants.h"
#include "particle/runtime/play_state.h"

namespace particle {

// The result is not rounded: bounds 5 and 2 with a random value of 0.5 give 3.5.
float Draw(PlayState& state, const RangeI32& range) {
  return state.RandomRange(static_cast<float>(range.second), static_cast<float>(range.first));
}

float Draw(PlayState& state, const RangeF32& range) { return state.RandomRange(range.second, range.first); }

Vector2 Draw(PlayState& state, const RangeVec2& range) {
  Vector2 v;
  v.x = state.RandomRange(range.second.x, range.first.x);
  v.y = state.RandomRange(range.second.y, range.first.y);
  return v;
}

Vector3 Draw(PlayState& state, const RangeVec3& range) {
  Vector3 v;
  v.x = state.RandomRange(range.second.x, range.first.x);
  v.y = state.RandomRange(range.second.y, range.first.y);
  v.z = state.RandomRange(range.second.z, range.first.z);
  return v;
}

// Coefficients that sum to 1 reach `end` at u = 1; e is not clamped, so a curve may overshoot.
float Easing(const EasingCoefficients& k, float start, float end, float u) {
  const float e = k.c1 * u * u * u + k.c2 * u * u + k.c3 * u;
  return start + e * (end - start);
}

Vector3 Easing(const EasingCoefficients& k, const Vector3& start, const Vector3& end, float u) {
  return Vector3{Easing(k, start.x, end.x, u), Easing(k, start.y, end.y, u), Easing(k, start.z, end.z, u)};
}

Vector3 Normalize(const Vector3& v) {
  const float len = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
  // The negated test also sends a NaN length to the X axis.
  if (!(len > kMinNormalLength)) return Vector3{1.0f, 0.0f, 0.0f};
  return Vector3{v.x / len, v.y / len, v.z / len};
}

uint32_t LerpColours(uint32_t x, uint32_t y, float t) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float a = ColourChannel(x, c);
    const float b = ColourChannel(y, c);
    float v = a + (b - a) * t;
    // NaN (an undefined t) clamps to 0 as well.
    if (!(v > 0.0f)) v = 0.0f;
    // Clamped before the cast, which is undefined for floats out of range; 10 to 20 at t = 0.25
    // gives 12.5, stored as 12.
    if (v > kColourChannelMax) v = kColourChannelMax;
    out |= static_cast<uint32_t>(v) << (8 * c);
  }
  return out;
}

}  // namespace particle
