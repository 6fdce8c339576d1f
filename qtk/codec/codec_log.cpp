/*
 * Forwards printf-style messages to the host log functions, adding the codec's fixed channel and
 * tag. The logger is fetched from the host hooks on each call and not cached, so a change of
 * logger takes effect with the next line.
 */
#include "qtk/codec/codec_log.h"

#include <stdarg.h>

#include "qtk/host_log.h"

namespace vitrel {

namespace {
constexpr qtk::HostLogChannel kCodecChannel = {2, kCodecLogModule, 1024};
constexpr int kCodecSinkError = 4;
}  // namespace

bool CodecLogEnabled() { return qtk::HostHooks::GetLogger() != nullptr; }

void CodecLog(uint32_t level, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qtk::HostLogVPrint(qtk::HostHooks::GetLogger(), kCodecChannel, level, kCodecLogTag, function, line, format, args);
  va_end(args);
}

// Declared noreturn, so HostLogVFatal must not come back, which is why no va_end follows.
// DataBlock relies on this: after a failed allocation it has no error path and would go on to use
// the null pointer.
void CodecFatal(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qtk::HostLogVFatal(qtk::HostHooks::GetLogger(), qtk::HostHooks::GetLogSink(), kCodecChannel, kCodecLogError,
                     kCodecSinkError, kCodecLogTag, function, line, format, args);
}

}  // namespace vitrel
