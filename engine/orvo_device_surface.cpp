#include "engine/orvo_device_surface.h"

#include <mutex>

#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/log.h"
#include "platform/native_window.h"

namespace {

constexpr char kDeviceSurfaceTag[] = "device";

// The window each device slot has attached, with the reference the slot
// holds on it (and the controller whose device it is: a slot's window of
// another controller is not this one's to release).
struct AttachedWindow {
  veld::CZvOrvoController* controller = nullptr;
  platform::NativeWindow* window = nullptr;
};

std::mutex g_attachedMutex;
AttachedWindow g_attached[veld::kMaxRenderDevices];

bool SurfaceSizeValid(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= platform::kNativeWindowMaxDimension &&
         height <= platform::kNativeWindowMaxDimension;
}

veld::CDevicesOperatorImpl* DevicesOf(veld::CZvOrvoController* controller, int32_t deviceId) {
  if (controller == nullptr || deviceId < 0 || deviceId >= veld::kMaxRenderDevices) return nullptr;
  if (controller->getDevicesManager().GetDevice(deviceId) == nullptr) return nullptr;
  return controller->getDevicesOperator();
}

veld::SurfaceAttr WindowSurface(int32_t deviceId, platform::NativeWindow* window, int32_t width, int32_t height) {
  veld::SurfaceAttr surface;
  surface.nativeWindow = reinterpret_cast<int64_t>(window);
  surface.width = width;
  surface.height = height;
  surface.deviceId = deviceId;
  return surface;
}

// Hands `window` to the device of the slot through `hand` (the facet call,
// which returns once the GL thread took it or its wait ran out) with a
// reference of the slot's on it, and keeps that reference for as long as
// the window is attached. Null: the device lets its window go. The window
// it replaces is released only once the device has let it go: after a
// failed hand-over the GL thread may still use it, and its reference is
// kept (never freed, which is safe).
template <class Hand>
bool HandOver(veld::CZvOrvoController* controller, int32_t deviceId, platform::NativeWindow* window, Hand hand) {
  bool taken = false;
  if (window != nullptr) {
    std::lock_guard<std::mutex> lock(g_attachedMutex);
    const AttachedWindow& slot = g_attached[deviceId];
    if (slot.controller != controller || slot.window != window) {
      platform::NativeWindowAcquire(window);
      taken = true;
    }
  }
  const bool done = hand();
  platform::NativeWindow* released = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_attachedMutex);
    AttachedWindow& slot = g_attached[deviceId];
    // The same window handed again keeps its one reference.
    if (done && slot.controller == controller && (taken || window == nullptr)) released = slot.window;
    if (taken) {
      slot.controller = controller;
      slot.window = window;
    } else if (window == nullptr && done && slot.controller == controller) {
      slot = AttachedWindow();
    }
  }
  platform::NativeWindowRelease(released);
  return done;
}

}  // namespace

bool OrvoDeviceSurface::attach(veld::CZvOrvoController* controller, int32_t deviceId, platform::NativeWindow* window,
                               int32_t width, int32_t height) {
  veld::CDevicesOperatorImpl* devices = DevicesOf(controller, deviceId);
  if (devices == nullptr || window == nullptr || !SurfaceSizeValid(width, height)) {
    platform::LogPrint(platform::kLogError, kDeviceSurfaceTag, "attach: device %d window %p %dx%d refused", deviceId,
                       static_cast<void*>(window), width, height);
    return false;
  }
  return HandOver(controller, deviceId, window, [&]() {
    return devices->attachRenderTargetToDevice(deviceId, WindowSurface(deviceId, window, width, height));
  });
}

bool OrvoDeviceSurface::resize(veld::CZvOrvoController* controller, int32_t deviceId, platform::NativeWindow* window,
                               int32_t width, int32_t height) {
  veld::CDevicesOperatorImpl* devices = DevicesOf(controller, deviceId);
  if (devices == nullptr || window == nullptr || !SurfaceSizeValid(width, height)) {
    platform::LogPrint(platform::kLogError, kDeviceSurfaceTag, "resize: device %d window %p %dx%d refused", deviceId,
                       static_cast<void*>(window), width, height);
    return false;
  }
  return HandOver(controller, deviceId, window, [&]() {
    return devices->deviceSizeChanged(deviceId, WindowSurface(deviceId, window, width, height));
  });
}

bool OrvoDeviceSurface::detach(veld::CZvOrvoController* controller, int32_t deviceId) {
  veld::CDevicesOperatorImpl* devices = DevicesOf(controller, deviceId);
  if (devices == nullptr) return false;
  return HandOver(controller, deviceId, nullptr, [&]() { return devices->detachRenderTargetFromDevice(deviceId); });
}
