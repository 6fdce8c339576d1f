// The registry of the render devices of one engine container: nine slots,
// the slot index being the device id. Look-ups hand out counted references,
// so a device found by one thread stays alive while another clears its slot.
#pragma once

#include <stdint.h>

#include "map_modules/framework/device/render_device.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

using RenderDeviceWrap = vitrel::SmartPtr<CGLRenderDevice>;

class CRenderDevicesManager {
 public:
  CRenderDevicesManager();
  // Destroys the lock only; clear the slots first.
  ~CRenderDevicesManager();
  CRenderDevicesManager(const CRenderDevicesManager&) = delete;
  CRenderDevicesManager& operator=(const CRenderDevicesManager&) = delete;

  // A counted reference to the device of slot `id`; null for an id outside
  // 0..8, an empty slot or a device being destroyed.
  RenderDeviceWrap GetDevice(int32_t id);
  // Lowest empty slot, or -1 when all nine are used.
  int32_t FindFreeSlot();
  // Stores `device` in slot `id`, taking over the caller's creation
  // reference; the previous device's proxy is cleared, its threads are
  // stopped and the registry's reference to it released. Ids outside 0..8
  // are ignored (the caller keeps its reference).
  void SetDevice(int32_t id, CGLRenderDevice* device);
  void ClearDevice(int32_t id) { SetDevice(id, nullptr); }

 private:
  qtk::RWLock m_lock;
  CGLRenderDevice* m_devices[kMaxRenderDevices] = {};
};

}  // namespace veld
