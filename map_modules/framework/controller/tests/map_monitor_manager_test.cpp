// The watchdog's checks on an injected clock: the threshold, the reports of
// a code point that keeps running, the file names, the statistics event, the
// one current watchdog with the one thread, and the controller that makes it
// when the cloud configuration asks.
#include "map_modules/framework/controller/map_monitor_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/tests/app_host_fakes.h"
#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "qtk/tests/thread_names.h"

namespace veld {
namespace {

// Milliseconds shared by the code points and the watchdog under test. It moves when a test writes
// it, so costs come out exact instead of depending on how fast the machine runs.
std::atomic<int64_t> g_monitorTestNow{0};
int64_t MonitorTestClock() { return g_monitorTestNow.load(); }

// Long enough that no tick fires while a test runs: the checks are the
// test's own DoWork calls.
constexpr uint32_t kMonitorTestNoTick = 3600u * 1000u;

// DurationMonitor's clock is static and outlives a test, so the fixture installs it before each
// body and takes it back afterwards. The time is reset too, which keeps tests independent of the
// order they run in.
class MonitorMangerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_monitorTestNow = 100000;
    DurationMonitor::SetClock(&MonitorTestClock);
  }
  void TearDown() override { DurationMonitor::SetClock(nullptr); }

  maptest::MapLogCapture log_{true};
};

TEST_F(MonitorMangerTest, OnlyCodePointsRunningLongerThanASecondAreReported) {
  MonitorManger watchdog(&MonitorTestClock, kMonitorTestNoTick);
  // Start has to precede the code points, since one begun earlier is not registered and would
  // never be reported.
  watchdog.Start();
  struct Case {
    int64_t runningMs;
    int32_t reports;
  };
  // The limit is exclusive: exactly 1000 ms gives no report, 1001 ms gives one.
  const Case cases[] = {{0, 0}, {999, 0}, {1000, 0}, {1001, 1}, {25000, 1}};
  for (const Case& c : cases) {
    // The clock is never wound back between rows, so each cost is measured from a fresh start. The
    // 1001 row, for example, runs from 101999 to 103000.
    const int64_t start = g_monitorTestNow;
    // Lives for one iteration, so every check sees a single running code point and earlier rows
    // cannot add to the count.
    DurationMonitor monitor("src/map/work.cpp", 42, "work");
    g_monitorTestNow = start + c.runningMs;
    EXPECT_EQ(c.reports, watchdog.DoWork()) << c.runningMs;
  }
  // One line each from the 1001 and 25000 rows; the three rows at or under the limit log nothing.
  EXPECT_EQ(2, log_.Count("map/anr_risk: {\"monitor\":\""));
  EXPECT_TRUE(log_.Contains("\",\"code\":\"work.cpp:42\",\"cost\":\"1001\",\"mess\":\"work\"}"));
  // Ended code points left the list.
  EXPECT_EQ(0u, watchdog.GetRecordCount());
}

TEST_F(MonitorMangerTest, ACodePointRunningThreeAndAHalfSecondsIsReportedOnEachLaterTick) {
  MonitorManger watchdog(&MonitorTestClock, kMonitorTestNoTick);
  watchdog.Start();
  const int64_t start = g_monitorTestNow;
  int32_t reports = 0;
  {
    DurationMonitor monitor("/abs/path/long_step.cpp", 7, nullptr);
    // Ticks a second apart, the first half a second in.
    for (int64_t at = 500; at <= 3500; at += kMonitorTickMillis) {
      g_monitorTestNow = start + at;
      reports += watchdog.DoWork();
    }
  }
  // Four checks ran, at 500, 1500, 2500 and 3500 ms. The first is under the limit and the other
  // three each report, because a code point already reported stays on the list while it runs.
  EXPECT_EQ(3, reports);
  // Each report carries the cost at its tick.
  for (const char* cost : {"1500", "2500", "3500"}) {
    // The null message passed to the code point is logged as the text none.
    EXPECT_TRUE(log_.Contains(std::string("\"code\":\"long_step.cpp:7\",\"cost\":\"") + cost + "\",\"mess\":\"none\"}"))
        << cost;
  }
  // The code point ended with the block above, so even a clock far past the limit finds nothing to
  // report.
  g_monitorTestNow = start + 9000;
  EXPECT_EQ(0, watchdog.DoWork());
}

