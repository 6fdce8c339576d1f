#include "map_modules/framework/controller/map_monitor_manager.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>

#include "app/scoped_statistics_event.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kMonitorTag[] = "timeexceed";
constexpr char kMonitorRiskTag[] = "anr_risk";
// Host priority class of the watchdog's thread, and the tag of its posts.
constexpr int32_t kMonitorThreadPriority = 5;
constexpr uintptr_t kMonitorPostTag = 91;
constexpr size_t kMonitorThreadNameSize = 64;

std::atomic<MonitorManger*> g_currentMonitor{nullptr};

}  // namespace

// The running records and the running flag, counted: the watchdog and each
// registered monitor hold a reference.
class MonitorManger::Records : public DurationMonitorRegistry {
 public:
  void Register(DurationMonitor* monitor) override {
    qtk::AutoLock lock(mutex);
    if (running) records.push_back(monitor);
  }
  void Unregister(DurationMonitor* monitor) override {
    qtk::AutoLock lock(mutex);
    if (running) records.erase(std::remove(records.begin(), records.end(), monitor), records.end());
  }

  qtk::Mutex mutex;
  bool running = false;                   // guarded by mutex
  std::vector<DurationMonitor*> records;  // guarded by mutex; not owned
};

// One scheduled check; deletes itself after it ran or was abandoned.
class MonitorManger::Tick : public orvo_app::ThreadMessage {
 public:
  explicit Tick(MonitorManger* owner) : m_owner(owner) {}
  void Run() override {
    std::unique_ptr<Tick> self(this);
    m_owner->OnTick();
  }
  void Abandon() override { std::unique_ptr<Tick> self(this); }

 private:
  MonitorManger* m_owner;
};

MonitorManger::MonitorManger(Clock clock, uint32_t tickMillis)
    : m_records(vitrel::SmartPtr<Records>::Adopt(new Records())), m_clock(clock), m_tickMillis(tickMillis) {
  MonitorManger* expected = nullptr;
  if (g_currentMonitor.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
    char name[kMonitorThreadNameSize];
    snprintf(name, sizeof name, "%s", kMonitorThreadName);
    m_thread =
        orvo_app::GetMessageThreadFactory()->createOwnedMessageThread(name, kMonitorThreadPriority, this, nullptr, 0);
    DurationMonitor::SetRegistry(m_records.Get());
  }
  VELD_LOGI(kMonitorTag, "[this=%p]MonitorManger +", static_cast<void*>(this));
}

MonitorManger::~MonitorManger() {
  {
    qtk::AutoLock lock(m_records->mutex);
    m_records->running = false;
    // Monitors that still run keep the records; they no longer report.
    m_records->records.clear();
  }
  // The thread ends outside the lock: a check that runs now finishes first.
  if (m_thread != nullptr) {
    m_thread->quit();
    m_thread->finish();
    m_thread.reset();
  }
  MonitorManger* self = this;
  if (g_currentMonitor.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel)) {
    DurationMonitor::SetRegistry(nullptr);
  }
  VELD_LOGI(kMonitorTag, "[this=%p]MonitorManger -", static_cast<void*>(this));
}

MonitorManger* MonitorManger::GetCurrent() { return g_currentMonitor.load(std::memory_order_acquire); }

int64_t MonitorManger::Now() const { return m_clock != nullptr ? m_clock() : qtk::WallClockMillis(); }

DurationMonitorRegistry* MonitorManger::registry() const { return m_records.Get(); }

bool MonitorManger::IsRunning() {
  qtk::AutoLock lock(m_records->mutex);
  return m_records->running;
}

size_t MonitorManger::GetRecordCount() {
  qtk::AutoLock lock(m_records->mutex);
  return m_records->records.size();
}

void MonitorManger::Start() {
  VELD_LOGI(kMonitorTag, "[this=%p]Start", static_cast<void*>(this));
  {
    qtk::AutoLock lock(m_records->mutex);
    m_records->running = true;
  }
  ScheduleTick();
}

void MonitorManger::Stop() {
  VELD_LOGI(kMonitorTag, "[this=%p]Stop %d", static_cast<void*>(this), m_thread != nullptr ? 1 : 0);
  {
    qtk::AutoLock lock(m_records->mutex);
    m_records->running = false;
    // Records that end from now on no longer remove themselves.
    m_records->records.clear();
  }
  if (m_thread != nullptr) m_thread->quit();
}

void MonitorManger::Add(DurationMonitor* record) { m_records->Register(record); }

void MonitorManger::Remove(DurationMonitor* record) { m_records->Unregister(record); }

void MonitorManger::ScheduleTick() {
  if (m_thread == nullptr) return;
  m_thread->post(new Tick(this), m_tickMillis, kMonitorPostTag);
}

void MonitorManger::OnTick() {
  if (!IsRunning()) return;
  ScheduleTick();
  DoWork();
}

int32_t MonitorManger::DoWork() {
  const int64_t now = Now();
  int32_t reported = 0;
  qtk::AutoLock lock(m_records->mutex);
  for (DurationMonitor* record : m_records->records) {
    const int32_t cost = static_cast<int32_t>(now - record->GetStart());
    if (cost <= kMonitorRiskMillis) continue;
    const char* file = record->GetFileName();
    const int32_t line = record->GetLine();
    const char* mess = record->GetMess().c_str();
    // The engine logger at error level, and the host's log sink at level 4.
    VELD_REPORT(kMonitorRiskTag, "{\"monitor\":\"%p\",\"code\":\"%s:%d\",\"cost\":\"%d\",\"mess\":\"%s\"}",
                static_cast<void*>(record), file, line, cost, mess);
    orvo_app::IStatisticsService* tracker = orvo_app::GetStatisticsService();
    if (tracker != nullptr && tracker->isEnabled(orvo_app::kStatisticsMainTypeMap, orvo_app::kStatisticsSubTypeMap)) {
      orvo_app::ScopedStatisticsEvent event(tracker, orvo_app::kStatisticsMainTypeMap, orvo_app::kStatisticsSubTypeMap);
      // The tracker's records hold texts and integers; the flag is 1.
      event.addInt("monitor", 1);
      event.addText("anrlocation", file);
      event.addInt("linenum", line);
      event.addInt("cost", cost);
      event.addText("mess", mess);
    }
    ++reported;
  }
  return reported;
}

}  // namespace veld
