#include "labels/collector/collector_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"

namespace veld {

namespace {
constexpr char kCollectorLogModule[] = "map";
}  // namespace

void CollectorLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, 2, kCollectorLogModule, tag, function, line, "%s", text);
}

}  // namespace veld
