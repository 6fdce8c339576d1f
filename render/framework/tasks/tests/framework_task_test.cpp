/*
 * Checks framework tasks, the keyed table that holds and updates them, the frame task runner and a
 * proxy without a pool, with all calls made from the test's own thread. Small tasks and loaders
 * count the calls that reach them. Control runs from the framework's logic frame to the table,
 * from there to each started task, and from the runner to its loaders, so a task that was not
 * started cuts off everything below it. Ownership is read from reference counts: kRefCountBias
 * means that only the test's own pointer holds the object, and each further holder adds one.
 */
#include "render/framework/tasks/framework_task.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/framework/frame_task_runner.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/tests/task_test_support.h"

namespace {

using tasktest::FnTask;
using vitrel::SmartPtr;

// Records its load steps and its releases.
class CountingLoader : public vitrel::Loader {
 public:
  bool LoadRequests(vitrel::LoadParameter* param) override {
    ++steps;
    // Latches: a single step with a null parameter, or with requests or a source already set,
    // leaves `fresh` false for good.
    fresh = fresh && param != nullptr && param->GetRequests() == nullptr && param->GetSource() == nullptr;
    return true;
  }
  void ReleaseProviders() override { ++releases; }
  int steps = 0;
  int releases = 0;
  bool fresh = true;
};

// A framework task that counts its hooks and keeps what it is given.
class CountingTask : public vitrel::Task {
 public:
  // Counts refused starts too, since the count rises before the answer is given.
  bool DoStart() override {
    ++starts;
    return startAnswer;
  }
  bool DoShut() override {
    ++shuts;
    // Keeps the state as the hook sees it, to show that a shutdown sets the state back before it
    // calls the hook.
    stateAtShut = GetState();
    return true;
  }
  bool AddTask(zrc::Task* task) override {
    // The smart pointer made here takes a reference, which the tests see as a count of bias + 1.
    taken.emplace_back(task);
    return true;
  }
  int32_t Update(int32_t value) override {
    values.push_back(value);
    return 0;
  }
  bool startAnswer = true;
  int starts = 0;
  int shuts = 0;
  int32_t stateAtShut = 0;
  std::vector<int32_t> values;
  std::vector<SmartPtr<zrc::Task>> taken;
};

TEST(FrameworkTaskTest, StartShutAndTheRunningCheckOfAddTaskIfRunning) {
  SmartPtr<CountingTask> task = vitrel::MakeSmart<CountingTask>();
  SmartPtr<FnTask> work = vitrel::MakeSmart<FnTask>(1, 0, 0);
  EXPECT_EQ(vitrel::kTaskStateCreated, task->GetState());
  EXPECT_EQ(-1, task->GetId());
  EXPECT_EQ(2147483647, task->GetPriority());
  // The task has not been started, so the work is refused before it reaches CountingTask::AddTask.
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(task.Get(), work.Get()));

  // A hook that answers false leaves the task in the created state, so the start can be tried
  // again.
  task->startAnswer = false;
  EXPECT_FALSE(vitrel::AsyncState::Start(task.Get()));
  EXPECT_EQ(vitrel::kTaskStateCreated, task->GetState());
  task->startAnswer = true;
  EXPECT_TRUE(vitrel::AsyncState::Start(task.Get()));
  EXPECT_TRUE(vitrel::AsyncState::Start(task.Get()));  // started already: no second hook
  // One refused start and one successful start; the third call found the task started and skipped
  // the hook.
  EXPECT_EQ(2, task->starts);
  EXPECT_FALSE(vitrel::AsyncState::Start(nullptr));

  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(nullptr, work.Get()));
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(task.Get(), nullptr));
  EXPECT_TRUE(zrc::AsyncTaskProxy::addTaskIfRunning(task.Get(), work.Get()));
  // Exactly one reference was taken, by the one accepted call.
  EXPECT_EQ(vitrel::kRefCountBias + 1, work->GetRefCount());

  task->Shut();
  EXPECT_EQ(1, task->shuts);
  EXPECT_EQ(vitrel::kTaskStateCreated, task->stateAtShut);
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(task.Get(), work.Get()));
  // The refusal after the shutdown never reached the task: it still holds only the first piece of
  // work.
  EXPECT_EQ(1u, task->taken.size());

  // The base refuses and keeps nothing, started or not.
  SmartPtr<vitrel::Task> base = vitrel::MakeSmart<vitrel::Task>();
  vitrel::AsyncState::Start(base.Get());
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(base.Get(), work.Get()));
  EXPECT_EQ(0, base->Update(33));
  EXPECT_EQ(vitrel::kRefCountBias + 1, work->GetRefCount());
}

