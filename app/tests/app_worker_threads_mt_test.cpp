// Worker loops over a shared queue: a stop sentinel ends a worker even with
// work queued behind it, items without a handler go to the default handler,
// and hooks see each worker start and end.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/worker_threads.h"

namespace {

struct WtTestRecorder : public orvo_app::IWorkHandler, public orvo_app::IWorkerHook {
  void run(orvo_app::WorkItem* item) override { add("run" + std::to_string(item->kind)); }
  void discard(orvo_app::WorkItem* item) override { add("discard" + std::to_string(item->kind)); }
  void onWorkerStart(size_t index) override { add("start" + std::to_string(index)); }
  void onWorkerEnd(size_t index) override { add("end" + std::to_string(index)); }
  void add(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(s);
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }
  std::mutex mutex;
  std::vector<std::string> log;
};

// Blocks the worker inside its first item until opened.
struct WtTestGate : public orvo_app::IWorkHandler {
  void run(orvo_app::WorkItem*) override {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    cond.notify_all();
    cond.wait(lock, [&] { return open; });
  }
  void waitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cond.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cond;
  bool entered = false;
  bool open = false;
};

TEST(WorkerThreadsMtTest, SentinelEndsTheWorkerBeforeTheWorkBehindIt) {
  const orvo_app::WorkerMode modes[] = {orvo_app::WorkerMode::kQueue, orvo_app::WorkerMode::kTimed,
                                        orvo_app::WorkerMode::kPool};
  for (orvo_app::WorkerMode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    WtTestRecorder rec;
    WtTestGate gate;
    {
      orvo_app::WorkerGroup group("wt_group", mode, 1, &rec, &rec);
      group.start();
      group.queue().post(0, &gate);
      gate.waitEntered();
      group.queue().post(1, nullptr);  // default handler
      group.queue().postStop(false);
      group.queue().post(2, &rec);  // behind the sentinel: never runs
      gate.release();
      group.join();
      EXPECT_EQ(group.finishedWorkers(), 1u);
      // A batch worker took item 2 with the sentinel and discarded it; a pool
      // worker left it queued, and the group's destruction discards it.
    }
    if (mode == orvo_app::WorkerMode::kPool) {
      EXPECT_EQ(rec.entries(), std::vector<std::string>({"start0", "run1", "end0", "discard2"}));
    } else {
      EXPECT_EQ(rec.entries(), std::vector<std::string>({"start0", "run1", "discard2", "end0"}));
    }
  }
}

TEST(WorkerThreadsMtTest, PoolStopsEveryWorker) {
  WtTestRecorder rec;
  orvo_app::WorkerGroup group("wt_pool", orvo_app::WorkerMode::kPool, 3, &rec, nullptr);
  group.start();
  for (int i = 0; i < 30; ++i) group.queue().post(7, nullptr);
  group.stop(false);  // one sentinel per worker, behind the work
  group.join();
  EXPECT_EQ(group.finishedWorkers(), 3u);
  std::vector<std::string> log = rec.entries();
  EXPECT_EQ(log.size(), 30u);
  for (const std::string& e : log) EXPECT_EQ(e, "run7");
}

}  // namespace
