/*
 * Formats a line into a stack buffer and hands it to the logger, the sink or both. The report and
 * fatal paths share HostLogReportText, so both outputs get identical text.
 */
#include "qtk/host_log.h"

#include <stdio.h>
#include <stdlib.h>

namespace qtk {

namespace {

void HostLogFormat(char (&text)[kHostLogMaxLineBytes], size_t line_bytes, const char* format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The limit counts the terminating NUL: line_bytes 512 keeps 511 characters, and 5000 is cut to
  // 4096, keeping 4095.
  vsnprintf(text, line_bytes < sizeof text ? line_bytes : sizeof text, format, args);
#pragma GCC diagnostic pop
}

}  // namespace

void HostLogVPrint(IHostLogger* logger, const HostLogChannel& channel, uint32_t level, const char* tag,
                   const char* function, int line, const char* format, va_list args) {
  if (logger == nullptr || format == nullptr) return;
  char text[kHostLogMaxLineBytes];
  HostLogFormat(text, channel.line_bytes, format, args);
  // Passed as an argument to "%s", so a percent sign in the finished text is not read as a
  // conversion.
  logger->Log(level, 0, channel.group, channel.module, tag, function, line, "%s", text);
}

void HostLogVReport(IHostLogger* logger, IHostLogSink* sink, const HostLogChannel& channel, uint32_t level,
                    int sink_level, const char* tag, const char* function, int line, const char* format, va_list args) {
  if ((logger == nullptr && sink == nullptr) || format == nullptr) return;
  char text[kHostLogMaxLineBytes];
  // Formatted once for both receivers, because `args` cannot be walked a second time without
  // va_copy.
  HostLogFormat(text, channel.line_bytes, format, args);
  HostLogReportText(logger, sink, channel, level, sink_level, tag, function, line, text);
}

void HostLogReportText(IHostLogger* logger, IHostLogSink* sink, const HostLogChannel& channel, uint32_t level,
                       int sink_level, const char* tag, const char* function, int line, const char* text) {
  if (logger != nullptr) logger->Log(level, 0, channel.group, channel.module, tag, function, line, "%s", text);
  if (sink != nullptr) sink->Log(channel.module, tag, function, line, 0, sink_level, "%s", text);
}

void HostLogVFatal(IHostLogger* logger, IHostLogSink* sink, const HostLogChannel& channel, uint32_t level,
                   int sink_level, const char* tag, const char* function, int line, const char* format, va_list args) {
  // Starts empty so that a null format still leaves a terminated string to report.
  char text[kHostLogMaxLineBytes] = "";
  if (format != nullptr) HostLogFormat(text, channel.line_bytes, format, args);
  HostLogReportText(logger, sink, channel, level, sink_level, tag, function, line, text);
  fprintf(stderr, "%s/%s: fatal: %s (%s:%d)\n", channel.module, tag ? tag : "", text, function ? function : "", line);
  // abort() need not flush open streams, so the line is pushed out first.
  fflush(stderr);
  abort();
}

}  // namespace qtk
