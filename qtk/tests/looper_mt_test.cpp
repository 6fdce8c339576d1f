// Message threads and loopers used from several threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "qtk/thread/looper.h"
#include "qtk/thread/looper_stat.h"
#include "qtk/thread/message.h"
#include "qtk/thread/message_thread.h"

namespace {

int32_t CurrentTid() { return static_cast<int32_t>(syscall(SYS_gettid)); }

// Counts runs and abandons; optionally records the order of runs.
class CountingRunnable : public qtk::Runnable {
 public:
  void Run() override {
    runs.fetch_add(1);
    if (on_run) on_run();
  }
  void Abandon() override { abandons.fetch_add(1); }
  std::atomic<int> runs{0};
  std::atomic<int> abandons{0};
  std::function<void()> on_run;
};

// Runs a function on the looper thread and waits for it.
void RunOnThread(qtk::MessageThread* thread, std::function<void()> fn) {
  CountingRunnable r;
  r.on_run = std::move(fn);
  qtk::TaskState* state = nullptr;
  ASSERT_TRUE(thread->GetHandler()->PostRunnable(&r, 0, 0, qtk::kPriorityNormal, &state));
  EXPECT_TRUE(state->Wait(qtk::kWaitForever));
  qtk::BiasedRelease(state);
}

void StopThread(qtk::MessageThread* thread) {
  thread->GetLooper()->Quit();
  thread->Join();
}

TEST(MessageThreadTest, RunsItsLooperOnARealNamedThread) {
  qtk::MessageThread thread("looper-mt-named-thread", 64);
  EXPECT_STREQ("looper-mt-named-thread", thread.GetName());
  EXPECT_EQ(nullptr, qtk::Looper::Current());
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsStarted());

  qtk::Looper* seen_looper = nullptr;
  int32_t seen_tid = 0;
  char seen_name[32] = {};
  RunOnThread(&thread, [&] {
    seen_looper = qtk::Looper::Current();
    seen_tid = CurrentTid();
    qtk::Thread::ReadCurrentThreadName(seen_name, sizeof(seen_name));
  });
  EXPECT_EQ(thread.GetLooper(), seen_looper);
  EXPECT_EQ(thread.GetThreadId(), seen_tid);
  EXPECT_NE(CurrentTid(), seen_tid);
  EXPECT_STREQ("looper-mt-named", seen_name);  // the kernel keeps 15 characters
  EXPECT_EQ(nullptr, qtk::Looper::Current());

  StopThread(&thread);
  EXPECT_TRUE(thread.IsJoined());
  thread.Join();  // a second join returns at once
}

TEST(MessageThreadTest, ThreadNamesAreCutToWhatTheSystemAccepts) {
  const std::string forty(40, 'n');
  struct Case {
    std::string name;
    std::string stored;
    std::string kernel;
  };
  const Case cases[] = {
      {"short", "short", "short"},
      {"exactly15chars.", "exactly15chars.", "exactly15chars."},
      // 31 characters are kept; this system accepts at most 15 of them.
      {forty, std::string(31, 'n'), std::string(15, 'n')},
  };
  for (const Case& c : cases) {
    struct NameReader : qtk::Runnable {
      void Run() override { length = qtk::Thread::ReadCurrentThreadName(name, sizeof(name)); }
      char name[16] = {};
      int length = -2;
    } reader;
    qtk::Thread thread(c.name.c_str(), &reader);
    EXPECT_EQ(c.stored, thread.GetName());
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());  // one thread per object
    thread.Join();
    EXPECT_EQ(c.kernel, reader.name);
    EXPECT_EQ(static_cast<int>(c.kernel.size()), reader.length);
  }

  char small[15];
  EXPECT_EQ(-1, qtk::Thread::ReadCurrentThreadName(small, sizeof(small)));
  EXPECT_EQ(-1, qtk::Thread::ReadCurrentThreadName(nullptr, 64));

  qtk::Thread unnamed;
  EXPECT_STREQ("", unnamed.GetName());
  unnamed.Join();  // never started: nothing to do
  EXPECT_FALSE(unnamed.IsJoined());
}

