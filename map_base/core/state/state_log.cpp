#include "map_base/core/state/state_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace maco {

namespace {
// The runtime-state line is the longest (about 900 characters).
constexpr vitrel::LogChannel kStateChannel = {2, kStateLogModule, 2048};
}  // namespace

void StateLog(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kStateChannel, vitrel::kLogLevelInfo, kStateLogTag, function, line, format, args);
  va_end(args);
}

}  // namespace maco
