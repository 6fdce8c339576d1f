#include "style/framework/zv_style_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "style/framework/style_framework_constants.h"

namespace style_framework {

namespace {

constexpr size_t kStyleLogLineBytes = 1024;
constexpr uint32_t kStyleLogGroup = 2;

}  // namespace

void StyleLogInfo(const char* tag, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kStyleLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(vitrel::kLogLevelInfo, 0, kStyleLogGroup, kLogModule, tag, function, line, "%s", text);
}

void StyleLogError(const char* tag, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kStyleLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(vitrel::kLogLevelError, 0, kStyleLogGroup, kLogModule, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kLogModule, tag, function, line, 0, vitrel::kLogSinkLevelError, "%s", text);
  }
}

}  // namespace style_framework
