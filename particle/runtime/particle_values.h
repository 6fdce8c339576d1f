// The small value operations of particle parameters: random draws between
// bounds, easing, position-velocity-acceleration motion, normalising and
// the two operations on packed 8-bit RGBA colours (R in the lowest byte).
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

class PlayState;

// Ranges are stored upper bound first: `first`, then `second`.
struct RangeI32 {
  int32_t first = 0;
  int32_t second = 0;
};
struct RangeF32 {
  float first = 0.0f;
  float second = 0.0f;
};
struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;
};
struct RangeVec2 {
  Vector2 first;
  Vector2 second;
};
struct RangeVec3 {
  Vector3 first;
  Vector3 second;
};

// second + random() * (first - second); vectors draw x, then y, then z.
float Draw(PlayState& state, const RangeI32& range);
float Draw(PlayState& state, const RangeF32& range);
Vector2 Draw(PlayState& state, const RangeVec2& range);
Vector3 Draw(PlayState& state, const RangeVec3& range);

// The easing polynomial e = c1 u^3 + c2 u^2 + c3 u between start and end.
struct EasingCoefficients {
  float c1 = 0.0f;
  float c2 = 0.0f;
  float c3 = 1.0f;
};
float Easing(const EasingCoefficients& k, float start, float end, float u);
Vector3 Easing(const EasingCoefficients& k, const Vector3& start, const Vector3& end, float u);

// p + v t + a t^2 / 2. Inline, as the small colour operations below:
// every particle runs them each update.
inline float Motion(float t, float p, float v, float a) { return p + v * t + 0.5f * a * t * t; }
inline Vector3 Motion(float t, const Vector3& p, const Vector3& v, const Vector3& a) {
  return Vector3{Motion(t, p.x, v.x, a.x), Motion(t, p.y, v.y, a.y), Motion(t, p.z, v.z, a.z)};
}

// v / |v|, or the X axis for a vector of (almost) no length.
Vector3 Normalize(const Vector3& v);

// Per channel x + (y - x) t, clamped to 0..255 and truncated.
uint32_t LerpColours(uint32_t x, uint32_t y, float t);
// Packs and unpacks the four channels.
inline uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
         (static_cast<uint32_t>(a) << 24);
}
inline uint8_t ColourChannel(uint32_t colour, int channel) {
  return static_cast<uint8_t>((colour >> (8 * channel)) & 0xFFu);
}

// Per channel x * y / 255, truncated.
inline uint32_t MultiplyColours(uint32_t x, uint32_t y) {
  // White changes nothing; it is the common inherited colour.
  if (y == kColourWhite) return x;
  if (x == kColourWhite) return y;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    // The product of two bytes divided by 255 in integers truncates as the
    // floating-point quotient does: its fraction is at least 1/255.
    const uint32_t v = static_cast<uint32_t>(ColourChannel(x, c)) * ColourChannel(y, c) / kColourChannelMaxInt;
    out |= v << (8 * c);
  }
  return out;
}

}  // namespace particle
