// The record hand-off of the fluency statistics between a query thread and
// the logic thread's per-frame step: served records arrive once, and a
// query that gives up strands none.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/framework/device/pacing/device_frame_figures.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

constexpr uint64_t kRecordsTestPeriod = 16667;
// The logic thread makes no more records than this, well below the pending
// limit: a fast machine makes hundreds of gestures while a query waits for
// its hand-off, and records beyond the limit are dropped by design.
constexpr int kRecordsTestMost = static_cast<int>(kFluencyPendingLimit / 5);

TEST(FluencyRecordsMtTest, QueriesFromAnotherThreadGetEachRecordOnce) {
  std::atomic<uint64_t> clock{9000000000};
  DeviceFrameFigures figures([]() { return 60; }, [&clock]() { return clock.load(); });
  vitrel::SmartPtr<FluencyStatistics> stats =
      vitrel::SmartPtr<FluencyStatistics>::Adopt(new FluencyStatistics(nullptr, [&clock]() { return clock.load(); }));
  stats->setMeasurementSource(&figures);
  stats->setRecordCollection(true);
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::atomic<uint64_t> logicThread{0};
  // The logic thread: gestures of 40 frames, one after the other, up to
  // kRecordsTestMost records; its frames go on serving hand-offs.
  std::thread logic([&]() {
    const uint64_t self = orvo_app::GetMessageThreadFactory()->currentThreadId();
    stats->setLogicThreadId(self);
    stats->SetGestureEnable(true);
    std::vector<std::string> first;
    stats->GetRecords(&first);  // starts the collection on this thread
    logicThread.store(self);
    FrameStatistics* s = figures.statistics();
    int frame = 0;
    while (!stop.load()) {
      if (frame % 40 == 0 && made.load() < kRecordsTestMost) {
        if (frame != 0) {
          stats->OnGestureStateChange(false);
          if (!stats->lastRecord().empty()) ++made;
        }
        stats->OnGestureStateChange(true);
      }
      stats->OnGestureMessage(1, clock.load(), clock.load() + 100);
      const uint64_t t = clock.load();
      s->OnLogicFrameBegin();
      stats->Process();
      s->OnRenderRequest(60, 60, false);
      clock.store(t + 1000);
      s->OnRenderBegin();
      clock.store(t + kRecordsTestPeriod);
      ++frame;
      std::this_thread::yield();
    }
  });
  engine_test::WaitUntil([&] { return logicThread.load() != 0; });
  std::vector<std::string> got;
  // A while of queries on this thread, and on until the logic thread has
  // made its first record (a loaded machine may run it late).
  for (int i = 0; (i < 400 || made.load() == 0) && made.load() < 20; ++i) {
    std::vector<std::string> out;
    if (stats->GetRecords(&out)) got.insert(got.end(), out.begin(), out.end());
  }
  stop.store(true);
  logic.join();
  // Whatever the logic thread still holds, the last query on its own
  // thread takes.
  stats->setLogicThreadId(0);
  std::vector<std::string> rest;
  EXPECT_TRUE(stats->GetRecords(&rest));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_GE(made.load(), 1);
  EXPECT_EQ(static_cast<size_t>(made.load()), got.size());
  for (const std::string& record : got) EXPECT_NE(std::string::npos, record.find("&b:gest&")) << record;
}

}  // namespace
}  // namespace veld
