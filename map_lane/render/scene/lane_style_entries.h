// The lane style records of a lane scene as the geometry builder reads
// them: per style key (main key, sub key) the records of style levels 17 to
// 20, each with its grade byte and two values.
#pragma once

#include <stdint.h>

namespace lane {

inline constexpr int32_t kLaneStyleFirstLevel = 17;
inline constexpr int32_t kLaneStyleLastLevel = 20;
inline constexpr int32_t kLaneStyleLevelCount = kLaneStyleLastLevel - kLaneStyleFirstLevel + 1;

struct LaneStyleLevel {
  bool present = false;
  uint8_t grade = 0;
  float values[2] = {0.0f, 0.0f};
};

struct LaneStyleEntry {
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  LaneStyleLevel levels[kLaneStyleLevelCount];

  // The record of a style level (17 to 20).
  const LaneStyleLevel& level(int32_t styleLevel) const { return levels[styleLevel - kLaneStyleFirstLevel]; }
  LaneStyleLevel& level(int32_t styleLevel) { return levels[styleLevel - kLaneStyleFirstLevel]; }
};

}  // namespace lane
