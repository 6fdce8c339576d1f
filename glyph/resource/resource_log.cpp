#include "glyph/resource/resource_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"

namespace zrc {

namespace {
constexpr size_t kLineBytes = 512;
constexpr uint32_t kLogGroup = 2;
}  // namespace

void ResourceLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kLogGroup, kResourceLogModule, tag, function, line, "%s", text);
}

void ResourceReport(const char* tag, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(vitrel::kLogLevelError, 0, kLogGroup, kResourceLogModule, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kResourceLogModule, tag, function, line, 0, vitrel::kLogSinkLevelError, "%s", text);
  }
}

}  // namespace zrc