// Message thread that records its hooks and the ordinary messages it gets.
class RecordingThread : public qtk::MessageThread {
 public:
  explicit RecordingThread(const char* name) : qtk::MessageThread(name, 16) {}
  void OnLooperStart() override { started.fetch_add(1); }
  bool HandleMessage(qtk::Message* msg) override {
    whats.push_back(msg->what);
    return true;
  }
  void OnLooperStop() override {
    stopped.fetch_add(1);
    looper_at_stop = qtk::Looper::Current();
  }
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  qtk::Looper* looper_at_stop = nullptr;
  std::vector<int32_t> whats;  // looper thread only until joined
};

TEST(MessageThreadTest, QuitRunsWhatIsQueuedAndDisposesOfDelayedWork) {
  RecordingThread thread("looper-mt-quit");
  std::vector<int> order;
  CountingRunnable immediate[50];
  for (int i = 0; i < 50; ++i) {
    immediate[i].on_run = [&order, i] { order.push_back(i); };
    ASSERT_TRUE(thread.GetHandler()->PostRunnable(&immediate[i]));
  }
  for (int32_t what = 1; what <= 3; ++what) {
    qtk::Message* msg = qtk::Message::Obtain();
    msg->what = what;
    ASSERT_TRUE(thread.GetHandler()->SendMessage(msg));
  }
  CountingRunnable delayed;
  CountingRunnable noticed;
  CountingRunnable quiet;
  qtk::TaskState* noticed_state = nullptr;
  qtk::TaskState* quiet_state = nullptr;
  ASSERT_TRUE(thread.GetHandler()->PostRunnable(&delayed, 60000));
  ASSERT_TRUE(thread.GetHandler()->PostRunnable(&noticed, 60000, 0, qtk::kPriorityNormal, &noticed_state));
  ASSERT_TRUE(thread.GetHandler()->PostRunnable(&quiet, 60000, 0, qtk::kPriorityNormal, &quiet_state));
  noticed_state->Cancel(true);
  quiet_state->Cancel(false);

  ASSERT_TRUE(thread.Start());
  std::thread quitter([&] { thread.GetLooper()->Quit(); });
  quitter.join();
  thread.Join();

  ASSERT_EQ(50u, order.size());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(i, order[i]);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), thread.whats);
  EXPECT_EQ(0, delayed.runs.load());
  EXPECT_EQ(1, delayed.abandons.load());
  EXPECT_EQ(1, noticed.abandons.load());  // cancelled with notice: abandoned at the end
  EXPECT_EQ(0, quiet.abandons.load());    // quietly cancelled: left alone
  EXPECT_EQ(1, thread.started.load());
  EXPECT_EQ(1, thread.stopped.load());
  EXPECT_EQ(thread.GetLooper(), thread.looper_at_stop);

  CountingRunnable late;
  EXPECT_FALSE(thread.GetHandler()->PostRunnable(&late));
  EXPECT_EQ(0, late.runs.load());
  EXPECT_EQ(1, late.abandons.load());
  qtk::BiasedRelease(noticed_state);
  qtk::BiasedRelease(quiet_state);
}

