/*
 * Sends area log lines to the engine logger on one fixed channel and formats text into caller
 * buffers.
 */
#include "map_base/areas/effect/area_effect_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "render/base/engine_types.h"

namespace maco {

namespace {
constexpr vitrel::LogChannel kAreaChannel = {kAreaLogGroup, kAreaLogModule, 512};
}  // namespace

// Uses up `args`, so a caller needing them again must take a va_copy first.
void FormatLogText(char* text, size_t size, const char* format, va_list args) { vsnprintf(text, size, format, args); }

void AreaEffectLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kAreaChannel, level, tag, function, line, format, args);
  va_end(args);
}

}  // namespace maco
