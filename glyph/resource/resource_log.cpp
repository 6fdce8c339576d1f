/*
 * Passes printf-style arguments on to the engine logger as a va_list, both functions using the
 * same channel; a report takes no level from its caller, whereas a plain log line does.
 */
#include "glyph/resource/resource_log.h"

#include <stdarg.h>

namespace zrc {

namespace {
constexpr vitrel::LogChannel kResourceChannel = {2, kResourceLogModule, 512};
}  // namespace

void ResourceLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kResourceChannel, level, tag, function, line, format, args);
  va_end(args);
}

void ResourceReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kResourceChannel, tag, function, line, format, args);
  va_end(args);
}

}  // namespace zrc