TEST(MessageThreadTest, EveryRunnableRunsOrIsAbandonedExactlyOnceAcrossQuit) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 1000;
  qtk::MessageThread thread("looper-mt-race", 256);
  ASSERT_TRUE(thread.Start());

  std::vector<std::unique_ptr<CountingRunnable[]>> runnables;
  std::vector<std::vector<int>> run_order(kProducers);  // written on the looper thread
  for (int p = 0; p < kProducers; ++p) {
    runnables.emplace_back(new CountingRunnable[kPerProducer]);
    for (int i = 0; i < kPerProducer; ++i) {
      runnables[p][i].on_run = [&run_order, p, i] { run_order[p].push_back(i); };
    }
  }
  std::atomic<int> started{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      started.fetch_add(1);
      for (int i = 0; i < kPerProducer; ++i) {
        thread.GetHandler()->PostRunnable(&runnables[p][i], 0, 0, i % 3);
      }
    });
  }
  engine_test::WaitUntil([&] { return started.load() >= kProducers; });
  qtk::SleepMillis(1);
  thread.GetLooper()->Quit();
  for (std::thread& t : producers) t.join();
  thread.Join();

  for (int p = 0; p < kProducers; ++p) {
    int last_by_priority[3] = {-1, -1, -1};
    for (int i : run_order[p]) {
      // Within one priority, a producer's runnables run in posting order.
      EXPECT_LT(last_by_priority[i % 3], i);
      last_by_priority[i % 3] = i;
    }
    for (int i = 0; i < kPerProducer; ++i) {
      const CountingRunnable& r = runnables[p][i];
      ASSERT_EQ(1, r.runs.load() + r.abandons.load()) << p << " " << i;
    }
  }
}

TEST(LooperMtTest, DestroyingALooperWhileOthersPostIsSafe) {
  constexpr int kPosters = 4;
  auto* looper = new qtk::Looper(64);
  std::vector<std::unique_ptr<qtk::MessageHandler>> handlers;
  for (int i = 0; i < kPosters; ++i) handlers.emplace_back(new qtk::MessageHandler(looper));
  std::vector<std::unique_ptr<CountingRunnable>> runnables;
  for (int i = 0; i < kPosters; ++i) runnables.emplace_back(new CountingRunnable);
  std::atomic<int> started{0};
  std::atomic<int> posted{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&, i] {
      started.fetch_add(1);
      for (int n = 0; n < 200000; ++n) {
        if (!handlers[i]->PostRunnable(runnables[i].get(), n % 2 == 0 ? 0 : 1000)) return;
        posted.fetch_add(1);
      }
    });
  }
  engine_test::WaitUntil([&] { return started.load() >= kPosters && posted.load() >= 100; });
  delete looper;
  for (std::thread& t : posters) t.join();
  for (int i = 0; i < kPosters; ++i) {
    EXPECT_EQ(0, runnables[i]->runs.load());
    EXPECT_LE(runnables[i]->abandons.load(), 1);  // the one refused post, if any
    EXPECT_TRUE(handlers[i]->GetReference()->IsDead());
  }
}

// Counts the posts inside it, and those that reach it after `closed` is set.
class GateLooper : public qtk::BaseMessageLooper {
 public:
  void Loop() override {}
  void Flush(qtk::IMessageDisposer*) override {}
  bool PostAt(qtk::Message* msg, uint32_t) override {
    inside.fetch_add(1);
    if (closed.load()) late.fetch_add(1);
    std::this_thread::yield();  // keeps posts inside while the block is marked dead
    inside.fetch_sub(1);
    qtk::Message::Recycle(msg);
    return true;
  }
  std::atomic<int> inside{0};
  std::atomic<int> late{0};
  std::atomic<bool> closed{false};
};

TEST(LooperMtTest, MarkingTheReferenceDeadWaitsForEveryPostInProgress) {
  // More posting threads than count lines, in waves whose threads end, so
  // that owned lines pass to new owners and some threads share lines. Once MarkDead returns, no post is inside the
  // looper and none reaches it later.
  constexpr int kWaves = 3;
  constexpr int kThreads = static_cast<int>(qtk::kLooperRefPostLines) + 8;
  for (int wave = 0; wave < kWaves; ++wave) {
    SCOPED_TRACE(wave);
    GateLooper looper;
    qtk::LooperRef* ref = looper.AcquireReference();
    std::atomic<int> posting{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        bool counted = false;
        for (;;) {
          qtk::Message* msg = qtk::Message::Obtain();
          if (!ref->Post(msg, 0)) {
            qtk::Message::Recycle(msg);
            return;
          }
          if (!counted) posting.fetch_add(1);
          counted = true;
        }
      });
    }
    engine_test::WaitUntil([&] { return posting.load() >= kThreads; });
    ref->MarkDead(true);
    looper.closed.store(true);
    EXPECT_EQ(looper.inside.load(), 0);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(looper.late.load(), 0);
    EXPECT_EQ(ref->PostsInProgress(), 0u);
    qtk::BiasedRelease(ref);
  }
}

