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

void LogVPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, va_list args) {
  EngineLogger* logger = GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLogLineBytes];
  vsnprintf(text, sizeof text, format, args);
  logger->Log(level, 0, 2, kLogModule, tag, function, line, "%s", text);
}

void LogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogVPrint(level, tag, function, line, format, args);
  va_end(args);
}

namespace {

void LogReportText(const char* tag, const char* function, int line, const char* text) {
  if (EngineLogger* logger = GetLogger()) {
    logger->Log(kLogLevelError, 0, 2, kLogModule, tag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kLogModule, tag, function, line, 0, kLogSinkLevelError, "%s", text);
  }
}

}  // namespace

void LogReport(const char* tag, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogReportText(tag, function, line, text);
}

void FatalError(const char* tag, const char* function, int line, const char* format, ...) {
  char text[kLogLineBytes] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  LogReportText(tag, function, line, text);
  fprintf(stderr, "%s/%s: fatal: %s (%s:%d)\n", kLogModule, tag ? tag : "", text, function ? function : "", line);
  fflush(stderr);
  abort();
}

}  // namespace vitrel
