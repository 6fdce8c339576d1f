/*
 * Hashes a gradient into a 32-bit key and paints its stops into a row of texels. Both functions
 * take the shorter of the two lists as the stop count, so a position without a colour, or a colour
 * without a position, affects neither result.
 */
#include "lottie/lottie_gradient_ramp.h"

#include <math.h>

#include <algorithm>

#include "lottie/lottie_shape_values.h"

namespace orvo {
namespace lottie {

namespace {

constexpr uint32_t kHashSeed = 1;
constexpr uint32_t kHashFactor = 31;

uint32_t Scaled(float v) {
  const float s = v * kGradientKeyScale;
  // 0.25 scales to 2500. Values that are not finite or do not fit an int32_t give 0, because
  // converting them would be undefined.
  if (!isfinite(s) || s >= 2147483647.0f || s <= -2147483648.0f) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(s));
}

float Clamp01(float v) { return isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f; }

void Store(const Color& c, uint8_t* texel) {
  texel[0] = c.r;
  texel[1] = c.g;
  texel[2] = c.b;
  texel[3] = c.a;
}

}  // namespace

uint32_t GradientRampKey(const GradientRampInput& g) {
  uint32_t h = kHashSeed;
  for (const float v : {g.startX, g.startY, g.endX, g.endY}) h = kHashFactor * h + Scaled(v);
  const size_t count = std::min(g.positions.size(), g.colors.size());
  h = kHashFactor * h + static_cast<uint32_t>(count);
  for (size_t i = 0; i < count; ++i) h = kHashFactor * h + Scaled(g.positions[i]);
  for (size_t i = 0; i < count; ++i) {
    const Color& c = g.colors[i];
    uint32_t ch = kHashSeed;
    for (const uint8_t byte : {c.a, c.r, c.g, c.b}) ch = kHashFactor * ch + byte;
    h = kHashFactor * h + ch;
  }
  return h;
}

bool BuildGradientRamp(const GradientRampInput& g, uint8_t out[kGradientRampBytes]) {
  const size_t count = std::min(g.positions.size(), g.colors.size());
  if (count == 0) return false;
  uint32_t f = 0;
  Color prev = g.colors[0];
  Color last = prev;
  for (size_t i = 0; i < count; ++i) {
    // Stops at 0, 0.5 and 1 land on texels 0, 63 and 127. A stop placed before the previous one is
    // moved up to texel f, so the ramp is never written backwards.
    const float wanted = Clamp01(g.positions[i]) * static_cast<float>(kGradientRampTexels) - 1.0f;
    const uint32_t e = static_cast<uint32_t>(
        std::min(static_cast<float>(kGradientRampTexels - 1), std::max(wanted, static_cast<float>(f))));
    // Stops that share a texel make a hard edge: the later colour takes the texel and starts the
    // next blend.
    if (e == f) {
      Store(g.colors[i], out + f * 4);
      last = g.colors[i];
    } else {
      for (uint32_t l = 0; l <= e - f; ++l) {
        last = BlendColor(prev, g.colors[i], static_cast<float>(l) / static_cast<float>(e - f));
        Store(last, out + (f + l) * 4);
      }
    }
    prev = g.colors[i];
    f = e;
  }
  for (uint32_t t = f; t < kGradientRampTexels; ++t) Store(last, out + t * 4);
  return true;
}

}  // namespace lottie
}  // namespace orvo
