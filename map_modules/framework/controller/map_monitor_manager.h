// The process-wide watchdog of long-running work. Code points that may block
// run inside a DurationMonitor, which registers with the current watchdog
// while it lives; once a tick (a second) the watchdog's own thread
// "Map-monitor" looks at every registered code point and reports each one
// that has been running for more than kMonitorRiskMillis as a risk of the
// application not responding: an "anr_risk" line to the engine logger and
// the host's log sink, and an event to the host's statistics tracker when
// it takes map events. It only reports; it never interrupts the work. A code
// point that stays registered is reported on every tick until it ends.
//
// The first watchdog constructed becomes the current one (the one the
// duration monitors register with) and is the only one that makes a thread;
// its destructor gives the place up. The map controller makes and starts one
// when the cloud configuration asks for it and stops and deletes it when it
// is uninitialised.
//
// Threads: Add and Remove come from any thread that runs a measured code
// point, the checks from "Map-monitor", construction, Start, Stop and
// destruction from the controller's thread. The list and the running flag
// live in a counted record registry (the one the duration monitors
// register with) guarded by one recursive lock; a check holds it while it
// reads the records, so a record cannot end (and be destroyed by its owner)
// during a check. Each monitor holds a reference of that registry until it
// has unregistered, so a watchdog destroyed while code points still run
// leaves them a registry that outlives it.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/util/duration_monitor.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace orvo_app {
class IMessageThread;
}  // namespace orvo_app

namespace veld {

inline constexpr char kMonitorThreadName[] = "Map-monitor";
// Time between two checks, and the running time above which (strictly) a
// code point is reported.
inline constexpr uint32_t kMonitorTickMillis = 1000;
inline constexpr int32_t kMonitorRiskMillis = 1000;

class MonitorManger {
 public:
  // Wall-clock milliseconds.
  using Clock = int64_t (*)();

  // `clock` (null: the wall clock) times the checks; `tickMillis` is the
  // time between two checks. Becomes the current watchdog, with its thread,
  // when there is none.
  explicit MonitorManger(Clock clock = nullptr, uint32_t tickMillis = kMonitorTickMillis);
  // Stops the checks, ends the thread and gives up the current place.
  ~MonitorManger();
  MonitorManger(const MonitorManger&) = delete;
  MonitorManger& operator=(const MonitorManger&) = delete;

  // Records of running code points, kept (not owned) between Start and Stop;
  // ignored otherwise.
  void Add(DurationMonitor* record);
  // Removes every entry of `record` (between Start and Stop only).
  void Remove(DurationMonitor* record);
  // The registry the duration monitors register with while this watchdog
  // is the current one.
  DurationMonitorRegistry* registry() const;

  // Starts the ticks (nothing is scheduled without a thread).
  void Start();
  // Ends the ticks and asks the thread to quit; a stopped watchdog is not
  // started again.
  void Stop();
  // One check of the registered records at the clock's time; returns the
  // number reported.
  int32_t DoWork();

  bool HasThread() const { return m_thread != nullptr; }
  bool IsRunning();
  size_t GetRecordCount();
  // The current watchdog, or null.
  static MonitorManger* GetCurrent();

 private:
  class Tick;
  class Records;
  // Posts the next check to the thread (nothing without a thread).
  void ScheduleTick();
  // A tick ran: the next one is scheduled and a check done while running.
  void OnTick();
  int64_t Now() const;

  std::unique_ptr<orvo_app::IMessageThread> m_thread;
  const vitrel::SmartPtr<Records> m_records;
  const Clock m_clock;
  const uint32_t m_tickMillis;
};

}  // namespace veld
