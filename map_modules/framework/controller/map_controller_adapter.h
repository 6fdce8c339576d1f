// A flat set of operations over the map controller, its devices facet and
// its render operator: initialise and uninitialise, create and destroy a
// render device with its render target, pause and resume rendering, create
// and destroy a map view. A new device starts paused; a device id of -1
// means every device to pause and resume.
//
// Threads: those of the controller calls it forwards to. The controller
// owns the adapter (made at the end of initialize, deleted by
// unInitialize).
#pragma once

#include <stdint.h>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/config/map_env.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/surface_attr.h"
#include "render/base/ref_counted.h"

namespace orvo_app {
class IResourceLoader;
}  // namespace orvo_app

namespace orvo_app {
class IPerfSchedule;
}  // namespace orvo_app
namespace data_engine {
class DataProvider;
}  // namespace data_engine

namespace veld {

class CZvOrvoController;
class CMapView;
class IEGLDeviceEventObserver;
class IMapViewObserver;
class IMapViewProxy;
struct MapViewCreateParam;

// Pause and resume trace id of the adapter's calls.
inline constexpr int32_t kAdapterPauseTraceId = -1;
// The device id that stands for every device.
inline constexpr EGLDeviceID kAdapterAllDevices = -1;

struct MapControllerAdapterInit {
  // Handed to the controller once it is initialised (not owned).
  orvo_app::IResourceLoader* resourceLoader = nullptr;
  data_engine::DataProvider* dataService = nullptr;
  // The host's performance scheduler (not owned).
  orvo_app::IPerfSchedule* perfScheduleCenter = nullptr;
  MapEnv env;
};

struct MapControllerAdapterDevice {
  DeviceAttr attr;
  int64_t nativeWindow = kNoNativeWindow;
  int32_t width = 0;
  int32_t height = 0;
  IEGLDeviceEventObserver* observer = nullptr;  // not owned
};

class CMapControllerAdapter {
 public:
  explicit CMapControllerAdapter(CZvOrvoController* controller) : m_controller(controller) {}
  virtual ~CMapControllerAdapter() {}
  CMapControllerAdapter(const CMapControllerAdapter&) = delete;
  CMapControllerAdapter& operator=(const CMapControllerAdapter&) = delete;

  // The controller's initialize; only when it succeeds are the record's
  // services handed over.
  virtual bool initialize(const MapControllerAdapterInit& init);
  virtual bool unInitialize();
  // A device with its render target, paused until resume; -1 on failure.
  virtual EGLDeviceID createDevice(const MapControllerAdapterDevice& record);
  virtual bool attachRenderTarget(EGLDeviceID deviceId, const SurfaceAttr& surface);
  virtual bool detachRenderTarget(EGLDeviceID deviceId);
  virtual bool destroyDevice(EGLDeviceID deviceId);
  // The surface size is the devices facet's business (attach and change);
  // the adapter's entry has no effect.
  virtual void surfaceSize(EGLDeviceID /*deviceId*/, const SurfaceAttr& /*surface*/) {}
  // Device `deviceId`, or every device for -1.
  virtual void resume(EGLDeviceID deviceId);
  virtual void pause(EGLDeviceID deviceId);
  // The view the controller made, or null (always for device -1, without
  // asking the controller).
  virtual vitrel::SmartPtr<CMapView> createMapView(IMapViewProxy* proxy, IMapViewObserver* observer,
                                                   const MapViewCreateParam& param);
  virtual bool destroyMapView(uint32_t engineId);

 private:
  // pause or resume on one device or every device.
  void forDevices(EGLDeviceID deviceId, bool resume);

  CZvOrvoController* m_controller;  // not owned
};

}  // namespace veld
