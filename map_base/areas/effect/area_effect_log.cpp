#include "map_base/areas/effect/area_effect_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"

namespace maco {

namespace {
constexpr size_t kLogLineSize = 512;
}  // namespace

void FormatLogText(char* text, size_t size, const char* format, va_list args) { vsnprintf(text, size, format, args); }

void AreaEffectLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr) return;
  char text[kLogLineSize];
  va_list args;
  va_start(args, format);
  FormatLogText(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kAreaLogGroup, kAreaLogModule, tag, function, line, "%s", text);
}

}  // namespace maco