TEST(AsyncTaskProxyTableTest, KeysReferencesUpdatesAndShutdown) {
  zrc::AsyncTaskProxyTable table;
  SmartPtr<CountingTask> zero = vitrel::MakeSmart<CountingTask>();
  SmartPtr<CountingTask> one = vitrel::MakeSmart<CountingTask>();
  SmartPtr<zrc::FrameTaskRunner> runner = vitrel::MakeSmart<zrc::FrameTaskRunner>();
  EXPECT_FALSE(table.registerProxy(0, nullptr));
  EXPECT_TRUE(table.registerProxy(zrc::kTaskProxyPool, zero.Get()));
  // The key is taken. The count of `one` below shows a single reference, from the registration
  // that succeeded, so this refusal kept none.
  EXPECT_FALSE(table.registerProxy(zrc::kTaskProxyPool, one.Get()));
  EXPECT_TRUE(table.registerProxy(zrc::kTaskProxyLoaders, one.Get()));
  EXPECT_TRUE(table.registerProxy(5, runner.Get()));
  EXPECT_EQ(vitrel::kRefCountBias + 1, zero->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias + 1, one->GetRefCount());

  {
    // The returned pointer holds a reference of its own until the end of this block, on top of
    // those of the table and the test.
    SmartPtr<vitrel::Task> got = table.getProxy(zrc::kTaskProxyLoaders);
    EXPECT_EQ(one.Get(), got.Get());
    EXPECT_EQ(vitrel::kRefCountBias + 2, one->GetRefCount());
  }
  EXPECT_EQ(nullptr, table.getProxy(7).Get());
  EXPECT_EQ(runner.Get(), table.getProxyOf<zrc::FrameTaskRunner>(5).Get());
  // The key exists but holds a CountingTask, so the typed lookup answers null instead of a wrongly
  // cast pointer.
  EXPECT_EQ(nullptr, table.getProxyOf<zrc::FrameTaskRunner>(zrc::kTaskProxyPool).Get());

  // Only started tasks are updated.
  vitrel::AsyncState::Start(zero.Get());
  table.updateAll(zrc::kTaskUpdateFrameValue);
  EXPECT_EQ(std::vector<int32_t>{33}, zero->values);
  EXPECT_TRUE(one->values.empty());

  // Shuts every entry, including `one`, which was never started, but keeps all three in the table.
  table.shutAll();
  EXPECT_EQ(1, zero->shuts);
  EXPECT_EQ(1, one->shuts);
  EXPECT_EQ(vitrel::kTaskStateCreated, zero->GetState());
  EXPECT_EQ(3u, table.Count());
  table.updateAll(zrc::kTaskUpdateFrameValue);
  // The shutdown put the task back into the created state, so the second update passed it by.
  EXPECT_EQ(1u, zero->values.size());
  EXPECT_TRUE(table.Remove(zrc::kTaskProxyPool));
  EXPECT_FALSE(table.Remove(zrc::kTaskProxyPool));
  EXPECT_EQ(vitrel::kRefCountBias, zero->GetRefCount());
}

