// Log lines of the render engine. Every line goes to the engine logger that
// the application layer installed with SetLogger; without an
// installed logger nothing is logged. Error reports are also sent to the
// host's application log sink at level 4 (when the host installed one).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "qtk/host_log.h"

namespace vitrel {

// Module name of every render-engine log line.
inline constexpr char kLogModule[] = "glintvale";

// Tags of the render engine.
inline constexpr char kLogTagCore[] = "core";
inline constexpr char kLogTagGraphics[] = "graphics";
inline constexpr char kLogTagOgl[] = "ogl";
inline constexpr char kLogTagUtility[] = "utility";

// Level bits of the engine logger.
inline constexpr uint32_t kLogLevelInfo = 8;
inline constexpr uint32_t kLogLevelWarn = 32;
inline constexpr uint32_t kLogLevelError = 64;
// Level of error reports sent to the host's application log sink.
inline constexpr int kLogSinkLevelError = 4;

// The engine logger: the host logger interface (level bits 8 info, 32 warning,
// 64 error; 0; group 2; module; tag; function; line; format; arguments).
using EngineLogger = qtk::IHostLogger;

// The engine logger is one pointer (no reference or ownership is taken; the
// host keeps it alive), set during engine initialisation before any map
// exists and null until then. It is also the logger slot of the global
// services (engine_types.h).
void SetLogger(EngineLogger* logger);
EngineLogger* GetLogger();

// Writes one line to the engine logger (group 2, module "glintvale").
void LogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void LogVPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, va_list args);

// An error report: one line at error level to the engine logger and the same
// text at level 4 to the host's application log sink.
void LogReport(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Where a module writes its lines: its log group bits, its module name and
// the bytes a line is cut at (at most 4,096).
using LogChannel = qtk::HostLogChannel;
// LogVPrint and LogReport for `channel`.
void LogChannelVPrint(const LogChannel& channel, uint32_t level, const char* tag, const char* function, int line,
                      const char* format, va_list args);
void LogChannelVReport(const LogChannel& channel, const char* tag, const char* function, int line, const char* format,
                       va_list args);

// Impossible state: reports the message as LogReport does, writes it to
// stderr and stops the process.
[[noreturn]] void FatalError(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace vitrel

#define VITREL_LOGI(tag, ...) \
  ::vitrel::LogPrint(::vitrel::kLogLevelInfo, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VITREL_LOGW(tag, ...) \
  ::vitrel::LogPrint(::vitrel::kLogLevelWarn, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VITREL_LOGE(tag, ...) \
  ::vitrel::LogPrint(::vitrel::kLogLevelError, tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VITREL_REPORT(tag, ...) ::vitrel::LogReport(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define VITREL_FATAL(tag, ...) ::vitrel::FatalError(tag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
