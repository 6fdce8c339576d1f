// The repeating timer on a thread the test runs by hand: refused starts, a
// restart that retires the first task, a stop while a tick is queued, and
// a timer destroyed before its queued tick runs.
#include "map_data/profile/collect_timer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

using data_profiler::CollectTimer;

// Queues what is posted; the test runs or drops the queue. A destroyed
// target discards what is left.
class ManualTarget : public orvo_app::ITaskTarget {
 public:
  ~ManualTarget() override { dropAll(); }
  bool post(orvo_app::IWorkHandler* task, uint32_t delayMs) override {
    queue.push_back(task);
    delays.push_back(delayMs);
    return !refuse;
  }
  void* ownerThread() override { return nullptr; }
  // Runs the tasks queued now (not those they post).
  void runQueued() {
    std::deque<orvo_app::IWorkHandler*> now;
    now.swap(queue);
    for (orvo_app::IWorkHandler* task : now) task->run(nullptr);
  }
  void dropAll() {
    std::deque<orvo_app::IWorkHandler*> now;
    now.swap(queue);
    for (orvo_app::IWorkHandler* task : now) task->discard(nullptr);
  }
  std::deque<orvo_app::IWorkHandler*> queue;
  std::vector<uint32_t> delays;
  bool refuse = false;
};

struct Counter : data_profiler::ICollectTimerListener {
  void OnTimer() override {
    ++ticks;
    if (onTick) onTick();
  }
  int ticks = 0;
  std::function<void()> onTick;
};

TEST(CollectTimerTest, StartsNeedAListenerAndAnIntervalAndRestartsRetireTheFirstTask) {
  ManualTarget target;
  CollectTimer timer(&target);
  Counter first;
  Counter second;
  EXPECT_FALSE(timer.start(nullptr, 100, 7, 42));
  EXPECT_FALSE(timer.start(&first, 0, 7, 42));
  EXPECT_FALSE(timer.isRunning());
  EXPECT_TRUE(target.queue.empty());

  ASSERT_TRUE(timer.start(&first, 100, 7, 42));
  EXPECT_FALSE(timer.start(nullptr, 100, 7, 42));  // the running timer stays
  EXPECT_TRUE(timer.isRunning());
  target.runQueued();
  target.runQueued();
  EXPECT_EQ(first.ticks, 2);
  EXPECT_EQ(target.delays.back(), 100u);

  ASSERT_TRUE(timer.start(&second, 50, 7, 42));
  ASSERT_EQ(target.queue.size(), 2u);
  target.runQueued();  // the first task only ends, the second ticks
  EXPECT_EQ(first.ticks, 2);
  EXPECT_EQ(second.ticks, 1);
  EXPECT_EQ(target.queue.size(), 1u);
}

TEST(CollectTimerTest, AStoppedOrDestroyedTimersQueuedTickCallsNothingAndFreesItself) {
  ManualTarget target;
  Counter counter;
  {
    CollectTimer timer(&target);
    ASSERT_TRUE(timer.start(&counter, 10, 7, 42));
    timer.stop();
    timer.stop();  // nothing more
    EXPECT_FALSE(timer.isRunning());
    ASSERT_EQ(target.queue.size(), 1u);
    target.runQueued();
    EXPECT_EQ(counter.ticks, 0);
    EXPECT_TRUE(target.queue.empty());  // freed, not posted again (ASan sees a leak otherwise)

    ASSERT_TRUE(timer.start(&counter, 10, 7, 42));
  }
  // The timer is gone; its task still queued ends on its run.
  target.runQueued();
  EXPECT_EQ(counter.ticks, 0);
  EXPECT_TRUE(target.queue.empty());

  // A tick may stop its own timer; a thread that refuses the post ends it.
  CollectTimer timer(&target);
  counter.onTick = [&timer] { timer.stop(); };
  ASSERT_TRUE(timer.start(&counter, 10, 7, 42));
  target.runQueued();
  EXPECT_EQ(counter.ticks, 1);
  target.runQueued();
  EXPECT_EQ(counter.ticks, 1);
  EXPECT_TRUE(target.queue.empty());
  counter.onTick = nullptr;
  ASSERT_TRUE(timer.start(&counter, 10, 7, 42));
  target.dropAll();  // the thread ended: the task is discarded and freed
  EXPECT_TRUE(target.queue.empty());
}

}  // namespace
