#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "qtk/clock.h"
#include "render/handoff/render_task_queue.h"

namespace vitrel {
namespace {

constexpr int kTaskMtPosters = 4;
constexpr int kTaskMtPerPoster = 2000;

// Four threads post while the owner dispatches: every task runs exactly
// once, and each poster's tasks run in the order it posted them.
TEST(RenderTaskQueueMtTest, PostersRunInTheirOwnOrder) {
  SmartPtr<TaskDispatcher> dispatcher = MakeSmart<TaskDispatcher>();
  ASSERT_TRUE(dispatcher->BindOwner(1));
  // Written only on the dispatching thread (callbacks run there).
  std::vector<std::vector<int>> seen(kTaskMtPosters);
  std::atomic<int> posters_done{0};

  std::vector<std::thread> posters;
  for (int p = 0; p < kTaskMtPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kTaskMtPerPoster; ++i) {
        SmartPtr<QueuedTask> task = MakeSmart<QueuedTask>([&seen, p, i](QueuedTask*) { seen[p].push_back(i); });
        dispatcher->Post(task.Get());
        if (i % 256 == 0) std::this_thread::yield();
      }
      posters_done.fetch_add(1);
    });
  }
  while (posters_done.load() < kTaskMtPosters) dispatcher->Dispatch();
  for (std::thread& t : posters) t.join();
  dispatcher->Dispatch();

  for (int p = 0; p < kTaskMtPosters; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<size_t>(kTaskMtPerPoster)) << "poster " << p;
    for (int i = 0; i < kTaskMtPerPoster; ++i) ASSERT_EQ(seen[p][i], i) << "poster " << p;
  }
}

// Tasks cancelled from other threads before the dispatch never run; delayed
// tasks posted from several threads wait for their delay.
TEST(RenderTaskQueueMtTest, CrossThreadCancelAndDelay) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  constexpr int kCount = 400;
  std::vector<SmartPtr<QueuedTask>> tasks(kCount);
  std::vector<std::atomic<int>> runs(kCount);
  std::vector<std::atomic<int64_t>> ran_at(kCount);
  for (int i = 0; i < kCount; ++i) {
    runs[i].store(0);
    ran_at[i].store(0);
    tasks[i] = MakeSmart<QueuedTask>([&runs, &ran_at, i](QueuedTask*) {
      runs[i].fetch_add(1);
      ran_at[i].store(qtk::WallClockMillis());
    });
    tasks[i]->delay_ms = (i % 4 == 0) ? 50 : 0;
  }
  const int64_t start = qtk::WallClockMillis();
  std::vector<std::thread> threads;
  for (int p = 0; p < kTaskMtPosters; ++p) {
    threads.emplace_back([&, p] {
      for (int i = p; i < kCount; i += kTaskMtPosters) queue->Post(tasks[i].Get());
    });
  }
  for (std::thread& t : threads) t.join();
  threads.clear();
  // Cancel every odd task from four other threads.
  for (int p = 0; p < kTaskMtPosters; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 1 + 2 * p; i < kCount; i += 2 * kTaskMtPosters) tasks[i]->Cancel();
    });
  }
  for (std::thread& t : threads) t.join();

  // Dispatch until every task that should run has run (bounded: a loaded
  // machine may take a while to post), then a little longer so a cancelled
  // task that wrongly ran would be seen.
  auto all_due_ran = [&] {
    for (int i = 0; i < kCount; i += 2) {
      if (runs[i].load() == 0) return false;
    }
    return true;
  };
  const int64_t deadline = qtk::WallClockMillis() + 10000;
  while (!all_due_ran() && qtk::WallClockMillis() < deadline) {
    queue->Dispatch();
    qtk::SleepMillis(1);
  }
  for (int extra = 0; extra < 20; ++extra) {
    queue->Dispatch();
    qtk::SleepMillis(1);
  }
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(runs[i].load(), i % 2 == 1 ? 0 : 1) << "task " << i;
    if (i % 4 == 0) {
      EXPECT_GE(ran_at[i].load() - start, 50) << "task " << i;
    }
  }
}

}  // namespace
}  // namespace vitrel
