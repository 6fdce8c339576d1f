// Attributes of a render device as its map views receive them: the device
// keeps an adjusted copy and hands it to every view created on it.
#pragma once

#include <stdint.h>

namespace veld {

class IThreadExecutorProxy;

struct DeviceAttr {
  int32_t deviceId = -1;
  // Screen dots per inch and density scale (1.0 at 160 dpi).
  int32_t dpi = 160;
  float density = 1.0f;
  // The second density value, handed to the view's viewport.
  float viewportDensity = 1.0f;

  // The host side of the device, as the controller hub fills it from an
  // engine's initialisation record.
  uint64_t displayHandle = 0;
  uint64_t surfaceHandle = 0;
  // The host's third device value (its meaning stays with the host).
  float hostValue = 0.0f;
  float unitScale = 1.0f;
  // Surface pixels to render pixels; the devices facet starts every device
  // at 1.0 whatever the host passes.
  float contextScale = 1.0f;
  // A fixed render size: when both are non-zero they stand in for the
  // surface size in the context-scale rule.
  int32_t fixedRenderWidth = 0;
  int32_t fixedRenderHeight = 0;
  uint64_t reserved = 0;
  uint16_t flags = 0;
  bool needAntialiasing = false;
  int32_t sampleCount = 0;
  int32_t sampleQuality = 0;
  // The host's executor of the device's work (its thread object) and id.
  void* executor = nullptr;
  int32_t executorId = -1;
  // Host thread the device runs on in thread mode 2.
  uint64_t threadId = 0;
  // 0 host, 1 own threads, 2 through `threadProxy` (MessageThreadMode).
  int32_t deviceThreadMode = 1;
  // Device mode of the devices facet (DeviceMode): which threads the device
  // runs on and whether it owns its EGL context.
  int32_t mode = 0;
  // Video memory the device may use, megabytes (800..2047).
  int32_t videoMemoryBudget = 800;
  // Render vendor of the device; -1: the default one.
  int32_t renderVendor = -1;
  // Runs the device's work in thread mode 2 (not owned).
  IThreadExecutorProxy* threadProxy = nullptr;
};

}  // namespace veld
