// The process's behaviour-log channel: map-core layers and the views hand
// behaviour records (three texts and two values) to it, and it passes each
// on to the sink the host installed.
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

 private:
  mutable qtk::Mutex m_mutex;
  std::shared_ptr<Sink> m_sink;  // guarded by m_mutex
};

}  // namespace veld
