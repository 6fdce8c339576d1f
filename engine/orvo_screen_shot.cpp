// The screen-shot interface's reading into a receiver's memory, for
// providers that only make screen shots of their own; the host's screenshot
// settings of a render device.
#include "engine/orvo_screen_shot.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/orvo_engine_interfaces.h"
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"

OrvoScreenShot IOrvoScreenShotProvider::getScreenShotInto(double x, double y, double width, double height,
                                                          IOrvoScreenShotSink* sink) {
  // Returning before a shot is taken leaves no pixels to free.
  if (sink == nullptr) return OrvoScreenShot();
  // The shot's pixels now belong to this function, so every path from here on must reach the free
  // at the end.
  OrvoScreenShot shot = getScreenShot(x, y, width, height);
  OrvoScreenShot copied;
  if (shot.pixels != nullptr && shot.valid != 0 && shot.width > 0 && shot.height > 0) {
    // The record's own size must hold the pixels it names.
    const uint64_t bytes = static_cast<uint64_t>(shot.width) * static_cast<uint64_t>(shot.height) * 4u;
    size_t capacity = 0;
    // The sink is asked only when the shot's own size covers its dimensions: 100 x 50 needs 20000
    // bytes, and a shot with size 19999 is refused without a reserve. The 64-bit product cannot
    // wrap, since two int32 maxima times 4 stay below 2^64.
    uint8_t* out = bytes <= shot.size ? sink->reserve(shot.width, shot.height, &capacity) : nullptr;
    if (out != nullptr && bytes <= capacity) {
      memcpy(out, shot.pixels, static_cast<size_t>(bytes));
      copied.valid = 1;
      // The narrowing loses nothing, because `bytes` was found to be no larger than the 32-bit
      // `shot.size`.
      copied.size = static_cast<uint32_t>(bytes);
      copied.width = shot.width;
      copied.height = shot.height;
    }
  }
  // Also reached when the shot was empty or refused; free accepts null.
  free(shot.pixels);
  return copied;
}

// ---------------------------------------------------------------------------
// A device's screenshot settings

static_assert(kOrvoScreenShotParameterCallbackMethod == veld::kBLGLParameterCallbackMethod, "same parameter");
// setParameter switches on the host-side constants, so the build must stop if they drift from the
// engine's numbers.
static_assert(kOrvoScreenShotParameterCaptureRect == veld::kBLGLParameterCaptureRect, "same parameter");

namespace {

// The devices facet's screenshot operations, when the controller holds a
// live device of `deviceId`; null otherwise.
veld::IDeviceScreenShotOperator* ScreenShotFacetOf(veld::CZvOrvoController* controller, int32_t deviceId) {
  // The range is tested before the device lookup, which therefore sees only ids from 0 to
  // kMaxRenderDevices - 1.
  if (controller == nullptr || deviceId < 0 || deviceId >= veld::kMaxRenderDevices) return nullptr;
  veld::CDevicesOperatorImpl* devices = controller->getDevicesOperator();
  if (devices == nullptr || controller->getDevicesManager().GetDevice(deviceId) == nullptr) return nullptr;
  return devices->getScreenShotOperator();
}

bool ScreenShotRectValid(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Comparing with INT32_MAX - x avoids the overflow that x + width could cause; x >= 0 is tested
  // first, so the subtraction cannot overflow either. With x = 10, a width of INT32_MAX - 10
  // passes and one more fails.
  return x >= 0 && y >= 0 && width > 0 && height > 0 && width <= INT32_MAX - x && height <= INT32_MAX - y;
}

}  // namespace

// Like the other setters, this looks the operations up afresh on each call. True means the value
// was handed to them, false that there was no live device to take it.
bool OrvoDeviceScreenShot::setFlag(veld::CZvOrvoController* controller, int32_t deviceId, uint32_t flag) {
  veld::IDeviceScreenShotOperator* shots = ScreenShotFacetOf(controller, deviceId);
  if (shots == nullptr) return false;
  shots->setScreenShotFlag(deviceId, flag);
  return true;
}

bool OrvoDeviceScreenShot::setMode(veld::CZvOrvoController* controller, int32_t deviceId, int32_t mode) {
  // Checked before the cast, so only these three values ever become a ScreenShotMode.
  if (mode != veld::kScreenShotOff && mode != veld::kScreenShotBack && mode != veld::kScreenShotFront) return false;
  veld::IDeviceScreenShotOperator* shots = ScreenShotFacetOf(controller, deviceId);
  if (shots == nullptr) return false;
  shots->setScreenShotMode(deviceId, static_cast<veld::ScreenShotMode>(mode));
  return true;
}

int32_t OrvoDeviceScreenShot::getState(veld::CZvOrvoController* controller, int32_t deviceId) {
  veld::IDeviceScreenShotOperator* shots = ScreenShotFacetOf(controller, deviceId);
  // A missing device gives the same answer as one whose state is off.
  return shots != nullptr ? shots->getScreenShotState(deviceId) : veld::kScreenShotOff;
}

bool OrvoDeviceScreenShot::setCallbackMethod(veld::CZvOrvoController* controller, int32_t deviceId, int32_t method) {
  veld::IDeviceScreenShotOperator* shots = ScreenShotFacetOf(controller, deviceId);
  if (shots == nullptr) return false;
  shots->setScreenShotCallbackMethod(deviceId, method);
  return true;
}

bool OrvoDeviceScreenShot::setRect(veld::CZvOrvoController* controller, int32_t deviceId, int32_t x, int32_t y,
                                   int32_t width, int32_t height) {
  if (!ScreenShotRectValid(x, y, width, height)) return false;
  veld::IDeviceScreenShotOperator* shots = ScreenShotFacetOf(controller, deviceId);
  if (shots == nullptr) return false;
  shots->setScreenShotRect(deviceId, x, y, width, height);
  return true;
}

// Here `parameter` comes before `deviceId`, unlike in the setters it calls. The callback method
// uses only `a`; the capture rectangle takes `a` to `d` as x, y, width and height. An unknown
// parameter changes nothing and answers false.
bool OrvoDeviceScreenShot::setParameter(veld::CZvOrvoController* controller, int32_t parameter, int32_t deviceId,
                                        int32_t a, int32_t b, int32_t c, int32_t d) {
  switch (parameter) {
    case kOrvoScreenShotParameterCallbackMethod:
      return setCallbackMethod(controller, deviceId, a);
    case kOrvoScreenShotParameterCaptureRect:
      return setRect(controller, deviceId, a, b, c, d);
    default:
      return false;
  }
}
