#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/thread_service.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/file_container.h"
#include "storage/slice_tasks.h"
#include "storage/tests/container_contract_driver.h"

namespace file_container_mt_test {

// Containers that go while the deleter thread works on their deletions:
// each request is answered at most once, none after its container is gone
// reaches freed memory, and the queue is left with nothing of theirs.
TEST(FileContainerMtTest, ContainersDestroyedWhileTheDeleterWorksAreNeverCalledBack) {
  qtk_test::TempDir dir("file-container-mt");
  ASSERT_FALSE(dir.path().empty());
  orvo_app::MessageThread deleter("file_container_mt", 0, nullptr);
  orvo_app::SliceTaskRunner runner;
  runner.init(&deleter);
  orvo_app::DeleteTaskQueue queue{runner};
  orvo_app::CacheItem item;
  item.path = "cache";
  item.flags = orvo_app::kCacheItemCleanable;
  item.strategy.flags = orvo_app::kStrategyLimit;
  item.strategy.maxSize = 0;
  item.strategy.maxCount = item.strategy.expiredTime = -1;
  item.strategy.minSize = item.strategy.minCount = item.strategy.recentTime = -1;
  for (int round = 0; round < 20; ++round) {
    mkdir((dir.path() + "/cache").c_str(), 0755);
    for (const char* name : {"/cache/a", "/cache/b", "/cache/c"}) std::ofstream(dir.path() + name) << "data";
    orvo_app::FileTreeScanner scanner(dir.path());
    while (!scanner.done()) scanner.step();
    std::unique_ptr<orvo_app::FileNode> root = scanner.takeRoot();
    orvo_app::AnswerCounter gc(round, 1);
    orvo_app::AnswerCounter clean(round, 2);
    {
      orvo_app::FileContainer container(queue);
      container.setClocks([] { return orvo_app::wallClockMs() + 1000000; }, [] { return orvo_app::wallClockMs() * 2; });
      container.setCacheItemInfo({item});
      container.gc(round, 1, root.get(), nullptr, &gc);
      container.clean(round, 2, root.get(), nullptr, &clean);
      if (round % 2 == 1) std::this_thread::yield();
    }
    EXPECT_LE(gc.answers(std::chrono::milliseconds(0)), 1);
    EXPECT_LE(clean.answers(std::chrono::milliseconds(0)), 1);
  }
  // The deleter ends what it still runs; its reports find nobody.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!queue.storedIds().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(queue.storedIds().empty());
  deleter.stop(false);
  deleter.join();
}

}  // namespace file_container_mt_test
