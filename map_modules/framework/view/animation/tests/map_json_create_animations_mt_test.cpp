// The JSON animation controller of a view whose logic thread is a real
// thread: host threads call it while the logic thread plays documents, and
// a listener deletes its controller from its own callback. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/tests/wait_until.h"

namespace {

// Work posted by a host call, cancelable until the logic thread starts it.
class PostedWork : public veld::ICancelable {
 public:
  explicit PostedWork(veld::ExcectorFunc task) : m_task(std::move(task)) {}
  bool cancel() override {
    int expected = kPending;
    return m_state.compare_exchange_strong(expected, kCancelled) || expected == kCancelled;
  }
  void run() {
    int expected = kPending;
    if (m_state.compare_exchange_strong(expected, kStarted)) m_task();
  }

 private:
  static constexpr int kPending = 0, kStarted = 1, kCancelled = 2;
  veld::ExcectorFunc m_task;
  std::atomic<int> m_state{kPending};
};

// A bare view whose logic executor is one thread of the test.
class ThreadedView : public veld::CMapView {
 public:
  ThreadedView() : veld::CMapView(7) {
    m_thread = std::thread([this] { loop(); });
  }
  ~ThreadedView() override { stop(); }

  void postTask(veld::EMsgExecutorThreadType type, const veld::ExcectorFunc& task, unsigned long /*delay*/,
                veld::CancelableHolderPtr* handle) override {
    if (type != veld::kExecutorLogical) return;
    auto work = std::make_shared<PostedWork>(task);
    if (handle != nullptr) *handle = std::make_shared<veld::CancelableHolder>(work);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(work);
    }
    m_wake.notify_one();
  }
  // Waits until the logic thread is idle: every task posted so far, and
  // every task those posted in turn, ran.
  void drain() {
    for (;;) {
      std::atomic<bool> done{false};
      std::atomic<bool> idle{false};
      postTask(
          veld::kExecutorLogical,
          [&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            idle = m_queue.empty();
            done = true;
          },
          0, nullptr);
      engine_test::WaitUntil([&] { return done.load(); });
      if (idle.load()) return;
    }
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) return;
      m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }

 private:
  void loop() {
    for (;;) {
      std::shared_ptr<PostedWork> work;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;
        work = m_queue.front();
        m_queue.pop_front();
      }
      work->run();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<PostedWork>> m_queue;
  bool m_stopping = false;
  std::thread m_thread;
};

// Counts what it hears (on the logic thread).
class CountingListener : public veld::MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& name, int32_t state, void* /*userData*/) override {
    if (name == "animations") (state == 0 ? groupStarts : groupEnds).fetch_add(1);
  }
  std::atomic<int> groupStarts{0};
  std::atomic<int> groupEnds{0};
};

constexpr char kSteps[] = R"({"animations":[{"name":"a"},{"name":"b"},{"name":"c"}]})";

TEST(MapJsonCreateAnimationsMtTest, HostThreadsCallWhileTheLogicThreadPlays) {
  ThreadedView view;
  // Delete owns it from here on.
  veld::CMapJSONCreateAnimations* controller = std::make_unique<veld::CMapJSONCreateAnimations>(&view).release();
  CountingListener listener;
  ASSERT_TRUE(controller->AddMapAnimations(kSteps, sizeof kSteps - 1, &listener));
  std::atomic<bool> go{false};
  std::vector<std::thread> hosts;
  for (int t = 0; t < 3; ++t) {
    hosts.emplace_back([&, t] {
      engine_test::WaitUntil([&] { return go.load(); });
      for (int i = 0; i < 200; ++i) {
        switch ((i + t) % 6) {
          case 0:
            EXPECT_TRUE(controller->StartAnimations());
            break;
          case 1:
            EXPECT_TRUE(controller->Replay());
            break;
          case 2:
            EXPECT_TRUE(controller->Stop());
            break;
          case 3:
            EXPECT_TRUE(controller->Pause(true));
            break;
          case 4:
            controller->ShowElement();
            break;
          default:
            EXPECT_TRUE(controller->AddMapAnimations(kSteps, sizeof kSteps - 1, &listener));
            break;
        }
      }
    });
  }
  go = true;
  for (std::thread& h : hosts) h.join();
  view.drain();
  EXPECT_GT(listener.groupStarts.load(), 0);
  // Afterwards a document plays through once, as on a quiet view.
  CountingListener quiet;
  ASSERT_TRUE(controller->AddMapAnimations(kSteps, sizeof kSteps - 1, &quiet));
  view.drain();
  EXPECT_EQ(1, quiet.groupStarts.load());
  EXPECT_EQ(1, quiet.groupEnds.load());
  veld::CMapJSONCreateAnimations::Delete(controller);
  view.drain();
  view.stop();
}

// Deletes its controller when it hears `name` and tells the test.
class DeletingListener : public veld::MapAnimationsListener {
 public:
  void onMapAnimationsState(const std::string& name, int32_t /*state*/, void* /*userData*/) override {
    if (name != target || controller == nullptr) return;
    veld::CMapJSONCreateAnimations::Delete(controller);
    controller = nullptr;
    deleted = true;
  }
  std::string target;
  veld::CMapJSONCreateAnimations* controller = nullptr;
  std::atomic<bool> deleted{false};
};

TEST(MapJsonCreateAnimationsMtTest, AListenerDeletingItsControllerDoesNotBlock) {
  for (const char* target : {"animations", "a", "b", "c"}) {
    SCOPED_TRACE(target);
    ThreadedView view;
    DeletingListener listener;
    listener.target = target;
    listener.controller = std::make_unique<veld::CMapJSONCreateAnimations>(&view).release();  // Delete owns it
    ASSERT_TRUE(listener.controller->AddMapAnimations(kSteps, sizeof kSteps - 1, &listener));
    // The deletion goes to the logic thread behind the call that made it;
    // a wait inside the callback would hang this drain.
    view.drain();
    EXPECT_TRUE(listener.deleted.load());
    view.stop();
  }
}

}  // namespace

// The view goes while host threads call: its destroy task detaches the
// controller on the logic thread while the hosts' calls read the view to
// post and to name the engine in their log lines. Calls after the detach
// find no view and run nowhere.
TEST(MapJsonCreateAnimationsMtTest, HostCallsMeetTheViewsDetachOnTheLogicThread) {
  ThreadedView view;
  auto controller = std::make_unique<veld::CMapJSONCreateAnimations>(&view);
  std::atomic<bool> go{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < 2; ++t) {
    hosts.emplace_back([&] {
      engine_test::WaitUntil([&] { return go.load(); });
      for (int i = 0; i < 300; ++i) {
        if (!(i % 2 == 0 ? controller->Stop() : controller->Pause(false))) refused.fetch_add(1);
      }
    });
  }
  go = true;
  std::atomic<bool> detached{false};
  view.postTask(
      veld::kExecutorLogical,
      [&] {
        controller->detachView(&view);
        detached = true;
      },
      0, nullptr);
  for (std::thread& h : hosts) h.join();
  view.drain();
  EXPECT_TRUE(detached.load());
  EXPECT_EQ(nullptr, controller->getView());
  // After the detach a call from a host thread runs nowhere.
  EXPECT_FALSE(controller->Stop());
  view.stop();
  controller.reset();
}
