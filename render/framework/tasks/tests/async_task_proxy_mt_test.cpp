// The task stack under threads: a view's pool of three general workers and
// the collision worker (engine 7), the order in which categories are
// served, suspended categories, deletions that wait for running tasks, the
// shutdown, wake-ups of idle workers, and the frame task runner's
// registrations from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qtk/tests/thread_names.h"
#include "qtk/thread/message_thread.h"
#include "render/framework/frame_task_runner.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/tests/task_test_support.h"

namespace {

using tasktest::FnTask;
using tasktest::Gate;
using tasktest::WaitFor;
using vitrel::SmartPtr;

// The id becomes part of the worker thread names: engine 7 with four workers gives Map-7-0 to
// Map-7-3.
constexpr int32_t kEngineId = 7;
constexpr int kGeneralWorkers = 3;
// The two types are different bits, so a type union naming one of them never matches a task of the
// other.
constexpr uint32_t kTypeTile = 0x1000;
constexpr uint32_t kTypeOther = 0x40;

// A set drops order and duplicates, so the comparison does not depend on the order in which the
// process lists its threads.
std::set<std::string> ThreadNameSet(const std::string& prefix) {
  const std::vector<std::string> names = qtktest::ProcessThreadNames(prefix);
  return std::set<std::string>(names.begin(), names.end());
}

std::string CurrentThreadName() {
  char name[32] = {};
  qtk::Thread::ReadCurrentThreadName(name, sizeof name);
  return name;
}

// Pairs worker begin and end events. A begin counts only under a name starting with "Map-", an end
// under any name, and TearDown requires the two totals to be equal. The counters are atomic
// because tests poll them while the workers run.
class CountingObserver : public vitrel::BaseObserver {
 public:
  void Notify(const vitrel::ObserverEvent& event) override {
    if (event.start != 0 && event.name != nullptr && std::string(event.name).compare(0, 4, "Map-") == 0) {
      begun.fetch_add(1);
    } else if (event.start == 0) {
      ended.fetch_add(1);
    }
  }
  std::atomic<int> begun{0};
  std::atomic<int> ended{0};
};

// Describes `general` default workers followed by one bound to the time queue of the collision
// type. The collision attribute goes last, so with three general workers it has index 3, which the
// first test relies on.
std::vector<zrc::ThreadAttribute> ViewAttributes(int general) {
  std::vector<zrc::ThreadAttribute> attributes(static_cast<size_t>(general));
  zrc::ThreadAttribute collision;
  collision.kind = zrc::kThreadServesQueue;
  collision.queueKind = zrc::kQueueKindTime;
  collision.key = static_cast<int32_t>(zrc::kTaskTypeCollision);
  attributes.push_back(collision);
  return attributes;
}

// Gives each test a started proxy with three general workers and one collision worker. Tests hold
// workers at the gate to build up a known set of waiting tasks before any of them can be pulled.
class TaskPoolMtTest : public ::testing::Test {
 protected:
  // The proxy is started before any test posts, because addTaskIfRunning refuses a task on a proxy
  // that has not been started.
  void SetUp() override {
    observer_ = vitrel::MakeSmart<CountingObserver>();
    proxy_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>();
    vitrel::AsyncState::Start(proxy_.Get());
    ASSERT_TRUE(proxy_->CreateThreadPool(ViewAttributes(kGeneralWorkers), observer_.Get(), nullptr, kEngineId));
    proxy_->StartThreadPool();
  }
  // The gate opens first, since the shutdown waits for running tasks and a worker still held there
  // could not finish. The observer's totals are compared only after the pool is destroyed, when
  // the workers have reported their ends.
  void TearDown() override {
    gate_.Open();
    proxy_->Shut();
    proxy_->DestroyThreadPool();
    EXPECT_EQ(observer_->begun.load(), observer_->ended.load());
  }

