#include "app/storage_log.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "qtk/host_hooks.h"

namespace orvo_app {

namespace {

std::string formatLine(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return std::string();
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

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
  const std::string text = formatLine(format, args);
  va_end(args);
  toLogger(level, tag, function, line, text);
}

void storageLogError(const char* tag, const char* function, int line, const char* format, ...) {
  qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink();
  if (!format || (!qtk::HostHooks::GetLogger() && !sink)) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatLine(format, args);
  va_end(args);
  toLogger(kStorageLogError, tag, function, line, text);
  if (sink) {
    sink->Log(kStorageLogModule, tag ? tag : "", function ? function : "", line, 0, kStorageSinkErrorLevel, "%s",
              text.c_str());
  }
  toLogger(kStorageLogDetail, tag, function, line, text);
}

}  // namespace orvo_app
