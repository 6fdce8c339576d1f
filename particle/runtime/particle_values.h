// The small value operations of particle parameters: random draws between
// bounds, easing, position-velocity-acceleration motion, normalising and
// the two operations on packed 8-bit RGBA colours (R in the lowest byte).
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"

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

// p + v t + a t^2 / 2.
float Motion(float t, float p, float v, float a);
Vector3 Motion(float t, const Vector3& p, const Vector3& v, const Vector3& a);

// v / |v|, or the X axis for a vector of (almost) no length.
Vector3 Normalize(const Vector3& v);

// Per channel x * y / 255, truncated.
uint32_t MultiplyColours(uint32_t x, uint32_t y);
// Per channel x + (y - x) t, clamped to 0..255 and truncated.
uint32_t LerpColours(uint32_t x, uint32_t y, float t);
// Packs and unpacks the four channels.
uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint8_t ColourChannel(uint32_t colour, int channel);

}  // namespace particle