  // Adds a task running `work`; whether the proxy took it.
  bool Post(uint32_t category, int32_t priority, uint32_t type, std::function<void(FnTask*)> work,
            std::atomic<int>* destroyed = nullptr) {
    // The local pointer drops its reference on return, so an accepted task lives on through the
    // queue's reference alone and `destroyed` shows when the pool lets it go.
    SmartPtr<FnTask> task = vitrel::MakeSmart<FnTask>(category, priority, type, std::move(work), destroyed);
    return zrc::AsyncTaskProxy::addTaskIfRunning(proxy_.Get(), task.Get());
  }
  // Occupies every general worker with a task of `type` in `categories`
  // (taken in turn) that waits at the gate, then calls `after`.
  void BlockGeneralWorkers(uint32_t type, std::vector<uint32_t> categories, std::function<void()> after = nullptr) {
    // Categories repeat in turn: {1, 2, 4} puts one blocked task in each, {1} puts all three in
    // category 1. The type must not be the collision type, whose tasks all go to the one collision
    // worker. `after` is captured by value because the tasks outlive this call.
    for (int i = 0; i < kGeneralWorkers; ++i) {
      uint32_t category = categories[static_cast<size_t>(i) % categories.size()];
      ASSERT_TRUE(Post(category, 0, type, [this, after](FnTask*) {
        gate_.Enter();
        if (after) after();
      }));
    }
    // Each task keeps its worker inside the gate, so three tasks inside means that no general
    // worker is free. A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(gate_.WaitInside(kGeneralWorkers));
  }

  // Declared first, so that it outlives the workers leaving it.
  Gate gate_;
  // Members are destroyed in reverse order, so the proxy goes before the observer its workers
  // report to.
  SmartPtr<CountingObserver> observer_;
  SmartPtr<zrc::AsyncTaskProxy> proxy_;
};

TEST_F(TaskPoolMtTest, WorkersAreNamedAndTheLastOneServesCollisionsInArrivalOrder) {
  // Polled below rather than checked once, so the test does not depend on how far the workers have
  // got when SetUp returns.
  const std::set<std::string> expected = {"Map-7-0", "Map-7-1", "Map-7-2", "Map-7-3"};
  EXPECT_TRUE(WaitFor([&] { return ThreadNameSet("Map-7-") == expected; }));
  EXPECT_TRUE(WaitFor([&] { return observer_->begun.load() == 4; }));

  constexpr int kCollisions = 300;
  constexpr int kOthers = 300;
  // Guards the order and the three name and index sets, which are filled from several workers.
  std::mutex mutex;
  std::vector<int> collisionOrder;
  std::set<std::string> collisionThreads;
  std::set<int32_t> collisionWorkers;
  std::set<std::string> otherThreads;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> others{0};
  for (int i = 0; i < kCollisions; ++i) {
    // Categories and priorities vary: the collision queue ignores both.
    const uint32_t category = zrc::kTaskCategories[i % 5];
    // `i` is captured by value because the loop has moved on by the time the task runs. The rest
    // is captured by reference and stays alive through the wait below.
    ASSERT_TRUE(Post(category, i % 3, zrc::kTaskTypeCollision, [&, i](FnTask* task) {
      // fetch_add returns the value before the addition, so anything but 0 means another collision
      // task is in its body at the same time.
      if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
      {
        std::lock_guard<std::mutex> lock(mutex);
        collisionOrder.push_back(i);
        collisionThreads.insert(CurrentThreadName());
        collisionWorkers.insert(task->GetWorkerIndex());
      }
      inside.fetch_sub(1);
    }));
    ASSERT_TRUE(Post(category, 0, kTypeOther, [&](FnTask*) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        otherThreads.insert(CurrentThreadName());
      }
      // Counted after the thread name is stored, so once `others` reaches 300 the set of names is
      // complete.
      others.fetch_add(1);
    }));
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(collisionOrder.size()) == kCollisions && others.load() == kOthers;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  // Collision task i recorded its own number, so arrival order reads 0, 1, 2 up to 299 even though
  // categories and priorities varied.
  std::vector<int> arrival(kCollisions);
  for (int i = 0; i < kCollisions; ++i) arrival[i] = i;
  EXPECT_EQ(arrival, collisionOrder);
  EXPECT_EQ(0, overlaps.load());
  EXPECT_EQ(std::set<std::string>{"Map-7-3"}, collisionThreads);
  EXPECT_EQ(std::set<int32_t>{3}, collisionWorkers);
  // The collision worker must not help out with general tasks, even while its own queue is empty.
  EXPECT_EQ(0u, otherThreads.count("Map-7-3"));
  // Both kinds count as accepted: 300 collisions and 300 others make 600.
  EXPECT_EQ(2 * kCollisions, proxy_->GetAcceptedCount());
}

