/*
 * Drives a message queue on one thread with a clock set by hand, and checks which messages run in
 * a pass and in what order. Handlers append their names to a shared log, and Run empties that log
 * before processing, so a result shows one pass alone. Time moves only when a test changes m_now,
 * which makes the delays exact.
 */
#include "render/base/message_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vitrel {
namespace {

using Log = std::vector<std::string>;

// Appends its name to the log when handled; optionally posts a follower.
class NamedMessage : public QueuedMessage {
 public:
  NamedMessage(Log* log, std::string name, uint16_t prio = 0, uint16_t delay = 0)
      : m_log(log), m_name(std::move(name)) {
    priority = prio;
    delayMs = delay;
  }
  void Handle() override {
    m_log->push_back(m_name);
    // The follower gets no m_repost of its own, so the chain stops after one "+".
    if (m_repost != nullptr) m_repost->Post(std::make_unique<NamedMessage>(m_log, m_name + "+"));
  }
  MessageQueue* m_repost = nullptr;

 private:
  Log* m_log;
  std::string m_name;
};

class RenderMessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reads m_now through the fixture, so a test moves time by changing the member.
    m_queue.SetClock([this] { return m_now; });
  }
  void Post(MessageQueue& queue, const std::string& name, uint16_t prio = 0, uint16_t delay = 0) {
    queue.Post(std::make_unique<NamedMessage>(&m_log, name, prio, delay));
  }
  Log Run() {
    m_log.clear();
    m_queue.ProcessPending();
    return m_log;
  }

  int64_t m_now = 1000;
  Log m_log;
  MessageQueue m_queue;
};

TEST_F(RenderMessageQueueTest, ReadyMessagesRunOnceBoundInPostingOrderSkippingCancelled) {
  Post(m_queue, "a");
  auto cancelled = std::make_unique<NamedMessage>(&m_log, "x");
  cancelled->cancelled = 1;
  m_queue.Post(std::move(cancelled));
  auto follower = std::make_unique<NamedMessage>(&m_log, "b");
  follower->m_repost = &m_queue;
  m_queue.Post(std::move(follower));
  m_queue.Post(nullptr);
  // The cancelled message still counts until a pass drops it; the null post does not.
  EXPECT_EQ(3u, m_queue.PendingCount());
  // Unbound: nothing runs and nothing is lost.
  EXPECT_EQ(Log(), Run());
  m_queue.BindThread(7);
  // The first binding stays: a later one with another id is ignored.
  m_queue.BindThread(8);
  EXPECT_EQ(7u, m_queue.GetThreadId());
  EXPECT_EQ(Log({"a", "b"}), Run());
  // What a handler posted waits for the next processing.
  EXPECT_EQ(1u, m_queue.PendingCount());
  EXPECT_EQ(Log({"b+"}), Run());
  EXPECT_EQ(0u, m_queue.PendingCount());
}

TEST_F(RenderMessageQueueTest, DelayedMessagesRunWhenDueEarliestFirst) {
  m_queue.BindThread(1);
  Post(m_queue, "late", 0, 50);
  Post(m_queue, "soon", 0, 10);
  Post(m_queue, "soon2", 0, 10);
  Post(m_queue, "now");
  EXPECT_EQ(Log({"now"}), Run());
  // Now 1009, one short of the 1010 at which both "soon" messages fall due.
  m_now += 9;
  EXPECT_EQ(Log(), Run());
  m_now += 1;
  EXPECT_EQ(Log({"soon", "soon2"}), Run());
  EXPECT_EQ(1u, m_queue.PendingCount());
  // Now 1110, well past the 1050 of "late".
  m_now += 100;
  Post(m_queue, "ready");
  // Due delayed messages follow the ready ones.
  EXPECT_EQ(Log({"ready", "late"}), Run());
}

TEST_F(RenderMessageQueueTest, PriorityOrderRunsHigherFirstAndKeepsPostingOrderAmongEquals) {
  m_queue.BindThread(1);
  const auto postAll = [this] {
    Post(m_queue, "low", 1);
    Post(m_queue, "high", 9);
    Post(m_queue, "mid1", 5);
    Post(m_queue, "mid2", 5);
  };
  postAll();
  // Priorities have no effect until the order is switched on.
  EXPECT_EQ(Log({"low", "high", "mid1", "mid2"}), Run());
  m_queue.SetPriorityOrder(true);
  postAll();
  EXPECT_EQ(Log({"high", "mid1", "mid2", "low"}), Run());
}

TEST_F(RenderMessageQueueTest, AttachedSubQueuesRunAfterTheQueueUntilDetached) {
  MessageQueue sub;
  MessageQueue unbound;
  sub.BindThread(1);
  m_queue.BindThread(1);
  m_queue.AttachSubQueue(&sub);
  // Attaching twice, attaching the queue to itself and attaching null must all change nothing:
  // "own" and "sub" each run once below.
  m_queue.AttachSubQueue(&sub);
  m_queue.AttachSubQueue(&unbound);
  m_queue.AttachSubQueue(&m_queue);
  m_queue.AttachSubQueue(nullptr);
  Post(sub, "sub");
  Post(unbound, "unbound");
  Post(m_queue, "own");
  EXPECT_EQ(Log({"own", "sub"}), Run());
  // A sub-queue needs its own binding; the parent's does not cover it.
  EXPECT_EQ(1u, unbound.PendingCount());
  m_queue.DetachSubQueue(&sub);
  Post(sub, "sub2");
  EXPECT_EQ(Log(), Run());
  EXPECT_EQ(1u, sub.PendingCount());
}

}  // namespace
}  // namespace vitrel
