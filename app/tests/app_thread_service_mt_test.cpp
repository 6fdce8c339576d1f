// Threads of the thread service: names the kernel shows, order of delayed
// work, stopping with and without the queued work, pools, and clean-up of
// threads that were never stopped.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/thread_service.h"

namespace {

// Names of the process's threads as /proc shows them.
std::multiset<std::string> TsTestThreadNames() {
  // A multiset keeps duplicates, so count(name) tells how many threads carry a name and not merely
  // whether one does.
  std::multiset<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
    FILE* f = fopen(path.c_str(), "r");
    // A thread may exit between readdir and fopen, which takes its comm entry away, so a failed
    // open skips that thread and the scan goes on.
    if (f == nullptr) continue;
    char buf[64] = {};
    if (fgets(buf, sizeof(buf), f) != nullptr) {
      // The kernel ends comm with a newline, which must go or no name would equal the expected
      // one.
      std::string name(buf);
      while (!name.empty() && name.back() == '\n') name.pop_back();
      names.insert(name);
    }
    fclose(f);
  }
  closedir(dir);
  return names;
}

// Waits (bounded) until `count` threads carry `name`.
bool TsTestWaitForName(const std::string& name, size_t count) {
  // 500 rounds of 10 ms give a limit of about 5 seconds. The count must match exactly, so a second
  // thread of that name fails the wait, and a count of 0 waits for the name to disappear.
  for (int i = 0; i < 500; ++i) {
    if (TsTestThreadNames().count(name) == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Records the order in which tasks ran and the thread they ran on.
class TsTestLog {
 public:
  void add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(what);
    // A thread that logs again adds nothing to the set, so its size is the number of distinct
    // threads that ran work. It changes under the same lock as entries_, so whoever sees an entry
    // also finds its thread.
    threads_.insert(pthread_self());
    cond_.notify_all();
  }
  // Waits (bounded) until `n` entries are there.
  bool waitFor(size_t n, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so entries added before the call count too. The
    // result is false if the time runs out first.
    return cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return entries_.size() >= n; });
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  std::set<pthread_t> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> entries_;
  std::set<pthread_t> threads_;
};

// A task that logs its name when it runs and counts discards.
class TsTestTask : public orvo_app::IWorkHandler {
 public:
  // The log and the counter are borrowed and must outlive the task. With a null counter, discards
  // go uncounted.
  TsTestTask(TsTestLog* log, std::string name, std::atomic<int>* discards = nullptr)
      : log_(log), name_(std::move(name)), discards_(discards) {}
  void run(orvo_app::WorkItem*) override {
    log_->add(name_);
    // The task owns itself and must come from new. Either run or discard ends its life, so exactly
    // one of them may be called, once, and the pointer is dead afterwards.
    delete this;
  }
  void discard(orvo_app::WorkItem*) override {
    if (discards_ != nullptr) discards_->fetch_add(1);
    delete this;
  }

 private:
  TsTestLog* log_;
  std::string name_;
  std::atomic<int>* discards_;
};

// A task that blocks its worker until released.
class TsTestGate {
 public:
  // Sets entered_ before sleeping, so waitEntered returns only when the worker is inside the task
  // and can take nothing else. The sleep releases the mutex, which lets open() get in.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    cond_.notify_all();
    cond_.wait(lock, [&] { return open_; });
  }
  void waitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    // This wait has no time limit: a gate task that never runs hangs the test here.
    cond_.wait(lock, [&] { return entered_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag stays set, so a wait that begins after open() passes straight through.
    open_ = true;
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool entered_ = false;
  bool open_ = false;
};

TEST(ThreadServiceTest, NamedThreadsAreVisibleAndIndexed) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  ASSERT_NE(service, nullptr);
  // The kernel keeps 15 bytes of a name.
  const char* const shown[] = {"orvo_io_thread", "orvo_file_threa", "orvo_wyx_file_t", "orvo_db_thread",
                               "orvo_cache_thre"};
  // Each thread names itself as it starts.
  for (const char* name : shown) EXPECT_TRUE(TsTestWaitForName(name, 1)) << name;

  for (int32_t i = 0; i < orvo_app::ThreadService::kNamedThreadCount; ++i) {
    orvo_app::MessageThread* t = service->namedThread(i);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name(), orvo_app::ThreadService::kNamedThreadNames[i]);
    EXPECT_EQ(t->priority(), 2);
    EXPECT_NE(t->threadId(), nullptr);
  }
  EXPECT_EQ(service->namedThread(0)->name(), "orvo_io_thread");
  EXPECT_EQ(service->namedThread(5), nullptr);
  EXPECT_EQ(service->namedThread(7), nullptr);
  EXPECT_EQ(service->namedThread(-1), nullptr);
  EXPECT_EQ(service->currentThread(), pthread_self());

  // The io thread runs what it is given, on itself.
  TsTestLog log;
  ASSERT_TRUE(service->namedThread(0)->post(new TsTestTask(&log, "io")));
  ASSERT_TRUE(log.waitFor(1));
  // threadId() hands the pthread id out as a pointer, so it is cast back for the comparison.
  // Equality with a set of one also proves that no other thread ran the task.
  EXPECT_EQ(log.threads(), std::set<pthread_t>({reinterpret_cast<pthread_t>(service->namedThread(0)->threadId())}));
}

