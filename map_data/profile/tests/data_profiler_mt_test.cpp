/*
 * Runs the profiler on a real message thread while other threads report, read and reconfigure it.
 * The tests cover three cases: no report gets lost, a profiler can go away before its queued tasks
 * run, and the clean-up table can be used from two threads at once. Reports are posted and not
 * counted on the spot, so the tests first join the reporting threads, then drain the message
 * thread, and only then look at the results.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/tests/profiler_test_support.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"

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
  // A refused post ends the helper here; waiting would never return, as nothing would fulfil the
  // promise.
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
      // Each reporter uses its own tile key, but the reads all belong to type 1 and meet in one
      // record.
      for (int i = 0; i < kReports; ++i) profiler.recordFileIO(HitRead(static_cast<uint64_t>(r)));
    });
  }
  // Reads statistics and switches the mode during the reports, neither of which may cost a count.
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
  // Joining proves only that the reports were posted. This waits until they have been counted.
  Drain(thread);

  const FileIOTable table = profiler.fileIOTable();
  ASSERT_EQ(table.count(1), 1u);
  // 3 reporters x 300 reports x 50 for each read gives 45000.
  EXPECT_EQ(table.at(1).totalReadCnt, static_cast<uint32_t>(kReporters * kReports * 50));
  EXPECT_EQ(table.at(1).hitReadCnt, static_cast<uint32_t>(kReporters * kReports * 50));
  EXPECT_TRUE(profiler.cloudMode());

  // The profiler is stopped first, while the thread it posts to is still there.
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
  // This task blocks the message thread, so everything posted below stays queued behind it. A
  // shared future can be copied into the task.
  ASSERT_TRUE(thread.post(new orvo_app::FunctionTask([released]() { released.wait(); })));

  auto profiler = std::make_unique<DataProfiler>(nullptr, &host);
  profiler->setDataProvider(FakeProvider(0));
  profiler->setLndsDataProvider(FakeProvider(1));
  profiler->start(&thread);
  for (int i = 0; i < 100; ++i) profiler->recordFileIO(HitRead(1));
  profiler->forceRecycleCache();
  // The join comes before the release, so the test would hang if the destructor waited for the
  // queued tasks.
  std::thread destroyer([&profiler]() { profiler.reset(); });
  destroyer.join();
  release.set_value();
  // Now the 100 reports and the recycle run, with the profiler already gone. An empty store shows
  // that none of them saved anything.
  Drain(thread);
  EXPECT_TRUE(host.store.empty());

  thread.stop(false);
  thread.join();
}

// The render cache container computes and reads the clean-up table on its
// own thread while the profiler thread rebuilds it at each threshold check.
TEST(DataProfilerMtTest, CleanupTableIsSharedSafelyWithTheContainer) {
  qtk_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string tile = dir.path() + "/tile";
  ASSERT_EQ(qtk::CreateDirectory(tile.c_str(), true, false), 0);
  FILE* out = fopen((tile + "/a.kpz").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fputs("0123456789", out);
  fclose(out);

  FakeHost host;
  host.root = dir.path();
  host.folders[1] = ProfilerFolderRecord{4, "tile", 0, true};
  // The ten bytes in the file are over this limit, so each check finds storage to clean.
  host.maxSize = 1;
  host.network = false;  // the threshold check runs, the recycling does not
  host.alpha = 0.5f;
  host.beta = 0.2f;
  host.gamma = 0.3f;
  orvo_app::MessageThread thread("data_map_cache", 0, nullptr);
  DataProfiler profiler(nullptr, &host);
  profiler.setDataProvider(FakeProvider(0));
  profiler.setLndsDataProvider(FakeProvider(1));
  // Cloud mode is set before the threads start, since the table gets its sizes in that mode only.
  profiler.setCloudConfigFlag();
  profiler.recordDoGcRecyleTime();
  profiler.start(&thread);

  constexpr int kRounds = 200;
  std::thread checker([&profiler]() {
    // Each call leads to a threshold check on the profiler thread, which rebuilds the table used
    // by the container below.
    for (int i = 0; i < kRounds; ++i) profiler.forceRecycleCache();
  });
  std::thread container([&profiler]() {
    const std::map<int32_t, std::vector<data_engine::RenderSubFloderInfo>> folders = {{4, {{4, "/r/tile/a.kpz", 10}}}};
    for (int i = 0; i < kRounds; ++i) {
      bool useCloud = false;
      // 10 bytes against a threshold of 5 make this thread compute a clean-up as well, and not
      // just read the sizes.
      profiler.updateCacheDataTypeCleanupInfo(0, 5, folders, useCloud);
      int32_t ratio = 0;
      // Type 2 is looked up through its owner, type 1, the entry that both threads write.
      profiler.getRatioGC(2, ratio);
      profiler.recordDoGcRecyleTime();
      veld::mapdata::UserFrequencyTable frequencies;
      profiler.getRecordLocalIO(7, frequencies);
    }
  });
  checker.join();
  container.join();
  // Comes after the joins, so that the last posted checks are ahead of the draining task in the
  // queue.
  Drain(thread);
  // The figures depend on which thread wrote last, so only the presence of the entry is checked.
  EXPECT_EQ(profiler.cleanupTable().count(1), 1u);

  profiler.stop();
  thread.stop(false);
  thread.join();
}

}  // namespace
}  // namespace data_profiler
