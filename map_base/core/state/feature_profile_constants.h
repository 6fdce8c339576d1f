// Numbers of the feature profiles.
#pragma once

#include <stdint.h>

namespace maco {

// Feature types of a profile.
inline constexpr uint32_t kFeatureTypePostProcess = 1;
inline constexpr uint32_t kFeatureTypeRecord2 = 2;

// Record id meaning "no default record".
inline constexpr int32_t kFeatureNoRecordId = -1;

// Range of a new record group, widened by its entries (an empty group keeps
// maximum < minimum and is discarded).
inline constexpr int16_t kFeatureGroupInitialMinLevel = 20;
inline constexpr int16_t kFeatureGroupInitialMaxLevel = 3;

// Levels of a profile's level ranges are clamped to this range.
inline constexpr int32_t kFeatureMinLevel = 0;
inline constexpr int32_t kFeatureMaxLevel = 30;

// Defaults of the global profile values, in message tag order.
inline constexpr float kFeatureGlobalDefaults[8] = {0.5f, 300.0f, 0.2f, 5.0f, 30.0f, 300.0f, 1800.0f, 1800.0f};

// Change code sent to every scene (target -1) after a load.
inline constexpr int32_t kFeatureProfileChangeCode = 53;
inline constexpr int32_t kFeatureProfileChangeTarget = -1;
// Integer engine parameter that counts successful loads.
inline constexpr int32_t kIntStateFeatureProfileLoads = 55;

// Colour unpacking: byte scale and the smallest intensity that scales.
inline constexpr float kFeatureColorByteScale = 0.00392f;
inline constexpr float kFeatureIntensityEpsilon = 1e-8f;

// Clamp range of the type-2 record's tag-27 value.
inline constexpr float kFeatureTag27Min = 0.5f;
inline constexpr float kFeatureTag27Max = 0.9999f;

// Log module and tag of the profile messages.
inline constexpr char kFeatureProfileLogModule[] = "mapcore";
inline constexpr char kFeatureProfileLogTag[] = "style";

}  // namespace maco
