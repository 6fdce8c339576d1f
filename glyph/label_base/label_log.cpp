#include "glyph/label_base/label_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"

namespace veld {

namespace {

void FormatLine(char* text, const char* format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, kLabelLogLineBytes, format, args);
#pragma GCC diagnostic pop
}

}  // namespace

void LabelLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLabelLogLineBytes];
  va_list args;
  va_start(args, format);
  FormatLine(text, format, args);
  va_end(args);
  logger->Log(level, 0, kLabelLogGroup, kLabelLogModule, tag, function, line, "%s", text);
}

void LabelLogError(const char* tag, const char* function, int line, const char* format, ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink();
  if ((logger == nullptr && sink == nullptr) || format == nullptr) return;
  char text[kLabelLogLineBytes];
  va_list args;
  va_start(args, format);
  FormatLine(text, format, args);
  va_end(args);
  if (logger != nullptr)
    logger->Log(kLabelLogError, 0, kLabelLogGroup, kLabelLogModule, tag, function, line, "%s", text);
  if (sink != nullptr) sink->Log(kLabelLogModule, tag, function, line, 0, kLabelLogSinkError, "%s", text);
}

}  // namespace veld
