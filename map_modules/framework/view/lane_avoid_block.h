// Lane-avoid state of a map view: a mutex and zeroed state, created with the
// view.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/lock.h"

namespace veld {

// Placeholder: a mutex and zeroed state that nothing reads; no lane-avoid
// processing yet.
class LaneAvoidBlock {
 public:
  LaneAvoidBlock() {}
  ~LaneAvoidBlock() { VELD_LOGI("lifecycle", "[this=%p]~LaneAvoidBlock", this); }
  LaneAvoidBlock(const LaneAvoidBlock&) = delete;
  LaneAvoidBlock& operator=(const LaneAvoidBlock&) = delete;

  qtk::Mutex& mutex() { return m_mutex; }

 private:
  qtk::Mutex m_mutex;
  int64_t m_state[4] = {0, 0, 0, 0};
};

}  // namespace veld
