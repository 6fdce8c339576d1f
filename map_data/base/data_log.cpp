#include "map_data/base/data_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"

namespace data_engine {
namespace {

constexpr size_t kLogLineLimit = 2048;

}  // namespace

void dataLog(uint32_t level, const char* module, const char* tag, const char* function, int line, const char* format,
             ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLogLineLimit];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  logger->Log(level, 0, kDataLogGroup, module != nullptr ? module : kDataLogModuleDbl, tag != nullptr ? tag : "",
              function != nullptr ? function : "", line, "%s", text);
}

}  // namespace data_engine
