#include "render/framework/tasks/task_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace zrc {

namespace {
constexpr size_t kTaskLogLineBytes = 512;
constexpr uint32_t kTaskLogGroup = 2;
}  // namespace

void TaskLog(uint32_t level, const char* function, int line, const char* format, ...) {
  vitrel::EngineLogger* logger = vitrel::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kTaskLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, kTaskLogGroup, kTaskLogModule, kTaskLogTag, function, line, "%s", text);
}

void TaskReport(const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kTaskLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
    logger->Log(vitrel::kLogLevelError, 0, kTaskLogGroup, kTaskLogModule, kTaskLogTag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kTaskLogModule, kTaskLogTag, function, line, 0, vitrel::kLogSinkLevelError, "%s", text);
  }
}

}  // namespace zrc
