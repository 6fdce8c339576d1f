#include "render/framework/tasks/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "qtk/clock.h"
#include "render/framework/tasks/tests/task_test_support.h"

namespace {

using tasktest::FnTask;
using vitrel::SmartPtr;

// Waits until the monotonic clock moves on, so that the next task is
// strictly younger than the last.
void NextTick() {
  const int64_t now = qtk::MonotonicMicros();
  while (qtk::MonotonicMicros() == now) {
  }
}

SmartPtr<FnTask> Named(uint32_t category, int32_t priority, uint32_t type, const char* name,
                       std::atomic<int>* destroyed = nullptr) {
  SmartPtr<FnTask> task = vitrel::MakeSmart<FnTask>(category, priority, type, nullptr, destroyed);
  task->SetName(name);
  return task;
}

// Pulls every task the queue hands out; their names in order. Each pulled
// task is released and finished as a worker would.
std::vector<std::string> Drain(zrc::TaskQueue* queue) {
  std::vector<std::string> names;
  while (zrc::Task* task = queue->pullTask(zrc::kTaskPriorityHigh)) {
    names.push_back(task->GetName());
    const uint32_t category = task->GetCategory();
    const uint32_t type = task->GetType();
    task->Release();
    queue->removeRunningTask(category, type);
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(TaskTest, DefaultsAndNames) {
  SmartPtr<FnTask> task = vitrel::MakeSmart<FnTask>(4, 1, 0x1000);
  EXPECT_EQ("default-4-1", task->GetName());
  task->SetName(nullptr);
  EXPECT_EQ("default-4-1", task->GetName());
  task->SetName("tile-load");
  EXPECT_EQ("tile-load", task->GetName());
  EXPECT_EQ(0, task->GetOwnerGuid());
  EXPECT_EQ(0, task->GetWorkerIndex());
  EXPECT_FALSE(task->WasRun());
  task->MarkRunning(3);
  EXPECT_EQ(3, task->GetWorkerIndex());
  EXPECT_TRUE(task->WasRun());

  // Type bits and owner ids: an owner id below 1 matches every owner.
  task->SetOwnerGuid(42);
  EXPECT_TRUE(task->Matches(0x1000, 42));
  EXPECT_TRUE(task->Matches(0x1040, 0));
  EXPECT_TRUE(task->Matches(zrc::kTaskUnionAll, -1));
  EXPECT_FALSE(task->Matches(0x1000, 41));
  EXPECT_FALSE(task->Matches(0x40, -1));
}

TEST(TaskStackTest, LowerPriorityFirstThenTheOlderTask) {
  zrc::TaskQueuePriority counts;
  zrc::TaskStack stack(1);
  SmartPtr<FnTask> lowOld = Named(1, 2, 1, "low-old");
  NextTick();
  SmartPtr<FnTask> highOld = Named(1, 0, 1, "high-old");
  NextTick();
  SmartPtr<FnTask> mid = Named(1, 1, 1, "mid");
  NextTick();
  SmartPtr<FnTask> highYoung = Named(1, 0, 1, "high-young");
  for (FnTask* task : {highYoung.Get(), mid.Get(), highOld.Get(), lowOld.Get()}) ASSERT_TRUE(stack.addTask(task));
  EXPECT_EQ(4u, stack.size());
  EXPECT_EQ(vitrel::kRefCountBias + 1, mid->GetRefCount());

  stack.resume();
  Names order;
  while (zrc::Task* task = stack.pullTask(zrc::kTaskPriorityLow, &counts)) {
    order.push_back(task->GetName());
    task->Release();
  }
  EXPECT_EQ((Names{"high-old", "high-young", "mid", "low-old"}), order);
  // Each pull counted a running task of (1, 1) in the given queue.
  EXPECT_EQ(4, counts.getRunningTaskCount(1, 1));
  EXPECT_EQ(vitrel::kRefCountBias, mid->GetRefCount());
}

// Both queue kinds: suspended at first (accepting, handing out nothing),
// receiving after a resume, and closed for good.
TEST(TaskQueueTest, SuspendResumeAndCloseForBothKinds) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "priority" : "time");
    std::unique_ptr<zrc::TaskQueue> queue;
    if (kind == 0) {
      queue = std::make_unique<zrc::TaskQueuePriority>();
    } else {
      queue = std::make_unique<zrc::TaskQueueTime>();
    }
    SmartPtr<FnTask> a = Named(2, 0, 1, "a");
    NextTick();
    SmartPtr<FnTask> b = Named(2, 0, 1, "b");
    EXPECT_TRUE(queue->addTask(a.Get()));
    EXPECT_EQ(nullptr, queue->pullTask(zrc::kTaskPriorityHigh));
    queue->resumeTasks(zrc::kTaskUnionAll);
    EXPECT_TRUE(queue->addTask(b.Get()));
    EXPECT_EQ((Names{"a", "b"}), Drain(queue.get()));

    queue->suspendTasks(2);
    EXPECT_TRUE(queue->addTask(a.Get()));
    EXPECT_TRUE(queue->isTaskExist(2, zrc::kTaskUnionAll, zrc::kTaskStatusWaiting, -1));
    EXPECT_EQ(nullptr, queue->pullTask(zrc::kTaskPriorityHigh));
    queue->resumeTasks(2);
    EXPECT_EQ((Names{"a"}), Drain(queue.get()));

    queue->addTask(b.Get());
    queue->closeTasks(zrc::kTaskUnionAll);
    EXPECT_FALSE(queue->addTask(a.Get()));
    EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
    EXPECT_FALSE(queue->addTask(nullptr));
    queue->resumeTasks(zrc::kTaskUnionAll);
    EXPECT_EQ(nullptr, queue->pullTask(zrc::kTaskPriorityHigh));
    // A closed queue still lets its waiting tasks go on removal.
    EXPECT_TRUE(queue->removeTasks(zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskStatusWaiting, -1));
    EXPECT_EQ(vitrel::kRefCountBias, b->GetRefCount());
  }
}

