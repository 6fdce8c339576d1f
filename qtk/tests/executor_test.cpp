// Executor registry, callback records and lifetime guards, driven on the
// test thread through a fake executor that keeps the closures it gets.
#include "qtk/thread/executor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "qtk/clock.h"
#include "qtk/thread/executor_callback.h"

namespace {

// Keeps posted closures until the test runs or abandons them; records which
// Post form was used. Like every executor that goes away, it detaches itself
// from the ids it was attached to, so no test leaves a dangling entry in the
// process-wide registry.
class FakeExecutor : public qtk::IExecutor {
 public:
  // Ids leave the registry before the queue is emptied, so nothing can look this object up while
  // it is coming apart. Closures that never ran are still given back through Abandon, the only
  // other way for a closure such as Noop below to free itself.
  ~FakeExecutor() override {
    for (uint32_t id : attached_) qtk::Scheduler::Detach(id, this);
    AbandonAll();
  }
  // The id is remembered before Attach answers, so repeated and refused attachments are detached
  // too: attaching 5 twice leads to two Detach(5) calls.
  qtk::IExecutor* AttachAs(uint32_t id, bool quiet) {
    attached_.push_back(id);
    return qtk::Scheduler::Attach(id, this, quiet);
  }
  const char* GetName() override { return "fake"; }
  // Each overload writes its own prefix, so the text in `calls` tells which form the caller
  // picked, not just which values it passed.
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t delay) override {
    return Record(closure, "post2 delay=" + std::to_string(delay));
  }
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t delay, uintptr_t tag) override {
    return Record(closure, "post3 delay=" + std::to_string(delay) + " tag=" + std::to_string(tag));
  }
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t delay, uintptr_t tag, int32_t priority) override {
    return Record(closure, "post4 delay=" + std::to_string(delay) + " tag=" + std::to_string(tag) +
                               " priority=" + std::to_string(priority));
  }
  // Swapping the list out first lets a closure post again while it runs: the new one lands in the
  // emptied `closures` and waits for the next round, and the loop's iterators stay valid. It also
  // means no pointer is left behind to be run or abandoned twice.
  void RunAll() {
    std::vector<qtk::Closure*> now;
    now.swap(closures);
    for (qtk::Closure* c : now) c->Run();
  }
  void AbandonAll() {
    std::vector<qtk::Closure*> now;
    now.swap(closures);
    for (qtk::Closure* c : now) c->Abandon();
  }
  std::vector<qtk::Closure*> closures;
  std::vector<std::string> calls;

 private:
  std::vector<uint32_t> attached_;
  // Answers posted with a null handle, so a test that goes through this executor can check
  // posted() but has no handle to query. The delay is only written down; nothing here waits for
  // it.
  qtk::TaskResult Record(qtk::Closure* closure, std::string call) {
    closures.push_back(closure);
    calls.push_back(std::move(call));
    return qtk::TaskResult(nullptr, true);
  }
};

// Implements only the two-argument Post: the interface's longer forms fall
// back to it.
class MinimalExecutor : public qtk::IExecutor {
 public:
  using qtk::IExecutor::Post;
  // The closure is abandoned on the spot because this class keeps no queue, and the result says it
  // was not posted. Only the delay survives as evidence of the call.
  qtk::TaskResult Post(qtk::Closure* closure, uint32_t delay) override {
    delays.push_back(delay);
    closure->Abandon();
    return qtk::TaskResult(nullptr, false);
  }
  std::vector<uint32_t> delays;
};

// Global because MakeFunction takes a bare function pointer, which cannot carry a pointer to a
// test's own list. A test that reads it must clear it first, since earlier tests leave their
// values here.
std::vector<int32_t> g_executor_calls;
void ExecutorTestRecord(int32_t arg) { g_executor_calls.push_back(arg); }
// Negating the argument lets one list show both which function ran and in what order: 4 followed
// by -4 means the recording function ran first.
void ExecutorTestOther(int32_t arg) { g_executor_calls.push_back(-arg); }

// Counts entries, not occurrences: the comparison adds 0 or 1, so an entry holding the text twice
// counts once. The same text at another priority is not counted.
int CountLines(const platform::LogCapture& capture, const char* text) {
  int n = 0;
  for (const platform::LogEntry& e : capture.Entries()) {
    n += e.prio == platform::kLogError && e.message.find(text) != std::string::npos;
  }
  return n;
}

