/*
 * Drives RenderContainerImp through its clean, gc and estimate passes on a real message thread,
 * with an in-memory file tree in place of a scan and callbacks in place of the stores. A request
 * carries an id that its AnswerCounter repeats, and the counter then shows how often the request
 * was answered, whether it ended or was cancelled, and how many bytes are left resident. The
 * fixture owns the thread, the configuration and the tree that the containers borrow. Gates hold
 * the thread at a known point, so that queued and running requests can be told apart without
 * sleeping.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/provider/render_container.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/tests/render_cache_test_tree.h"
#include "qtk/tests/temp_dir.h"
#include "storage/tests/container_contract_driver.h"

namespace data_engine {
namespace {

using data_engine_test::kRenderCacheNowMs;
using ContainerTree = data_engine_test::RenderCacheTestTree;

// A gate the test opens: tasks that wait on it hold the cache thread.
class ContainerGate {
 public:
  // Entry is recorded before blocking, so waitEntered() can return while this call is still held.
  // Both directions share one condition variable, which is why each change notifies all waiters
  // and each waiter tests its own flag. The 60 second limit lets a stuck test go on to its checks
  // instead of hanging.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
  }
  // The flag stays set once a task has entered, so this returns at once when the task got there
  // first.
  void waitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return entered_; });
  }
  // A gate never closes again: a later wait() on it passes straight through.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// The path is relative to the tree's root and names the directory RenderCacheTestTree builds
// there. `maxSize` is the size a gc pass aims for, in the same bytes as the tree's file sizes.
orvo_app::CacheItem ContainerRenderItem(int64_t maxSize) {
  orvo_app::CacheItem item;
  item.path = "map/render";
  item.strategy.maxSize = maxSize;
  return item;
}

class RenderContainerMtTest : public ::testing::Test {
 protected:
  // Joining here ends the cache thread's work before the members are destroyed; the tree and the
  // configuration go before the thread does, since members are destroyed in reverse order.
  void TearDown() override {
    thread.stop(false);
    thread.join();
  }
  // The container borrows the fixture's thread and configuration by pointer. Its fixed clock is
  // the one the tree dates files against, so a file's age is exact: the default is 1000 ms.
  std::unique_ptr<RenderContainerImp> make(RenderContainerCallbacks callbacks, int64_t maxSize) {
    auto container =
        std::make_unique<RenderContainerImp>(&thread, std::move(callbacks), &config, [] { return kRenderCacheNowMs; });
    container->setCacheItemInfo({ContainerRenderItem(maxSize)});
    return container;
  }
  // Holds the cache thread until the gate opens.
  void holdThread(ContainerGate* gate) {
    // Returning only after the task has entered the gate means that whatever is posted next stays
    // queued behind it.
    ASSERT_TRUE(thread.post(new orvo_app::FunctionTask([gate] { gate->wait(); })));
    gate->waitEntered();
  }

  orvo_app::MessageThread thread{"data_map_cache", 0, nullptr};
  RenderStorageConfigManager config;
  ContainerTree tree;
};

TEST_F(RenderContainerMtTest, EveryPassIsAnsweredExactlyOnce) {
  tree.file(tree.dir(tree.render(), "dl_sql_model_v1"), "m.kpz", 10);
  RenderContainerCallbacks callbacks;
  callbacks.clearCache = [] { return true; };
  std::unique_ptr<RenderContainerImp> container = make(callbacks, 0);
  orvo_app::DriveContainerContract(container.get(), tree.root(), nullptr);
  // Requests that cannot run are answered too: no roots, and no thread.
  orvo_app::DriveContainerContract(container.get(), nullptr, nullptr);
  // With a null thread nothing can be queued, yet the contract still asks for an answer to each
  // request.
  RenderContainerImp threadless(nullptr, callbacks, &config);
  threadless.setCacheItemInfo({ContainerRenderItem(0)});
  orvo_app::DriveContainerContract(&threadless, tree.root(), nullptr);
}

TEST_F(RenderContainerMtTest, AQueuedCleanCanBeCancelledARunningOneCannot) {
  tree.file(tree.dir(tree.render(), "dl_sql_model_v1"), "m.kpz", 10);
  ContainerGate cleaning;
  RenderContainerCallbacks callbacks;
  callbacks.clearCache = [&cleaning] {
    cleaning.wait();
    return true;
  };
  std::unique_ptr<RenderContainerImp> container = make(callbacks, 0);

  ContainerGate held;
  holdThread(&held);
  orvo_app::AnswerCounter queued(1, 1);
  container->clean(1, 1, tree.root(), nullptr, &queued);
  orvo_app::AnswerCounter busy(2, 1);
  container->clean(2, 1, tree.root(), nullptr, &busy);
  // The cache thread is still held here, so this answer cannot have come from it: a second clean
  // is turned away while the first is queued.
  EXPECT_EQ(busy.answers(), 1);  // at once, as cancelled
  EXPECT_EQ(busy.ended(), 0);
  EXPECT_TRUE(container->cancelClean(1, 1));
  EXPECT_FALSE(container->cancelGc(1, 1));  // nothing of that kind queued
  held.open();
  // Cancelling does not swallow the answer: the request is still answered once, but as not ended.
  EXPECT_EQ(queued.answers(), 1);
  EXPECT_EQ(queued.ended(), 0);

  orvo_app::AnswerCounter running(3, 1);
  container->clean(3, 1, tree.root(), nullptr, &running);
  // Without this wait the cancel below could find the request still queued and succeed.
  cleaning.waitEntered();
  EXPECT_FALSE(container->cancelClean(3, 1));
  cleaning.open();
  EXPECT_EQ(running.answers(), 1);
  EXPECT_EQ(running.ended(), 1);
  EXPECT_EQ(running.resident(), 0);  // 10 stored, 10 cleaned
}

TEST_F(RenderContainerMtTest, CleanRemovesUnknownDirectoriesAndReportsAFailedClear) {
  qtk_test::TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  // This tree is rooted at a real directory, so the paths built from it lead to files on disk.
  // Sizes still come from the tree: the stray file counts as 7 bytes whatever `echo` wrote.
  ContainerTree disk(temp.path());
  const std::string stray = temp.path() + "/map/render/stray";
  ASSERT_EQ(system(("mkdir -p '" + stray + "' && echo x > '" + stray + "/f'").c_str()), 0);
  disk.file(disk.dir(disk.render(), "stray"), "f", 7);
  disk.file(disk.dir(disk.render(), "dl_sql_cloudres_v1"), "c.kpz", 40);  // not cleaned

  for (bool clears : {true, false}) {
    SCOPED_TRACE(clears);
    RenderContainerCallbacks callbacks;
    callbacks.clearCache = [clears] { return clears; };
    std::unique_ptr<RenderContainerImp> container = make(callbacks, 0);
    orvo_app::AnswerCounter counter(9, 2);
    container->clean(9, 2, disk.root(), nullptr, &counter);
    ASSERT_EQ(counter.answers(), 1);
    // 47 bytes are stored. A successful clear leaves the 40 of the kind that cleaning skips; a
    // failed one reports all 47, although the stray directory is gone from disk either way.
    EXPECT_EQ(counter.resident(), clears ? 40 : 47);
    struct stat st;
    EXPECT_NE(stat(stray.c_str(), &st), 0);
  }
}

TEST_F(RenderContainerMtTest, GcDeletesByAgeAndUseThenRecyclesTheKeptStores) {
  tree.file(tree.dir(tree.render(), "dl_sql_sdmap_v1"), "s_v6.kpz", 300);    // kind 4: recycled only
  orvo_app::FileNode* render = tree.dir(tree.render(), "dl_sql_render_v1");  // kind 6
  tree.file(render, "a_v2.kpz", 100);
  tree.file(render, "b_v2.kpz", 100);
  tree.file(tree.dir(tree.render(), "dl_sql_raster_v1"), "r_v3.kpz", 100);  // kind 8

  struct Case {
    int32_t arcAnswer;  // what the store's recycling leaves of 300 bytes
    int64_t resident;
  };
  // 600 stored, 250 wanted: the three files of kinds 6 and 8 go (300), then
  // the kind-4 store is recycled while more than 250 remain.
  const Case cases[] = {{200, 200}, {-1, 300}, {300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arcAnswer);
    std::vector<std::string> deleted;
    std::vector<std::string> recycled;
    RenderContainerCallbacks callbacks;
    callbacks.networkAvailable = [] { return true; };
    // The result is the number of bytes freed, so three files of 100 take the total from 600 to
    // 300.
    callbacks.clearCacheByFilePath = [&deleted](std::vector<veld::RenderFileInfo>& files) {
      for (const veld::RenderFileInfo& file : files) deleted.push_back(file.path);
      return int64_t{100} * static_cast<int64_t>(files.size());
    };
    // A negative answer leaves the size as it was counted before recycling, hence 300 resident for
    // -1.
    callbacks.recycleCacheARC = [&recycled, &c](int32_t kind, const std::string& path) {
      recycled.push_back(std::to_string(kind) + ":" + path);
      return c.arcAnswer;
    };
    std::unique_ptr<RenderContainerImp> container = make(callbacks, 250);
    orvo_app::AnswerCounter counter(5, 1);
    container->gc(5, 1, tree.root(), nullptr, &counter);
    ASSERT_EQ(counter.answers(), 1);
    EXPECT_EQ(counter.resident(), c.resident);
    EXPECT_EQ(deleted, (std::vector<std::string>{"/s/map/render/dl_sql_render_v1/a_v2.kpz",
                                                 "/s/map/render/dl_sql_render_v1/b_v2.kpz",
                                                 "/s/map/render/dl_sql_raster_v1/r_v3.kpz"}));
    EXPECT_EQ(recycled, std::vector<std::string>{"4:/s/map/render/dl_sql_sdmap_v1/s_v6.kpz"});
    // The ratio is the same for all three recycling answers, so it reflects the 300 bytes left
    // before recycling: 50 * 100 / 300 is 16 after truncation.
    EXPECT_EQ(config.getRatioSizeGC(1), 16);  // 50 over of 300 left

    orvo_app::AnswerCounter estimate(6, 1);
    container->calculateGC(6, 1, tree.root(), nullptr, &estimate);
    ASSERT_EQ(estimate.answers(), 1);
    // The estimate is the wanted maximum in each case, whatever the recycling callback answers.
    EXPECT_EQ(estimate.resident(), 250);
  }
}

TEST_F(RenderContainerMtTest, GcWithoutNetworkDeletesNothing) {
  tree.file(tree.dir(tree.render(), "dl_sql_render_v1"), "a_v2.kpz", 100);
  bool touched = false;
  RenderContainerCallbacks callbacks;
  callbacks.networkAvailable = [] { return false; };
  callbacks.clearCacheByFilePath = [&touched](std::vector<veld::RenderFileInfo>&) {
    touched = true;
    return int64_t{0};
  };
  std::unique_ptr<RenderContainerImp> container = make(callbacks, 0);
  orvo_app::AnswerCounter counter(7, 1);
  container->gc(7, 1, tree.root(), nullptr, &counter);
  ASSERT_EQ(counter.answers(), 1);
  // Having no network is not a cancellation: the pass counts as ended, but reports 0 resident
  // rather than the 100 bytes stored.
  EXPECT_EQ(counter.ended(), 1);
  EXPECT_EQ(counter.resident(), 0);
  EXPECT_FALSE(touched);
}

}  // namespace
}  // namespace data_engine