TEST_F(TaskPoolMtTest, CategoryOneRunsBeforeAnyWaitingCategoryTwo) {
  // Category 4 and the other type keep the blockers out of the category-1 and category-2 checks
  // below.
  BlockGeneralWorkers(kTypeOther, {4});
  constexpr int kEach = 30;
  std::atomic<int> ran{0};
  std::atomic<int> earlyTwos{0};
  for (int i = 0; i < kEach; ++i) {
    // The category-2 tasks are posted first and with the lower priority value, so neither arrival
    // nor priority alone would put category 1 ahead of them. A category-1 task already pulled no
    // longer counts as waiting, so one still running on another worker does not disturb the check.
    ASSERT_TRUE(Post(2, 0, kTypeTile, [&](FnTask*) {
      // No category-1 task may still wait when a category-2 task runs.
      if (proxy_->IsTaskExist(1, zrc::kTaskUnionAll, zrc::kTaskStatusWaiting, -1)) earlyTwos.fetch_add(1);
      ran.fetch_add(1);
    }));
  }
  for (int i = 0; i < kEach; ++i) ASSERT_TRUE(Post(1, 2, kTypeTile, [&](FnTask*) { ran.fetch_add(1); }));
  EXPECT_TRUE(proxy_->IsTaskExist(1, kTypeTile, zrc::kTaskStatusWaiting, -1));
  gate_.Open();
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 2 * kEach; }));
  EXPECT_EQ(0, earlyTwos.load());
}

TEST_F(TaskPoolMtTest, ASuspendedCategoryWaitsWhileTheOthersRunAndRunsOnResume) {
  // Suspending stops only the handing out. The stack still accepts, so the category-2 posts below
  // must succeed.
  proxy_->SetReceiveTask(2, false);
  constexpr int kEach = 20;
  std::atomic<int> twos{0};
  std::atomic<int> rest{0};
  for (int i = 0; i < kEach; ++i) {
    ASSERT_TRUE(Post(2, i % 3, kTypeTile, [&](FnTask*) { twos.fetch_add(1); }));
    ASSERT_TRUE(Post(1, 0, kTypeTile, [&](FnTask*) { rest.fetch_add(1); }));
    ASSERT_TRUE(Post(4, 0, kTypeOther, [&](FnTask*) { rest.fetch_add(1); }));
  }
  // Twenty tasks of category 1 and twenty of category 4 make 40. Category 4 is asked after
  // category 2, so its tasks can only run if a pull passes over the suspended stack.
  EXPECT_TRUE(WaitFor([&] { return rest.load() == 2 * kEach; }));
  EXPECT_EQ(0, twos.load());
  EXPECT_TRUE(proxy_->IsTaskExist(2, kTypeTile, zrc::kTaskStatusWaiting, -1));
  // No further task comes: the resume itself wakes the workers.
  proxy_->SetReceiveTask(2, true);
  EXPECT_TRUE(WaitFor([&] { return twos.load() == kEach; }));
}

