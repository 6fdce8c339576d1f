#include "glyph/text/glyph_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "qtk/host_hooks.h"

namespace glyph {

namespace {

void FormatLine(char* text, const char* format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, kGlyphLogLineBytes, format, args);
#pragma GCC diagnostic pop
}

}  // namespace

void GlyphLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr || format == nullptr) return;
  char text[kGlyphLogLineBytes];
  va_list args;
  va_start(args, format);
  FormatLine(text, format, args);
  va_end(args);
  logger->Log(level, 0, kGlyphLogGroup, kGlyphLogModule, tag, function, line, "%s", text);
}

void GlyphLogError(const char* tag, const char* function, int line, const char* format, ...) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink();
  if ((logger == nullptr && sink == nullptr) || format == nullptr) return;
  char text[kGlyphLogLineBytes];
  va_list args;
  va_start(args, format);
  FormatLine(text, format, args);
  va_end(args);
  if (logger != nullptr)
    logger->Log(kGlyphLogError, 0, kGlyphLogGroup, kGlyphLogModule, tag, function, line, "%s", text);
  if (sink != nullptr) sink->Log(kGlyphLogModule, tag, function, line, 0, kGlyphLogSinkError, "%s", text);
}

}  // namespace glyph