TEST(TaskQueuePriorityTest, CategoriesInServiceOrderWhateverThePriority) {
  zrc::TaskQueuePriority queue;
  queue.resumeTasks(zrc::kTaskUnionAll);
  const struct {
    uint32_t category;
    int32_t priority;
    const char* name;
  } tasks[] = {{16, 0, "c16"}, {2, 0, "c2"}, {1, 2, "c1-low"}, {4, 0, "c4"}, {8, 1, "c8"}, {1, 0, "c1-high"}};
  std::vector<SmartPtr<FnTask>> held;
  for (const auto& t : tasks) {
    held.push_back(Named(t.category, t.priority, 1, t.name));
    ASSERT_TRUE(queue.addTask(held.back().Get()));
  }
  // A category is one of the five bits; anything else has no stack.
  for (uint32_t bad : {0u, 3u, 32u, 0x80000000u}) {
    SmartPtr<FnTask> refused = Named(bad, 0, 1, "bad");
    EXPECT_FALSE(queue.addTask(refused.Get())) << bad;
    EXPECT_EQ(vitrel::kRefCountBias, refused->GetRefCount()) << bad;
  }
  EXPECT_EQ((Names{"c1-high", "c1-low", "c2", "c4", "c8", "c16"}), Drain(&queue));
}

TEST(TaskQueueTimeTest, ArrivalOrderWhateverCategoryAndPriority) {
  zrc::TaskQueueTime queue;
  queue.resumeTasks(0);  // the categories are not looked at
  std::vector<SmartPtr<FnTask>> held = {Named(4, 2, 0x800000, "first"), Named(1, 0, 0x800000, "second"),
                                        Named(2, 1, 0x800000, "third")};
  for (const auto& task : held) ASSERT_TRUE(queue.addTask(task.Get()));
  EXPECT_EQ((Names{"first", "second", "third"}), Drain(&queue));
}

// Three waiting tasks: a (category 1, type 0x40, owner 5), b (category 2,
// type 0x1000, owner 6), c (category 4, type 0x1000, no owner).
template <class Queue>
void AddSearchTasks(Queue* queue, std::vector<SmartPtr<FnTask>>* held, std::atomic<int>* destroyed) {
  held->push_back(Named(1, 0, 0x40, "a", destroyed));
  held->back()->SetOwnerGuid(5);
  held->push_back(Named(2, 0, 0x1000, "b", destroyed));
  held->back()->SetOwnerGuid(6);
  held->push_back(Named(4, 0, 0x1000, "c", destroyed));
  for (const auto& task : *held) ASSERT_TRUE(queue->addTask(task.Get()));
}

