#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/labels/tests/label_list_support.h"
#include "OrvoCommon/labels/tile_label_loader.h"

namespace orvo_common {
namespace {

// One thread running posted tasks in order, as the engine's task worker.
class ThreadWorker : public TileLabelWorker {
 public:
  ThreadWorker() : thread_([this] { Run(); }) {}
  ~ThreadWorker() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool Post(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return false;
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
    return true;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

// Every tile has one label named after its column; counts reads per tile.
class CountingDataEngine : public TileLabelDataEngine {
 public:
  TileLabelAdminCodes* adminCodes() override { return nullptr; }
  bool readTileLabels(qtk::GridKey key, float, TileLabelCollector* collector) override {
    reads.fetch_add(1);
    inFlight[static_cast<size_t>(qtk::GridKeyRawX(key))].fetch_add(1);
    EXPECT_EQ(inFlight[static_cast<size_t>(qtk::GridKeyRawX(key))].load(), 1);
    TileLabelListGroup group;
    group.items.resize(1);
    group.items[0].name = "poi";
    collector->collectLabelList(LabelListOf({&group}));
    inFlight[static_cast<size_t>(qtk::GridKeyRawX(key))].fetch_sub(1);
    return true;
  }
  std::atomic<int> reads{0};
  std::atomic<int> inFlight[8] = {};
};

// The engine's thread asks for eight tiles over and over while the worker
// loads them: each tile is read once, and every tile is answered in the end.
TEST(TileLabelLoaderMtTest, RequestsWhileTheWorkerLoads) {
  auto data = std::make_shared<CountingDataEngine>();
  auto worker = std::make_shared<ThreadWorker>();
  auto loader = TileLabelLoader::create(data, worker, kTileLabelCacheCapacity);
  int ready = 0;
  while (ready < 8) {
    ready = 0;
    for (int32_t x = 0; x < 8; ++x) {
      int32_t status = -1;
      TileLabelList labels;
      loader->requestTileLabels(qtk::MakeGridKey(15, x, 1), &status, &labels);
      if (status == kTileLabelStatusReady) {
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->name, "poi");
        ++ready;
      }
    }
    std::this_thread::yield();
  }
  EXPECT_EQ(data->reads.load(), 8);
}

// A loader released on the engine's thread while its worker still has
// tasks of it queued: the tasks find no loader. A loader whose last
// reference a running load held ends on the worker's thread, and the worker
// released meanwhile by the engine still ends on the engine's.
TEST(TileLabelLoaderMtTest, ReleasedWhileTasksQueued) {
  auto data = std::make_shared<CountingDataEngine>();
  auto worker = std::make_shared<ThreadWorker>();
  for (int round = 0; round < 20; ++round) {
    auto loader = TileLabelLoader::create(data, worker, kTileLabelCacheCapacity);
    for (int32_t x = 0; x < 8; ++x) {
      int32_t status = -1;
      TileLabelList labels;
      loader->requestTileLabels(qtk::MakeGridKey(15, x, round), &status, &labels);
    }
  }
  worker.reset();  // drains and joins
  EXPECT_LE(data->reads.load(), 20 * 8);
}

}  // namespace
}  // namespace orvo_common
