/*
 * Builds a one-texel-wide RGBA strip of one dash and its gap from each row centre's distance to
 * the middle of the paint.
 */
#include "map_lane/render/draw/lane_line_texture.h"

#include <math.h>

namespace lane {

namespace {

constexpr uint8_t kTexelFull = 0xFF;
constexpr uint8_t kTexelClear = 0x00;
constexpr uint32_t kAlphaByte = 3;

}  // namespace

LaneLineTexels LaneLinePatternTexels(float gapShare) {
  const double gap = isfinite(gapShare) && gapShare >= 0.0f && gapShare < 1.0f ? static_cast<double>(gapShare)
                                                                               : kLaneLineDefaultGapShare;
  const double halfPaint = (1.0 - gap) / 2.0;
  LaneLineTexels texels{};
  for (uint32_t row = 0; row < kLaneLineTextureRows; ++row) {
    // The distance from the paint's middle, around the period.
    double d = fabs((row + 0.5) / kLaneLineTextureRows - kLaneLinePaintCentre);
    // Wraps the distance so that paint can cross v = 0: a gap of 0.45 makes half the paint 0.275,
    // so rows 31 and 0 to 16 are opaque and 17 to 30 clear.
    d = fmin(d, 1.0 - d);
    const bool paint = d < halfPaint;
    uint8_t* texel = &texels[row * kLaneTexelBytes];
    for (uint32_t c = 0; c < kAlphaByte; ++c) texel[c] = kTexelFull;
    texel[kAlphaByte] = paint ? kTexelFull : kTexelClear;
  }
  return texels;
}

}  // namespace lane