TEST(TaskQueueTest, SearchesSelectByCategoryTypeStatusAndOwner) {
  struct Case {
    uint32_t categories, types, status;
    int64_t owner;
    bool priority;  // the answer of the priority queue
    bool time;      // the answer of the time queue
  };
  const Case cases[] = {
      // A type union of all ones finds any task of a stack, whatever the
      // owner; the time queue matches owners also then.
      {zrc::kTaskUnionAll, zrc::kTaskUnionAll, 1, 99, true, false},
      {zrc::kTaskUnionAll, zrc::kTaskUnionAll, 1, -1, true, true},
      {1, 0x1000, 1, -1, false, false},
      {2, 0x1000, 1, 0, true, true},
      {2, 0x1000, 1, 6, true, true},
      {2, 0x1000, 1, 7, false, false},
      {7, 0x40, 1, 5, true, true},
      {7, 0x40, 2, -1, false, false},  // nothing runs
      {8, zrc::kTaskUnionAll, 1, -1, false, false},
      {7, 0x1000, 0, -1, false, false},  // no status bit
  };
  zrc::TaskQueuePriority priority;
  zrc::TaskQueueTime time;
  std::vector<SmartPtr<FnTask>> held;
  AddSearchTasks(&priority, &held, nullptr);
  for (const auto& task : held) time.addTask(task.Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.categories << " " << c.types << " " << c.status << " " << std::dec
                                    << c.owner);
    EXPECT_EQ(c.priority, priority.isTaskExist(c.categories, c.types, c.status, c.owner));
    EXPECT_EQ(c.time, time.isTaskExist(c.categories, c.types, c.status, c.owner));
  }
  EXPECT_TRUE(priority.isTaskExist(std::string("b")));
  EXPECT_TRUE(time.isTaskExist(std::string("c")));
  EXPECT_FALSE(priority.isTaskExist(std::string("d")));
  EXPECT_FALSE(time.isTaskExist(std::string("")));
}

TEST(TaskQueueTest, RemovalReleasesTheMatchingWaitingTasks) {
  struct Case {
    uint32_t categories, types, status;
    int64_t owner;
    Names left;
  };
  const Case cases[] = {
      {zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskUnionAll, -1, {}},
      {7, 0x1000, 1, -1, {"a"}},
      {7, 0x1000, 1, 6, {"a", "c"}},
      {2, 0x1000, 1, 0, {"a", "c"}},
      {1, 0x1000, 1, -1, {"a", "b", "c"}},
      // Running only: the wait finds nothing running, then the waiting
      // tasks go all the same.
      {7, 0x1000, 2, -1, {"a"}},
      {7, 0x40, 0, 5, {"b", "c"}},
  };
  for (int kind = 0; kind < 2; ++kind) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (kind == 0 ? "priority " : "time ") << std::hex << c.categories << " "
                                      << c.types << " " << c.status << " " << std::dec << c.owner);
      std::unique_ptr<zrc::TaskQueue> queue;
      if (kind == 0) {
        queue = std::make_unique<zrc::TaskQueuePriority>();
      } else {
        queue = std::make_unique<zrc::TaskQueueTime>();
      }
      std::atomic<int> destroyed{0};
      {
        std::vector<SmartPtr<FnTask>> held;
        AddSearchTasks(queue.get(), &held, &destroyed);
      }
      EXPECT_TRUE(queue->removeTasks(c.categories, c.types, c.status, c.owner));
      EXPECT_EQ(static_cast<int>(3 - c.left.size()), destroyed.load());
      queue->resumeTasks(zrc::kTaskUnionAll);
      EXPECT_EQ(c.left, Drain(queue.get()));
    }
  }
}

// A task whose type (or, in a time queue, category) is 0 shares no bit with
// any union, but a union of all ones still selects it: a shutdown's removal
// and wait reach every task.
TEST(TaskQueueTest, AllOnesSelectsTasksWithoutTypeOrCategory) {
  SmartPtr<FnTask> untyped = Named(1, 0, 0, "untyped");
  EXPECT_TRUE(untyped->Matches(zrc::kTaskUnionAll, -1));
  EXPECT_FALSE(untyped->Matches(0x7FFFFFFF, -1));
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "priority" : "time");
    std::unique_ptr<zrc::TaskQueue> queue;
    if (kind == 0) {
      queue = std::make_unique<zrc::TaskQueuePriority>();
    } else {
      queue = std::make_unique<zrc::TaskQueueTime>();
    }
    queue->resumeTasks(zrc::kTaskUnionAll);
    std::atomic<int> destroyed{0};
    SmartPtr<FnTask> running = Named(kind == 0 ? 1 : 0, 0, 0, "running");
    ASSERT_TRUE(queue->addTask(running.Get()));
    zrc::Task* pulled = queue->pullTask(zrc::kTaskPriorityHigh);
    ASSERT_EQ(running.Get(), pulled);
    EXPECT_EQ(1, queue->getRunningTaskCount(zrc::kTaskUnionAll, zrc::kTaskUnionAll));
    EXPECT_FALSE(queue->waitRunningTask(zrc::kTaskUnionAll, zrc::kTaskUnionAll, 2, nullptr));
    queue->removeRunningTask(pulled->GetCategory(), pulled->GetType());
    pulled->Release();
    {
      SmartPtr<FnTask> waiting = Named(kind == 0 ? 1 : 0, 0, 0, "waiting", &destroyed);
      ASSERT_TRUE(queue->addTask(waiting.Get()));
    }
    EXPECT_TRUE(queue->isTaskExist(zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskStatusWaiting, -1));
    EXPECT_TRUE(queue->removeTasks(zrc::kTaskUnionAll, 0x7FFFFFFF, zrc::kTaskStatusWaiting, -1));
    EXPECT_EQ(0, destroyed.load());
    EXPECT_TRUE(queue->removeTasks(zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskUnionAll, -1));
    EXPECT_EQ(1, destroyed.load());
  }
}