TEST(ThreadServiceTest, DelayedWorkRunsByDueTimeAndPostingOrder) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  std::unique_ptr<orvo_app::PollableMessageThread> t(service->createMessageThread("ts_delay", 5, nullptr));
  TsTestLog log;
  auto start = std::chrono::steady_clock::now();
  // A and B have equal delays, so posting order must decide between them, while C is due at once
  // and overtakes both although it is posted last.
  t->postDelayed(new TsTestTask(&log, "A"), 80);
  t->postDelayed(new TsTestTask(&log, "B"), 80);
  t->post(new TsTestTask(&log, "C"));
  ASSERT_TRUE(log.waitFor(3));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(log.entries(), std::vector<std::string>({"C", "A", "B"}));
  // The clock starts before the posts, so the 80 ms tasks cannot finish earlier than that; the
  // bound leaves 1 ms of slack for rounding.
  EXPECT_GE(elapsed, std::chrono::milliseconds(79));
}

TEST(ThreadServiceTest, PollableThreadReportsItsNextItem) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  std::unique_ptr<orvo_app::PollableMessageThread> t(service->createMessageThread("ts_poll", 0, nullptr));
  // An arbitrary start value makes it visible that nextDue leaves the output alone when nothing is
  // queued.
  uint64_t delay = 12345;
  EXPECT_EQ(t->nextDue(&delay), nullptr);
  EXPECT_EQ(delay, 12345u);  // untouched
  TsTestLog log;
  std::atomic<int> discards{0};
  TsTestTask* task = new TsTestTask(&log, "late", &discards);
  ASSERT_TRUE(t->postDelayed(task, 60000));
  // nextDue only looks: the task stays queued, as its discard further down shows.
  EXPECT_EQ(t->nextDue(&delay), task);
  EXPECT_LE(delay, 60000u);
  // The remaining time shrinks from 60000 as the test runs; this bound tolerates almost ten
  // seconds of delay between the post and the query.
  EXPECT_GT(delay, 50000u);
  // Destroyed without stop: the worker is stopped and joined, the waiting
  // task is discarded, and none of this waits for its due time.
  auto start = std::chrono::steady_clock::now();
  t.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(discards.load(), 1);
  EXPECT_TRUE(log.entries().empty());
}

