/*
 * Unpacks a colour by shifting each byte down, masking and scaling it, and moves alpha from the
 * top byte to the last float.
 */
#include "map_base/mesh/color_argb.h"

#include "map_base/mesh/mesh_constants.h"

namespace veld {

namespace {
constexpr int kAlphaShift = 24;
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr uint32_t kByteMask = 0xFF;
}  // namespace

void ColorARGBToFloat4(uint32_t argb, float out[4]) {
  // 0x80FF0000 has red 255 and alpha 128, giving about 0.9996, 0, 0, 0.5018.
  out[0] = static_cast<float>((argb >> kRedShift) & kByteMask) * maco::kColorByteScale;
  out[1] = static_cast<float>((argb >> kGreenShift) & kByteMask) * maco::kColorByteScale;
  out[2] = static_cast<float>(argb & kByteMask) * maco::kColorByteScale;
  out[3] = static_cast<float>((argb >> kAlphaShift) & kByteMask) * maco::kColorByteScale;
}

}  // namespace veld
