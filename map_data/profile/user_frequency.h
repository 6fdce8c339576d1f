// How often and how recently the user read each owner data type, as the
// data profiler derives it from the current file statistics and the daily
// history of the last days.
#pragma once

#include <stdint.h>

#include <map>

namespace veld {
namespace mapdata {

struct UserDataTypeInfo {
  int32_t reserved = 0;         // kept 0
  uint32_t lastAccessTime = 0;  // wall seconds
  float frequency = 0;
};
using UserFrequencyTable = std::map<int32_t, UserDataTypeInfo>;

// The frequency every owner type starts from.
constexpr float kBaseUserFrequency = 0.01f;
// Reads older than this many seconds no longer count.
constexpr uint32_t kFrequencyDecaySeconds = 604800;
// The daily history keeps this many days, one slot each.
constexpr int32_t kDailyHistorySlots = 7;
// Bounds of the number of days a frequency looks back.
constexpr int32_t kMinFrequencyDays = 1;
constexpr int32_t kMaxFrequencyDays = 30;

// 1 for a read now, falling linearly to 0 at seven days.
float frequencyDecayRatio(uint32_t ageSeconds);

}  // namespace mapdata
}  // namespace veld
