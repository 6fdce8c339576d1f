// Log lines of the runtime state: engine logger, module "mapcore", tag
// "state", level 8.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr char kStateLogModule[] = "mapcore";
inline constexpr char kStateLogTag[] = "state";

void StateLog(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace maco

#define MACO_STATE_LOG(...) ::maco::StateLog(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
