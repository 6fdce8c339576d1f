// The frames the map controller drives on its devices: the logic frame and
// the render of a device (or of every device), the frame of a host-driven 3D
// integration, the cache clearing, and what the frames keep between them:
// the frame observers, the GPU error and slow-frame counts, the last
// frame-rate report of each device and the first-frame flags.
//
// Threads: a device's logic frame on its logic thread, its render on its GL
// thread; the observers and counts are atomic.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/framework/device/render_device.h"

namespace veld {

class CZvOrvoController;
class IMapFrameObserver;

class MapControllerFrameLoop {
 public:
  explicit MapControllerFrameLoop(CZvOrvoController& controller);
  MapControllerFrameLoop(const MapControllerFrameLoop&) = delete;
  MapControllerFrameLoop& operator=(const MapControllerFrameLoop&) = delete;

  // doLogicalFunction, then doRenderASync.
  void renderDevice(EGLDeviceID deviceId);
  // The logic frame of a device, or of every device for kAllRenderDevices
  // (the device's logic thread).
  void doLogicalFunction(EGLDeviceID deviceId);
  // The render of a device or of every device (the device's GL thread).
  void doRenderASync(EGLDeviceID deviceId);
  // The frame of a host-driven 3D integration: both eyes of a naked-eye
  // device, then the frame once more.
  void doUnity3dRenderMap(EGLDeviceID deviceId);
  void doUnity3dLogical(EGLDeviceID deviceId);
  void doUnity3dRenderASync(EGLDeviceID deviceId);
  // Clears the caches of every bound view; true.
  bool clearCaches();

  // The frame observer of a device (null: none); ids above 8 are ignored.
  void setFrameObserver(EGLDeviceID deviceId, IMapFrameObserver* observer);
  // Every device's observer goes (the controller's destruction).
  void clearFrameObservers();
  // A new device's frame-rate report starts now.
  void restartFrameRateReport(EGLDeviceID deviceId);
  // GPU errors logged so far.
  int32_t getGLErrorLogCount() const { return m_glErrorLogCount.load(std::memory_order_relaxed); }
  // Slow renders in a row so far.
  int32_t getSlowFrameCount() const { return m_slowFrameCount.load(std::memory_order_relaxed); }

 private:
  // The devices a frame call works on.
  int32_t frameDeviceIds(EGLDeviceID deviceId, EGLDeviceID* out);
  IMapFrameObserver* frameObserverOf(EGLDeviceID deviceId) const;
  void notifyRenderEvent(EGLDeviceID deviceId, int32_t event);
  void renderOneDevice(CGLRenderDevice* device, bool single, bool observed);
  void checkGLError(const char* format);
  // Once per process, on systems up to SDK 28: the renderer text of the
  // render system is saved for the main map when none was saved yet.
  void checkRenderString(CGLRenderDevice* device);

  CZvOrvoController& m_controller;
  std::atomic<int32_t> m_slowFrameCount{0};
  bool m_firstLogicFrame = true;
  std::atomic<bool> m_firstRender{true};
  // Last frame-rate report per device (wall clock, microseconds); each is
  // read and written by its device's render only.
  int64_t m_lastFrameRateReport[kMaxRenderDevices];
  std::atomic<int32_t> m_glErrorLogCount{0};
  std::atomic<IMapFrameObserver*> m_frameObservers[kMaxRenderDevices] = {};
};

}  // namespace veld
