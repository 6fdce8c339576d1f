#include "map_base/core/load/load_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace maco {

namespace {

constexpr size_t kLoadLogLineBytes = 1024;
constexpr uint32_t kLoadLogGroup = 2;

}  // namespace

void LoadLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLoadLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kLoadLogGroup, kLoadLogModule, tag, function, line, "%s", text);
}

void LoadReport(const char* tag, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kLoadLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(vitrel::kLogLevelError, 0, kLoadLogGroup, kLoadLogModule, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kLoadLogModule, tag, function, line, 0, vitrel::kLogSinkLevelError, "%s", text);
  }
}

}  // namespace maco
