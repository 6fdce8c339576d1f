// Device events: records a map view hands to its render device's event
// channel (CMapView::postDeviceEvent), which the device passes on to the
// receiver of its events on its logic thread.
#pragma once

#include <stdint.h>

#include <functional>

namespace veld {

// Kind of the device event of the scenic HD map state.
inline constexpr int32_t kDeviceEventKindScenicHDMap = 1;
// The number the scenic HD map event carries.
inline constexpr int32_t kDeviceEventScenicHDMapNumber = 1;

// The record of a device event: a number naming what changed, the engine id
// of the view it is about and the value.
struct MapDeviceEventRecord {
  int32_t number = 0;
  int32_t engineId = 0;
  int32_t value = 0;
};

// Told once whether the event reached the device's receiver (false: the
// device went first, or has no receiver).
using MapDeviceEventDone = std::function<void(bool delivered)>;

}  // namespace veld
