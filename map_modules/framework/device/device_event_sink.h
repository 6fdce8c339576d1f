// What the EGL life-cycle handlers of a render device tell: the records of
// device and surface events and the receiver of those events. The map
// controller's device event delegate implements the receiver; the device
// message proxy (below the controller) calls it.
//
// onDeviceCreated, onDeviceDestroyed, onSurfaceCreated and onSurfaceDestroyed
// are called on the device's GL thread; onSurfaceChanged,
// onSurfaceSizeUpdate and onDeviceEvent on its logic thread.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/map_device_event.h"

namespace veld {

// Event record of device events.
struct EGLDeviceParam {
  int32_t deviceId = -1;
  int32_t deviceType = 0;
};

// Event record of surface events.
struct EGLSurfaceParam {
  int32_t deviceId = -1;
  int32_t width = 0;
  int32_t height = 0;
  // 0 when the surface has the RGB 5-6-5 format, else 2.
  int32_t colorBits = 2;
  // 1 for a surface creation, 0 for a change, a scale change or a destruction.
  uint8_t isNew = 0;
};

// Event record of the device events a map view posts (its device's id,
// the event's kind and flags, and the view's record).
struct EGLDeviceEventParam {
  int32_t deviceId = -1;
  int32_t kind = 0;
  int32_t flags = 0;
  MapDeviceEventRecord record;
};

class IDeviceEventSink {
 public:
  virtual ~IDeviceEventSink() {}
  virtual void onDeviceCreated(const EGLDeviceParam& param) = 0;
  virtual void onDeviceDestroyed(const EGLDeviceParam& param) = 0;
  virtual void onSurfaceCreated(const EGLSurfaceParam& param) = 0;
  virtual void onSurfaceChanged(const EGLSurfaceParam& param) = 0;
  virtual void onSurfaceDestroyed(const EGLSurfaceParam& param) = 0;
  // After onSurfaceChanged: the device's map views take the new size.
  virtual void onSurfaceSizeUpdate(const EGLSurfaceParam& param) = 0;
  // A device event one of the device's map views posted.
  virtual void onDeviceEvent(const EGLDeviceEventParam& param) { (void)param; }
};

}  // namespace veld
