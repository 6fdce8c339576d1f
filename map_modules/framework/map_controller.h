// The map controller as far as the render devices need it: it owns the
// device registry and creates and destroys devices in its slots.
#pragma once

#include <stdint.h>

#include "map_modules/framework/render_device.h"
#include "map_modules/framework/render_devices_manager.h"

namespace veld {

// How a device is to be created.
struct DeviceCreateParam {
  bool threaded = true;
  bool ownsEGL = true;
  int32_t vendor = kVendorOpenGLES3;
  bool vsync = false;
  // Mode 0 or 1 for threaded devices; 2 runs on `hostThread` through `proxy`.
  MessageThreadMode threadMode = kThreadModeOwned;
  IThreadExecutorProxy* proxy = nullptr;
  void* option = nullptr;
  uint64_t hostThread = 0;
  ISharedContextProvider* sharedContextProvider = nullptr;
};

class CZvOrvoController {
 public:
  CZvOrvoController() = default;
  // Destroys the devices still registered.
  ~CZvOrvoController();
  CZvOrvoController(const CZvOrvoController&) = delete;
  CZvOrvoController& operator=(const CZvOrvoController&) = delete;

  // Creates a device in the lowest free slot and returns its id; -1 when no
  // slot is free or the vendor's render system cannot be created.
  int32_t createDevice(const DeviceCreateParam& param);
  // Marks the device to be destroyed and clears its slot (its threads stop;
  // the device goes with its last reference). False for an unknown id.
  bool destroyDevice(int32_t deviceId);

  CRenderDevicesManager& getDevicesManager() { return m_devices; }

  // [frame steps] The frames of a device, in the order of its frame steps.
  // The logic frame (the device's logic executor).
  void doLogicalFunction(int32_t deviceId);
  // The render after a logic frame (the device's GL executor); records the
  // frame in the device's frame-rate controller.
  void doRenderASync(int32_t deviceId);
  // The render of the engine-embedding render kinds (7 and 8).
  void doUnity3dRenderASync(int32_t deviceId);
  // The host surface of a device came (true) or went (false): rendering of
  // its views resumes or pauses.
  void setSurfaceAvailable(int32_t deviceId, bool available);
  void setGles2WarningEnable(bool enable) { m_gles2WarningEnable = enable; }

 private:
  CRenderDevicesManager m_devices;
  bool m_gles2WarningEnable = true;
};

}  // namespace veld