TEST(SchedulerTest, AttachReplacesAndLogsUnlessQuiet) {
  FakeExecutor a;
  FakeExecutor b;
  platform::LogCapture capture;
  const char* kLine = "Scheduler attach ERROR when replacing an existing executor !!! id:5";

  EXPECT_EQ(nullptr, a.AttachAs(5, false));
  EXPECT_EQ(1u, a.closures.size());  // the adopt step
  EXPECT_EQ(&a, b.AttachAs(5, false));
  // A single replacement is expected to write the line ten times, so the count is part of the
  // behaviour being pinned down.
  EXPECT_EQ(10, CountLines(capture, kLine));
  EXPECT_EQ(&b, qtk::Scheduler::GetExecutor(5));

  capture.Clear();
  // Attaching the executor that already holds the id replaces nothing, so the answer is null
  // rather than &b and no error is logged.
  EXPECT_EQ(nullptr, b.AttachAs(5, false));  // same one again
  EXPECT_EQ(0, CountLines(capture, kLine));
  EXPECT_EQ(2u, b.closures.size());  // ... yet adopted again

  // Quiet holds back only the log line; the replaced executor is still returned.
  EXPECT_EQ(&b, a.AttachAs(5, true));  // quiet
  EXPECT_EQ(0, CountLines(capture, kLine));

  // The adopt closures run harmlessly on a thread without looper.
  a.RunAll();
  b.RunAll();
}

TEST(SchedulerTest, IdsLiveInTheTableOrTheMap) {
  FakeExecutor low;
  FakeExecutor edge;
  FakeExecutor high;
  FakeExecutor huge;
  struct Case {
    uint32_t id;
    FakeExecutor* executor;
  };
  // 1023 and 1024 are neighbours on either side of the boundary between the two kinds of storage,
  // and 0 and 0x7FFFFFFE lie far out on each side. An off-by-one at the boundary would lose one of
  // the middle pair.
  const Case cases[] = {{0, &low}, {1023, &edge}, {1024, &high}, {0x7FFFFFFE, &huge}};
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, qtk::Scheduler::GetExecutor(c.id)) << c.id;
    EXPECT_EQ(nullptr, c.executor->AttachAs(c.id, false)) << c.id;
  }
  // Looked up only after all four are attached, so an id that had overwritten another one's entry
  // would show here.
  for (const Case& c : cases) EXPECT_EQ(c.executor, qtk::Scheduler::GetExecutor(c.id)) << c.id;
  EXPECT_EQ(nullptr, qtk::Scheduler::GetExecutor(1025));

  // Refused: the invalid id and a null executor.
  EXPECT_EQ(nullptr, low.AttachAs(0xFFFFFFFFu, false));
  EXPECT_EQ(nullptr, qtk::Scheduler::GetExecutor(0xFFFFFFFFu));
  // The null answer here stands for refusal, not for an id that was free: `edge` holds 1023, and
  // the next line shows that it still does.
  EXPECT_EQ(nullptr, qtk::Scheduler::Attach(1023, nullptr, false));
  EXPECT_EQ(&edge, qtk::Scheduler::GetExecutor(1023));
}

TEST(CallbackRecordTest, InvokeWithoutExecutorFailsOrRunsHere) {
  g_executor_calls.clear();
  EXPECT_EQ(nullptr, qtk::CallbackRecord::MakeFunction(nullptr));

  // Nobody is attached to 700, so Invoke must fail instead of falling back to the calling thread.
  // The 1 is therefore missing from the list checked at the end.
  qtk::CallbackRecord* absent = qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord, 700);
  qtk::TaskResult r = qtk::CallbackRecord::Invoke(absent, 1);
  EXPECT_FALSE(r.posted());
  EXPECT_EQ(nullptr, r.handle());

  // The same id as above, still without an executor, but with the bit set the function runs inside
  // Invoke. The result counts as posted, yet has no handle because nothing was queued.
  qtk::CallbackRecord* here =
      qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord, 700 | qtk::CallbackRecord::kRunHereBit);
  r = qtk::CallbackRecord::Invoke(here, 2);
  EXPECT_TRUE(r.posted());
  EXPECT_EQ(nullptr, r.handle());

  // "No executor" has every bit set, so it runs on the calling thread too.
  qtk::CallbackRecord* none = qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord);
  EXPECT_TRUE(qtk::CallbackRecord::Invoke(none, 3).posted());

  EXPECT_EQ((std::vector<int32_t>{2, 3}), g_executor_calls);
  // Invoke does not use up the caller's reference, so each record made here is released once,
  // whether or not its function ran.
  qtk::CallbackRecord::Release(absent);
  qtk::CallbackRecord::Release(here);
  qtk::CallbackRecord::Release(none);
}

