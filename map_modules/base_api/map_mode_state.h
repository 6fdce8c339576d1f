// Map mode, time and state of a view, with the force flag that makes a
// change apply even when the triple did not change.
#pragma once

#include <stdint.h>

namespace veld {

struct MapModeState {
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
  bool force = false;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
};

// Two mode states differ when their mode, time or state differ; the flag
// bytes are not compared.
inline bool operator==(const MapModeState& a, const MapModeState& b) {
  return a.mode == b.mode && a.time == b.time && a.state == b.state;
}
inline bool operator!=(const MapModeState& a, const MapModeState& b) { return !(a == b); }

}  // namespace veld
