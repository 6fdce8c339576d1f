/*
 * Turns a variadic log call into a va_list and hands it, with its level, tag, function and line,
 * to the engine logger on one fixed channel.
 */
#include "labels/collector/collector_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"

namespace veld {

namespace {
constexpr char kCollectorLogModule[] = "map";
constexpr vitrel::LogChannel kCollectorChannel = {2, kCollectorLogModule, 1024};
}  // namespace

void CollectorLogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kCollectorChannel, level, tag, function, line, format, args);
  va_end(args);
}

}  // namespace veld
