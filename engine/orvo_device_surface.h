// The host's window callbacks of a render device, through the map
// controller's devices facet: the window created (attach), changed (resize)
// and destroyed (detach). Each returns once the device's GL thread handled
// the window, or the facet's bounded wait ran out; none may be called on
// that GL thread's behalf from a task it runs. A missing controller, a
// device id outside 0..8, a device that does not exist, a null window or a
// size outside 1..kNativeWindowMaxDimension changes nothing and answers
// false.
//
// While attached, the device holds a reference to the window: the host may
// let its own go.
#pragma once

#include <stdint.h>

namespace platform {
struct NativeWindow;
}  // namespace platform

namespace veld {
class CZvOrvoController;
}  // namespace veld

class OrvoDeviceSurface {
 public:
  static bool attach(veld::CZvOrvoController* controller, int32_t deviceId, platform::NativeWindow* window,
                     int32_t width, int32_t height);
  // The attached window at a new size (`window` must be the attached one).
  static bool resize(veld::CZvOrvoController* controller, int32_t deviceId, platform::NativeWindow* window,
                     int32_t width, int32_t height);
  static bool detach(veld::CZvOrvoController* controller, int32_t deviceId);
};
