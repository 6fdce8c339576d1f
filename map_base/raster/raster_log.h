// Log lines of the raster scene: every line goes to the engine logger;
// error lines (level 64) also go to the host's log sink.
#pragma once

#include <stdint.h>

namespace maco {

void RasterLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace maco
