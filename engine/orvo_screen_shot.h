// The host's screenshot settings of a render device, through the map
// controller's devices facet (its screenshot operations). Every call checks
// its arguments first: a missing controller, a device id outside 0..8, a
// mode outside the shot modes or a parameter the host cannot hand over
// changes nothing and answers false (or 0).
#pragma once

#include <stdint.h>

namespace veld {
class CZvOrvoController;
}  // namespace veld

// The manager parameters the host gives by value.
inline constexpr int32_t kOrvoScreenShotParameterCallbackMethod = 0;
inline constexpr int32_t kOrvoScreenShotParameterCaptureRect = 3;
// Values of the capture rectangle.
inline constexpr int32_t kOrvoScreenShotRectValues = 4;

class OrvoDeviceScreenShot {
 public:
  // The screenshot manager's flag.
  static bool setFlag(veld::CZvOrvoController* controller, int32_t deviceId, uint32_t flag);
  // Shot mode 0 (off), 1 (from the back surface) or 2 (from the front).
  static bool setMode(veld::CZvOrvoController* controller, int32_t deviceId, int32_t mode);
  // The stored shot mode; 0 without such a device.
  static int32_t getState(veld::CZvOrvoController* controller, int32_t deviceId);
  // The method handed to the observer with each shot.
  static bool setCallbackMethod(veld::CZvOrvoController* controller, int32_t deviceId, int32_t method);
  // The region read back: x, y at least 0, width and height at least 1,
  // the far edges within int32.
  static bool setRect(veld::CZvOrvoController* controller, int32_t deviceId, int32_t x, int32_t y, int32_t width,
                      int32_t height);
  // A manager parameter given by values only: the callback method (a) or
  // the capture rectangle (a, b, c, d as for setRect). The parameters that
  // carry the host's objects (observer, cache elements) cannot be handed
  // over by value and are refused.
  static bool setParameter(veld::CZvOrvoController* controller, int32_t parameter, int32_t deviceId, int32_t a,
                           int32_t b, int32_t c, int32_t d);
};
