/*
 * Races posting, cancelling and owner reads against draining, on real threads. In the first three
 * cases the test thread drains while the others post or cancel; in the last, short-lived threads
 * take turns as drainer. Runs are counted in atomics, and the drain loops give up at a deadline,
 * so a lost entry ends as a wrong count instead of an endless loop.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/orvo_task_queue.h"

namespace {

constexpr int kQueueMtPosters = 4;
constexpr int kQueueMtPerPoster = 1500;

// Counts its runs; posts a follow-up once from inside its run, so that the
// queue is posted to while it drains.
class CountingTask : public orvo_app::IWorkHandler {
 public:
  void run(orvo_app::WorkItem*) override {
    runs.fetch_add(1);
    // The exchange lets only the first run post, so a task armed with false runs twice in all.
    if (queue != nullptr && !reposted.exchange(true)) queue->post(this);
  }
  std::atomic<int> runs{0};
  // Starts true, so a task posts no follow-up until a test arms it.
  std::atomic<bool> reposted{true};
  OrvoThreadTaskQueue* queue = nullptr;
};

TEST(OrvoTaskQueueMtTest, FunctionsPostedFromManyThreadsRunExactlyOnceOnTheDrainer) {
  // Room for every entry: the case is about each running once, not the
  // bound.
  OrvoFunctionTaskQueue queue(kQueueMtPosters * kQueueMtPerPoster);
  std::vector<std::atomic<int>> runs(kQueueMtPosters * kQueueMtPerPoster);
  std::atomic<int> posted{0};
  const std::thread::id drainerId = std::this_thread::get_id();
  std::atomic<int> wrongThread{0};

  std::vector<std::thread> posters;
  for (int p = 0; p < kQueueMtPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kQueueMtPerPoster; ++i) {
        // Each poster owns its own block of indices: poster 2 at i 5 gets 2 * 1500 + 5 = 3005.
        const int index = p * kQueueMtPerPoster + i;
        // Every seventh entry (i 0, 7, 14) is delayed by 1, mixing entries not yet due with those
        // due at once.
        queue.postDelayed(
            [&, index] {
              runs[index].fetch_add(1);
              if (std::this_thread::get_id() != drainerId) wrongThread.fetch_add(1);
            },
            (i % 7 == 0) ? 1 : 0);
        posted.fetch_add(1);
      }
    });
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int total = 0;
  do {
    queue.drain();
    total = 0;
    for (auto& r : runs) total += r.load();
    if (total == static_cast<int>(runs.size())) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  for (auto& t : posters) t.join();

  EXPECT_EQ(total, static_cast<int>(runs.size()));
  // The sum alone could hide a double run that makes up for a lost one, so each entry is checked.
  for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "entry " << i;
  EXPECT_EQ(wrongThread.load(), 0);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(OrvoTaskQueueMtTest, TasksPostingFromTheirRunWhileOthersPostDoNotDeadlock) {
  // Room for every task and its follow-up.
  OrvoThreadTaskQueue queue(pthread_self(), 2 * kQueueMtPosters * 200);
  std::vector<CountingTask> tasks(kQueueMtPosters * 200);
  for (auto& t : tasks) {
    t.queue = &queue;
    t.reposted.store(false);
  }
  std::vector<std::thread> posters;
  for (int p = 0; p < kQueueMtPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < 200; ++i) queue.post(&tasks[p * 200 + i]);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    queue.drain();
    done = true;
    for (auto& t : tasks) done = done && t.runs.load() == 2;
  }
  for (auto& t : posters) t.join();
  // Runs whatever was still queued when the loop ended; a third run of a task would show below.
  queue.drain();
  for (auto& t : tasks) EXPECT_EQ(t.runs.load(), 2);
}

TEST(OrvoTaskQueueMtTest, ACancelRacingTheDrainEitherWinsOrTheEntryRuns) {
  constexpr int kEntries = 2000;
  OrvoFunctionTaskQueue queue(kEntries);
  std::vector<std::atomic<int>> runs(kEntries);
  std::vector<veld::CancelableHolderPtr> holders;
  for (int i = 0; i < kEntries; ++i) {
    holders.push_back(queue.cancelablePost(veld::kExecutorGL, [&runs, i] { runs[i].fetch_add(1); }));
  }
  std::vector<int> cancelled(kEntries, 0);
  std::thread canceller([&] {
    // Cancels from the back while the drain runs in post order, so the two meet partway. The plain
    // ints are read only after the join.
    for (int i = kEntries - 1; i >= 0; --i) cancelled[i] = holders[i]->cancel() ? 1 : 0;
  });
  queue.drain();
  canceller.join();
  for (int i = 0; i < kEntries; ++i) {
    // A sum of 2 means a cancel claimed an entry that ran, 0 that neither side took it.
    ASSERT_EQ(1, runs[i].load() + cancelled[i]) << "entry " << i;
  }
}

TEST(OrvoTaskQueueMtTest, MainThreadQueueOwnerFollowsTheDrainer) {
  OrvoMainThreadTaskQueue* queue = OrvoMainThreadTaskQueue::instance();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) (void)queue->ownerThread();
  });
  pthread_t last{};
  for (int i = 0; i < 20; ++i) {
    std::thread drainer([&] {
      last = pthread_self();
      queue->drain();
    });
    drainer.join();
    EXPECT_EQ(queue->ownerThread(), reinterpret_cast<void*>(last));
  }
  // The reader loops until this is set, so it must come before the join.
  stop.store(true);
  reader.join();
}

}  // namespace
