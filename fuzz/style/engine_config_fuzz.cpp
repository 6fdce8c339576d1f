// The engine configuration document (map profile: plain JSON, or gzip that
// is inflated first) into the configuration manager, then the reads the
// views make of every slot.
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "map_modules/config/zv_config_manager.h"

namespace {

// Indices and levels probed: one below the tables, past their ends (levels
// 0 to 22 are the map's).
constexpr int32_t kProbeFirst = -1;
constexpr int32_t kProbeIndexEnd = 4;
constexpr int32_t kProbeLevelLast = 23;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  CZvConfigManager manager;
  manager.SetDataWithBuffer(data, static_cast<int32_t>(size));
  // A second document adds to and replaces what the first left.
  manager.SetDataWithBuffer(data, static_cast<int32_t>(size));
  for (int32_t slot = 0; slot < kConfigSlotCount; ++slot) {
    for (int32_t index = kProbeFirst; index < kProbeIndexEnd; ++index) {
      manager.GetItemInt(slot, index);
      manager.PeekItem(slot, index);
    }
  }
  for (int32_t level = kProbeFirst; level <= kProbeLevelLast; ++level) {
    CfgCameraParam camera;
    manager.GetStateCameraParam(level % 2 == 0, level % 3 == 0, level, &camera);
    manager.GetConfigCameraParam(kConfigStateFlyMapLandscape, level, &camera);
    CfgDemParam dem;
    manager.GetDemParam(level, &dem);
    manager.GetScaleByLevel(level, 0);
  }
  manager.GetContentMask(0);
  manager.GetOptionMask();
  return 0;
}
