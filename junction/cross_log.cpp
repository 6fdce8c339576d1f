/*
 * Forwards a format string, its arguments and their call site to one fixed log channel.
 */
#include "junction/cross_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"

namespace {
constexpr vitrel::LogChannel kCrossChannel = {2, kCrossLogModule, 1024};
}  // namespace

void CrossLogPrint(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kCrossChannel, kCrossLogInfo, tag, function, line, format, args);
  // Must pair with va_start before this function returns.
  va_end(args);
}
