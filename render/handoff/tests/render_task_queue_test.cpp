/*
 * Exercises the task queue and its dispatcher on one thread, with tasks that record their name in
 * a journal vector when they run. Most tests post tasks, call Dispatch and compare the journal, so
 * both the set of tasks that ran and their order are checked. Reference counts are compared with
 * kRefCountBias, the count of an object with a single owner, to show when a queue holds a task and
 * when it has let go. Tests with delays use the real clock, so their waits are chosen to be longer
 * than the delays or are bounded by a deadline.
 */
#include "render/handoff/render_task_queue.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "qtk/clock.h"

namespace vitrel {
namespace {

// A task that appends its name to a journal when it runs.
SmartPtr<QueuedTask> JournalTask(std::vector<std::string>* journal, const std::string& name, uint16_t delay = 0,
                                 uint16_t priority = 0) {
  // The name is copied into the callback but the journal is held by pointer, so the journal has to
  // outlive each run of the task.
  return MakeSmart<QueuedTask>([journal, name](QueuedTask*) { journal->push_back(name); }, delay, priority);
}

TEST(RenderTaskQueueTest, ImmediateTasksRunInPostingOrderOrByPriority) {
  struct Case {
    bool sort;
    std::vector<std::string> expect;
  } cases[] = {
      {false, {"p3", "p1", "p2", "p0"}},
      {true, {"p0", "p1", "p2", "p3"}},
  };
  for (const Case& c : cases) {
    SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(c.sort);
    std::vector<std::string> journal;
    // The temporary owner dies at the end of this statement, so the task survives until Dispatch
    // only through the reference the queue takes in Post.
    for (uint16_t p : {3, 1, 2, 0}) queue->Post(JournalTask(&journal, "p" + std::to_string(p), 0, p).Get());
    EXPECT_TRUE(journal.empty());
    queue->Dispatch();
    EXPECT_EQ(journal, c.expect) << "sort " << c.sort;
    // A second dispatch must find nothing: the size stays 4 because a task leaves the queue when
    // it runs.
    queue->Dispatch();
    EXPECT_EQ(journal.size(), 4u);
  }
}

TEST(RenderTaskQueueTest, DelayedTaskRunsAtTheFirstDispatchAfterItsDelay) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  std::vector<std::string> journal;
  int64_t ran_at = 0;
  const int64_t posted = qtk::WallClockMillis();
  // ran_at doubles as the "has not run" mark: it stays 0 until the callback stores the clock.
  SmartPtr<QueuedTask> task = MakeSmart<QueuedTask>([&](QueuedTask*) { ran_at = qtk::WallClockMillis(); }, 50);
  queue->Post(task.Get());
  queue->Post(JournalTask(&journal, "now").Get());
  queue->Dispatch();
  EXPECT_EQ(journal, std::vector<std::string>{"now"});
  EXPECT_EQ(ran_at, 0);
  EXPECT_EQ(queue->DelayedCount(), 1u);
  // The 2000 ms bound turns a task that never runs into a failed check instead of a hang: ran_at
  // would still be 0 and the difference below negative.
  while (ran_at == 0 && qtk::WallClockMillis() - posted < 2000) {
    queue->Dispatch();
    qtk::SleepMillis(2);
  }
  EXPECT_GE(ran_at - posted, 50);
  EXPECT_EQ(queue->DelayedCount(), 0u);
  // Back to one owner, the local `task`: the queue drops its reference once the delayed task has
  // run.
  EXPECT_EQ(task->GetRefCount(), kRefCountBias);
}

TEST(RenderTaskQueueTest, DelayedTasksComeDueEarliestFirst) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  std::vector<std::string> journal;
  // Due times 200 ms apart: the order holds unless posting the three takes
  // longer than that.
  queue->Post(JournalTask(&journal, "d600", 600).Get());
  queue->Post(JournalTask(&journal, "d200", 200).Get());
  queue->Post(JournalTask(&journal, "d400", 400).Get());
  const int64_t posted = qtk::WallClockMillis();
  while (journal.size() < 3 && qtk::WallClockMillis() - posted < 10000) {
    // 650 ms is longer than the longest delay, so the first dispatch normally finds all three due
    // together. The order then has to come from the due times, as posting order would put d600
    // first.
    qtk::SleepMillis(650);
    queue->Dispatch();
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"d200", "d400", "d600"}));
}

TEST(RenderTaskQueueTest, CancelledTaskNeverRunsNorReachesListeners) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  queue->SetListenersEnabled(true);
  std::vector<std::string> journal;
  queue->AddListener([&](QueuedTask*) {
    journal.push_back("listener");
    return true;
  });
  SmartPtr<QueuedTask> immediate = JournalTask(&journal, "immediate");
  // With this kind both the listener and the callback could write to the journal, so an empty
  // journal rules out both.
  immediate->kind = kQueuedTaskListeners;
  SmartPtr<QueuedTask> delayed = JournalTask(&journal, "delayed", 5);
  queue->Post(immediate.Get());
  queue->Post(delayed.Get());
  immediate->Cancel();
  delayed->Cancel();
  // Waits past the 5 ms delay; otherwise the delayed task would stay silent merely because it was
  // not due yet.
  qtk::SleepMillis(10);
  queue->Dispatch();
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(immediate->GetRefCount(), kRefCountBias);
  EXPECT_EQ(delayed->GetRefCount(), kRefCountBias);
}