TEST_F(MonitorMangerTest, FileNamesAreReportedFromAfterTheirLastSlash) {
  MonitorManger watchdog(&MonitorTestClock, kMonitorTestNoTick);
  watchdog.Start();
  struct Case {
    const char* file;
    const char* reported;
  };
  // A slash in first position is not cut off, so /top.cpp stays whole. The empty name is matched
  // together with its key, because a bare :1 could match elsewhere in the log.
  const Case cases[] = {
      {"/top.cpp", "/top.cpp:1"}, {"a/b/c.cpp", "c.cpp:1"}, {"plain.cpp", "plain.cpp:1"}, {"", "\"code\":\":1\""}};
  for (const Case& c : cases) {
    // Drops the previous row's lines, so a match can come from this row alone.
    log_.Clear();
    DurationMonitor monitor(c.file, 1, "x");
    g_monitorTestNow += 2000;
    ASSERT_EQ(1, watchdog.DoWork()) << c.file;
    EXPECT_TRUE(log_.Contains(c.reported)) << c.file;
  }
}

TEST_F(MonitorMangerTest, TheTrackerGetsOneEventPerReportWhenItTakesMapEvents) {
  orvo_app::testing::RecordingStatisticsService tracker;
  // Declared after the tracker and before the watchdog: destruction runs in reverse, so the
  // watchdog goes first and the tracker is uninstalled before it dies.
  orvo_app::testing::ScopedStatisticsService installed(&tracker);
  MonitorManger watchdog(&MonitorTestClock, kMonitorTestNoTick);
  watchdog.Start();
  DurationMonitor monitor("x/step.cpp", 9, "load");
  g_monitorTestNow += 1500;
  ASSERT_EQ(1, watchdog.DoWork());
  ASSERT_EQ(1u, tracker.submitted.size());
  const orvo_app::testing::RecordingStatisticsEvent* event = tracker.submitted[0];
  // The event splits what the log joins: the file name is a text and the line number an integer.
  // Vectors compare in order, so the sequence of the fields is checked as well.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"anrlocation", "step.cpp"}, {"mess", "load"}}),
            event->texts);
  EXPECT_EQ((std::vector<std::pair<std::string, int64_t>>{{"monitor", 1}, {"linenum", 9}, {"cost", 1500}}),
            event->ints);
  EXPECT_EQ((std::pair<int32_t, int32_t>(12, 13)), tracker.enabledQueries.back());

  // With the tracker refusing, the check still counts its report, but no second event is
  // submitted.
  tracker.enabled = false;
  ASSERT_EQ(1, watchdog.DoWork());
  EXPECT_EQ(1u, tracker.submitted.size());
}

TEST_F(MonitorMangerTest, RecordsCountOnlyBetweenStartAndStop) {
  MonitorManger watchdog(&MonitorTestClock, kMonitorTestNoTick);
  {
    DurationMonitor before("f.cpp", 1, "before");
    EXPECT_EQ(0u, watchdog.GetRecordCount());
    watchdog.Start();
    DurationMonitor during("f.cpp", 2, "during");
    // The count is 1, not 2: Start does not pick up the code point that was already running.
    EXPECT_EQ(1u, watchdog.GetRecordCount());
    watchdog.Stop();
    EXPECT_FALSE(watchdog.IsRunning());
    // Stop empties the list although the code point named during is still in scope.
    EXPECT_EQ(0u, watchdog.GetRecordCount());
    DurationMonitor after("f.cpp", 3, "after");
    EXPECT_EQ(0u, watchdog.GetRecordCount());
    // All three code points are still running and 5000 ms over their start, yet none is on the
    // list, so the check returns 0.
    g_monitorTestNow += 5000;
    EXPECT_EQ(0, watchdog.DoWork());
  }
  EXPECT_EQ(0, log_.Count("anr_risk"));
}

