// The offset block of a layer definition: how the route-aware offset moves
// the bubbles of an offset layer (four direction configurations and the
// tuning of the placement), and the global direction configuration the host
// may send.
#pragma once

#include <stdint.h>

namespace veld {

// Direction configuration defaults (density-independent units): field 0 is
// carried only; radius, minimum and maximum horizontal, maximum vertical,
// initial vertical, vertical limit.
inline constexpr int32_t kDirectionConfigDefaults[7] = {15, 150, 15, 25, 65, 0, 25};
// Centred anchors move at most this far vertically by default.
inline constexpr int32_t kDirectionConfigCentredMaxVertical = 20;
inline constexpr int32_t kOffsetDefaultHoldMs = 1000;
inline constexpr int32_t kOffsetDefaultLongHoldMs = 3000;
inline constexpr float kOffsetDefaultOrderTolerance = 0.1f;

// Seven int32 and the override byte, as the host sends them.
struct DirectionConfig {
  int32_t values[7] = {kDirectionConfigDefaults[0], kDirectionConfigDefaults[1], kDirectionConfigDefaults[2],
                       kDirectionConfigDefaults[3], kDirectionConfigDefaults[4], kDirectionConfigDefaults[5],
                       kDirectionConfigDefaults[6]};
  // Non-zero: this configuration replaces every layer's own.
  uint8_t overrideAll = 0;

  int32_t radius() const { return values[1]; }
  int32_t minHorizontal() const { return values[2]; }
  int32_t maxHorizontal() const { return values[3]; }
  int32_t maxVertical() const { return values[4]; }
  int32_t initialVertical() const { return values[5]; }
  int32_t verticalLimit() const { return values[6]; }
};

struct OffsetTuning {
  uint8_t leading = 1;
  uint8_t allowLeftRunningRoute = 0;
  uint8_t alwaysExclude = 0;
  float orderRatioTolerance = kOffsetDefaultOrderTolerance;
  uint8_t excludeInRoute = 0;
  float spare[3] = {0.1f, 0.2f, 0.2f};
  int32_t pairingId = -1;
  uint8_t nearestPosition = 0;
  uint8_t spareByte = 0;
  uint8_t jump = 1;
  uint8_t preferLast = 0;
  int32_t holdTimeMs = kOffsetDefaultHoldMs;
  int32_t longHoldTimeMs = kOffsetDefaultLongHoldMs;
  uint8_t reserved[8] = {};
};

// Side anchor up, side anchor down, centred anchor up, centred anchor down.
enum OffsetDirectionSlot : int32_t {
  kOffsetSideUp = 0,
  kOffsetSideDown = 1,
  kOffsetCentredUp = 2,
  kOffsetCentredDown = 3,
};

struct OffsetConfigBlock {
  OffsetConfigBlock() {
    directions[kOffsetCentredUp].values[4] = kDirectionConfigCentredMaxVertical;
    directions[kOffsetCentredDown].values[4] = kDirectionConfigCentredMaxVertical;
  }
  DirectionConfig directions[4];
  OffsetTuning tuning;
};

}  // namespace veld
