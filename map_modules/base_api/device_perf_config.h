// Performance configuration of the device the engine runs on, chosen by the
// map controller.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

struct DevicePerfConfig {
  std::string name;   // configuration name (e.g. a device grade)
  int32_t level = 0;  // performance level
  // Sections the schedule carries (0: none) and the scheduler's action id;
  // a schedule is stored only when both are non-zero.
  int32_t sectionMask = 0;
  int32_t actionId = 0;
  // The map view the schedule is for; 0 for every view.
  int32_t mapViewId = 0;
};

}  // namespace veld
