// Executor threads, task handles and guarded callbacks across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "qtk/clock.h"
#include "qtk/lock.h"
#include "qtk/thread/executor.h"
#include "qtk/thread/executor_callback.h"

namespace {

// Closure around a function; counts abandons in a caller-owned counter.
// A closure that counts its abandonment in `abandons`, when given.
qtk::Closure* FnClosure(std::function<void()> fn, std::atomic<int>* abandons = nullptr) {
  if (abandons == nullptr) return new qtk::FunctionClosure(std::move(fn));
  // The counter is captured as a raw pointer, so it must outlive any closure still queued.
  return new qtk::FunctionClosure(std::move(fn), [abandons] { abandons->fetch_add(1); });
}

// Event wrapper for the tests.
class Gate {
 public:
  // The event lives inside the gate, so no closure may still be using the gate when it goes out of
  // scope.
  Gate() { qtk::Event::Init(&event_, false, false); }
  ~Gate() { qtk::Event::Destroy(&event_); }
  void Open() { qtk::Event::Set(&event_); }
  void WaitOpen() { qtk::Event::Wait(&event_); }

 private:
  qtk::Event event_;
};

// Runs nothing, but waits until everything posted before ran.
void Drain(qtk::ExecutorThread* executor) {
  qtk::TaskResult r = executor->Post(FnClosure([] {}), 0);
  // A failed ASSERT only leaves this helper; the calling test goes on.
  ASSERT_TRUE(r.posted());
  EXPECT_TRUE(r.handle()->Wait(qtk::kWaitForever));
}

void Stop(qtk::ExecutorThread* executor) {
  // Quit has to come first: Join waits for the thread to end, and the looper must be told to stop
  // for that.
  executor->GetLooper()->Quit();
  executor->Join();
}

TEST(ExecutorThreadTest, RunsClosuresInOrderAndLearnsItsId) {
  qtk::ExecutorThread low("executor-mt-1023");
  qtk::ExecutorThread high("executor-mt-1024");
  EXPECT_STREQ("executor-mt-1023", low.GetName());
  // The id stays -1 until the executor's own thread has adopted it, so the ids are read only after
  // waiting for a task.
  EXPECT_EQ(-1, low.GetLooper()->GetExecutorId());
  ASSERT_EQ(nullptr, qtk::Scheduler::Attach(1023, &low, false));  // before Start: the adopt waits
  ASSERT_TRUE(low.Start());
  ASSERT_TRUE(high.Start());
  ASSERT_EQ(nullptr, qtk::Scheduler::Attach(1024, &high, false));

  // The vector needs no lock: only the executor thread appends, and the test reads it after
  // waiting for the last task.
  std::vector<int> order;
  qtk::TaskResult last;
  for (int i = 0; i < 100; ++i) {
    last = low.Post(FnClosure([&order, i] { order.push_back(i); }), 0);
    ASSERT_TRUE(last.posted());
  }
  ASSERT_NE(nullptr, last.handle());
  EXPECT_TRUE(last.handle()->Wait(qtk::kWaitForever));
  EXPECT_TRUE(last.handle()->IsDone());
  ASSERT_EQ(100u, order.size());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(i, order[i]);

  // Nothing has been waited for on high yet, so this gives its thread the chance to adopt the id.
  Drain(&high);
  EXPECT_EQ(1023, low.GetLooper()->GetExecutorId());
  EXPECT_EQ(1024, high.GetLooper()->GetExecutorId());
  EXPECT_EQ(&low, qtk::Scheduler::GetExecutor(1023));
  EXPECT_EQ(&high, qtk::Scheduler::GetExecutor(1024));
  Stop(&low);
  Stop(&high);
}

// Takes closures without a thread; abandons them.
class NullExecutor : public qtk::IExecutor {
 public:
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t) override {
    // Post takes over the closure, so even an executor that refuses it must abandon it; otherwise
    // it would leak and its owner would hear nothing.
    closure->Abandon();
    return qtk::TaskResult(nullptr, false);
  }
};

TEST(ExecutorThreadTest, IdsWithBitThirtyOneDoNotReachAnotherExecutor) {
  qtk::ExecutorThread six("executor-mt-6");
  ASSERT_TRUE(six.Start());
  ASSERT_EQ(nullptr, qtk::Scheduler::Attach(6, &six, false));
  NullExecutor far;
  // This is 6 with bit 31 set. Were that bit lost on the way, the call would land on six, so the
  // lookup must give far and the looper of six must keep its id.
  ASSERT_EQ(nullptr, qtk::Scheduler::Attach(0x80000006u, &far, false));
  EXPECT_EQ(&far, qtk::Scheduler::GetExecutor(0x80000006u));
  Drain(&six);
  EXPECT_EQ(6, six.GetLooper()->GetExecutorId());
  Stop(&six);
}

