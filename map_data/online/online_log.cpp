#include "map_data/online/online_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "map_data/base/data_log.h"

namespace fsdata {
namespace {

constexpr size_t kLogLineLimit = 2048;

}  // namespace

void onlineLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  if (format == nullptr) return;
  char text[kLogLineLimit];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  data_engine::dataLog(level, data_engine::kDataLogModuleDbl, tag, function, line, "%s", text);
}

}  // namespace fsdata
