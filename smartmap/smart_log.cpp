#include "smartmap/smart_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace smartmap {

namespace {

void Format(char* text, const char* format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, kSmartLogLineBytes, format, args);
#pragma GCC diagnostic pop
}

}  // namespace

void SmartLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kSmartLogLineBytes];
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  logger->Log(level, 0, kSmartLogGroup, kSmartLogModule, tag, function, line, "%s", text);
}

void SmartReport(const char* tag, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kSmartLogLineBytes];
  va_list args;
  va_start(args, format);
  Format(text, format, args);
  va_end(args);
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(vitrel::kLogLevelError, 0, kSmartLogGroup, kSmartLogModule, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kSmartLogModule, tag, function, line, 0, vitrel::kLogSinkLevelError, "%s", text);
  }
}

}  // namespace smartmap
