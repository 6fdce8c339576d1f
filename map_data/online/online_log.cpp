/*
 * Forwards a printf-style call to the engine's va_list logger under one fixed module, so callers
 * pass only level, tag, position and text.
 */
#include "map_data/online/online_log.h"

#include <stdarg.h>

#include "map_data/base/data_log.h"

namespace fsdata {

void onlineLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  data_engine::dataVLog(level, data_engine::kDataLogModuleDbl, tag, function, line, format, args);
  va_end(args);
}

}  // namespace fsdata