TEST(CallbackRecordTest, InvokeChoosesThePostFormFromTagAndPriority) {
  FakeExecutor executor;
  ASSERT_EQ(nullptr, executor.AttachAs(710, false));
  // Runs the closure that attaching posted, and the next line drops its text, so both lists hold
  // only what the cases below post.
  executor.RunAll();
  executor.calls.clear();
  qtk::CallbackRecord* record = qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord, 710);
  struct Case {
    uint32_t delay;
    uintptr_t tag;
    int32_t priority;
    const char* call;
  };
  // The shortest form that loses nothing is chosen: normal priority with tag 0 needs two
  // arguments, a nonzero tag needs three, and any other priority needs four even when the tag is
  // 0, as in the third case.
  const Case cases[] = {
      {0, 0, qtk::kPriorityNormal, "post2 delay=0"},
      {15, 9, qtk::kPriorityNormal, "post3 delay=15 tag=9"},
      {0, 0, qtk::kPriorityHigh, "post4 delay=0 tag=0 priority=1"},
      {4, 3, qtk::kPriorityUrgent, "post4 delay=4 tag=3 priority=0"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(qtk::CallbackRecord::Invoke(record, 1, c.delay, c.tag, c.priority).posted());
    ASSERT_FALSE(executor.calls.empty());
    EXPECT_EQ(c.call, executor.calls.back());
  }
  g_executor_calls.clear();
  executor.RunAll();
  // One run for each of the four cases; the delays of 15 and 4 are not waited for by the fake.
  EXPECT_EQ(4u, g_executor_calls.size());
  qtk::CallbackRecord::Release(record);

  // The interface's own forms drop the tag, then the priority.
  MinimalExecutor minimal;
  qtk::IExecutor* as_interface = &minimal;
  EXPECT_EQ(nullptr, as_interface->GetName());
  // Deletes itself on either path, so it must come from new and receive exactly one of the two
  // calls.
  struct Noop : qtk::Closure {
    void Run() override { delete this; }
    void Abandon() override { delete this; }
  };
  // The four-argument form ends in the two-argument override, where only the delay is left: 7 is
  // recorded, while the tag 1 and the urgent priority are gone.
  as_interface->Post(new Noop, 7, 1, qtk::kPriorityUrgent);
  as_interface->Post(new Noop, 8, 1);
  EXPECT_EQ((std::vector<uint32_t>{7, 8}), minimal.delays);
}

class Target {
 public:
  virtual ~Target() {}
  void Plain(int32_t arg) { plain.push_back(arg); }
  virtual void Virtual(int32_t arg) { virtual_calls.push_back(arg); }
  std::vector<int32_t> plain;
  std::vector<int32_t> virtual_calls;
};

// Records into a list of its own, so a call that reached the base version instead would show up in
// `virtual_calls`.
class DerivedTarget : public Target {
 public:
  void Virtual(int32_t arg) override { derived_calls.push_back(arg); }
  std::vector<int32_t> derived_calls;
};

