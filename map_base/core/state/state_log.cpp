#include "map_base/core/state/state_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace maco {

namespace {
// The runtime-state line is the longest (about 900 characters).
constexpr size_t kStateLogLineBytes = 2048;
constexpr uint32_t kStateLogGroup = 2;
}  // namespace

void StateLog(const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kStateLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(vitrel::kLogLevelInfo, 0, kStateLogGroup, kStateLogModule, kStateLogTag, function, line, "%s", text);
}

}  // namespace maco
