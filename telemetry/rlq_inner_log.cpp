#include "telemetry/rlq_inner_log.h"

#include "platform/log.h"

namespace rlq {

void innerDebug(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  platform::LogVPrint(platform::kLogDebug, kInnerLogTag, fmt, args);
  va_end(args);
}

void innerError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  platform::LogVPrint(platform::kLogError, kInnerLogTag, fmt, args);
  va_end(args);
}

}  // namespace rlq
