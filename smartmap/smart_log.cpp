/*
 * Both functions start a va_list over their own variable arguments, hand it to the channel call
 * and end it before returning. SmartLog passes on the caller's level, while SmartReport has none
 * to pass.
 */
#include "smartmap/smart_log.h"

#include <stdarg.h>

namespace smartmap {

namespace {
constexpr vitrel::LogChannel kSmartChannel = {kSmartLogGroup, kSmartLogModule, kSmartLogLineBytes};
}  // namespace

void SmartLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kSmartChannel, level, tag, function, line, format, args);
  va_end(args);
}

void SmartReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kSmartChannel, tag, function, line, format, args);
  va_end(args);
}

}  // namespace smartmap