TEST(ExecutorThreadTest, CancelStopsQueuedTasksButNotRunningOnes) {
  qtk::ExecutorThread executor("executor-mt-cancel");
  ASSERT_TRUE(executor.Start());

  Gate entered;
  Gate release;
  std::atomic<int> abandoned{0};
  std::atomic<int> ran_queued{0};
  // This closure occupies the only executor thread until release opens, which keeps the next one
  // in the queue for Cancel.
  qtk::TaskResult running = executor.Post(FnClosure([&] {
                                            entered.Open();
                                            release.WaitOpen();
                                          }),
                                          0);
  qtk::TaskResult queued = executor.Post(FnClosure([&] { ran_queued.fetch_add(1); }, &abandoned), 0);
  // Without this wait the first task might still be queued, and cancelling it could succeed.
  entered.WaitOpen();
  EXPECT_FALSE(running.handle()->Cancel());  // running right now
  EXPECT_TRUE(queued.handle()->Cancel());
  // This must come before the waits below, since the executor thread is blocked until then.
  release.Open();
  EXPECT_TRUE(running.handle()->Wait(qtk::kWaitForever));
  EXPECT_TRUE(running.handle()->IsDone());
  Drain(&executor);
  EXPECT_EQ(0, ran_queued.load());
  EXPECT_EQ(1, abandoned.load());
  // Cancelled with notice: neither done nor "cancelled", and nothing finishes it.
  EXPECT_FALSE(queued.handle()->IsDone());
  EXPECT_FALSE(queued.handle()->IsCancelled());
  // The wait needs a bound: a cancelled task never finishes, so kWaitForever would hang.
  EXPECT_FALSE(queued.handle()->Wait(10));
  Stop(&executor);
}

TEST(ExecutorThreadTest, ClosuresThatWillNeverRunAreAbandonedOnce) {
  qtk::ExecutorThread executor("executor-mt-quit");
  ASSERT_TRUE(executor.Start());
  std::atomic<int> abandoned{0};
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    // The long delay keeps these closures from running before Stop.
    ASSERT_TRUE(executor.Post(FnClosure([&] { ran.fetch_add(1); }, &abandoned), 60000, 7).posted());
  }
  Stop(&executor);
  EXPECT_EQ(3, abandoned.load());  // delayed work left at the end

  // Posting after the end still uses up the closure: it is abandoned at once, taking the count
  // from 3 to 4. The handle exists but has no task state, so there is nothing to cancel.
  qtk::TaskResult late = executor.Post(FnClosure([&] { ran.fetch_add(1); }, &abandoned), 0);
  EXPECT_FALSE(late.posted());
  ASSERT_NE(nullptr, late.handle());
  EXPECT_EQ(nullptr, late.handle()->GetTaskState());
  EXPECT_FALSE(late.handle()->Cancel());
  EXPECT_EQ(4, abandoned.load());
  EXPECT_EQ(0, ran.load());

  // A null closure gives no handle at all, so callers must check before using it.
  qtk::TaskResult none = executor.Post(nullptr, 0);
  EXPECT_FALSE(none.posted());
  EXPECT_EQ(nullptr, none.handle());
}

TEST(ExecutorThreadTest, ManyProducersEachClosureRunsOnce) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 600;  // more tasks in flight than the pool keeps
  qtk::ExecutorThread executor("executor-mt-many");
  ASSERT_TRUE(executor.Start());
  std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[kProducers * kPerProducer]);
  // Before C++20 a default-constructed atomic has no defined value, hence the explicit zeros.
  for (int i = 0; i < kProducers * kPerProducer; ++i) runs[i].store(0);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        // Each closure gets its own slot, for example p = 2 and i = 5 give 1205. A lost closure
        // leaves 0 there and a repeated one 2.
        const int slot = p * kPerProducer + i;
        EXPECT_TRUE(executor.Post(FnClosure([&runs, slot] { runs[slot].fetch_add(1); }), 0, 0, i % 3).posted());
      }
    });
  }
  // Joining first ensures that the closure from Drain is posted after all the others.
  for (std::thread& t : producers) t.join();
  Drain(&executor);
  for (int i = 0; i < kProducers * kPerProducer; ++i) ASSERT_EQ(1, runs[i].load()) << i;
  Stop(&executor);
}