TEST_F(TaskPoolMtTest, DeleteTasksReturnsAfterTheRunningOnesEndedAndDropsTheWaitingOnes) {
  tasktest::LogCapture log;
  std::atomic<int> finished{0};
  // One running task each in categories 1, 2 and 4. `finished` rises after the gate but before the
  // task returns, so a deletion that waits for the tasks must see all three.
  BlockGeneralWorkers(kTypeTile, {1, 2, 4}, [&] { finished.fetch_add(1); });

  std::atomic<int> doomedRan{0};
  std::atomic<int> doomedGone{0};
  std::atomic<int> kept{0};
  // Three categories with three priorities each give nine waiting tasks for the deletion to
  // release.
  for (uint32_t category : {1u, 2u, 4u}) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(Post(
          category, i, kTypeTile, [&](FnTask*) { doomedRan.fetch_add(1); }, &doomedGone));
    }
  }
  // Two tasks that must survive: this one has another type, the next one a category outside the
  // union 7 (1 + 2 + 4).
  ASSERT_TRUE(Post(1, 0, kTypeOther, [&](FnTask*) { kept.fetch_add(1); }));
  ASSERT_TRUE(Post(8, 0, kTypeTile, [&](FnTask*) { kept.fetch_add(1); }));
  // The freed workers take nothing of categories 1, 2 and 4 meanwhile.
  proxy_->SetReceiveTask(7, false);

  std::atomic<bool> returned{false};
  // Plain variables are enough: only the deleter thread writes them, and the test reads them after
  // join.
  int finishedAtReturn = -1;
  bool settled = false;
  std::thread deleter([&] {
    // The status union includes the running bit, so the call first waits for the three blocked
    // tasks and only then releases the waiting ones.
    settled = proxy_->DeleteTasks(7, kTypeTile, zrc::kTaskUnionAll, -1);
    finishedAtReturn = finished.load();
    returned.store(true);
  });
  // This log line shows that the deletion has reached its wait. Until the gate opens it must not
  // return, and the waiting tasks must still be in their stacks.
  ASSERT_TRUE(log.WaitForLine("getRunningTaskCount > 0"));
  EXPECT_FALSE(returned.load());
  EXPECT_TRUE(proxy_->IsTaskExist(7, kTypeTile, zrc::kTaskStatusWaiting, -1));
  gate_.Open();
  deleter.join();
  EXPECT_TRUE(settled);
  // Recorded right after the deletion returned, so 3 means that it did not return ahead of a
  // running task.
  EXPECT_EQ(kGeneralWorkers, finishedAtReturn);
  EXPECT_EQ(9, doomedGone.load());
  EXPECT_EQ(0, doomedRan.load());
  EXPECT_FALSE(proxy_->IsTaskExist(7, kTypeTile, zrc::kTaskUnionAll, -1));

  // The surviving category-1 task needs this resume. The category-8 one was never suspended and
  // may have run already.
  proxy_->SetReceiveTask(7, true);
  EXPECT_TRUE(WaitFor([&] { return kept.load() == 2; }));
}

TEST_F(TaskPoolMtTest, AWaitForARunningTaskGivesUpWhenCancelled) {
  tasktest::LogCapture log;
  BlockGeneralWorkers(kTypeTile, {1});
  bool settled = true;
  // On a thread of its own, because the call blocks until the wait is cancelled.
  std::thread deleter([&] { settled = proxy_->DeleteTasks(1, kTypeTile, zrc::kTaskStatusRunning, -1); });
  ASSERT_TRUE(log.WaitForLine("getRunningTaskCount > 0"));
  proxy_->CancelWaits(true);
  deleter.join();
  EXPECT_FALSE(settled);
  EXPECT_TRUE(log.Has("wait cancelled"));
  // Cancelling ends only the wait. The tasks are still at the gate and stay counted as running.
  EXPECT_TRUE(proxy_->IsTaskExist(1, kTypeTile, zrc::kTaskStatusRunning, -1));
  // The flag also makes later waits give up, so it is cleared before the second deletion, which
  // has to wait until the released tasks have ended.
  proxy_->CancelWaits(false);
  gate_.Open();
  EXPECT_TRUE(proxy_->DeleteTasks(1, kTypeTile, zrc::kTaskStatusRunning, -1));
  EXPECT_FALSE(proxy_->IsTaskExist(1, kTypeTile, zrc::kTaskStatusRunning, -1));
}

