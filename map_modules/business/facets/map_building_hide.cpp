/*
 * Keeps the process-wide runner in an atomic pointer and passes command 122 on to it; with no
 * runner installed, or null input, the answer is false.
 */
#include "map_modules/business/facets/map_building_hide.h"

#include <atomic>

namespace veld {

namespace {

std::atomic<BuildingHideRunner> g_building_hide_runner{nullptr};

}  // namespace

void SetBuildingHideRunner(BuildingHideRunner runner) { g_building_hide_runner.store(runner); }

bool RunBuildingHideCommand(vitrel::Framework* framework, const void* in, void* out) {
  const BuildingHideRunner runner = g_building_hide_runner.load();
  return runner != nullptr && in != nullptr && runner(framework, in, out);
}

}  // namespace veld