TEST(TaskQueueTest, RunningCountsLastFromPullToFinish) {
  zrc::TaskQueuePriority queue;
  queue.resumeTasks(zrc::kTaskUnionAll);
  SmartPtr<FnTask> a = Named(1, 0, 0x1000, "a");
  SmartPtr<FnTask> b = Named(2, 0, 0x40, "b");
  SmartPtr<FnTask> c = Named(2, 0, 0x1000, "c");
  for (FnTask* task : {a.Get(), b.Get(), c.Get()}) queue.addTask(task);
  std::vector<zrc::Task*> running;
  while (zrc::Task* task = queue.pullTask(zrc::kTaskPriorityHigh)) running.push_back(task);
  ASSERT_EQ(3u, running.size());

  EXPECT_EQ(3, queue.getRunningTaskCount(zrc::kTaskUnionAll, zrc::kTaskUnionAll));
  EXPECT_EQ(2, queue.getRunningTaskCount(3, 0x1000));
  EXPECT_EQ(2, queue.getRunningTaskCount(2, 0x1040));
  EXPECT_EQ(0, queue.getRunningTaskCount(4, zrc::kTaskUnionAll));
  // The running check does not look at owners.
  EXPECT_TRUE(queue.isTaskExist(2, 0x40, zrc::kTaskStatusRunning, 77));
  EXPECT_FALSE(queue.isTaskExist(2, 0x40, zrc::kTaskStatusWaiting, -1));

  for (zrc::Task* task : running) {
    queue.removeRunningTask(task->GetCategory(), task->GetType());
    task->Release();
  }
  EXPECT_EQ(0, queue.getRunningTaskCount(zrc::kTaskUnionAll, zrc::kTaskUnionAll));
  // An entry that never existed, or is at 0, stays as it is.
  queue.removeRunningTask(8, 0x40);
  queue.removeRunningTask(1, 0x1000);
  EXPECT_EQ(0, queue.getRunningTaskCount(zrc::kTaskUnionAll, zrc::kTaskUnionAll));
  EXPECT_TRUE(queue.waitRunningTask(zrc::kTaskUnionAll, zrc::kTaskUnionAll));
}

// A task that never ends: the wait gives up on its bound or its cancel
// flag, says so, and the removal still lets the waiting tasks go.
TEST(TaskQueueTest, WaitsForARunningTaskGiveUpOnTheirBoundOrCancel) {
  tasktest::LogCapture log;
  zrc::TaskQueueTime queue;
  queue.resumeTasks(zrc::kTaskUnionAll);
  SmartPtr<FnTask> stuck = Named(1, 0, 0x1000, "stuck");
  SmartPtr<FnTask> waiting = Named(1, 0, 0x1000, "waiting");
  queue.addTask(stuck.Get());
  zrc::Task* running = queue.pullTask(zrc::kTaskPriorityHigh);
  ASSERT_EQ(stuck.Get(), running);
  queue.addTask(waiting.Get());

  // Other kinds do not wait.
  EXPECT_TRUE(queue.waitRunningTask(2, zrc::kTaskUnionAll));
  EXPECT_TRUE(queue.waitRunningTask(1, 0x40));

  EXPECT_FALSE(queue.waitRunningTask(1, 0x1000, 3, nullptr));
  EXPECT_TRUE(log.Has("getRunningTaskCount > 0"));
  EXPECT_TRUE(log.Has("wait expired"));
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(queue.waitRunningTask(1, 0x1000, 60000, &cancel));
  EXPECT_TRUE(log.Has("wait cancelled"));

  queue.cancelRunningWaits(true);
  EXPECT_FALSE(queue.removeTasks(1, 0x1000, zrc::kTaskUnionAll, -1));
  EXPECT_EQ(vitrel::kRefCountBias, waiting->GetRefCount());
  queue.cancelRunningWaits(false);
  queue.setRunningWaitBound(3);
  EXPECT_FALSE(queue.waitRunningTask(1, 0x1000));

  queue.removeRunningTask(running->GetCategory(), running->GetType());
  running->Release();
  EXPECT_TRUE(queue.removeTasks(1, 0x1000, zrc::kTaskUnionAll, -1));
}

}  // namespace