TEST_F(TaskPoolMtTest, AfterTheShutdownNothingIsTakenAndTheBusyWorkersLeave) {
  tasktest::LogCapture log;
  BlockGeneralWorkers(kTypeTile, {1});
  // Occupies the collision worker as well, so that four tasks are inside and no worker can take
  // the tasks posted next.
  ASSERT_TRUE(Post(1, 0, zrc::kTaskTypeCollision, [&](FnTask*) { gate_.Enter(); }));
  ASSERT_TRUE(gate_.WaitInside(kGeneralWorkers + 1));
  std::atomic<int> lateRan{0};
  std::atomic<int> lateGone{0};
  // Five tasks for the category stacks and five for the collision queue: ten in all that must be
  // released without running.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Post(
        2, 0, kTypeOther, [&](FnTask*) { lateRan.fetch_add(1); }, &lateGone));
    ASSERT_TRUE(Post(
        2, 0, zrc::kTaskTypeCollision, [&](FnTask*) { lateRan.fetch_add(1); }, &lateGone));
  }

  // Shut waits for the tasks held at the gate, so it needs its own thread while the test opens
  // that gate.
  std::thread shutter([&] { proxy_->Shut(); });
  // The pool is stopping and queue 0 closed once the shutdown waits for
  // the running tasks.
  ASSERT_TRUE(log.WaitForLine("shut all tasks and threads"));
  ASSERT_TRUE(log.WaitForLine("getRunningTaskCount > 0"));
  // Offered while the shutdown is still waiting, and again after it: both must be refused.
  SmartPtr<FnTask> refused = vitrel::MakeSmart<FnTask>(1, 0, kTypeOther);
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy_.Get(), refused.Get()));
  gate_.Open();
  shutter.join();

  EXPECT_EQ(zrc::kThreadPoolStopping, proxy_->GetThreadPool()->GetState());
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy_.Get(), refused.Get()));
  // AddTask skips the running check of addTaskIfRunning, so this refusal comes from the proxy
  // itself. The collision task below asks the same of the other queue.
  EXPECT_FALSE(proxy_->AddTask(refused.Get()));
  SmartPtr<FnTask> collision = vitrel::MakeSmart<FnTask>(1, 0, zrc::kTaskTypeCollision);
  EXPECT_FALSE(proxy_->AddTask(collision.Get()));
  // With the count back at the bias, only the test's own pointer holds the task: none of the
  // refusals kept a reference.
  EXPECT_EQ(vitrel::kRefCountBias, refused->GetRefCount());
  EXPECT_EQ(10, lateGone.load());
  EXPECT_EQ(0, lateRan.load());
  // Every worker was busy, so every one left its loop after its task.
  zrc::ThreadPool* pool = proxy_->GetThreadPool();
  // Checked before TearDown destroys the pool, so it is the shutdown alone that made the workers
  // leave.
  EXPECT_TRUE(WaitFor([&] {
    for (size_t i = 0; i < pool->GetThreadCount(); ++i) {
      if (pool->GetThread(i)->GetState() != zrc::kThreadEnded) return false;
    }
    return true;
  }));
  EXPECT_FALSE(proxy_->IsTaskExist(zrc::kTaskUnionAll, zrc::kTaskUnionAll, zrc::kTaskUnionAll, -1));
}

// Four producers against the workers: every task runs exactly once, and a
// pool that has gone idle is woken by each single task posted to it.
TEST_F(TaskPoolMtTest, EveryTaskOfManyProducersRunsOnceAndIdleWorkersWakeForEachTask) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 3000;
  // One counter per task, built in place at full size because atomics cannot be moved into a
  // growing vector.
  std::vector<std::atomic<int>> runs(kProducers * kPerProducer);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        // Gives each task its own counter: task 5 of producer 2 gets 2 * 3000 + 5 = 6005.
        const int id = p * kPerProducer + i;
        // Every tenth task is a collision, the other even ones are tiles and the odd ones the
        // other type: 20, 22 and 23 give one of each.
        const uint32_t type = i % 10 == 0 ? zrc::kTaskTypeCollision : (i % 2 == 0 ? kTypeTile : kTypeOther);
        EXPECT_TRUE(Post(zrc::kTaskCategories[i % 5], i % 3, type, [&runs, id](FnTask*) { runs[id].fetch_add(1); }));
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  // Waits only until no counter is 0, so a task that ran twice shows up in the exact check below
  // and not as a timeout.
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& count : runs) {
      if (count.load() == 0) return false;
    }
    return true;
  }));
  int wrong = 0;
  for (const auto& count : runs) wrong += count.load() != 1 ? 1 : 0;
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(kProducers * kPerProducer, proxy_->GetAcceptedCount());

  std::mutex mutex;
  std::condition_variable ranCondition;
  int ran = 0;
  // Each round waits for its single task before posting the next, so nothing else is queued that
  // could keep a worker awake. Rounds 0, 4, 8 and so on wake the collision worker, the others a
  // general one.
  for (int round = 0; round < 500; ++round) {
    const uint32_t type = round % 4 == 0 ? zrc::kTaskTypeCollision : kTypeTile;
    ASSERT_TRUE(Post(1 + round % 2, 0, type, [&](FnTask*) {
      std::lock_guard<std::mutex> lock(mutex);
      ++ran;
      // Notified with the lock held, so the test cannot see the last count and leave the scope of
      // the condition before this call is made.
      ranCondition.notify_all();
    }));
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers a task that ran before the wait began, whose notification would
    // otherwise be missed.
    ASSERT_TRUE(ranCondition.wait_for(lock, std::chrono::seconds(60), [&] { return ran == round + 1; })) << round;
  }
}