TEST(ThreadServiceTest, StopWithAndWithoutTheQueuedWork) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  struct Case {
    bool fast;
    bool immediately;
  };
  const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fast ? "fast" : "timed") + (c.immediately ? " immediately" : " after the work"));
    std::unique_ptr<orvo_app::FastMessageThread> fast;
    std::unique_ptr<orvo_app::PollableMessageThread> timed;
    // These three wrappers let one test body drive both thread classes. They capture the owning
    // pointers by reference, so they may be called only until the resets below.
    std::function<bool(orvo_app::IWorkHandler*)> post;
    std::function<void(bool)> stop;
    std::function<void()> join;
    if (c.fast) {
      fast = service->createFastMessageThread("ts_fast", 1, nullptr);
      post = [&](orvo_app::IWorkHandler* t) { return fast->post(t); };
      stop = [&](bool i) { fast->stop(i); };
      join = [&] { fast->join(); };
    } else {
      timed = service->createMessageThread("ts_timed", 1, nullptr);
      post = [&](orvo_app::IWorkHandler* t) { return timed->post(t); };
      stop = [&](bool i) { timed->stop(i); };
      join = [&] { timed->join(); };
    }
    TsTestLog log;
    TsTestGate gate;
    std::atomic<int> discards{0};
    ASSERT_TRUE(post(new orvo_app::FunctionTask([&] { gate.wait(); })));
    gate.waitEntered();  // the worker is busy: the next posts stay queued
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(post(new TsTestTask(&log, std::to_string(i), &discards)));
    // The worker is still held in the gate, so stop must return without joining; otherwise
    // gate.open() would never be reached.
    stop(c.immediately);
    // Refused after stop: the task stays the caller's.
    TsTestTask* late = new TsTestTask(&log, "late", &discards);
    EXPECT_FALSE(post(late));
    late->discard(nullptr);
    gate.open();
    join();
    if (c.immediately) {
      EXPECT_TRUE(log.entries().empty());
    } else {
      EXPECT_EQ(log.entries(), std::vector<std::string>({"0", "1", "2"}));
    }
    // Only one of the two pointers is set, and resetting the other does nothing. The thread has to
    // go before the count is read, and while log, gate and discards still exist: they are declared
    // after it and would otherwise be destroyed first.
    fast.reset();
    timed.reset();
    // The refused task always accounts for one discard. An immediate stop adds the three queued
    // ones, 3 + 1 = 4; otherwise those three ran and the count stays 1.
    EXPECT_EQ(discards.load(), c.immediately ? 4 : 1);
  }
}

TEST(ThreadServiceTest, StopAfterTheWorkDoesNotWaitForDelayedWork) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  std::unique_ptr<orvo_app::PollableMessageThread> t(service->createMessageThread("ts_late", 0, nullptr));
  TsTestLog log;
  TsTestGate gate;
  std::atomic<int> discards{0};
  ASSERT_TRUE(t->post(new orvo_app::FunctionTask([&] { gate.wait(); })));
  gate.waitEntered();
  // The delayed task is posted before the immediate one, so the result cannot come from posting
  // order alone.
  ASSERT_TRUE(t->postDelayed(new TsTestTask(&log, "in a minute", &discards), 60000));
  ASSERT_TRUE(t->post(new TsTestTask(&log, "now", &discards)));
  t->stop(false);
  gate.open();
  auto start = std::chrono::steady_clock::now();
  t->join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(log.entries(), std::vector<std::string>({"now"}));
  t.reset();
  // The one discard is the delayed task, counted after destruction, when nothing can still be
  // queued; "now" ran and adds none.
  EXPECT_EQ(discards.load(), 1);
}

TEST(ThreadServiceTest, PoolWorkersShareTheQueueUnderTheirOwnNames) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  std::unique_ptr<orvo_app::ThreadPool> pool(service->createThreadPool("tsp", 3));
  // Three tasks that each wait for the others prove three workers run at once.
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  TsTestLog log;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool->post(new orvo_app::FunctionTask([&] {
      std::unique_lock<std::mutex> lock(m);
      ++arrived;
      cv.notify_all();
      // The wait releases m, so the other workers can arrive. With fewer than three workers the
      // count could not reach 3 in time, and the 5 second limit keeps the tasks from blocking for
      // good.
      cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 3; });
      log.add("done");
    })));
  }
  ASSERT_TRUE(log.waitFor(3));
  EXPECT_EQ(log.threads().size(), 3u);
  for (const char* name : {"tsp:pool:0", "tsp:pool:1", "tsp:pool:2"}) EXPECT_TRUE(TsTestWaitForName(name, 1)) << name;
  pool->stop(false);
  pool->join();
  // The name is polled for, since /proc may still list a thread for a moment after its join.
  EXPECT_TRUE(TsTestWaitForName("tsp:pool:0", 0));
}