TEST(RenderTaskQueueTest, ListenerTasksNeedEnabledListeners) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  std::vector<std::string> journal;
  queue->AddListener([&](QueuedTask*) {
    journal.push_back("l1");
    return false;  // the next listener is not asked
  });
  queue->AddListener([&](QueuedTask*) {
    journal.push_back("l2");
    return true;
  });
  SmartPtr<QueuedTask> task = JournalTask(&journal, "callback");
  task->kind = kQueuedTaskListeners;

  queue->Post(task.Get());
  queue->Dispatch();
  EXPECT_TRUE(journal.empty());  // listeners disabled: dropped

  queue->SetListenersEnabled(true);
  // The same task object can be posted again after an earlier dispatch dropped it.
  queue->Post(task.Get());
  queue->Dispatch();
  EXPECT_EQ(journal, (std::vector<std::string>{"l1", "callback"}));

  // A task without a callback, and a kind the queue does not know.
  journal.clear();
  // The bare task still reaches l1 and then has nothing to call, while kind 7 is dropped without
  // running its callback. One "l1" is therefore the whole journal.
  SmartPtr<QueuedTask> bare = MakeSmart<QueuedTask>();
  bare->kind = kQueuedTaskListeners;
  SmartPtr<QueuedTask> odd = JournalTask(&journal, "odd");
  odd->kind = 7;
  queue->Post(bare.Get());
  queue->Post(odd.Get());
  queue->Dispatch();
  EXPECT_EQ(journal, std::vector<std::string>{"l1"});
}

TEST(RenderTaskQueueTest, DispatcherRunsOnlyOnceBound) {
  SmartPtr<TaskDispatcher> dispatcher = MakeSmart<TaskDispatcher>();
  std::vector<std::string> journal;
  dispatcher->Post(JournalTask(&journal, "a").Get());
  // Dispatching without an owner leaves the task queued rather than discarding it; it runs below,
  // after BindOwner.
  dispatcher->Dispatch();
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(dispatcher->BindOwner(7));
  // The first owner stays: a second bind is refused and GetOwner still reports 7.
  EXPECT_FALSE(dispatcher->BindOwner(8));
  EXPECT_EQ(dispatcher->GetOwner(), 7);
  dispatcher->Dispatch();
  EXPECT_EQ(journal, std::vector<std::string>{"a"});
}

TEST(RenderTaskQueueTest, GroupQueuesRunByPriorityAfterTheOwnQueue) {
  SmartPtr<TaskDispatcher> dispatcher = MakeSmart<TaskDispatcher>();
  ASSERT_TRUE(dispatcher->BindOwner(1));
  std::vector<std::string> journal;
  SmartPtr<TaskQueue> late = MakeSmart<TaskQueue>(false);
  late->SetPriority(9);
  SmartPtr<TaskQueue> early = MakeSmart<TaskQueue>(false);
  early->SetPriority(2);
  // The queue with priority 9 is added and filled before the one with priority 2, and "own" is
  // posted last, so neither adding nor posting order can produce the expected result.
  dispatcher->AddGroupQueue(1, late.Get());
  dispatcher->AddGroupQueue(2, early.Get());
  late->Post(JournalTask(&journal, "late").Get());
  early->Post(JournalTask(&journal, "early").Get());
  dispatcher->Post(JournalTask(&journal, "own").Get());
  dispatcher->Dispatch();
  EXPECT_EQ(journal, (std::vector<std::string>{"own", "early", "late"}));
}

TEST(RenderTaskQueueTest, NodesComeBackToThePool) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  EXPECT_EQ(queue->PooledNodeCount(), 64);
  std::vector<std::string> journal;
  // 100 posts use up the 64 nodes present at the start and need 36 more; all 100 are in the pool
  // after the dispatch.
  for (int i = 0; i < 100; ++i) queue->Post(JournalTask(&journal, "t").Get());
  EXPECT_EQ(queue->PooledNodeCount(), 0);
  queue->Dispatch();
  EXPECT_EQ(journal.size(), 100u);
  EXPECT_EQ(queue->PooledNodeCount(), 100);

  // Here the pool is capped at 4: of the ten nodes given back, four are kept.
  SmartPtr<TaskQueue> capped = MakeSmart<TaskQueue>(false, 2, 4);
  for (int i = 0; i < 10; ++i) capped->Post(JournalTask(&journal, "t").Get());
  capped->Dispatch();
  EXPECT_EQ(capped->PooledNodeCount(), 4);
}

TEST(RenderTaskQueueTest, DestroyedQueueReleasesTasksWithoutRunning) {
  std::vector<std::string> journal;
  SmartPtr<QueuedTask> immediate = JournalTask(&journal, "immediate");
  SmartPtr<QueuedTask> delayed = JournalTask(&journal, "delayed", 1000);
  {
    SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
    queue->Post(immediate.Get());
    queue->Post(delayed.Get());
    // A null task must be accepted without disturbing the queue's contents or its destruction.
    queue->Post(nullptr);
    EXPECT_EQ(immediate->GetRefCount(), kRefCountBias + 1);
  }
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(immediate->GetRefCount(), kRefCountBias);
  EXPECT_EQ(delayed->GetRefCount(), kRefCountBias);
}

TEST(RenderTaskQueueTest, CallbackMayPostForTheNextDispatch) {
  SmartPtr<TaskQueue> queue = MakeSmart<TaskQueue>(false);
  std::vector<std::string> journal;
  SmartPtr<QueuedTask> second = JournalTask(&journal, "second");
  // The callback captures the queue pointer by reference, so the queued task holds no reference to
  // the queue that owns it. Work posted from inside a callback waits for the next Dispatch, so a
  // task that posts again cannot keep one call running forever.
  queue->Post(MakeSmart<QueuedTask>([&](QueuedTask*) {
                journal.push_back("first");
                queue->Post(second.Get());
              }).Get());
  queue->Dispatch();
  EXPECT_EQ(journal, std::vector<std::string>{"first"});
  queue->Dispatch();
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace vitrel
