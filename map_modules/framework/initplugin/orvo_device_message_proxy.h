// The device message proxy: carries out the device messages of the devices
// facet on a render device's GL thread. It makes the EGL context when a
// device is created, makes, resizes and drops the window surface when the
// host's window comes, changes and goes, tears the device down and applies
// a new context scale; after each step it tells the device event sink, and
// hands size changes to the device's logic thread, where the sink updates
// the device's map views.
//
// Threads: the surface and device handlers run on the device's GL thread
// (the devices facet calls them there or posts them there);
// doProcessContextScaleChanged runs on its caller's thread. The sink is set
// on every device creation and read by the handlers (atomic; not owned).
// One proxy serves every device of the controller; it keeps no per-device
// state.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/framework/device/device_event_sink.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/surface_attr.h"
#include "render/base/ref_counted.h"

namespace veld {

// Colour-bits code of a surface event: 0 for an RGB 5-6-5 surface, else 2.
inline constexpr int32_t kSurfaceColorBits565 = 0;
inline constexpr int32_t kSurfaceColorBitsOther = 2;
// Device type of a device event when the render system is not known.
inline constexpr int32_t kDeviceTypeUnknown = -1;
// Longest wait for the logic thread's map-view tasks of a device being
// destroyed (milliseconds).
inline constexpr uint32_t kViewTasksWaitMillis = 10000;
// Waits above this are logged with their cost (milliseconds).
inline constexpr int64_t kViewTasksWaitLogMillis = 100;

// Slice of the waits for a device's map-view tasks (milliseconds).
inline constexpr uint32_t kViewTasksPollMillis = 5;

// Waits until the logic thread of `device` has no map-view initialisation
// or destruction task left and no detached view is still being torn down;
// false when that did not happen within `timeoutMs`. Never call it on the
// device's logic thread.
bool WaitViewTasksFinished(CGLRenderDevice* device, uint32_t timeoutMs);

// The device type of a device-created event for the render-system version
// of the device's render system and its GLES2-warning switch.
int32_t DeviceTypeOfRenderSystem(int32_t renderSystemVersion, bool gles2Warning);

class OrvoDeviceMessageProxy : public vitrel::RefCounted {
 public:
  OrvoDeviceMessageProxy();
  ~OrvoDeviceMessageProxy() override;
  OrvoDeviceMessageProxy(const OrvoDeviceMessageProxy&) = delete;
  OrvoDeviceMessageProxy& operator=(const OrvoDeviceMessageProxy&) = delete;

  // GL thread. A null device returns at once.
  virtual void doProcessEGLDeviceDestroyed(const RenderDeviceWrap& device);
  virtual void doProcessEGLSurfaceDestroyed(const RenderDeviceWrap& device);
  virtual void doProcessEGLDeviceCreated(const RenderDeviceWrap& device, SurfaceAttr& surface);
  virtual void doProcessEGLSurfaceCreated(const RenderDeviceWrap& device, SurfaceAttr& surface);
  virtual void doProcessEGLSurfaceChanged(const RenderDeviceWrap& device, SurfaceAttr& surface);
  // The caller's thread: stores the effective scale in the device and hands
  // the views an unchanged-size surface change on the logic thread.
  virtual void doProcessContextScaleChanged(const RenderDeviceWrap& device, float scale);

  // The receiver of the events (null: none; not owned).
  void setDeviceEventSink(IDeviceEventSink* sink) { m_sink.store(sink, std::memory_order_release); }
  IDeviceEventSink* getDeviceEventSink() const { return m_sink.load(std::memory_order_acquire); }

  // The device type a device-created event of `device` carries.
  static int32_t deviceTypeOf(CGLRenderDevice* device);

 private:
  // The surface event for the device's views, on the device's logic thread
  // (at once when the caller is there, else posted).
  void handToLogicThread(const RenderDeviceWrap& device, const EGLSurfaceParam& param);
  // The logic side of a surface event.
  void deliverSurfaceChange(const EGLSurfaceParam& param);
  static int32_t colorBitsOf(CGLRenderDevice* device);

  std::atomic<IDeviceEventSink*> m_sink{nullptr};
};

using IDeviceMessageProxyWrap = vitrel::SmartPtr<OrvoDeviceMessageProxy>;

}  // namespace veld
