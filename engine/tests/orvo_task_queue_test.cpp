#include "engine/orvo_task_queue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
  virtual void post(const std::string& name, uint64_t delay, std::function<void()> onRun = nullptr) = 0;
  virtual void postNull() = 0;
  virtual void drain() = 0;
  virtual size_t size() = 0;
  std::vector<std::string> log;
};

class TaskQueueFace : public QueueFace {
 public:
  TaskQueueFace() : queue_(pthread_self()) {}
  void post(const std::string& name, uint64_t delay, std::function<void()> onRun) override {
    tasks_.push_back(std::make_unique<LogTask>(&log, name));
    tasks_.back()->onRun = std::move(onRun);
    if (delay == 0) {
      queue_.post(tasks_.back().get());
    } else {
      queue_.postDelayed(tasks_.back().get(), delay);
    }
  }
  void postNull() override {
    queue_.post(nullptr);
    queue_.postDelayed(nullptr, 5);
    EXPECT_FALSE(queue_.post(nullptr, 0u));
  }
  void drain() override { queue_.drain(); }
  size_t size() override { return queue_.size(); }

 private:
  std::vector<std::unique_ptr<LogTask>> tasks_;
  OrvoThreadTaskQueue queue_;
};

class FunctionQueueFace : public QueueFace {
 public:
  void post(const std::string& name, uint64_t delay, std::function<void()> onRun) override {
    std::vector<std::string>* out = &log;
    auto fn = [out, name, onRun] {
      out->push_back(name);
      if (onRun) onRun();
    };
    if (delay == 0) {
      queue_.post(fn);
    } else {
      queue_.postDelayed(fn, delay);
    }
  }
  void postNull() override {
    queue_.post(OrvoFunctionTaskQueue::Function());
    queue_.postDelayed(OrvoFunctionTaskQueue::Function(), 5);
  }
  void drain() override { queue_.drain(); }
  size_t size() override { return queue_.size(); }

 private:
  OrvoFunctionTaskQueue queue_;
};

class MainQueueFace : public QueueFace {
 public:
  MainQueueFace() : queue_(OrvoMainThreadTaskQueue::instance()) {
    // Whatever an earlier case left behind runs now, far in the future.
    const uint64_t saved = gQueueTestNow.load();
    gQueueTestNow.store(~0ull);
    queue_->drain();
    gQueueTestNow.store(saved);
  }
  void post(const std::string& name, uint64_t delay, std::function<void()> onRun) override {
    tasks_.push_back(std::make_unique<LogTask>(&log, name));
    tasks_.back()->onRun = std::move(onRun);
    EXPECT_TRUE(queue_->post(tasks_.back().get(), static_cast<uint32_t>(delay)));
  }
  void postNull() override { EXPECT_FALSE(queue_->post(nullptr, 0u)); }
  void drain() override { queue_->drain(); }
  size_t size() override { return queue_->size(); }
  ~MainQueueFace() override {
    gQueueTestNow.store(~0ull);
    queue_->drain();
  }

 private:
  std::vector<std::unique_ptr<LogTask>> tasks_;
  OrvoMainThreadTaskQueue* queue_;
};

enum class QueueKind { kTask, kFunction, kMain };

std::unique_ptr<QueueFace> MakeQueueFace(QueueKind kind) {
  switch (kind) {
    case QueueKind::kTask:
      return std::make_unique<TaskQueueFace>();
    case QueueKind::kFunction:
      return std::make_unique<FunctionQueueFace>();
    case QueueKind::kMain:
      return std::make_unique<MainQueueFace>();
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

}  // namespace
