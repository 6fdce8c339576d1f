/*
 * Routes engine log lines to the host's logging functions, passing along whichever logger is
 * installed at the moment of the call. The variadic entry points pack their arguments and attach
 * the engine channel, while the LogChannel variants let a caller supply another channel.
 */
#include "render/base/log.h"

#include <atomic>

#include "qtk/host_hooks.h"

namespace vitrel {

namespace {
constexpr size_t kLogLineBytes = 4096;

// Stays null until SetLogger runs, and that null is passed on to the host functions as it is. The
// release store pairs with the acquire load, so a thread that sees the pointer also sees the
// logger's earlier initialisation.
std::atomic<EngineLogger*> g_engine_logger{nullptr};
}  // namespace

void SetLogger(EngineLogger* logger) { g_engine_logger.store(logger, std::memory_order_release); }
EngineLogger* GetLogger() { return g_engine_logger.load(std::memory_order_acquire); }

namespace {

// The engine's own lines: group 2, module "glintvale".
constexpr LogChannel kEngineChannel = {2, kLogModule, kLogLineBytes};

}  // namespace

void LogChannelVPrint(const LogChannel& channel, uint32_t level, const char* tag, const char* function, int line,
                      const char* format, va_list args) {
  qtk::HostLogVPrint(GetLogger(), channel, level, tag, function, line, format, args);
}

// Unlike LogChannelVPrint, this takes no level: both error levels are fixed, and the host's log
// sink is fetched afresh on each call.
void LogChannelVReport(const LogChannel& channel, const char* tag, const char* function, int line, const char* format,
                       va_list args) {
  qtk::HostLogVReport(GetLogger(), qtk::HostHooks::GetLogSink(), channel, kLogLevelError, kLogSinkLevelError, tag,
                      function, line, format, args);
}

void LogVPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, va_list args) {
  LogChannelVPrint(kEngineChannel, level, tag, function, line, format, args);
}

// The argument list is started and ended here; LogVPrint only passes it along.
void LogPrint(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogVPrint(level, tag, function, line, format, args);
  va_end(args);
}

void LogReport(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogChannelVReport(kEngineChannel, tag, function, line, format, args);
  va_end(args);
}

void FatalError(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qtk::HostLogVFatal(GetLogger(), qtk::HostHooks::GetLogSink(), kEngineChannel, kLogLevelError, kLogSinkLevelError, tag,
                     function, line, format, args);
}

}  // namespace vitrel
