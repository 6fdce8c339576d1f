/*
 * Forwards printf-style lines to the host, asking the hook table for its logger at each call
 * instead of keeping the pointer.
 */
#include "glyph/label_base/label_log.h"

#include <stdarg.h>

#include "qtk/host_log.h"

namespace veld {

namespace {
constexpr qtk::HostLogChannel kLabelChannel = {kLabelLogGroup, kLabelLogModule, kLabelLogLineBytes};
}  // namespace

void LabelLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qtk::HostLogVPrint(qtk::HostHooks::GetLogger(), kLabelChannel, level, tag, function, line, format, args);
  va_end(args);
}

void LabelLogError(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A single call serves logger and sink, each with its own level value, because one va_list can't
  // be walked twice without va_copy.
  qtk::HostLogVReport(qtk::HostHooks::GetLogger(), qtk::HostHooks::GetLogSink(), kLabelChannel, kLabelLogError,
                      kLabelLogSinkError, tag, function, line, format, args);
  va_end(args);
}

}  // namespace veld
