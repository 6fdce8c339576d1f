// The watchdog's own thread: its ticks report a code point that keeps
// running while other threads start and end code points, and stopping and
// destroying it end the ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_monitor_manager.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

std::atomic<int64_t> g_monitorMtNow{0};
int64_t MonitorMtClock() { return g_monitorMtNow.load(); }

// Waits (bounded) until `done` holds.
template <typename Predicate>
bool MonitorMtWaitFor(Predicate done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(MonitorMangerMtTest, TicksReportAHangingCodePointWhileOthersComeAndGo) {
  maptest::MapLogCapture log(true);
  g_monitorMtNow = 0;
  DurationMonitor::SetClock(&MonitorMtClock);
  {
    MonitorManger watchdog(&MonitorMtClock, 2);
    watchdog.Start();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
      workers.emplace_back([&stop]() {
        while (!stop.load()) {
          DurationMonitor brief("w.cpp", 1, "brief");
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    {
      DurationMonitor hanging("x/hang.cpp", 5, "hang");
      // The clock runs fast: the hanging code point is reported on tick
      // after tick, and brief ones that span a step are reported while they
      // end.
      EXPECT_TRUE(MonitorMtWaitFor([&log]() {
        g_monitorMtNow += 1100;
        return log.Count("\"code\":\"hang.cpp:5\"") >= 3 && log.Count("\"code\":\"w.cpp:1\"") >= 10;
      }));
    }
    stop = true;
    for (std::thread& worker : workers) worker.join();
    watchdog.Stop();
    const int reports = log.Count("anr_risk");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reports, log.Count("anr_risk")) << "no tick after Stop";
  }
  DurationMonitor::SetClock(nullptr);
}

// Code points start and end on other threads while watchdogs are made,
// started and destroyed: a code point that picked up a watchdog keeps its
// registry until it ended, so none registers with or leaves one that has
// gone.
TEST(MonitorMangerMtTest, CodePointsRunningWhileTheWatchdogIsTornDown) {
  constexpr int kWatchdogs = 60;
  constexpr int kWorkers = 2;
  std::atomic<bool> stop{false};
  std::atomic<int> scopes{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&stop, &scopes]() {
      while (!stop.load()) {
        DurationMonitor scope("w.cpp", 2, "scope");
        scopes.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < kWatchdogs; ++i) {
    // Each watchdog lives until code points have run while it was current.
    MonitorManger watchdog(&MonitorMtClock, kMonitorTickMillis);
    watchdog.Start();
    const int seen = scopes.load();
    engine_test::WaitUntil([&] { return scopes.load() >= seen + kWorkers; });
  }
  stop = true;
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(nullptr, MonitorManger::GetCurrent());
  EXPECT_EQ(nullptr, DurationMonitor::GetRegistry().Get());
}

}  // namespace
}  // namespace veld
