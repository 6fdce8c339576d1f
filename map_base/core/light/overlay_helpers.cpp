/*
 * Computes an axis-aligned box around 2D points and unpacks a packed colour into floats, with no
 * state shared between the two.
 */
#include "map_base/core/light/overlay_helpers.h"

#include <algorithm>

#include "map_base/core/light/light_style_constants.h"

namespace veld {

namespace {

constexpr uint32_t kByteMask = 0xFFu;
constexpr uint32_t kAlphaShift = 24;
constexpr uint32_t kRedShift = 16;
constexpr uint32_t kGreenShift = 8;

}  // namespace

RectD CalcPointsBound(const PointD* points, size_t count) {
  if (points == nullptr || count == 0) return RectD();
  // Seeding from the first point keeps the origin out of the box: the single point (5, 7) gives 5,
  // 7, 5, 7, not a box from 0.
  RectD r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < count; ++i) {
    r.minX = std::min(r.minX, points[i].x);
    r.minY = std::min(r.minY, points[i].y);
    r.maxX = std::max(r.maxX, points[i].x);
    r.maxY = std::max(r.maxY, points[i].y);
  }
  return r;
}

void ColorARGBToVector4f(uint32_t argb, float out[4]) {
  // A full byte gives 255 * 0.00392 = 0.9996, slightly under 1.
  out[0] = static_cast<float>((argb >> kRedShift) & kByteMask) * maco::kLightStyleColorScale;
  out[1] = static_cast<float>((argb >> kGreenShift) & kByteMask) * maco::kLightStyleColorScale;
  out[2] = static_cast<float>(argb & kByteMask) * maco::kLightStyleColorScale;
  out[3] = static_cast<float>((argb >> kAlphaShift) & kByteMask) * maco::kLightStyleColorScale;
}

}  // namespace veld
