// Behaviour tracking of the map: the process's behaviour-log channel, to
// which map-core layers and the views hand behaviour records (three texts
// and two values) and which passes each on to the sink the host installed,
// and the statistics messages (map generation and show-map records), which
// this engine writes to its log.
//
// Threads: any (one lock; the sink is called outside it).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "qtk/lock.h"

namespace veld {

// One behaviour record.
struct BehaviorLogRecord {
  int32_t engineId = 0;
  std::string first;
  std::string second;
  std::string third;
  int32_t valueA = 0;
  int32_t valueB = 0;
};

class EventTrackManager {
 public:
  using Sink = std::function<void(const BehaviorLogRecord& record)>;

  static EventTrackManager& Instance();

  // The host's sink (empty: none; records are then dropped).
  void setSink(Sink sink);
  // Hands the record to the sink; false when none is installed.
  // Placeholder: the engine has no behaviour-log uploader of its own; only
  // an installed sink receives records.
  bool onSendBehaviorLog(int32_t engineId, const std::string& first, const std::string& second,
                         const std::string& third, int32_t valueA, int32_t valueB);

  // A fluency record of the view `engineId` (map generation).
  static void SendGenerateMapInfo(int32_t engineId, const std::string& text);
  // The show-map record of the view `engineId`.
  static void SendShowMapInfo(int32_t engineId, const std::string& text);
  // The common tail of the statistics messages; delivers nothing.
  static void onSendBehaviorLog(int32_t engineId, int32_t channel);

 private:
  mutable qtk::Mutex m_mutex;
  std::shared_ptr<Sink> m_sink;  // guarded by m_mutex
};

// Behaviour-log channel of the statistics messages.
inline constexpr int32_t kBehaviorLogChannel = 1;

}  // namespace veld
