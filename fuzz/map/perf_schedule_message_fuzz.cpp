// Schedule messages of the host's performance scheduler (and the debug file
// that stands in for one): any text is stored as a configuration of one
// grade and level or refused. A stored configuration is one the views can
// take, with its grade and level in range and a non-zero action.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  veld::MapPerfScheduleWrapper wrapper;
  const bool stored = wrapper.HandlePerfSchedule(0, text.c_str());
  std::shared_ptr<veld::DevicePerfConfig> config = wrapper.GetPerfSchedule(true, 0);
  if (!stored && config != nullptr) __builtin_trap();
  if (config == nullptr) return 0;
  if (config->grade < veld::kPerfGradeHigh || config->grade > veld::kPerfGradeNone) __builtin_trap();
  if (config->level < 0 || config->level > veld::kPerfMaxLevel) __builtin_trap();
  if (config->actionId == 0 || config->sectionMask == 0) __builtin_trap();
  // Taken once: a second take without force finds nothing new.
  if (wrapper.GetPerfSchedule(false, config->mapViewId) != nullptr && config->mapViewId == 0) __builtin_trap();
  return 0;
}
