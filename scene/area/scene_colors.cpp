#include "scene/area/scene_colors.h"

namespace veld {

namespace {
constexpr float kColorByteMax = 255.0f;
constexpr float kColorCarryLimit = 16777215.0f;

uint32_t ChannelOf(float v) {
  const float scaled = v * kColorByteMax;
  // NaN and negatives are 0; the bound keeps the conversion defined.
  if (!(scaled > 0.0f)) return 0;
  return static_cast<uint32_t>(scaled < kColorCarryLimit ? scaled : kColorCarryLimit);
}
}  // namespace

uint32_t PackColorArgb(const float rgba[4]) {
  return ChannelOf(rgba[3]) * (1u << 24) + ChannelOf(rgba[0]) * (1u << 16) + ChannelOf(rgba[1]) * (1u << 8) +
         ChannelOf(rgba[2]);
}

}  // namespace veld
