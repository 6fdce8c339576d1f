/*
 * Forwards the variadic log and report calls of the tile load code to the engine's channel
 * functions, all through one shared channel.
 */
#include "map_base/core/load/load_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace maco {

namespace {

constexpr vitrel::LogChannel kLoadChannel = {2, kLoadLogModule, 1024};

}  // namespace

void LoadLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kLoadChannel, level, tag, function, line, format, args);
  va_end(args);
}

// Takes no level, unlike LoadLog: the channel's report function is called without one.
void LoadReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kLoadChannel, tag, function, line, format, args);
  va_end(args);
}

}  // namespace maco
