// The engine's task worker: tasks posted from several threads run once
// each, in each poster's order, on the worker's thread; ending the worker
// lets the running task finish and drops the queued ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/object/orvo_engine_task_worker.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int kWorkerMtPosters = 4;
constexpr int kWorkerMtPerPoster = 500;

TEST(EngineTaskWorkerMtTest, TasksFromManyThreadsRunOnceInEachPostersOrder) {
  std::mutex mutex;
  std::map<int, std::vector<int>> seen;  // poster -> its task numbers, as run
  std::thread::id ranOn;
  bool oneThread = true;
  {
    EngineTaskWorker worker;
    std::vector<std::thread> posters;
    for (int p = 0; p < kWorkerMtPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kWorkerMtPerPoster; ++i) {
          ASSERT_TRUE(worker.Post([&, p, i] {
            std::lock_guard<std::mutex> lock(mutex);
            if (ranOn == std::thread::id()) ranOn = std::this_thread::get_id();
            oneThread = oneThread && ranOn == std::this_thread::get_id();
            seen[p].push_back(i);
          }));
        }
      });
    }
    for (std::thread& t : posters) t.join();
    // Wait for the last task of every poster before the worker ends.
    engine_test::WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      size_t done = 0;
      for (const auto& entry : seen) done += entry.second.size();
      return done == static_cast<size_t>(kWorkerMtPosters * kWorkerMtPerPoster);
    });
  }
  EXPECT_TRUE(oneThread);
  EXPECT_NE(std::this_thread::get_id(), ranOn);
  for (int p = 0; p < kWorkerMtPosters; ++p) {
    std::vector<int> want(kWorkerMtPerPoster);
    for (int i = 0; i < kWorkerMtPerPoster; ++i) want[i] = i;
    EXPECT_EQ(want, seen[p]) << "poster " << p;
  }
}

// The worker ends while a task runs and others wait: the running one
// finishes, the waiting ones never run, and nothing posts afterwards.
TEST(EngineTaskWorkerMtTest, EndingLetsTheRunningTaskFinishAndDropsTheQueue) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool release = false;
  std::atomic<bool> finished{false};
  std::atomic<int> laterRuns{0};
  auto worker = std::make_unique<EngineTaskWorker>();
  ASSERT_TRUE(worker->Post([&] {
    std::unique_lock<std::mutex> lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    finished.store(true);
  }));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(worker->Post([&] { laterRuns.fetch_add(1); }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  EngineTaskWorker* raw = worker.get();
  std::thread ender([&] { worker.reset(); });
  // The worker is ending once it refuses posts (it waits for the running
  // task, so it is still there); then the running task may go.
  std::atomic<int> probeRuns{0};
  engine_test::WaitUntil([&] { return !raw->Post([&] { probeRuns.fetch_add(1); }); });
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  ender.join();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(0, laterRuns.load());
  EXPECT_EQ(0, probeRuns.load());
}

}  // namespace
