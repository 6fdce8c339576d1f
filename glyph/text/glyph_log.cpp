/*
 * Forwards printf-style lines to the qtk host log, asking the hook table for the logger, and for
 * errors also the sink, at each call.
 */
#include "glyph/text/glyph_log.h"

#include <stdarg.h>

#include "qtk/host_log.h"

namespace glyph {

namespace {
constexpr qtk::HostLogChannel kGlyphChannel = {kGlyphLogGroup, kGlyphLogModule, kGlyphLogLineBytes};
}  // namespace

void GlyphLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qtk::HostLogVPrint(qtk::HostHooks::GetLogger(), kGlyphChannel, level, tag, function, line, format, args);
  va_end(args);
}

void GlyphLogError(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // One call serves both outputs; passing args to a second one would need va_copy.
  qtk::HostLogVReport(qtk::HostHooks::GetLogger(), qtk::HostHooks::GetLogSink(), kGlyphChannel, kGlyphLogError,
                      kGlyphLogSinkError, tag, function, line, format, args);
  va_end(args);
}

}  // namespace glyph
