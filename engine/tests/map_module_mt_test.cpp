// The map module's calls on a view's logic thread: run at once on that
// thread, queued and waited for at most 300 ms elsewhere, and skipped (but
// still completed) once the module is gone; and the view refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/map_module.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_interfaces.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/view/map_view.h"

namespace {

constexpr int32_t kModuleEngine = 4;
// Generous bound for conditions that a loaded machine may be slow to meet.
constexpr std::chrono::seconds kModuleWaitBound{20};

using Clock = std::chrono::steady_clock;

// A latch the test opens once.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_signal.notify_all();
  }
  bool waitOpen(std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_signal.wait_for(lock, bound, [this]() { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_signal;
  bool m_open = false;
};

EngineFrameRecord ModuleFrame(int32_t engineId) {
  EngineFrameRecord record;
  record.engineId = engineId;
  record.viewWidth = 32;
  record.viewHeight = 32;
  record.screenWidth = 32;
  record.screenHeight = 32;
  return record;
}

class MapModuleMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hub_.getController()->initialize(veld::MapEnv()));
    EngineInitRecord device;
    device.deviceThreadMode = 1;
    ASSERT_EQ(0, hub_.allocateDevice(device));
    entry_ = hub_.createMapView(0, nullptr, ModuleFrame(kModuleEngine));
    ASSERT_NE(nullptr, entry_);
    module_ = std::make_unique<orvo_app::MapModule>();
    module_->setController(hub_.getController());
  }
  void TearDown() override {
    module_.reset();
    if (entry_) hub_.destroyMapView(entry_.get());
    entry_.reset();
  }
  // Runs `call` on the view's logic thread through its posting and waits
  // for it.
  void OnLogicThread(const std::function<void()>& call) {
    Gate done;
    entry_->getView()->postTask(
        veld::kExecutorLogical,
        [&]() {
          call();
          done.open();
        },
        0, nullptr);
    ASSERT_TRUE(done.waitOpen(kModuleWaitBound));
  }
  // Runs the view's state messages on its logic thread, as its logic
  // frame does (the view has no surface, so no frame runs by itself), until
  // `ready` holds.
  bool FramesUntil(const std::function<bool()>& ready) {
    const auto deadline = Clock::now() + kModuleWaitBound;
    while (!ready()) {
      if (Clock::now() > deadline) return false;
      ProcessStateMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void ProcessStateMessages() {
    veld::CMapView* view = entry_->getView();
    view->postTask(
        veld::kExecutorLogical,
        [view]() { view->getMessageManager()->processTypedQueue(veld::MapMessageTypeState, nullptr); }, 0, nullptr);
  }
  // Keeps state messages being run from another thread while a caller
  // waits.
  class Frames {
   public:
    explicit Frames(MapModuleMtTest* test)
        : m_thread([this, test]() {
            while (!m_stop.load()) {
              test->ProcessStateMessages();
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
          }) {}
    ~Frames() {
      m_stop = true;
      m_thread.join();
    }

   private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
  };

  veld::maptest::MapLogCapture log_;
  OrvoControllerHub hub_;
  std::unique_ptr<veld::MapViewEntry> entry_;
  std::unique_ptr<orvo_app::MapModule> module_;
};

TEST_F(MapModuleMtTest, CallsWithoutAFunctionOrAViewAreNotRun) {
  EXPECT_EQ(orvo_app::kLogicCallNotRun, module_->runOnLogicThread(kModuleEngine, std::function<void()>()));
  bool ran = false;
  EXPECT_EQ(orvo_app::kLogicCallNotRun, module_->runOnLogicThread(99, [&ran]() { ran = true; }));
  orvo_app::MapModule noController;
  EXPECT_EQ(orvo_app::kLogicCallNotRun, noController.runOnLogicThread(kModuleEngine, [&ran]() { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST_F(MapModuleMtTest, OnTheLogicThreadTheCallRunsAtOnce) {
  int32_t result = -1;
  bool ran = false;
  OnLogicThread([&]() {
    const int32_t queuedBefore = entry_->getView()->getMessageManager()->getMessageCount(veld::MapMessageTypeState);
    result = module_->runOnLogicThread(kModuleEngine, [&ran]() { ran = true; });
    // Ran before the call returned, without a message.
    EXPECT_TRUE(ran);
    EXPECT_EQ(queuedBefore, entry_->getView()->getMessageManager()->getMessageCount(veld::MapMessageTypeState));
  });
  EXPECT_EQ(orvo_app::kLogicCallRan, result);
}

TEST_F(MapModuleMtTest, AQueuedCallIsWaitedForAtMostTheBound) {
  // A quick call: queued, run by a logic frame, answered 2.
  std::atomic<bool> quick{false};
  Frames frames(this);
  EXPECT_EQ(orvo_app::kLogicCallQueued, module_->runOnLogicThread(kModuleEngine, [&quick]() { quick = true; }));
  EXPECT_TRUE(FramesUntil([&quick]() { return quick.load(); }));

  // A call that runs until the test lets it end: the caller is back after
  // the 300 ms bound, before the call is over; the call still finishes.
  std::atomic<bool> slowDone{false};
  Gate slowEnd;
  const auto start = Clock::now();
  EXPECT_EQ(orvo_app::kLogicCallQueued, module_->runOnLogicThread(kModuleEngine, [&]() {
    slowEnd.waitOpen(std::chrono::seconds(60));
    slowDone = true;
  }));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, orvo_app::kLogicCallWait);
  EXPECT_FALSE(slowDone.load());
  slowEnd.open();
  EXPECT_TRUE(FramesUntil([&slowDone]() { return slowDone.load(); }));
}

TEST_F(MapModuleMtTest, ACallQueuedWhenTheModuleGoesIsSkippedButCompleted) {
  // The logic thread is held by a first call until the module is gone.
  Gate hold;
  std::atomic<bool> holding{false};
  EXPECT_EQ(orvo_app::kLogicCallQueued, module_->runOnLogicThread(kModuleEngine, [&]() {
    holding = true;
    hold.waitOpen(kModuleWaitBound);
  }));
  {
    Frames frames(this);
    EXPECT_TRUE(FramesUntil([&holding]() { return holding.load(); }));
  }
  std::atomic<bool> skipped{true};
  EXPECT_EQ(orvo_app::kLogicCallQueued, module_->runOnLogicThread(kModuleEngine, [&skipped]() { skipped = false; }));
  module_.reset();
  hold.open();
  // The queued call has run (a later one on the same thread came after it)
  // without its function.
  Gate after;
  entry_->getView()->postTask(
      veld::kExecutorLogical, [&after]() { after.open(); }, 0, nullptr);
  EXPECT_TRUE(after.waitOpen(kModuleWaitBound));
  // The typed queues belong to the logic thread: they are read there.
  EXPECT_TRUE(FramesUntil([this]() {
    int32_t queued = -1;
    OnLogicThread(
        [&]() { queued = entry_->getView()->getMessageManager()->getMessageCount(veld::MapMessageTypeState); });
    return queued == 0;
  }));
  EXPECT_TRUE(skipped.load());
}

TEST_F(MapModuleMtTest, ARefreshOfTheSameEngineActsOnceUnlessForced) {
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> states = veld::GetMapViewStatesOperator(entry_->getView());
  ASSERT_NE(nullptr, states.Get());
  int32_t value = -1;
  module_->refreshEngineView(kModuleEngine, false);
  ASSERT_TRUE(states->get(orvo_app::kRefreshViewState, &value));
  EXPECT_EQ(1, value);
  states->set(orvo_app::kRefreshViewState, 0, nullptr);
  module_->refreshEngineView(kModuleEngine, false);
  states->get(orvo_app::kRefreshViewState, &value);
  EXPECT_EQ(0, value);
  module_->refreshEngineView(kModuleEngine, true);
  states->get(orvo_app::kRefreshViewState, &value);
  EXPECT_EQ(1, value);
}

}  // namespace
