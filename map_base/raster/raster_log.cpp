/*
 * Formats a line once into a fixed stack buffer, then hands the same text to both outputs.
 */
#include "map_base/raster/raster_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/raster/raster_constants.h"
#include "qtk/host_hooks.h"

namespace maco {

namespace {
constexpr size_t kRasterLogLineSize = 512;
}  // namespace

void RasterLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  char text[kRasterLogLineSize];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Text longer than 511 characters is cut, and still ends with a zero.
  vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  // The finished text goes through "%s", so a percent sign in it is not read as a format again.
  AreaEffectLog(level, tag, function, line, "%s", text);
  if (level != kRasterLogError) return;
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kAreaLogModule, tag, function, line, 0, static_cast<int>(level), "%s", text);
  }
}

}  // namespace maco
