// A render device's optional additions around its frame: the post filter
// (an object the devices facet installs on the GL thread, which takes the
// host's filter parameters) and the table of stage hooks (function objects
// the device calls at fixed points of its frame, each given the device; the
// devices facet's present runs hooks 4 and 5 around the presentation).
//
// Threads: the post filter is the GL thread's (the facet posts there);
// stage hooks may be set from any thread and run on the thread of their
// stage, outside the table's lock.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>

namespace veld {

class CGLRenderDevice;

// Parameters of a device's post filter: which setting (kind), an integer
// value and up to four float values of it; their meaning is the filter's.
struct DeviceFilterParam {
  static constexpr uint32_t kValueCount = 4;
  int32_t kind = 0;
  int32_t value = 0;
  float values[kValueCount] = {};
};

// The filter a device applies after its views drew.
class IDevicePostFilter {
 public:
  virtual ~IDevicePostFilter() {}
  virtual void setFilterMessage(const DeviceFilterParam& param) = 0;
};

// Stage hooks: a fixed table; the facet's present runs these two.
inline constexpr uint32_t kDeviceStageHookCount = 8;
inline constexpr uint32_t kDeviceStageHookBeforePresent = 4;
inline constexpr uint32_t kDeviceStageHookAfterPresent = 5;
using DeviceStageHook = std::function<void(CGLRenderDevice*)>;

class RenderDeviceHooks {
 public:
  explicit RenderDeviceHooks(CGLRenderDevice& device) : m_device(device) {}
  RenderDeviceHooks(const RenderDeviceHooks&) = delete;
  RenderDeviceHooks& operator=(const RenderDeviceHooks&) = delete;

  // GL thread. Installing replaces (and deletes) an earlier filter.
  void installFilter(std::unique_ptr<IDevicePostFilter> filter);
  // Hands `param` to the filter; false without one.
  bool setFilterMessage(const DeviceFilterParam& param);
  // Logs and deletes the filter (nothing without one).
  void destroyFilter();
  bool hasFilter() const { return m_filter != nullptr; }

  // Any thread. Sets (an empty function clears) the hook at `index`; false
  // for an index outside the table.
  bool setStageHook(uint32_t index, DeviceStageHook hook);
  // Runs the hook at `index` with the device, when there is one.
  void runStageHook(uint32_t index);

 private:
  CGLRenderDevice& m_device;
  std::unique_ptr<IDevicePostFilter> m_filter;  // GL thread
  std::mutex m_hookMutex;
  DeviceStageHook m_hooks[kDeviceStageHookCount];  // guarded by m_hookMutex
};

}  // namespace veld
