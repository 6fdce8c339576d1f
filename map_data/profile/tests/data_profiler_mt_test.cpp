#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/tests/profiler_test_support.h"

namespace data_profiler {
namespace {

using testing::FakeHost;
using testing::FakeProvider;

FileIOEvent HitRead(uint64_t key) {
  FileIOEvent event;
  event.isRead = true;
  event.isHit = true;
  event.dataType = 1;
  event.tileKey = key;
  event.operation = kFileIOOperationRead;
  return event;
}

// Waits until every task posted to `thread` before this call has run.
void Drain(orvo_app::MessageThread& thread) {
  std::promise<void> done;
  ASSERT_TRUE(thread.post(new orvo_app::FunctionTask([&done]() { done.set_value(); })));
  done.get_future().wait();
}

// Reports from several threads reach the one profiler thread while other
// threads read the statistics and change the cloud settings.
TEST(DataProfilerMtTest, ReportsFromManyThreadsAreAllCounted) {
  FakeHost host;
  host.alpha = 0.5f;
  host.beta = 0.2f;
  host.gamma = 0.3f;
  orvo_app::MessageThread thread("data_map_cache", 0, nullptr);
  DataProfiler profiler(nullptr, &host);
  profiler.setDataProvider(FakeProvider(0));
  profiler.start(&thread);

  constexpr int kReporters = 3;
  constexpr int kReports = 300;
  std::vector<std::thread> workers;
  for (int r = 0; r < kReporters; ++r) {
    workers.emplace_back([&profiler, r]() {
      for (int i = 0; i < kReports; ++i) profiler.recordFileIO(HitRead(static_cast<uint64_t>(r)));
    });
  }
  workers.emplace_back([&profiler]() {
    for (int i = 0; i < kReports; ++i) {
      std::map<uint32_t, CacheHitInfo> hits;
      profiler.getCacheHitInfo(hits);
      profiler.recordDoGcRecyleTime();
      profiler.setCloudConfigFlag();
      (void)profiler.cloudMode();
    }
  });
  for (std::thread& worker : workers) worker.join();
  Drain(thread);

  const FileIOTable table = profiler.fileIOTable();
  ASSERT_EQ(table.count(1), 1u);
  EXPECT_EQ(table.at(1).totalReadCnt, static_cast<uint32_t>(kReporters * kReports * 50));
  EXPECT_EQ(table.at(1).hitReadCnt, static_cast<uint32_t>(kReporters * kReports * 50));
  EXPECT_TRUE(profiler.cloudMode());

  profiler.stop();
  thread.stop(false);
  thread.join();
}

// A profiler destroyed while its tasks are still queued leaves them with
// nothing to run.
TEST(DataProfilerMtTest, QueuedTasksOutliveTheProfilerSafely) {
  FakeHost host;
  orvo_app::MessageThread thread("data_map_cache", 0, nullptr);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(thread.post(new orvo_app::FunctionTask([released]() { released.wait(); })));

  auto profiler = std::make_unique<DataProfiler>(nullptr, &host);
  profiler->setDataProvider(FakeProvider(0));
  profiler->setLndsDataProvider(FakeProvider(1));
  profiler->start(&thread);
  for (int i = 0; i < 100; ++i) profiler->recordFileIO(HitRead(1));
  profiler->forceRecycleCache();
  std::thread destroyer([&profiler]() { profiler.reset(); });
  destroyer.join();
  release.set_value();
  Drain(thread);
  EXPECT_TRUE(host.store.empty());

  thread.stop(false);
  thread.join();
}

}  // namespace
}  // namespace data_profiler