// The frame update walks its own copy of the table, taken again after a
// change: tasks that come and go between frames are updated from the next
// frame on, or no longer; an update that removes tasks of the same walk
// (itself, one still ahead) keeps them alive to the walk's end and lets
// them go there.
TEST(AsyncTaskProxyTableTest, UpdatesFollowTheTableAndRemovalsWithinAWalkWaitForItsEnd) {
  // Removes table entries from within its own update, that is, while the table's walk is still
  // under way.
  class RemovingTask : public CountingTask {
   public:
    int32_t Update(int32_t value) override {
      CountingTask::Update(value);
      for (int32_t key : removes) table->Remove(key);
      // Cleared so that the removals happen in one update only.
      removes.clear();
      return 0;
    }
    zrc::AsyncTaskProxyTable* table = nullptr;
    std::vector<int32_t> removes;
  };
  zrc::AsyncTaskProxyTable table;
  SmartPtr<RemovingTask> first = vitrel::MakeSmart<RemovingTask>();
  SmartPtr<CountingTask> second = vitrel::MakeSmart<CountingTask>();
  SmartPtr<CountingTask> later = vitrel::MakeSmart<CountingTask>();
  first->table = &table;
  // The casts give the braced list a single element type, without which the range-for could not
  // deduce one.
  for (vitrel::Task* task : {static_cast<vitrel::Task*>(first.Get()), static_cast<vitrel::Task*>(second.Get()),
                             static_cast<vitrel::Task*>(later.Get())}) {
    vitrel::AsyncState::Start(task);
  }
  ASSERT_TRUE(table.registerProxy(1, first.Get()));
  ASSERT_TRUE(table.registerProxy(2, second.Get()));
  table.updateAll(1);
  // Registered between frames: updated from the next one.
  ASSERT_TRUE(table.registerProxy(3, later.Get()));
  table.updateAll(2);
  // Removed between frames: no longer updated, and let go at once.
  ASSERT_TRUE(table.Remove(3));
  EXPECT_EQ(vitrel::kRefCountBias, later->GetRefCount());
  table.updateAll(3);
  // Registered after update 1 and removed before update 3, so it saw only update 2.
  EXPECT_EQ((std::vector<int32_t>{2}), later->values);

  // The first task's update removes itself and the second, still ahead in
  // this walk: both are kept to its end, the second still updated.
  first->removes = {1, 2};
  // Both tasks get value 4 although the first removes both during this walk. The counts below show
  // that the walk's references are gone once it returns.
  table.updateAll(4);
  EXPECT_EQ(0u, table.Count());
  EXPECT_EQ(vitrel::kRefCountBias, first->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
  // The table is empty now, so the value 5 must not appear in either list.
  table.updateAll(5);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), first->values);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), second->values);
}

TEST(FrameTaskRunnerTest, KeysKeepTheirSlotsAndATakenKeyIsRefused) {
  SmartPtr<zrc::FrameTaskRunner> runner = vitrel::MakeSmart<zrc::FrameTaskRunner>();
  EXPECT_EQ(1, runner->GetId());
  SmartPtr<CountingLoader> a = vitrel::MakeSmart<CountingLoader>();
  SmartPtr<CountingLoader> b = vitrel::MakeSmart<CountingLoader>();
  SmartPtr<CountingLoader> c = vitrel::MakeSmart<CountingLoader>();
  // A refused null uses up no slot: the next registration still gets index 0.
  EXPECT_EQ(zrc::kFrameTaskRefused, runner->Register(4, nullptr));
  EXPECT_EQ(0, runner->Register(4, a.Get()));
  // Slots follow the order of first registration, not the key: key 4 has slot 0, key 9 slot 1.
  EXPECT_EQ(1, runner->Register(9, b.Get()));
  // A taken key, with the same or another object: refused, no reference.
  EXPECT_EQ(zrc::kFrameTaskRefused, runner->Register(4, a.Get()));
  EXPECT_EQ(zrc::kFrameTaskRefused, runner->Register(4, c.Get()));
  EXPECT_EQ(vitrel::kRefCountBias + 1, a->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, c->GetRefCount());

  EXPECT_TRUE(runner->Unregister(4));
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
  EXPECT_TRUE(runner->Unregister(4));  // known, slot already empty
  EXPECT_FALSE(runner->Unregister(5));
  // Key 5 gets the new slot 2 and not the empty slot 0, which stays reserved for key 4.
  EXPECT_EQ(2, runner->Register(5, c.Get()));
  // The key comes back to its old slot.
  EXPECT_EQ(0, runner->Register(4, c.Get()));
  // Counts occupied slots, not distinct objects: keys 4, 5 and 9 are filled, two of them by the
  // same loader.
  EXPECT_EQ(3u, runner->GetRegisteredCount());
}

