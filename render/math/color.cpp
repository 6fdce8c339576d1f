/*
 * Splits a packed colour into scaled floats, moving alpha from the top byte to the last slot.
 */
#include "render/math/color.h"

namespace veld {

namespace {

constexpr uint32_t kByteMask = 0xFFu;
constexpr uint32_t kAlphaShift = 24;
constexpr uint32_t kRedShift = 16;
constexpr uint32_t kGreenShift = 8;

}  // namespace

void ColorARGBToVector4f(uint32_t argb, float out[4]) {
  // 0x80FF0000 comes out as (0.9996, 0, 0, 0.50176).
  out[0] = static_cast<float>((argb >> kRedShift) & kByteMask) * kColorByteScale;
  out[1] = static_cast<float>((argb >> kGreenShift) & kByteMask) * kColorByteScale;
  out[2] = static_cast<float>(argb & kByteMask) * kColorByteScale;
  out[3] = static_cast<float>((argb >> kAlphaShift) & kByteMask) * kColorByteScale;
}

}  // namespace veld
