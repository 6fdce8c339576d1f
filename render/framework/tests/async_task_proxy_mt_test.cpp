/*
 * Runs a pool proxy with two real worker threads and checks that tasks run on them, that their
 * references are dropped, and that removal and stopping work. The fixture starts the proxy,
 * creates the workers and starts the pool, in that order, then shuts it down after the test body.
 * Tasks report through atomics owned by the test, which the test polls with a time limit. A gate
 * holds the workers when a test needs tasks to stay queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "render/framework/async_task_proxy.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kWorkers = 2;

// Polls on the calling thread every 5 ms, 2000 times at most, so it gives up after about 10
// seconds. The last call catches a condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Holds every worker that runs it until opened.
class Gate {
 public:
  // Counts itself in before it waits, under the same mutex that WaitInside uses, so a caller that
  // sees the count knows the worker is held. Once the gate is open it stays open, and later calls
  // return at once.
  void Enter() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_inside;
    // Workers and the test thread wait on one condition variable, so notify_one could wake a held
    // worker instead of the test.
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  // False when fewer than `count` workers came in within 10 seconds.
  bool WaitInside(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_inside >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_inside = 0;
  bool m_open = false;
};

class GateTask : public zrc::AsyncTask {
 public:
  // Borrows the gate, which must outlive the run of the task.
  explicit GateTask(Gate* gate) : zrc::AsyncTask(nullptr, 0, 0, 0), m_gate(gate) {}
  void Run() override { m_gate->Enter(); }

 private:
  Gate* m_gate;
};

class CountingTask : public zrc::AsyncTask {
 public:
  CountingTask(std::atomic<int>* ran, std::atomic<int>* badIndex)
      : zrc::AsyncTask(nullptr, 0, 0, 0), m_ran(ran), m_badIndex(badIndex) {}
  void Run() override {
    int32_t index = GetThreadIndex();
    // Checked inside Run, on the thread that runs the task: with two workers only 0 and 1 are
    // accepted.
    if (index < 0 || index >= kWorkers) m_badIndex->fetch_add(1);
    m_ran->fetch_add(1);
  }

 private:
  std::atomic<int>* m_ran;
  std::atomic<int>* m_badIndex;
};

class PoolMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = vitrel::MakeSmart<zrc::ThreadPoolTaskProxy>(nullptr);
    pool_->Start();
    ASSERT_TRUE(pool_->CreateThreadPool(std::vector<zrc::TaskThreadAttr>(kWorkers), nullptr, nullptr, 77));
    ASSERT_TRUE(pool_->StartThreadPool());
  }
  void TearDown() override { pool_->Shutdown(); }

  // Outlives the workers: a worker let through may still be leaving Enter
  // when the test body ends, and only TearDown joins it.
  Gate gate_;
  // Declared after gate_, so it is destroyed before it.
  SmartPtr<zrc::ThreadPoolTaskProxy> pool_;
};

TEST_F(PoolMtTest, TasksRunOnWorkersFromManyThreadsAndTheirReferencesGo) {
  std::atomic<int> ran{0};
  std::atomic<int> badIndex{0};
  std::vector<SmartPtr<CountingTask>> kept;
  std::mutex keptMutex;
  std::vector<std::thread> posters;
  constexpr int kPerPoster = 200;
  for (int p = 0; p < 3; ++p) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPerPoster; ++i) {
        // This reference ends with the loop pass, so a task that is not kept lives on the pool's
        // reference alone until it has run.
        SmartPtr<CountingTask> task = vitrel::MakeSmart<CountingTask>(&ran, &badIndex);
        EXPECT_TRUE(zrc::AsyncTaskProxy::addTaskIfRunning(pool_.Get(), task.Get()));
        // Keeps the tasks with i = 0, 50, 100 and 150, so the three posters keep twelve in all.
        if (i % 50 == 0) {
          std::lock_guard<std::mutex> lock(keptMutex);
          kept.push_back(task);
        }
      }
    });
  }
  // Joined before `kept` is read below without its lock.
  for (std::thread& poster : posters) poster.join();
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 3 * kPerPoster; }));
  EXPECT_EQ(0, badIndex.load());
  // The pool dropped its references once the tasks ran.
  EXPECT_TRUE(WaitFor([&] {
    // Run raises `ran` before the pool lets go of the task, so the count can reach 600 while a
    // reference is still held; hence the second poll.
    for (const auto& task : kept) {
      if (task->GetRefCount() != vitrel::kRefCountBias) return false;
    }
    return true;
  }));
}

TEST_F(PoolMtTest, QueuedTasksOfAnOwnerAreRemovedAndStopDropsTheRest) {
  Gate& gate = gate_;
  for (int i = 0; i < kWorkers; ++i) {
    SmartPtr<GateTask> blocker = vitrel::MakeSmart<GateTask>(&gate);
    ASSERT_TRUE(pool_->AddTask(blocker.Get()));
  }
  // With both workers held, the six tasks added next must stay queued and can be removed.
  ASSERT_TRUE(gate.WaitInside(kWorkers));

  std::atomic<int> ran{0};
  std::atomic<int> badIndex{0};
  std::vector<SmartPtr<CountingTask>> owned;
  for (int i = 0; i < 6; ++i) {
    SmartPtr<CountingTask> task = vitrel::MakeSmart<CountingTask>(&ran, &badIndex);
    // Tasks 0, 2 and 4 belong to owner 11, tasks 1, 3 and 5 to owner 12.
    task->SetOwnerGuid(i % 2 == 0 ? 11 : 12);
    ASSERT_TRUE(pool_->AddTask(task.Get()));
    owned.push_back(task);
  }
  EXPECT_EQ(3u, pool_->RemoveTasksOfOwner(11));
  EXPECT_EQ(0u, pool_->RemoveTasksOfOwner(11));
  for (int i = 0; i < 6; i += 2) EXPECT_EQ(vitrel::kRefCountBias, owned[i]->GetRefCount());
  gate.Open();
  // Only the three tasks of owner 12 are left to run.
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 3; }));

  // Stopped: queued work is dropped and new work refused.
  pool_->RequestStop();
  SmartPtr<CountingTask> late = vitrel::MakeSmart<CountingTask>(&ran, &badIndex);
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(pool_.Get(), late.Get()));
  EXPECT_FALSE(pool_->Post([] {}));
  // A refused task gains no reference.
  EXPECT_EQ(vitrel::kRefCountBias, late->GetRefCount());
  EXPECT_EQ(0u, pool_->GetQueuedCount());
}

}  // namespace
