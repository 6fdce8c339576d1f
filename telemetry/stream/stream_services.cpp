#include "telemetry/stream/stream_services.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "qtk/clock.h"
#include "qtk/host_hooks.h"
#include "telemetry/rlq_interfaces.h"
#include "telemetry/stream/stream_constants.h"

namespace orvo_stream {

namespace {

std::atomic<rlq::IRlqLog*> g_log{nullptr};
std::atomic<orvo_app::INetworkService*> g_net{nullptr};
std::atomic<orvo_app::ICloudConfigService*> g_cloud{nullptr};

// Longest log line; longer lines are cut.
constexpr size_t kLogLineChars = 2048;

}  // namespace

uint64_t streamWallClockMicros() { return static_cast<uint64_t>(qtk::WallClockMicros()); }

void setStreamRlqLog(rlq::IRlqLog* log) { g_log.store(log, std::memory_order_release); }
rlq::IRlqLog* streamRlqLog() { return g_log.load(std::memory_order_acquire); }
void setStreamNetService(orvo_app::INetworkService* service) { g_net.store(service, std::memory_order_release); }
orvo_app::INetworkService* streamNetService() { return g_net.load(std::memory_order_acquire); }
void setStreamCloudService(orvo_app::ICloudConfigService* service) {
  g_cloud.store(service, std::memory_order_release);
}
orvo_app::ICloudConfigService* streamCloudService() { return g_cloud.load(std::memory_order_acquire); }

void streamLogTagged(int level, const char* subtag, const char* signature, int line, const char* format, ...) {
  rlq::IRlqLog* log = streamRlqLog();
  qtk::IHostLogSink* sink = level == kStreamLogSevere ? qtk::HostHooks::GetLogSink() : nullptr;
  if (log == nullptr && sink == nullptr) return;
  char text[kLogLineChars];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (log != nullptr) log->log(level, 0, kStreamLogGroupId, kStreamLogName, subtag, signature, line, "%s", text);
  if (sink != nullptr) sink->Log(kStreamLogName, kStreamLogName, signature, line, 0, kHostSinkErrorLevel, "%s", text);
}

}  // namespace orvo_stream