TEST_F(MonitorMangerTest, OnlyTheFirstWatchdogIsCurrentAndHasAThread) {
  ASSERT_EQ(nullptr, MonitorManger::GetCurrent());
  // Taken before any watchdog is made, so the later comparison is relative and tolerates threads
  // of that name already in the process.
  const size_t threadsBefore = qtktest::ProcessThreadNames(kMonitorThreadName).size();
  {
    MonitorManger first(&MonitorTestClock, kMonitorTestNoTick);
    MonitorManger second(&MonitorTestClock, kMonitorTestNoTick);
    EXPECT_EQ(&first, MonitorManger::GetCurrent());
    EXPECT_EQ(first.registry(), DurationMonitor::GetRegistry().Get());
    EXPECT_TRUE(first.HasThread());
    EXPECT_FALSE(second.HasThread());
    second.Start();  // schedules nothing
    // The thread takes its name once it runs: wait for it, generously.
    size_t threadsNow = 0;
    // Polls for up to 2000 times 5 ms, about ten seconds, and leaves as soon as the one extra
    // thread shows.
    for (int i = 0; i < 2000; ++i) {
      threadsNow = qtktest::ProcessThreadNames(kMonitorThreadName).size();
      if (threadsNow == threadsBefore + 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(threadsBefore + 1, threadsNow);
    // Code points register with the current one only.
    first.Start();
    DurationMonitor monitor("f.cpp", 1, "x");
    EXPECT_EQ(1u, first.GetRecordCount());
    EXPECT_EQ(0u, second.GetRecordCount());
  }
  // Destroying the current watchdog clears both the current pointer and the registry that code
  // points look up.
  EXPECT_EQ(nullptr, MonitorManger::GetCurrent());
  EXPECT_EQ(nullptr, DurationMonitor::GetRegistry().Get());
}

TEST(MapControllerMonitorTest, TheControllerMakesTheWatchdogWhenTheCloudConfigurationAsks) {
  maptest::MapLogCapture log;
  // Declared before the controllers, which receive its address through the environment, so it
  // outlives them.
  orvo_app::testing::RecordingCloudConfigService service;
  service.sections["engine_render"] = R"({"anr_monitor": {"enable": 1}})";
  MapEnv env;
  env.cloudConfigSwitch = true;
  env.cloudConfigService = &service;
  CZvOrvoController first;
  ASSERT_TRUE(first.initialize(env));
  ASSERT_NE(nullptr, first.perf().getMonitor());
  EXPECT_EQ(first.perf().getMonitor(), MonitorManger::GetCurrent());
  EXPECT_TRUE(first.perf().getMonitor()->IsRunning());
  // A second controller finds one current and makes none.
  CZvOrvoController second;
  // Finding a watchdog already current is no failure: initialization succeeds and this controller
  // simply holds none.
  ASSERT_TRUE(second.initialize(env));
  EXPECT_EQ(nullptr, second.perf().getMonitor());
  second.unInitialize();
  first.unInitialize();
  // The controller that made the watchdog also ends it, which leaves no current one for the
  // default case below.
  EXPECT_EQ(nullptr, first.perf().getMonitor());
  EXPECT_EQ(nullptr, MonitorManger::GetCurrent());

  // Off by default.
  CZvOrvoController plain;
  ASSERT_TRUE(plain.initialize(MapEnv()));
  EXPECT_EQ(nullptr, plain.perf().getMonitor());
  plain.unInitialize();
}

}  // namespace
}  // namespace veld
