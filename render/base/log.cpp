#include "render/base/log.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "qtk/host_hooks.h"

namespace vitrel {

namespace {
constexpr size_t kLogLineBytes = 4096;

std::atomic<EngineLogger*> g_engine_logger{nullptr};
}  // namespace

void SetLogger(EngineLogger* logger) { g_engine_logger.store(logger, std::memory_order_release); }
EngineLogger* GetLogger() { return g_engine_logger.load(std::memory_order_acquire); }

namespace {

// The engine's own lines: group 2, module "glintvale".
constexpr LogChannel kEngineChannel = {2, kLogModule, kLogLineBytes};

void FormatLine(char (&text)[kLogLineBytes], size_t line_bytes, const char* format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, line_bytes < sizeof text ? line_bytes : sizeof text, format, args);
#pragma GCC diagnostic pop
}

void LogReportText(const LogChannel& channel, const char* tag, const char* function, int line, const char* text) {
  if (EngineLogger* logger = GetLogger()) {
    logger->Log(kLogLevelError, 0, channel.group, channel.module, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(channel.module, tag, function, line, 0, kLogSinkLevelError, "%s", text);
  }
}

}  // namespace

void LogChannelVPrint(const LogChannel& channel, uint32_t level, const char* tag, const char* function, int line,
                      const char* format, va_list args) {
  EngineLogger* logger = GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLogLineBytes];
  FormatLine(text, channel.line_bytes, format, args);
  logger->Log(level, 0, channel.group, channel.module, tag, function, line, "%s", text);
}

void LogChannelVReport(const LogChannel& channel, const char* tag, const char* function, int line, const char* format,
                       va_list args) {
  if (format == nullptr) return;
  char text[kLogLineBytes];
  FormatLine(text, channel.line_bytes, format, args);
  LogReportText(channel, tag, function, line, text);
}

void LogVPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, va_list args) {
  LogChannelVPrint(kEngineChannel, level, tag, function, line, format, args);
}

void LogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogVPrint(level, tag, function, line, format, args);
  va_end(args);
}

void LogReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogChannelVReport(kEngineChannel, tag, function, line, format, args);
  va_end(args);
}

void FatalError(const char* tag, const char* function, int line, const char* format, ...) {
  char text[kLogLineBytes] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  LogReportText(kEngineChannel, tag, function, line, text);
  fprintf(stderr, "%s/%s: fatal: %s (%s:%d)\n", kLogModule, tag ? tag : "", text, function ? function : "", line);
  fflush(stderr);
  abort();
}

}  // namespace vitrel
