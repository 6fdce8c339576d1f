// The host's performance-schedule service: it rates the device and, while the
// app runs, tells each module to step its effort up or down with schedule
// messages (JSON texts with "actionGroup", "actionId", "actionName" and an
// optional "mapviewid"), and it hears back once a module applied an action.
//
// Threads: the service calls a handler on a thread of its own; the map calls
// the service's completion from its logic threads. Neither side owns the
// other.
#pragma once

#include <stdint.h>

namespace orvo_app {

// The host's service, as the map uses it.
class IPerfSchedule {
 public:
  virtual ~IPerfSchedule() = default;
  // The action of `actionId` was applied.
  virtual void OnPerfScheduleDone(int32_t actionId) = 0;
};

// A module's receiver of schedule messages.
class IPerfScheduleHandler {
 public:
  virtual ~IPerfScheduleHandler() = default;
  // `json` is the message text (may be null); `code` is the service's own.
  virtual void OnPerfSchedule(int32_t code, const char* json) = 0;
};

}  // namespace orvo_app
