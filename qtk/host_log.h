// Formatted log lines to a host logger and the host's application log sink,
// for every module that writes its own lines: the module names its channel
// (group bits, module name, the bytes a line is cut at) and the logger and
// sink it writes to. Nothing is formatted when no one would read the line.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "qtk/host_hooks.h"

namespace qtk {

// The longest line any channel writes; a channel's line_bytes above it is
// cut to it.
inline constexpr size_t kHostLogMaxLineBytes = 4096;

struct HostLogChannel {
  uint32_t group;
  const char* module;
  size_t line_bytes;
};

// One line at `level` to `logger`; nothing without a logger or a format.
void HostLogVPrint(IHostLogger* logger, const HostLogChannel& channel, uint32_t level, const char* tag,
                   const char* function, int line, const char* format, va_list args);

// One line at `level` to `logger` and the same text at `sink_level` to
// `sink` (either may be null); nothing without a format.
void HostLogVReport(IHostLogger* logger, IHostLogSink* sink, const HostLogChannel& channel, uint32_t level,
                    int sink_level, const char* tag, const char* function, int line, const char* format, va_list args);

// HostLogVReport of a text already formatted.
void HostLogReportText(IHostLogger* logger, IHostLogSink* sink, const HostLogChannel& channel, uint32_t level,
                       int sink_level, const char* tag, const char* function, int line, const char* text);

// Impossible state: reports the line as HostLogVReport does (an empty text
// for a null format), writes "<module>/<tag>: fatal: <text> (<function>:<line>)"
// to stderr and stops the process.
[[noreturn]] void HostLogVFatal(IHostLogger* logger, IHostLogSink* sink, const HostLogChannel& channel, uint32_t level,
                                int sink_level, const char* tag, const char* function, int line, const char* format,
                                va_list args);

}  // namespace qtk
