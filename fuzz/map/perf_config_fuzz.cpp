// Performance configuration documents as the host's performance scheduler or
// the debug file hands them over: any text becomes a record or is refused,
// and what a refused text leaves is the untouched record. Every stored
// table entry sits under the key of its own map mode and state.
#include <stddef.h>
#include <stdint.h>

#include "map_modules/base_api/device_perf_config.h"
#include "map_modules/framework/view_framework/map_perf_config_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  veld::DevicePerfConfig config;
  const bool parsed = veld::MapPerfConfigParser().ParseText(reinterpret_cast<const char*>(data), size, config);
  if (!parsed && config.sectionMask != 0) __builtin_trap();
  if ((config.sectionMask & ~0xF5) != 0) __builtin_trap();
  for (const auto& entry : config.trees) {
    if (entry.first != veld::PerfModeStateKey(entry.second.mapMode, entry.second.mapState)) __builtin_trap();
  }
  for (const auto& entry : config.performance.ignorePixels) {
    if (entry.first != entry.second.key) __builtin_trap();
  }
  for (const auto& entry : config.performance.finalPasses) {
    if (entry.first != entry.second.key) __builtin_trap();
  }
  return 0;
}
