#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "render/base/message_queue.h"

namespace {

class CountingMessage : public vitrel::QueuedMessage {
 public:
  CountingMessage(std::atomic<int>* handled, uint16_t delay) : m_handled(handled) { delayMs = delay; }
  void Handle() override { m_handled->fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int>* m_handled;
};

// Two threads post ready and delayed messages to a queue and its sub-queue
// while the bound thread processes both and moves the queue's clock on:
// every message runs once, none before the queue is bound.
TEST(RenderMessageQueueMtTest, PostsFromTwoThreadsRunOnceOnTheBoundThread) {
  constexpr int kPerThread = 2000;
  std::atomic<int64_t> now{0};
  std::atomic<int> handled{0};
  vitrel::MessageQueue queue;
  vitrel::MessageQueue sub;
  queue.SetClock([&now] { return now.load(); });
  sub.SetClock([&now] { return now.load(); });
  queue.SetPriorityOrder(true);
  queue.AttachSubQueue(&sub);
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        vitrel::MessageQueue& target = (i % 2 == 0) ? queue : sub;
        target.Post(std::make_unique<CountingMessage>(&handled, static_cast<uint16_t>((i + t) % 3 == 0 ? 5 : 0)));
      }
    });
  }
  std::thread runner([&] {
    queue.ProcessPending();
    EXPECT_EQ(0, handled.load());
    queue.BindThread(vitrel::CurrentThreadId());
    sub.BindThread(vitrel::CurrentThreadId());
    while (handled.load() < 2 * kPerThread) {
      now.fetch_add(1);
      queue.ProcessPending();
      std::this_thread::yield();
    }
  });
  for (std::thread& poster : posters) poster.join();
  runner.join();
  EXPECT_EQ(2 * kPerThread, handled.load());
  EXPECT_EQ(0u, queue.PendingCount());
  EXPECT_EQ(0u, sub.PendingCount());
  queue.DetachSubQueue(&sub);
}

}  // namespace
