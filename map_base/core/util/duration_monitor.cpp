#include "map_base/core/util/duration_monitor.h"

#include <string.h>

#include <atomic>
#include <utility>

#include "map_base/core/util/diagnostics_log.h"
#include "qtk/clock.h"
#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace {

// The installed registry. Reading it and taking its reference happen under
// one lock, so the last reference cannot go between the two.
struct InstalledRegistry {
  qtk::Mutex lock;
  vitrel::SmartPtr<DurationMonitorRegistry> registry;  // guarded by lock
};

// Made on first use and never destroyed: monitors may run during static
// destruction.
InstalledRegistry& Installed() {
  static InstalledRegistry* installed = new InstalledRegistry();
  return *installed;
}

std::atomic<DurationMonitor::Clock> g_clock{nullptr};

constexpr char kNoName[] = "none";

}  // namespace

DurationMonitor::DurationMonitor(const char* file, int32_t line, const char* name)
    : registry_(GetRegistry()), mess_(name != nullptr ? name : kNoName), start_(Now()), line_(line), file_(file) {
  if (registry_) registry_->Register(this);
}

DurationMonitor::~DurationMonitor() {
  const int32_t cost = static_cast<int32_t>(Now() - start_);
  // Out of the watchdog first (the one registered with, even if another was
  // installed since): its checks read the cached file name, which the
  // slow-scope line below may write.
  if (registry_) {
    registry_->Unregister(this);
    registry_.Reset();
  }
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

void DurationMonitor::SetRegistry(DurationMonitorRegistry* registry) {
  vitrel::SmartPtr<DurationMonitorRegistry> previous;
  {
    InstalledRegistry& installed = Installed();
    qtk::AutoLock lock(installed.lock);
    previous = std::move(installed.registry);
    installed.registry = vitrel::SmartPtr<DurationMonitorRegistry>(registry);
  }
  // The previous registry's reference goes outside the lock: dropping the
  // last one destroys it.
  previous.Reset();
}

vitrel::SmartPtr<DurationMonitorRegistry> DurationMonitor::GetRegistry() {
  InstalledRegistry& installed = Installed();
  qtk::AutoLock lock(installed.lock);
  return installed.registry;
}

void DurationMonitor::SetClock(Clock clock) { g_clock.store(clock); }

int64_t DurationMonitor::Now() {
  Clock clock = g_clock.load();
  return clock != nullptr ? clock() : qtk::WallClockMillis();
}