TEST(CallbackRecordTest, MemberFunctionsRunOnTheirTargetUnlessTheGuardIsClosed) {
  FakeExecutor executor;
  ASSERT_EQ(nullptr, executor.AttachAs(720, false));
  executor.RunAll();

  DerivedTarget target;
  Target* as_base = &target;
  // Both records are made through a base pointer and base member pointers; which Virtual runs is
  // decided only when the closure calls it.
  qtk::CallbackRecord* plain = qtk::CallbackRecord::MakeMember(as_base, &Target::Plain, 720);
  qtk::CallbackRecord* virt = qtk::CallbackRecord::MakeMember(as_base, &Target::Virtual, 720);
  ASSERT_NE(nullptr, plain);
  // Target is spelled out because a bare nullptr gives the compiler no type to deduce the class
  // from.
  EXPECT_EQ(nullptr, qtk::CallbackRecord::MakeMember<Target>(nullptr, &Target::Plain));
  qtk::CallbackRecord::Invoke(plain, 11);
  qtk::CallbackRecord::Invoke(virt, 12);
  EXPECT_TRUE(target.plain.empty());  // nothing runs before the executor does
  executor.RunAll();
  EXPECT_EQ((std::vector<int32_t>{11}), target.plain);
  EXPECT_EQ((std::vector<int32_t>{12}), target.derived_calls);  // found through the virtual table
  EXPECT_TRUE(target.virtual_calls.empty());

  // Closures queued before the guard closes skip the call.
  qtk::CallbackRecord::Invoke(plain, 13);
  qtk::CallbackRecord::Invoke(plain, 14);
  // The guard is asked when a closure runs, not when it is posted: 13 and 14 were both accepted,
  // yet neither reaches the target. The inside count of 0 afterwards shows that the skipped runs
  // left no entry behind.
  EXPECT_TRUE(plain->guard->Close());
  executor.RunAll();
  EXPECT_EQ((std::vector<int32_t>{11}), target.plain);
  EXPECT_EQ(0u, plain->guard->InsideCount());

  // An abandoned closure calls nothing and lets go of the record.
  qtk::CallbackRecord::Invoke(virt, 15);
  executor.AbandonAll();
  EXPECT_EQ((std::vector<int32_t>{12}), target.derived_calls);
  // The one left is the reference from MakeMember; the closure that ran with 12 and the one
  // abandoned with 15 have both given theirs back.
  EXPECT_EQ(1, virt->ref_count.load());
  qtk::CallbackRecord::Release(plain);
  qtk::CallbackRecord::Release(virt);
}

TEST(CallbackRecordTest, Equality) {
  Target t1;
  Target t2;
  qtk::CallbackRecord* records[] = {
      qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord),
      qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord, 3),  // the id does not matter
      qtk::CallbackRecord::MakeFunction(&ExecutorTestOther),
      qtk::CallbackRecord::MakeMember(&t1, &Target::Plain),
      qtk::CallbackRecord::MakeMember(&t1, &Target::Plain),
      qtk::CallbackRecord::MakeMember(&t2, &Target::Plain),
      qtk::CallbackRecord::MakeMember(&t1, &Target::Virtual),
  };
  // Groups of equal records.
  const int group[] = {0, 0, 1, 2, 2, 3, 4};
  // Every ordered pair is tried, 49 in all, so each record is also compared with itself and each
  // pair both ways round. Records 3 and 4 share group 2 and must be equal, while record 5 differs
  // from them only in its target.
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      EXPECT_EQ(group[i] == group[j], qtk::CallbackRecord::Equals(records[i], records[j])) << i << " " << j;
    }
  }
  EXPECT_FALSE(qtk::CallbackRecord::Equals(records[0], nullptr));
  for (qtk::CallbackRecord* r : records) qtk::CallbackRecord::Release(r);
}

TEST(CallbackRecordTest, ChainedCallbackAndCompletionFollowEveryRun) {
  g_executor_calls.clear();
  // Lives on the stack and is handed over by pointer, so it has to outlast the last Invoke of the
  // record that refers to it.
  struct Completion : qtk::CallbackCompletion {
    void OnCallbackRun() override { ++runs; }
    int runs = 0;
  } completion;
  // Neither record names an executor, so both run inside Invoke and the order 4, -4 can be read
  // straight away.
  qtk::CallbackRecord* chained = qtk::CallbackRecord::MakeFunction(&ExecutorTestOther);
  qtk::CallbackRecord* record = qtk::CallbackRecord::MakeFunction(&ExecutorTestRecord);
  qtk::CallbackRecord::SetFollowUps(record, chained, &completion);
  qtk::CallbackRecord::Release(chained);  // the record keeps it alive
  qtk::CallbackRecord::Invoke(record, 4);
  qtk::CallbackRecord::Invoke(record, 5);
  EXPECT_EQ((std::vector<int32_t>{4, -4, 5, -5}), g_executor_calls);
  EXPECT_EQ(2, completion.runs);

  // A closed guard skips the function and the completion; the chained
  // record has its own guard.
  record->guard->Close();
  qtk::CallbackRecord::Invoke(record, 6);
  EXPECT_EQ((std::vector<int32_t>{4, -4, 5, -5, -6}), g_executor_calls);
  EXPECT_EQ(2, completion.runs);
  qtk::CallbackRecord::Release(record);
}