TEST(LooperMtTest, StatisticsObserverCountsDispatches) {
  qtk::LooperStatObj::SetEnabled(true);
  auto* thread = new qtk::MessageThread("looper-mt-stats", 64);
  ASSERT_TRUE(thread->Start());
  int32_t tid = 0;
  RunOnThread(thread, [&] { tid = CurrentTid(); });
  qtk::LooperStatObj::SetEnabled(false);  // only threads starting now are affected

  // A slow message makes the next one late and lets a removal discard one.
  CountingRunnable slow;
  slow.on_run = [] { qtk::SleepMillis(30); };
  CountingRunnable after_slow;
  CountingRunnable delayed;
  ASSERT_TRUE(thread->GetHandler()->PostRunnable(&slow));
  ASSERT_TRUE(thread->GetHandler()->PostRunnable(&after_slow));
  qtk::Message* removed = qtk::Message::Obtain();
  removed->what = 7;
  ASSERT_TRUE(thread->GetHandler()->SendMessage(removed));
  thread->GetLooper()->RemoveMessages(7);
  ASSERT_TRUE(thread->GetHandler()->PostRunnable(&delayed, 10));
  RunOnThread(thread, [] {});
  while (delayed.runs.load() == 0) qtk::SleepMillis(1);
  StopThread(thread);

  qtk::LooperStats stats;
  ASSERT_TRUE(qtk::LooperStatObj::ReadStats(tid, &stats));
  EXPECT_EQ(tid, stats.thread_id);
  EXPECT_STREQ("looper-mt-stats", stats.thread_name);
  EXPECT_GT(stats.loop_start, 0);
  // Two RunOnThread tasks, slow, after_slow, the discarded message (it goes
  // through the dispatch callbacks too) and the quit message.
  EXPECT_EQ(6, stats.dispatched_immediate);
  EXPECT_EQ(1, stats.dispatched_delayed);
  // The first post may race with the loop start, which sets the count.
  EXPECT_LE(stats.pending_immediate, 1);
  EXPECT_EQ(0, stats.pending_delayed);
  EXPECT_EQ(1, stats.discarded);
  EXPECT_GE(stats.longest_dispatch, 30);
  EXPECT_GE(stats.total_dispatch, 30);
  EXPECT_GE(stats.late_count, 1);
  EXPECT_GE(stats.late_total, 20);
  EXPECT_EQ(0, stats.dispatch_start);

  delete thread;  // the observer goes with the looper
  EXPECT_FALSE(qtk::LooperStatObj::ReadStats(tid, &stats));
}

// A thread that ends inside Run (while its looper is still the current one)
// must not take the looper with it: the message thread still owns it.
class ExitingThread : public qtk::MessageThread {
 public:
  ExitingThread() : qtk::MessageThread("looper-mt-exit", 16) {}
  void OnLooperStart() override { pthread_exit(nullptr); }
};

TEST(MessageThreadTest, ThreadEndingInsideRunLeavesTheLooperToItsOwner) {
  auto* thread = new ExitingThread;
  ASSERT_TRUE(thread->Start());
  thread->Join();
  CountingRunnable r;
  EXPECT_TRUE(thread->GetHandler()->PostRunnable(&r));  // the looper still exists
  delete thread;                                        // disposes of the runnable and frees the looper once
  EXPECT_EQ(1, r.abandons.load());
  EXPECT_EQ(0, r.runs.load());
}

}  // namespace
