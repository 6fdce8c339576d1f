#include "map_base/core/util/duration_monitor.h"

#include <string.h>

#include <atomic>

#include "map_base/core/util/diagnostics_log.h"
#include "qtk/clock.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace {

std::atomic<DurationMonitorRegistry*> g_registry{nullptr};
std::atomic<DurationMonitor::Clock> g_clock{nullptr};

constexpr char kNoName[] = "none";

}  // namespace

DurationMonitor::DurationMonitor(const char* file, int32_t line, const char* name)
    : mess_(name != nullptr ? name : kNoName), start_(Now()), line_(line), file_(file) {
  if (DurationMonitorRegistry* registry = GetRegistry()) registry->Register(this);
}

DurationMonitor::~DurationMonitor() {
  const int32_t cost = static_cast<int32_t>(Now() - start_);
  // Out of the watchdog first: its checks read the cached file name, which
  // the slow-scope line below may write.
  if (DurationMonitorRegistry* registry = GetRegistry()) registry->Unregister(this);
  if (cost > kSlowScopeMs) {
    if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
      logger->Log(vitrel::kLogLevelInfo, 0, maco::kDiagnosticsLogGroup, maco::kDiagnosticsLogModule,
                  maco::kLogTagDuration, __PRETTY_FUNCTION__, __LINE__,
                  "{\"code\":\"%s:%d\", \"cost\":\"%d\", \"mess\":\"%s\"}", GetFileName(), line_, cost, mess_.c_str());
    }
  }
  fileName_ = nullptr;
}

const char* DurationMonitor::GetFileName() {
  if (fileName_ != nullptr) return fileName_;
  if (file_ == nullptr) {
    fileName_ = "";
    return fileName_;
  }
  const char* slash = strrchr(file_, '/');
  fileName_ = slash != nullptr && slash != file_ ? slash + 1 : file_;
  return fileName_;
}

void DurationMonitor::SetRegistry(DurationMonitorRegistry* registry) { g_registry.store(registry); }

DurationMonitorRegistry* DurationMonitor::GetRegistry() { return g_registry.load(); }

void DurationMonitor::SetClock(Clock clock) { g_clock.store(clock); }

int64_t DurationMonitor::Now() {
  Clock clock = g_clock.load();
  return clock != nullptr ? clock() : qtk::WallClockMillis();
}
