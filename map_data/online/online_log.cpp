#include "map_data/online/online_log.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "qtk/host_hooks.h"

namespace fsdata {
namespace {

constexpr uint32_t kDataLogGroup = 4;
constexpr const char* kDataLogModule = "dbl";
constexpr size_t kLogLineLimit = 2048;

}  // namespace

void onlineLog(uint32_t level, const char* tag, const char* function, int line, const char* format,
               ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kLogLineLimit];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  logger->Log(level, 0, kDataLogGroup, kDataLogModule, tag != nullptr ? tag : "", function, line,
              "%s", text);
}

}  // namespace fsdata