// Does without the fixture, whose SetUp starts the pool before the test body runs.
TEST(TaskPoolStartMtTest, ATaskAddedBeforeTheStartRunsOnceThePoolStarts) {
  SmartPtr<zrc::AsyncTaskProxy> proxy = vitrel::MakeSmart<zrc::AsyncTaskProxy>();
  vitrel::AsyncState::Start(proxy.Get());
  ASSERT_TRUE(proxy->CreateThreadPool(ViewAttributes(2), nullptr, nullptr, 8));
  std::atomic<int> ran{0};
  SmartPtr<FnTask> early = vitrel::MakeSmart<FnTask>(1, 0, kTypeTile, [&](FnTask*) { ran.fetch_add(1); });
  SmartPtr<FnTask> collision =
      vitrel::MakeSmart<FnTask>(1, 0, zrc::kTaskTypeCollision, [&](FnTask*) { ran.fetch_add(1); });
  // Both queues must accept before any worker thread runs; the tasks then wait until the start.
  ASSERT_TRUE(proxy->AddTask(early.Get()));
  ASSERT_TRUE(proxy->AddTask(collision.Get()));
  EXPECT_TRUE(proxy->IsTaskExist(1, zrc::kTaskUnionAll, zrc::kTaskStatusWaiting, -1));
  proxy->StartThreadPool();
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 2; }));
  proxy->Shut();
  proxy->DestroyThreadPool();
  EXPECT_EQ(0u, proxy->GetThreadPool()->GetThreadCount());
}

class NoteLoader : public vitrel::Loader {
 public:
  bool LoadRequests(vitrel::LoadParameter*) override {
    steps.fetch_add(1);
    return true;
  }
  std::atomic<int> steps{0};
};

// Registrations race for the same keys while the runner steps its objects:
// every key goes to exactly one object, at an index of its own.
TEST(FrameTaskRunnerMtTest, OneRegistrationWinsEachKeyAndATakenKeyIsRefused) {
  SmartPtr<zrc::FrameTaskRunner> runner = vitrel::MakeSmart<zrc::FrameTaskRunner>();
  vitrel::AsyncState::Start(runner.Get());
  constexpr int kThreads = 6;
  constexpr int kKeys = 100;
  std::vector<SmartPtr<NoteLoader>> loaders;
  for (int t = 0; t < kThreads; ++t) loaders.push_back(vitrel::MakeSmart<NoteLoader>());
  // Each thread writes only its own row, sized in advance, so the answers need no lock. They are
  // read after the threads have been joined.
  std::vector<std::vector<int32_t>> answers(kThreads, std::vector<int32_t>(kKeys));
  std::atomic<bool> registering{true};
  // Keeps stepping until every registering thread has been joined, so updates overlap the
  // registrations throughout.
  std::thread frames([&] {
    while (registering.load()) runner->Update(zrc::kTaskUpdateFrameValue);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int key = 0; key < kKeys; ++key) answers[t][key] = runner->Register(key, loaders[t].Get());
    });
  }
  for (std::thread& thread : threads) thread.join();
  registering.store(false);
  frames.join();

  // One winner for each of 100 keys, 100 distinct indexes, lowest 0 and highest 99: together these
  // prove that the indexes are 0 to 99 without a gap.
  std::set<int32_t> indexes;
  for (int key = 0; key < kKeys; ++key) {
    int winners = 0;
    for (int t = 0; t < kThreads; ++t) {
      if (answers[t][key] == zrc::kFrameTaskRefused) continue;
      ++winners;
      indexes.insert(answers[t][key]);
    }
    EXPECT_EQ(1, winners) << key;
  }
  EXPECT_EQ(static_cast<size_t>(kKeys), indexes.size());
  EXPECT_EQ(0, *indexes.begin());
  EXPECT_EQ(kKeys - 1, *indexes.rbegin());
  EXPECT_EQ(static_cast<size_t>(kKeys), runner->GetRegisteredCount());
  EXPECT_EQ(zrc::kFrameTaskRefused, runner->Register(0, loaders[0].Get()));
  runner->Shut();
  EXPECT_EQ(0u, runner->GetRegisteredCount());
  // Covers winners and losers alike: neither a refused registration nor the shutdown leaves a
  // reference behind.
  for (const auto& loader : loaders) EXPECT_EQ(vitrel::kRefCountBias, loader->GetRefCount());
}

