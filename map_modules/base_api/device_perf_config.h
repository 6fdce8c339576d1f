// Performance configuration of the device the engine runs on, chosen by the
// map controller.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

struct DevicePerfConfig {
  std::string name;   // configuration name (e.g. a device grade)
  int32_t level = 0;  // performance level
};

}  // namespace veld
