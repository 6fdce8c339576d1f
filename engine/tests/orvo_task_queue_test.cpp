#include "engine/orvo_task_queue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "qtk/sanitizer_build.h"

#if defined(QTK_ADDRESS_SANITIZER)
// The address sanitizer's allocation hooks (its runtime defines them; GCC
// ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#define QUEUE_TEST_HAS_ALLOCATION_HOOKS 1
#endif

namespace {

std::atomic<uint64_t> gQueueTestNow{1000000};
uint64_t QueueTestClock() { return gQueueTestNow.load(); }

// A task that appends its name to a shared log when run or discarded.
class LogTask : public orvo_app::IWorkHandler {
 public:
  LogTask(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void run(orvo_app::WorkItem* item) override {
    EXPECT_EQ(item, nullptr);
    log_->push_back(name_);
    if (onRun) onRun();
  }
  void discard(orvo_app::WorkItem*) override { log_->push_back("discard:" + name_); }
  std::function<void()> onRun;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// The three queues behind one face, so that the timing cases run on each.
class QueueFace {
 public:
  virtual ~QueueFace() {}
  // True when the queue took the entry.
  virtual bool post(const std::string& name, uint64_t delay, std::function<void()> onRun = nullptr) = 0;
  virtual void postNull() = 0;
  virtual void drain() = 0;
  virtual size_t size() = 0;
  virtual uint64_t refused() = 0;
  std::vector<std::string> log;
};

class TaskQueueFace : public QueueFace {
 public:
  explicit TaskQueueFace(size_t capacity = kOrvoTaskQueueCapacity) : queue_(pthread_self(), capacity) {}
  bool post(const std::string& name, uint64_t delay, std::function<void()> onRun) override {
    tasks_.push_back(std::make_unique<LogTask>(&log, name));
    tasks_.back()->onRun = std::move(onRun);
    if (delay == 0) {
      queue_.post(tasks_.back().get());
    } else {
      queue_.postDelayed(tasks_.back().get(), delay);
    }
    // This face answers nothing: a refused task was told at once.
    return log.empty() || log.back() != "discard:" + name;
  }
  void postNull() override {
    queue_.post(nullptr);
    queue_.postDelayed(nullptr, 5);
    EXPECT_FALSE(queue_.post(nullptr, 0u));
  }
  void drain() override { queue_.drain(); }
  size_t size() override { return queue_.size(); }
  uint64_t refused() override { return queue_.bound().refused(); }
  // The answering face of the same queue.
  bool postAnswering(const std::string& name) {
    tasks_.push_back(std::make_unique<LogTask>(&log, name));
    return queue_.post(tasks_.back().get(), 0u);
  }

 private:
  std::vector<std::unique_ptr<LogTask>> tasks_;
  OrvoThreadTaskQueue queue_;
};

class FunctionQueueFace : public QueueFace {
 public:
  explicit FunctionQueueFace(size_t capacity = kOrvoTaskQueueCapacity) : queue_(capacity) {}
  bool post(const std::string& name, uint64_t delay, std::function<void()> onRun) override {
    std::vector<std::string>* out = &log;
    auto fn = [out, name, onRun] {
      out->push_back(name);
      if (onRun) onRun();
    };
    return delay == 0 ? queue_.post(fn) : queue_.postDelayed(fn, delay);
  }
  // The device's cancelable face of the same queue: a holder when queued.
  bool postCancelable(const std::string& name) {
    std::vector<std::string>* out = &log;
    return queue_.cancelablePost(veld::kExecutorLogical, [out, name] { out->push_back(name); }) != nullptr;
  }
  void postNull() override {
    queue_.post(OrvoFunctionTaskQueue::Function());
    queue_.postDelayed(OrvoFunctionTaskQueue::Function(), 5);
  }
  void drain() override { queue_.drain(); }
  size_t size() override { return queue_.size(); }
  uint64_t refused() override { return queue_.bound().refused(); }

 private:
  OrvoFunctionTaskQueue queue_;
};

class MainQueueFace : public QueueFace {
 public:
  // A queue of its own for another capacity than the process-wide one's.
  explicit MainQueueFace(size_t capacity = kOrvoTaskQueueCapacity)
      : own_(capacity != kOrvoTaskQueueCapacity ? std::make_unique<OrvoMainThreadTaskQueue>(capacity) : nullptr),
        queue_(own_ != nullptr ? own_.get() : OrvoMainThreadTaskQueue::instance()) {
    // Whatever an earlier case left behind runs now, far in the future.
    const uint64_t saved = gQueueTestNow.load();
    gQueueTestNow.store(~0ull);
    queue_->drain();
    gQueueTestNow.store(saved);
  }
  bool post(const std::string& name, uint64_t delay, std::function<void()> onRun) override {
    tasks_.push_back(std::make_unique<LogTask>(&log, name));
    tasks_.back()->onRun = std::move(onRun);
    return queue_->post(tasks_.back().get(), static_cast<uint32_t>(delay));
  }
  void postNull() override { EXPECT_FALSE(queue_->post(nullptr, 0u)); }
  void drain() override { queue_->drain(); }
  size_t size() override { return queue_->size(); }
  uint64_t refused() override { return queue_->bound().refused(); }
  ~MainQueueFace() override {
    gQueueTestNow.store(~0ull);
    queue_->drain();
  }

 private:
  std::vector<std::unique_ptr<LogTask>> tasks_;
  std::unique_ptr<OrvoMainThreadTaskQueue> own_;
  OrvoMainThreadTaskQueue* queue_;
};

enum class QueueKind { kTask, kFunction, kMain };

std::unique_ptr<QueueFace> MakeQueueFace(QueueKind kind, size_t capacity = kOrvoTaskQueueCapacity) {
  switch (kind) {
    case QueueKind::kTask:
      return std::make_unique<TaskQueueFace>(capacity);
    case QueueKind::kFunction:
      return std::make_unique<FunctionQueueFace>(capacity);
    case QueueKind::kMain:
      return std::make_unique<MainQueueFace>(capacity);
  }
  return nullptr;
}

class TimedQueueTest : public ::testing::TestWithParam<QueueKind> {
 protected:
  void SetUp() override {
    gQueueTestNow.store(1000000);
    previous_ = SetOrvoTaskQueueClock(&QueueTestClock);
    face_ = MakeQueueFace(GetParam());
  }
  void TearDown() override {
    face_.reset();
    SetOrvoTaskQueueClock(previous_);
  }
  void advance(uint64_t ms) { gQueueTestNow.fetch_add(ms); }

  std::unique_ptr<QueueFace> face_;
  OrvoTaskQueueClockFn previous_ = nullptr;
};

using Log = std::vector<std::string>;

TEST_P(TimedQueueTest, NullEntriesAreIgnored) {
  face_->postNull();
  EXPECT_EQ(face_->size(), 0u);
  face_->drain();
  EXPECT_TRUE(face_->log.empty());
}

TEST_P(TimedQueueTest, DueEntriesRunInPostOrderAndOthersWait) {
  // A is due later than B although posted first; C and D are due now.
  face_->post("A", 50);
  face_->post("B", 0);
  face_->post("C", 0);
  face_->post("D", 10);
  advance(10);
  face_->drain();
  EXPECT_EQ(face_->log, (Log{"B", "C", "D"}));
  EXPECT_EQ(face_->size(), 1u);

  advance(39);  // 1 ms before A is due
  face_->drain();
  EXPECT_EQ(face_->log, (Log{"B", "C", "D"}));

  advance(1);  // exactly due: runs
  face_->drain();
  EXPECT_EQ(face_->log, (Log{"B", "C", "D", "A"}));
  EXPECT_EQ(face_->size(), 0u);
}

TEST_P(TimedQueueTest, EntryPostedWhileRunningWaitsForTheNextDrain) {
  QueueFace* face = face_.get();
  face_->post("outer", 0, [face] { face->post("inner", 0); });
  face_->post("late", 100);
  face_->drain();
  EXPECT_EQ(face_->log, (Log{"outer"}));
  // "late", put back after "outer" ran, comes behind the entry posted
  // meanwhile.
  advance(100);
  face_->drain();
  EXPECT_EQ(face_->log, (Log{"outer", "inner", "late"}));
}

// A queue holding its capacity refuses further posts without running or
// keeping them, logs the first refusal of its life only and counts every
// one; a drain makes room again, and the entries it puts back (not yet due)
// are never refused, however full the queue got meanwhile.
TEST_P(TimedQueueTest, AFullQueueRefusesLogsOnceAndTakesPostsAgainAfterADrain) {
  constexpr size_t kCapacity = 3;
  platform::LogCapture systemLog;
  auto fullLines = [&systemLog] {
    int lines = 0;
    for (const platform::LogEntry& entry : systemLog.Entries()) {
      if (entry.tag == platform::kMapcoreLogTag && entry.message.find("is full") != std::string::npos) {
        EXPECT_EQ(platform::kLogError, entry.prio);
        ++lines;
      }
    }
    return lines;
  };
  face_.reset();  // the process-wide main-thread queue's face moves the clock as it goes
  gQueueTestNow.store(1000000);
  face_ = MakeQueueFace(GetParam(), kCapacity);
  for (const char* name : {"A", "B", "C"}) EXPECT_TRUE(face_->post(name, 0)) << name;
  for (const char* name : {"D", "E"}) EXPECT_FALSE(face_->post(name, 0)) << name;
  if (auto* task = dynamic_cast<TaskQueueFace*>(face_.get())) {
    EXPECT_FALSE(task->postAnswering("F"));
    EXPECT_EQ(face_->log, (Log{"discard:D", "discard:E"})) << "the answered refusal stays the poster's";
    face_->log.clear();
  } else if (auto* function = dynamic_cast<FunctionQueueFace*>(face_.get())) {
    EXPECT_FALSE(function->postCancelable("F")) << "no holder for a refused post";
  } else {
    EXPECT_FALSE(face_->post("F", 0));
  }
  EXPECT_EQ(kCapacity, face_->size());
  EXPECT_EQ(3u, face_->refused());
  EXPECT_EQ(1, fullLines());

  face_->drain();
  EXPECT_EQ(face_->log, (Log{"A", "B", "C"}));
  EXPECT_EQ(0u, face_->size());

  // Room again: taken, in order. Filling it once more logs nothing new.
  face_->log.clear();
  QueueFace* face = face_.get();
  EXPECT_TRUE(face_->post("filler", 0, [face] {
    EXPECT_TRUE(face->post("x", 0));
    EXPECT_TRUE(face->post("y", 0));
    EXPECT_TRUE(face->post("z", 0));
    EXPECT_FALSE(face->post("w", 0));
  }));
  EXPECT_TRUE(face_->post("late", 100));
  face_->drain();
  // "late" went back behind x, y and z although the queue was full.
  EXPECT_EQ(kCapacity + 1, face_->size());
  advance(100);
  face_->drain();
  Log ran;
  for (const std::string& line : face_->log) {
    if (line.rfind("discard:", 0) != 0) ran.push_back(line);
  }
  EXPECT_EQ(ran, (Log{"filler", "x", "y", "z", "late"}));
  EXPECT_EQ(4u, face_->refused());
  EXPECT_EQ(1, fullLines());
}

INSTANTIATE_TEST_SUITE_P(AllQueues, TimedQueueTest,
                         ::testing::Values(QueueKind::kTask, QueueKind::kFunction, QueueKind::kMain));

TEST(OrvoTaskQueueClockTest, WallClockDelaysHold) {
  ASSERT_EQ(SetOrvoTaskQueueClock(nullptr), nullptr);
  OrvoFunctionTaskQueue queue;
  int ran = 0;
  queue.post([&] { ++ran; });
  queue.postDelayed([&] { ran += 100; }, 60000);
  queue.drain();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(queue.size(), 1u);
}

TEST(OrvoThreadTaskQueueTest, DestroyedQueueDiscardsWhatIsLeftWithoutRunning) {
  Log log;
  LogTask waiting(&log, "waiting");
  {
    OrvoThreadTaskQueue queue(pthread_self());
    queue.postDelayed(&waiting, 60000);
    queue.drain();
  }
  EXPECT_EQ(log, (Log{"discard:waiting"}));
}

TEST(OrvoFunctionTaskQueueTest, DestroyedQueueDropsFunctionsUncalled) {
  auto token = std::make_shared<int>(0);
  bool called = false;
  {
    OrvoFunctionTaskQueue queue;
    queue.postDelayed([token, &called] { called = true; }, 60000);
    EXPECT_EQ(token.use_count(), 2);
  }
  EXPECT_FALSE(called);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(OrvoFunctionTaskQueueTest, DeviceProxyFaceQueuesEveryPostAndCancelsBeforeTheRun) {
  OrvoFunctionTaskQueue queue;
  veld::IThreadExecutorProxy* proxy = &queue;
  Log log;
  proxy->post(veld::kExecutorGL, [&] { log.push_back("gl"); });
  veld::CancelableHolderPtr kept = proxy->cancelablePost(veld::kExecutorLogical, [&] { log.push_back("kept"); });
  veld::CancelableHolderPtr dropped = proxy->cancelablePostDelayed(
      veld::kExecutorGL, [&] { log.push_back("dropped"); }, 0);
  proxy->postDelayed(
      veld::kExecutorLogical, [&] { log.push_back("logic"); }, 0);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(proxy->cancelablePost(veld::kExecutorGL, veld::ExcectorFunc()), nullptr);
  EXPECT_EQ(queue.size(), 4u);

  EXPECT_TRUE(dropped->cancel());
  EXPECT_EQ(queue.drain(), 4u);
  EXPECT_EQ(log, (Log{"gl", "kept", "logic"}));
  // Too late to call off what already ran.
  EXPECT_FALSE(kept->cancel());
}

// Records which interface detached, in order.
class DetachRecorder : public IOrvoAttachOwner {
 public:
  void detach(OrvoAttachable* iface) override { order.push_back(iface); }
  std::vector<OrvoAttachable*> order;
};

TEST(OrvoThreadTaskQueueTest, OwnersHearTheThreadFaceGoBeforeTheExecutorFace) {
  DetachRecorder owner;
  OrvoAttachable* executorFace = nullptr;
  OrvoAttachable* threadFace = nullptr;
  {
    OrvoThreadTaskQueue queue(pthread_self());
    executorFace = static_cast<IOrvoTaskExecutor*>(&queue);
    threadFace = static_cast<IOrvoThreadIdentity*>(&queue);
    ASSERT_NE(executorFace, threadFace);
    executorFace->setOwner(&owner);
    threadFace->setOwner(&owner);
  }
  EXPECT_EQ(owner.order, (std::vector<OrvoAttachable*>{threadFace, executorFace}));
}

TEST(OrvoThreadTaskQueueTest, EveryFaceAnswersTheRecordedThread) {
  pthread_t other;
  std::thread worker([&] { other = pthread_self(); });
  worker.join();
  OrvoThreadTaskQueue queue(other);
  EXPECT_EQ(queue.recordedThread(), other);
  EXPECT_EQ(static_cast<IOrvoThreadIdentity&>(queue).ownerThread(), reinterpret_cast<void*>(other));
  EXPECT_EQ(static_cast<orvo_app::ITaskTarget&>(queue).ownerThread(), reinterpret_cast<void*>(other));
}

TEST(OrvoMainThreadTaskQueueTest, DrainingThreadBecomesTheOwner) {
  OrvoMainThreadTaskQueue* queue = OrvoMainThreadTaskQueue::instance();
  EXPECT_TRUE(queue->isAvailable());
  pthread_t drainer;
  std::thread worker([&] {
    drainer = pthread_self();
    queue->drain();
  });
  worker.join();
  EXPECT_EQ(queue->ownerThread(), reinterpret_cast<void*>(drainer));
  queue->drain();
  EXPECT_EQ(queue->ownerThread(), reinterpret_cast<void*>(pthread_self()));
}

#if defined(QUEUE_TEST_HAS_ALLOCATION_HOOKS)
// Allocations of the thread that records them.
thread_local bool tQueueTestRecording = false;
thread_local uint64_t tQueueTestAllocations = 0;
void QueueTestMallocHook(const volatile void*, size_t) {
  if (tQueueTestRecording) ++tQueueTestAllocations;
}
void QueueTestFreeHook(const volatile void*) {}

std::atomic<int> gQueueTestCalls{0};
void QueueTestCall() { gQueueTestCalls.fetch_add(1); }

// A view posts a burst of commands every frame and the queue is drained
// once per frame: after the first frames the queue's storage holds a
// frame's burst, and the steady frames allocate nothing for it (the
// function posted fits the function object's own room).
TEST(OrvoFunctionTaskQueueTest, SteadyPostsAndDrainsAllocateNothing) {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(QueueTestMallocHook, QueueTestFreeHook) != 0;
  ASSERT_TRUE(hooked);
  constexpr int kBurst = 40;
  constexpr int kWarmFrames = 2;
  constexpr int kSteadyFrames = 20;
  OrvoFunctionTaskQueue queue;
  const OrvoFunctionTaskQueue::Function call(&QueueTestCall);
  gQueueTestCalls.store(0);
  for (int frame = 0; frame < kWarmFrames + kSteadyFrames; ++frame) {
    tQueueTestAllocations = 0;
    tQueueTestRecording = true;
    for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(queue.post(call));
    const size_t ran = queue.drain();
    tQueueTestRecording = false;
    ASSERT_EQ(ran, static_cast<size_t>(kBurst));
    if (frame >= kWarmFrames) EXPECT_EQ(tQueueTestAllocations, 0u) << "frame " << frame;
  }
  EXPECT_EQ(gQueueTestCalls.load(), kBurst * (kWarmFrames + kSteadyFrames));
}
#endif

}  // namespace
