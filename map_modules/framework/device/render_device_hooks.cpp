/*
 * Swaps the post filter in and out, passes it parameters, and keeps the stage hook table, whose
 * slots are written and copied under one mutex while the filter calls take no lock.
 */
#include "map_modules/framework/device/render_device_hooks.h"

#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/render_device.h"

namespace veld {

void RenderDeviceHooks::installFilter(std::unique_ptr<IDevicePostFilter> filter) {
  if (m_filter != nullptr) destroyFilter();
  m_filter = std::move(filter);
}

bool RenderDeviceHooks::setFilterMessage(const DeviceFilterParam& param) {
  if (m_filter == nullptr) return false;
  m_filter->setFilterMessage(param);
  return true;
}

void RenderDeviceHooks::destroyFilter() {
  if (m_filter == nullptr) return;
  MapLogPrint(kMapLogInfo, "filter", __func__, __LINE__, "#filter;destory filter %p",
              static_cast<void*>(m_filter.get()));
  m_filter.reset();
}

bool RenderDeviceHooks::setStageHook(uint32_t index, DeviceStageHook hook) {
  if (index >= kDeviceStageHookCount) return false;
  std::lock_guard<std::mutex> lock(m_hookMutex);
  m_hooks[index] = std::move(hook);
  return true;
}

void RenderDeviceHooks::runStageHook(uint32_t index) {
  if (index >= kDeviceStageHookCount) return;
  // The hook is copied under the lock and called after the lock is released, so a hook may call
  // setStageHook, even for its own slot, without deadlocking or destroying the function being run.
  DeviceStageHook hook;
  {
    std::lock_guard<std::mutex> lock(m_hookMutex);
    hook = m_hooks[index];
  }
  if (hook) hook(&m_device);
}

}  // namespace veld
