// The device event that empties the background caches of the map views of
// one render device. The map controller makes it (device-event kind 1) and
// runs it on the device's logic thread. It acts only on a device whose
// logic and GL threads are one thread (it makes the EGL context current
// there).
#pragma once

#include <stdint.h>

#include "map_modules/framework/device/render_device.h"

namespace veld {

class CZvOrvoController;

// Kind of device event that clears the background caches.
inline constexpr int32_t kDeviceEventClearBackgroundCache = 1;
// Views one event clears at most.
inline constexpr int32_t kClearCacheMaxViews = 8;

class CMapClearBackGroundCacheEvent {
 public:
  // `controller` is not owned and outlives the event.
  CMapClearBackGroundCacheEvent(CZvOrvoController* controller, uint32_t deviceId)
      : m_controller(controller), m_deviceId(deviceId) {}
  virtual ~CMapClearBackGroundCacheEvent() {}
  CMapClearBackGroundCacheEvent(const CMapClearBackGroundCacheEvent&) = delete;
  CMapClearBackGroundCacheEvent& operator=(const CMapClearBackGroundCacheEvent&) = delete;

  // Returns the number of views whose cache was cleared.
  virtual int32_t run();

  uint32_t getDeviceId() const { return m_deviceId; }

 protected:
  // Clears one view's background cache; false when the view could not.
  // The view's clear of its background cache (CMapView::clearBackgroundCache);
  // true when it took it.
  virtual bool clearViewBackgroundCache(CMapView* view);

 private:
  CZvOrvoController* m_controller;
  uint32_t m_deviceId;
};

}  // namespace veld
