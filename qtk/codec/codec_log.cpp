#include "qtk/codec/codec_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "qtk/host_hooks.h"

namespace vitrel {

namespace {
constexpr size_t kCodecLogLineBytes = 1024;
}  // namespace

bool CodecLogEnabled() { return qtk::HostHooks::GetLogger() != nullptr; }

void CodecLog(uint32_t level, const char* function, int line, const char* format, ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kCodecLogLineBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->Log(level, 0, 2, kCodecLogModule, kCodecLogTag, function, line, "%s", text);
}

void CodecFatal(const char* function, int line, const char* format, ...) {
  char text[kCodecLogLineBytes] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  if (qtk::IHostLogger* logger = qtk::HostHooks::GetLogger()) {
    logger->Log(kCodecLogError, 0, 2, kCodecLogModule, kCodecLogTag, function, line, "%s", text);
  }
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kCodecLogModule, kCodecLogTag, function, line, 0, 4, "%s", text);
  }
  fprintf(stderr, "%s/%s: fatal: %s (%s:%d)\n", kCodecLogModule, kCodecLogTag, text, function ? function : "", line);
  fflush(stderr);
  abort();
}

}  // namespace vitrel
