// Behaviour tracking of the map: the behaviour-log messages of the
// statistics (map generation and show-map records), which this engine
// writes to its log.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class EventTrackManager {
 public:
  // A fluency record of the view `engineId` (map generation).
  static void SendGenerateMapInfo(int32_t engineId, const std::string& text);
  // The show-map record of the view `engineId`.
  static void SendShowMapInfo(int32_t engineId, const std::string& text);
  // The common tail of the behaviour-log messages; delivers nothing.
  static void onSendBehaviorLog(int32_t engineId, int32_t channel);
};

// Behaviour-log channel of the statistics messages.
inline constexpr int32_t kBehaviorLogChannel = 1;

}  // namespace veld