TEST(FrameTaskRunnerTest, UpdateStepsEveryObjectAndShutReleasesThem) {
  SmartPtr<zrc::FrameTaskRunner> runner = vitrel::MakeSmart<zrc::FrameTaskRunner>();
  SmartPtr<CountingLoader> a = vitrel::MakeSmart<CountingLoader>();
  SmartPtr<CountingLoader> b = vitrel::MakeSmart<CountingLoader>();
  SmartPtr<CountingLoader> gone = vitrel::MakeSmart<CountingLoader>();
  ASSERT_EQ(0, runner->Register(1, a.Get()));
  ASSERT_EQ(1, runner->Register(2, gone.Get()));
  ASSERT_EQ(2, runner->Register(3, b.Get()));
  // Leaves an empty slot between two filled ones, which both the update and the shutdown must pass
  // over.
  ASSERT_TRUE(runner->Unregister(2));

  EXPECT_EQ(0, runner->Update(33));
  // A different value steps the loaders just the same.
  runner->Update(0);
  EXPECT_EQ(2, a->steps);
  EXPECT_EQ(2, b->steps);
  EXPECT_EQ(0, gone->steps);
  EXPECT_TRUE(a->fresh);
  EXPECT_TRUE(b->fresh);

  runner->Shut();
  EXPECT_EQ(1, a->releases);
  EXPECT_EQ(1, b->releases);
  // Unregistering only lets go of the loader; ReleaseProviders is left to the shutdown.
  EXPECT_EQ(0, gone->releases);
  EXPECT_EQ(0u, runner->GetRegisteredCount());
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
  // The keys keep their slots after the shutdown.
  EXPECT_EQ(2, runner->Register(3, b.Get()));
}

TEST(FrameTaskRunnerTest, TheFrameworksLogicFrameDrivesTheRunnerAndUninitReleasesTheLoaders) {
  vitrel::Framework framework;
  // The table exists only after Init.
  EXPECT_EQ(nullptr, framework.GetTaskProxyTable());
  ASSERT_TRUE(framework.Init());
  zrc::AsyncTaskProxyTable* table = framework.GetTaskProxyTable();
  ASSERT_NE(nullptr, table);
  SmartPtr<zrc::FrameTaskRunner> runner = vitrel::MakeSmart<zrc::FrameTaskRunner>();
  ASSERT_TRUE(table->registerProxy(zrc::kTaskProxyLoaders, runner.Get()));
  SmartPtr<CountingLoader> loader = vitrel::MakeSmart<CountingLoader>();
  ASSERT_EQ(0, runner->Register(9, loader.Get()));

  framework.Start();
  // The table holds the runner but skips it until it is started, so the loader sees no step.
  framework.UpdateLogic(16);  // the runner is not started yet
  EXPECT_EQ(0, loader->steps);
  vitrel::AsyncState::Start(runner.Get());
  framework.UpdateLogic(16);
  framework.UpdateLogic(16);
  EXPECT_EQ(2, loader->steps);
  EXPECT_TRUE(loader->fresh);

  framework.Stop();
  // After this the table has shut the runner, which released its loader, and has dropped its own
  // reference to it.
  framework.Uninit();
  EXPECT_EQ(1, loader->releases);
  EXPECT_EQ(vitrel::kRefCountBias, loader->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, runner->GetRefCount());
  EXPECT_EQ(vitrel::kTaskStateCreated, runner->GetState());
}

// A proxy without a pool has no queue: it refuses every task.
TEST(AsyncTaskProxyTest, WithoutAPoolEveryTaskIsRefused) {
  SmartPtr<zrc::AsyncTaskProxy> proxy = vitrel::MakeSmart<zrc::AsyncTaskProxy>();
  // Started on purpose, so that the refusal below comes from the lack of a pool and not from the
  // running check.
  vitrel::AsyncState::Start(proxy.Get());
  SmartPtr<FnTask> work = vitrel::MakeSmart<FnTask>(1, 0, 0);
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), work.Get()));
  EXPECT_FALSE(proxy->IsTaskExist(zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskUnionAll, -1));
  // With no queue there is nothing to wait for or to release, which counts as success.
  EXPECT_TRUE(proxy->DeleteTasks(zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskUnionAll, -1));
  // An empty attribute list describes no worker, and no pool is made from it.
  EXPECT_FALSE(proxy->CreateThreadPool({}, nullptr, nullptr, 7));
  EXPECT_EQ(0, proxy->GetAcceptedCount());
  EXPECT_EQ(vitrel::kRefCountBias, work->GetRefCount());
}

}  // namespace