TEST(ThreadServiceTest, PlainThreadsCallbacksAndExecutors) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  std::unique_ptr<orvo_app::PlainThread> plain(service->createThread(nullptr, 9));
  EXPECT_EQ(plain->name(), "");
  EXPECT_EQ(plain->value(), 9);
  std::atomic<int> ran{0};
  // start takes a plain function pointer, so the lambda cannot capture and receives the counter
  // through the void argument.
  ASSERT_TRUE(plain->start([](void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); }, &ran));
  // A thread object starts once; the second call is refused even though its arguments differ.
  EXPECT_FALSE(plain->start([](void*) {}, nullptr));
  plain->join();
  EXPECT_EQ(ran.load(), 1);

  // The callback carries its own log and is declared before the thread, so it still exists when
  // the worker reports its end.
  struct Callback : orvo_app::IThreadCallback {
    void onThreadStart() override { log.add("start"); }
    void onThreadEnd() override { log.add("end"); }
    TsTestLog log;
  } callback;
  std::unique_ptr<orvo_app::PollableMessageThread> t(service->createMessageThread("ts_cb", 3, &callback));
  EXPECT_EQ(t->hookRecord().first, 64);
  EXPECT_EQ(t->hookRecord().second, 47);
  std::unique_ptr<orvo_app::Executor> exec(service->createExecutor(t.get()));
  ASSERT_TRUE(exec->execute(new TsTestTask(&callback.log, "task")));
  ASSERT_TRUE(exec->execute(new TsTestTask(&callback.log, "later"), 20));
  // Three entries mean start, task and later. Destroying the thread sooner could discard the
  // delayed task instead of running it.
  ASSERT_TRUE(callback.log.waitFor(3));
  // Destruction joins the worker, so "end" is in the log before it is read. The executor was built
  // on this thread and must not be used from here on.
  t.reset();
  EXPECT_EQ(callback.log.entries(), std::vector<std::string>({"start", "task", "later", "end"}));
  EXPECT_EQ(callback.log.threads().size(), 1u);

  // Without an engine target the main executor takes nothing.
  orvo_app::FunctionTask* task = new orvo_app::FunctionTask([] {});
  EXPECT_FALSE(service->mainExecutor()->execute(task));
  // A refused task still belongs to the caller, who has to dispose of it.
  task->discard(nullptr);
}

TEST(ThreadServiceTest, ManyProducersKeepTheirOwnOrder) {
  orvo_app::ThreadService* service = orvo_app::AppContext::get().getServices().messageThreadFactory;
  std::unique_ptr<orvo_app::PollableMessageThread> t(service->createMessageThread("ts_many", 0, nullptr));
  TsTestLog log;
  const int kProducers = 4, kEach = 200;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // p is captured by value because the loop changes it while earlier producers are still
    // running.
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) t->post(new TsTestTask(&log, std::to_string(p) + ":" + std::to_string(i)));
    });
  }
  for (auto& th : producers) th.join();
  ASSERT_TRUE(log.waitFor(kProducers * kEach, 8000));
  std::vector<int> next(kProducers, 0);
  for (const std::string& e : log.entries()) {
    int p = std::stoi(e.substr(0, e.find(':')));
    int i = std::stoi(e.substr(e.find(':') + 1));
    // Producers may interleave freely: 0:0, 1:0, 0:1 passes, whereas 0:1 ahead of 0:0 fails,
    // because next[0] is still 0.
    EXPECT_EQ(i, next[p]) << e;
    // Counting goes on from the number just seen, so a single gap is not reported again for the
    // entries after it.
    next[p] = i + 1;
  }
  EXPECT_EQ(log.threads().size(), 1u);
}

}  // namespace