std::atomic<int> g_executor_mt_calls{0};
std::atomic<bool> g_executor_mt_inside{false};
std::atomic<bool> g_executor_mt_finished{false};

void ExecutorMtCount(int32_t) { g_executor_mt_calls.fetch_add(1); }

// The two flags enclose the sleep, so a test that sees inside set has about 50 ms to close the
// guard during the call.
void ExecutorMtSlow(int32_t) {
  g_executor_mt_inside.store(true);
  qtk::SleepMillis(50);
  g_executor_mt_finished.store(true);
}

TEST(CallbackRecordMtTest, ClosedGuardSkipsQueuedCalls) {
  qtk::ExecutorThread executor("executor-mt-guard");
  ASSERT_TRUE(executor.Start());
  ASSERT_EQ(nullptr, qtk::Scheduler::Attach(40, &executor, false));
  qtk::CallbackRecord* record = qtk::CallbackRecord::MakeFunction(&ExecutorMtCount, 40);

  Gate release;
  // Blocks the executor so that the three calls are still queued when the guard closes. They were
  // posted successfully, so the skipping happens when they come up to run.
  executor.Post(FnClosure([&] { release.WaitOpen(); }), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(qtk::CallbackRecord::Invoke(record, i).posted());
  record->guard->Close();
  release.Open();
  Drain(&executor);
  EXPECT_EQ(0, g_executor_mt_calls.load());

  // The queued closures held the record; they let go of it.
  EXPECT_EQ(1, record->ref_count.load());
  // Gives back the reference from MakeFunction, the last one left.
  qtk::CallbackRecord::Release(record);
  Stop(&executor);
}

TEST(CallbackRecordMtTest, CloseAndWaitLetsARunningCallFinish) {
  qtk::ExecutorThread executor("executor-mt-wait");
  ASSERT_TRUE(executor.Start());
  ASSERT_EQ(nullptr, qtk::Scheduler::Attach(41, &executor, false));
  qtk::CallbackRecord* record = qtk::CallbackRecord::MakeFunction(&ExecutorMtSlow, 41);
  qtk::TaskResult r = qtk::CallbackRecord::Invoke(record, 0);
  ASSERT_TRUE(r.posted());
  while (!g_executor_mt_inside.load()) qtk::SleepMillis(1);
  const int64_t start = qtk::MonotonicMillis();
  EXPECT_TRUE(record->guard->CloseAndWait());
  EXPECT_TRUE(g_executor_mt_finished.load());  // the call in progress ended first
  // At most about 50 ms of the call remain, so 300 leaves room for a slow machine while still
  // catching a stuck wait.
  EXPECT_LT(qtk::MonotonicMillis() - start, 300);
  EXPECT_TRUE(r.handle()->Wait(qtk::kWaitForever));
  qtk::CallbackRecord::Release(record);
  Stop(&executor);
}

TEST(LifetimeGuardMtTest, CloseAndWaitWaitsForASlowCallerToLeave) {
  auto* guard = new qtk::LifetimeGuard;
  // There are now two references, matched by the two Release calls at the end.
  qtk::LifetimeGuard::AddRef(guard);
  // An entry is not tied to a thread: it is made here and given up by the other thread.
  ASSERT_TRUE(guard->TryEnter());  // a caller that stays inside for 500 ms
  std::atomic<bool> left{false};
  std::thread caller([&] {
    qtk::SleepMillis(500);
    // This is set before Leave because Leave lets CloseAndWait return; in the other order the test
    // could read false.
    left.store(true);
    guard->Leave(true);
  });
  const int64_t start = qtk::MonotonicMillis();
  EXPECT_TRUE(guard->CloseAndWait());
  EXPECT_TRUE(left.load());  // never returns while the caller is inside
  // The bound is below 500 because the thread may start its sleep before the start time is taken.
  EXPECT_GE(qtk::MonotonicMillis() - start, 450);
  EXPECT_TRUE(guard->IsClosed());
  EXPECT_FALSE(guard->TryEnter());
  // The other thread may still be inside Leave, so it must end before the references are dropped.
  caller.join();
  qtk::LifetimeGuard::Release(guard);
  qtk::LifetimeGuard::Release(guard);
}

}  // namespace
