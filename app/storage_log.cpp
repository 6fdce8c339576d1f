#include "app/storage_log.h"

#include <stdarg.h>

#include <string>

#include "qtk/host_hooks.h"
#include "qtk/strings.h"

namespace orvo_app {

namespace {

void toLogger(uint32_t level, const char* tag, const char* function, int line, const std::string& text) {
  if (qtk::IHostLogger* logger = qtk::HostHooks::GetLogger()) {
    logger->Log(level, 0, kStorageLogGroup, kStorageLogModule, tag ? tag : "", function ? function : "", line, "%s",
                text.c_str());
  }
}

}  // namespace

void storageLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  if (!format || !qtk::HostHooks::GetLogger()) return;
  va_list args;
  va_start(args, format);
  const std::string text = qtk::FormatTextV(format, args);
  va_end(args);
  toLogger(level, tag, function, line, text);
}

void storageLogError(const char* tag, const char* function, int line, const char* format, ...) {
  qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink();
  if (!format || (!qtk::HostHooks::GetLogger() && !sink)) return;
  va_list args;
  va_start(args, format);
  const std::string text = qtk::FormatTextV(format, args);
  va_end(args);
  toLogger(kStorageLogError, tag, function, line, text);
  if (sink) {
    sink->Log(kStorageLogModule, tag ? tag : "", function ? function : "", line, 0, kStorageSinkErrorLevel, "%s",
              text.c_str());
  }
  toLogger(kStorageLogDetail, tag, function, line, text);
}

}  // namespace orvo_app