TEST(LifetimeGuardTest, EnterLeaveAndClose) {
  auto* guard = new qtk::LifetimeGuard;
  EXPECT_TRUE(guard->TryEnter());
  EXPECT_TRUE(guard->TryEnter());
  EXPECT_EQ(2u, guard->InsideCount());
  guard->Leave(false);  // was not admitted: nothing changes
  EXPECT_EQ(2u, guard->InsideCount());
  guard->Leave(true);
  // Close succeeds with one entry still inside and does not wait for it; it only turns away
  // newcomers.
  EXPECT_TRUE(guard->Close());
  EXPECT_TRUE(guard->IsClosed());
  EXPECT_FALSE(guard->TryEnter());
  EXPECT_EQ(1u, guard->InsideCount());
  // Whoever was admitted before the close still has to leave. That takes the count from 1 to 0
  // without opening the guard again.
  guard->Leave(true);
  EXPECT_EQ(0u, guard->InsideCount());
  EXPECT_TRUE(guard->IsClosed());

  const int64_t start = qtk::MonotonicMillis();
  // Closing a guard that is already closed still answers true, and the time limit shows that it
  // does not sleep when the count is 0.
  EXPECT_TRUE(guard->CloseAndWait());  // nobody inside: at once
  EXPECT_LT(qtk::MonotonicMillis() - start, 100);
  qtk::LifetimeGuard::Release(guard);
}

TEST(TaskHandleTest, HandleWithoutStateAnswersFalse) {
  qtk::TaskResult result(new qtk::TaskHandle(nullptr), false);
  qtk::TaskResult copy = result;
  ASSERT_NE(nullptr, copy.handle());
  EXPECT_FALSE(copy.handle()->Cancel());
  EXPECT_FALSE(copy.handle()->Wait(0));
  EXPECT_FALSE(copy.handle()->IsDone());
  EXPECT_FALSE(copy.handle()->IsCancelled());
  // Copying a result shares the handle instead of cloning it: `result` and `copy` hold one
  // reference each, hence 2.
  EXPECT_EQ(2, copy.handle()->biased_count.load());
}

TEST(TaskHandleTest, QueriesFollowTheTaskState) {
  auto* state = new qtk::TaskState;
  // Two references are taken: this one belongs to the test, so that `state` can be inspected
  // directly, and is given back on the last line.
  qtk::BiasedAddRef(state);
  qtk::BiasedAddRef(state);  // the handle adopts this one
  qtk::TaskResult result(new qtk::TaskHandle(state), true);
  qtk::TaskHandle* handle = result.handle();
  EXPECT_FALSE(handle->IsDone());
  EXPECT_TRUE(handle->Cancel());
  EXPECT_TRUE(handle->Cancel());  // already cancelled: still not running
  // A cancellation through a handle carries notice: it is not "cancelled".
  EXPECT_FALSE(handle->IsCancelled());
  EXPECT_FALSE(handle->IsDone());
  EXPECT_EQ(qtk::TaskState::kCancelledWithNotice, state->state());
  // A cancelled task never counts as finished, so a wait of 0 fails just as it would for one still
  // pending.
  EXPECT_FALSE(handle->Wait(0));

  auto* running = new qtk::TaskState;
  qtk::BiasedAddRef(running);
  qtk::BiasedAddRef(running);  // adopted by the handle
  qtk::TaskResult running_result(new qtk::TaskHandle(running), true);
  // Once the task has started, a cancel is refused; it then becomes done through Finish alone.
  ASSERT_EQ(1, running->TryStart());
  EXPECT_FALSE(running_result.handle()->Cancel());
  running->Finish();
  EXPECT_TRUE(running_result.handle()->IsDone());
  EXPECT_TRUE(running_result.handle()->Wait(0));
  qtk::BiasedRelease(running);

  auto* quiet = new qtk::TaskState;
  // The only reference goes to the handle, so there is no matching release here and `quiet` is
  // valid just as long as `quiet_result` is.
  qtk::BiasedAddRef(quiet);
  qtk::TaskResult quiet_result(new qtk::TaskHandle(quiet), true);
  // Cancelling without notice, directly on the state, is the form that IsCancelled reports, in
  // contrast to the handle's own Cancel above.
  quiet->Cancel(false);
  EXPECT_TRUE(quiet_result.handle()->IsCancelled());
  qtk::BiasedRelease(state);
}

}  // namespace
