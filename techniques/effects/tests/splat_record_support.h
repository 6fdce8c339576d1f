// Splat records for the tests of the Gaussian splat technique and its depth
// sort: a splat's fields packed into the six words of the data texture the
// way the vertex stage reads them, and the half-float rounding of its
// fields.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace vitrel {
namespace splat_test {

// A float as a half (round to nearest even; tiny values flush to zero).
inline uint16_t ToHalf(float f) {
  uint32_t bits = 0;
  memcpy(&bits, &f, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu) - 127 + 15;
  const uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return static_cast<uint16_t>(sign);
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  uint32_t h = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u) != 0)) ++h;
  return static_cast<uint16_t>(h);
}
inline float FromHalf(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const double m = h & 0x3FF;
  const double v = exponent == 0 ? ldexp(m, -24) : ldexp(1024 + m, exponent - 25);
  return static_cast<float>((h & 0x8000u) != 0 ? -v : v);
}
inline float Halved(float f) { return FromHalf(ToHalf(f)); }
inline uint32_t HalfPair(float lo, float hi) {
  return static_cast<uint32_t>(ToHalf(lo)) | (static_cast<uint32_t>(ToHalf(hi)) << 16);
}

struct Splat {
  float x, y, z;           // centre relative to the tile origin
  int r, g, b, a;          // 4-bit colour channels
  int column, row, level;  // tile word
  float c00, c01, c02, c11, c12, c22;
};

// The six words of a splat's record, as the data texture stores them.
inline void AppendRecord(const Splat& s, std::vector<uint32_t>* words) {
  const uint32_t colour = static_cast<uint32_t>(s.r | (s.g << 4) | (s.b << 8) | (s.a << 12));
  words->push_back(HalfPair(s.x, s.y));
  words->push_back(static_cast<uint32_t>(ToHalf(s.z)) | (colour << 16));
  words->push_back(static_cast<uint32_t>(s.column | (s.row << 7) | (s.level << 14)));
  words->push_back(HalfPair(s.c00, s.c01));
  words->push_back(HalfPair(s.c02, s.c11));
  words->push_back(HalfPair(s.c12, s.c22));
}

}  // namespace splat_test
}  // namespace vitrel
