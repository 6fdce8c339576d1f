/*
 * Runs the accessor's deferred creation of the overseas look-up on a real second thread and checks
 * how it behaves against teardown and simultaneous asks. A one-thread worker takes the posted
 * closures and can be held closed, and a gated data source can stop the creation halfway, so each
 * test fixes the interleaving it wants instead of sleeping. The journal, filled by the source,
 * then shows what was opened and deleted, and in which order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/tests/adcode_test_support.h"

namespace data_engine {
namespace {

using data_engine_test::Journal;
using data_engine_test::RecordingSource;
using Lines = std::vector<std::string>;

// Generous bound for waits on conditions (never a timing assumption).
constexpr auto kWaitBound = std::chrono::seconds(60);

// A one-thread executor whose queue the test can hold closed.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      // Opening the queue along with the stop lets closures still waiting run first, because the
      // loop returns only once the queue is empty.
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
      open_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The returned function keeps a plain pointer to this worker, so the worker must outlive whoever
  // posts through it.
  AdcodePoster poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> hold(mutex_);
      queue_.push_back(std::move(fn));
      ++posted_;
      cv_.notify_all();
      return true;
    };
  }
  void setOpen(bool open) {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = open;
    cv_.notify_all();
  }
  // Waits until `count` closures have run.
  bool waitRan(int count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return cv_.wait_for(hold, kWaitBound, [&] { return ran_ >= count; });
  }
  int posted() {
    std::lock_guard<std::mutex> hold(mutex_);
    return posted_;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      cv_.wait(hold, [&] { return stop_ || (open_ && !queue_.empty()); });
      if (queue_.empty() && stop_) return;
      if (queue_.empty()) continue;
      std::function<void()> fn = std::move(queue_.front());
      queue_.pop_front();
      // The closure runs without the lock, so it may post again or block in the source while the
      // test still reaches the worker. Counting after it returns means waitRan(1) also proves that
      // the closure has finished.
      hold.unlock();
      fn();
      hold.lock();
      ++ran_;
      cv_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool open_ = true;
  bool stop_ = false;
  int posted_ = 0;
  int ran_ = 0;
  // Declared last so that the mutex, the queue and the flags exist before the loop starts using
  // them.
  std::thread thread_;
};

// Holds the overseas creation inside the data source until released.
class GatedSource : public RecordingSource {
 public:
  using RecordingSource::RecordingSource;
  void onOpenOverseas() override {
    std::unique_lock<std::mutex> hold(mutex_);
    entered_ = true;
    cv_.notify_all();
    // The wait is bounded, so a test that never releases the gate fails in the end instead of
    // hanging.
    cv_.wait_for(hold, kWaitBound, [&] { return released_; });
  }
  bool waitEntered() {
    std::unique_lock<std::mutex> hold(mutex_);
    return cv_.wait_for(hold, kWaitBound, [&] { return entered_; });
  }
  void release() {
    std::lock_guard<std::mutex> hold(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool released_ = false;
};

TEST(AdcodeAccessorMtTest, RequestRunningAfterTeardownFindsNothing) {
  Journal journal;
  RecordingSource source(&journal);
  Worker worker;
  worker.setOpen(false);
  auto accessor = std::make_unique<DataAdcodeAccessorImp>(&source, 0, worker.poster());
  accessor->initAdcode("/codes");
  EXPECT_FALSE(accessor->overseaAdcodeIsInit());
  ASSERT_EQ(1, worker.posted());
  // The accessor is gone before the held closure runs; the empty journal shows that the late
  // closure opened nothing.
  accessor.reset();
  worker.setOpen(true);
  ASSERT_TRUE(worker.waitRan(1));
  EXPECT_EQ(Lines(), journal.lines());
}

TEST(AdcodeAccessorMtTest, TeardownWaitsForARunningRequest) {
  Journal journal;
  GatedSource source(&journal);
  Worker worker;
  auto accessor = std::make_unique<DataAdcodeAccessorImp>(&source, 0, worker.poster());
  accessor->initAdcode("/codes");
  EXPECT_FALSE(accessor->overseaAdcodeIsInit());
  ASSERT_TRUE(source.waitEntered());

  std::thread destroyer([&accessor] { accessor.reset(); });
  // The gate must open before the join, since the destroyer may be waiting for the very creation
  // that the gate holds.
  source.release();
  destroyer.join();
  ASSERT_TRUE(worker.waitRan(1));
  // The creation completed and its objects were released by the teardown,
  // data before persistence.
  EXPECT_EQ(Lines({"open overseas /codes", "delete overseas", "delete overseas persistence"}), journal.lines());
}

// While the queue is closed, 4 threads ask 50 times each, and these 200 asks must leave one posted
// request. Once it has run, a further ask answers true without posting again.
TEST(AdcodeAccessorMtTest, ConcurrentAsksPostOneRequest) {
  constexpr int kThreads = 4;
  constexpr int kAsksPerThread = 50;
  Journal journal;
  RecordingSource source(&journal);
  Worker worker;
  worker.setOpen(false);
  DataAdcodeAccessorImp accessor(&source, 0, worker.poster());
  accessor.initAdcode("/codes");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&accessor] {
      for (int i = 0; i < kAsksPerThread; ++i) accessor.overseaAdcodeIsInit();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, worker.posted());
  worker.setOpen(true);
  ASSERT_TRUE(worker.waitRan(1));
  EXPECT_TRUE(accessor.overseaAdcodeIsInit());
  EXPECT_EQ(1, worker.posted());
}

}  // namespace
}  // namespace data_engine
