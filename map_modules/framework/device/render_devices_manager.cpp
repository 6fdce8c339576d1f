#include "map_modules/framework/device/render_devices_manager.h"

#include "map_modules/framework/device/render_device_threads.h"
#include "render/base/device_table.h"

namespace veld {

namespace {

bool RegistryIdInRange(int32_t id) { return id >= 0 && id < kMaxRenderDevices; }

}  // namespace

CRenderDevicesManager::CRenderDevicesManager() { qtk::RWLockInit(&m_lock); }

CRenderDevicesManager::~CRenderDevicesManager() { qtk::RWLockDestroy(&m_lock); }

RenderDeviceWrap CRenderDevicesManager::GetDevice(int32_t id) {
  if (!RegistryIdInRange(id)) return RenderDeviceWrap();
  qtk::RWLockReadLock(&m_lock);
  CGLRenderDevice* device = m_devices[id];
  RenderDeviceWrap wrap;
  if (device != nullptr && !device->identity().isBeToDestroy()) wrap = RenderDeviceWrap(device);
  qtk::RWLockUnlock(&m_lock);
  return wrap;
}

int32_t CRenderDevicesManager::FindFreeSlot() {
  int32_t slot = -1;
  qtk::RWLockReadLock(&m_lock);
  for (int32_t i = 0; i < kMaxRenderDevices; ++i) {
    if (m_devices[i] == nullptr) {
      slot = i;
      break;
    }
  }
  qtk::RWLockUnlock(&m_lock);
  return slot;
}

void CRenderDevicesManager::SetDevice(int32_t id, CGLRenderDevice* device) {
  if (!RegistryIdInRange(id)) return;
  RenderDeviceWrap old;
  qtk::RWLockReadLock(&m_lock);
  if (m_devices[id] != nullptr) old = RenderDeviceWrap(m_devices[id]);
  qtk::RWLockUnlock(&m_lock);

  if (old != nullptr && old.Get() != device) {
    // Stopped outside the registry lock.
    old->threads().setThreadProxy(nullptr);
    old->setLogicalThread(nullptr);
    old->setGLThread(nullptr);
  }

  CGLRenderDevice* replaced = nullptr;
  qtk::RWLockWriteLock(&m_lock);
  replaced = m_devices[id];
  m_devices[id] = device;
  qtk::RWLockUnlock(&m_lock);

  vitrel::DeviceTable& table = vitrel::GetDeviceTable();
  if (device != nullptr) {
    device->identity().setDeviceTablePosition(table.Enter(id, device));
  } else {
    if (old != nullptr) old->identity().setDeviceTablePosition(vitrel::kInvalidIndex);
    table.Remove(id);
  }
  // The registry's reference to the device it held (storing the same device
  // again keeps one reference: the caller's new one is taken over).
  if (replaced != nullptr) replaced->Release();
  // `old` is released last, so the old device lives until this call returns.
}

}  // namespace veld