// The logic thread updates the task table every frame while another
// thread registers tasks and removes them again: a task is updated only
// while it is in the table (from the frame after its registration, never
// once its removal has returned), and the table lets it go by the time its
// removal returns.
TEST(AsyncTaskProxyTableMtTest, TasksComeAndGoWhileTheFramesUpdate) {
  class FrameTask : public vitrel::Task {
   public:
    int32_t Update(int32_t) override {
      // `removed` is set only after Remove has returned, so an update that sees it ran too late.
      if (removed.load(std::memory_order_acquire)) lateUpdates.fetch_add(1);
      updates.fetch_add(1, std::memory_order_release);
      return 0;
    }
    std::atomic<bool> removed{false};
    std::atomic<int> updates{0};
    std::atomic<int> lateUpdates{0};
  };
  constexpr int kRounds = 200;
  constexpr int32_t kKey = 9;
  zrc::AsyncTaskProxyTable table;
  // Stays in the table for the whole test. Its update count serves as the frame clock that the
  // rounds wait on.
  SmartPtr<FrameTask> resident = vitrel::MakeSmart<FrameTask>();
  vitrel::AsyncState::Start(resident.Get());
  ASSERT_TRUE(table.registerProxy(zrc::kTaskProxyPool, resident.Get()));
  std::atomic<bool> done{false};
  std::thread frames([&] {
    int32_t frame = 0;
    while (!done.load(std::memory_order_acquire)) table.updateAll(++frame);
  });
  int notLetGo = 0;
  for (int round = 0; round < kRounds; ++round) {
    SmartPtr<FrameTask> task = vitrel::MakeSmart<FrameTask>();
    vitrel::AsyncState::Start(task.Get());
    ASSERT_TRUE(table.registerProxy(kKey, task.Get()));
    const int before = resident->updates.load(std::memory_order_acquire);
    // Three more frames of the resident task: the walk of the second began
    // after the registration, and was over by the third.
    ASSERT_TRUE(WaitFor([&] { return resident->updates.load(std::memory_order_acquire) >= before + 3; }));
    EXPECT_GE(task->updates.load(), 1) << "round " << round;
    ASSERT_TRUE(table.Remove(kKey));
    task->removed.store(true, std::memory_order_release);
    // Read straight after Remove, so a reference still held by the table or by a walk of the frame
    // thread would show here.
    if (task->GetRefCount() != vitrel::kRefCountBias) ++notLetGo;
    // With 20 updates seen, the 21st may belong to a walk already under way, but the 22nd belongs
    // to one begun later. A task wrongly kept in the table thus gets its chance to be updated.
    const int after = resident->updates.load(std::memory_order_acquire);
    ASSERT_TRUE(WaitFor([&] { return resident->updates.load(std::memory_order_acquire) >= after + 2; }));
    EXPECT_EQ(0, task->lateUpdates.load()) << "round " << round;
  }
  done.store(true, std::memory_order_release);
  frames.join();
  EXPECT_EQ(0, notLetGo);
  EXPECT_EQ(1u, table.Count());
}

}  // namespace
