// The colour ramps that gradients are drawn with: 128 texels of RGBA from
// the stops of a gradient, and the key under which the texture manager
// caches a ramp (positions within 0.0001 share one).
#pragma once

#include <stdint.h>

#include <vector>

#include "lottie/lottie_composition.h"

namespace orvo {
namespace lottie {

inline constexpr uint32_t kGradientRampTexels = 128;
inline constexpr uint32_t kGradientRampBytes = kGradientRampTexels * 4;
inline constexpr float kGradientKeyScale = 10000.0f;

struct GradientRampInput {
  float startX = 0.0f;
  float startY = 0.0f;
  float endX = 0.0f;
  float endY = 0.0f;
  std::vector<float> positions;
  std::vector<Color> colors;
};

// The cache key of a ramp; arithmetic wraps at 32 bits.
uint32_t GradientRampKey(const GradientRampInput& gradient);
// 512 bytes of red, green, blue, alpha; false (nothing written) without
// stops. Positions are clamped to [0, 1], so no stop writes past the last
// texel; stops beyond the colours are not read.
bool BuildGradientRamp(const GradientRampInput& gradient, uint8_t out[kGradientRampBytes]);

}  // namespace lottie
}  // namespace orvo
