#include "junction/cross_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"

namespace {
constexpr size_t kLineBytes = 1024;
}  // namespace

void CrossLogPrint(const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(kCrossLogInfo, 0, 2, kCrossLogModule, tag, function, line, "%s", text);
}
