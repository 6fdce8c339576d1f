// The engine object's life cycle: construction, init with a render device
// (or without one, for the tenth map), createEngineWithFrame with the view
// and the engine registry, and destruction with its last queue drain.
#include "engine/veld_orvo_engine.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/resource_request.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_container_owner.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_container.h"
#include "engine/orvo_task_queue.h"
#include "engine/tests/engine_callback_fakes.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/log.h"

namespace {

constexpr char kEngineTestStars[] = "************************************************";
constexpr char kEngineTestNotice[] = "*******地图同时创建已达上限，请检查地图使用*******";

// Notes its runs and discards in a shared log.
class EngineTestTask : public orvo_app::IWorkHandler {
 public:
  EngineTestTask(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void run(orvo_app::WorkItem*) override { log_->push_back(name_); }
  void discard(orvo_app::WorkItem*) override { log_->push_back("discard:" + name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

int32_t EngineTestDeviceCount(OrvoControllerHub* hub) {
  veld::EGLDeviceID ids[9];
  return hub->getController()->getDeviceIds(ids, 9);
}

// A hub of its own whose controller is initialised without the engine
// application; engines are pointed at it before `init`.
class EngineObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hub_.getController()->initialize(veld::MapEnv())); }

  std::unique_ptr<VeldOrvoEngine> makeEngine(EngineInitRecord* record, IOrvoEngineCallback* callback = nullptr) {
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    engine->viewBinding().setHubForTest(&hub_);
    engine->setEngineCallback(callback);
    engine->init(record);
    return engine;
  }
  std::unique_ptr<VeldOrvoEngine> makeEngine() {
    EngineInitRecord record;
    return makeEngine(&record);
  }

  // Outlives the hub, whose devices log until they go.
  veld::maptest::MapLogCapture log_;
  OrvoControllerHub hub_;
};

TEST(EngineConstructionTest, AFreshEngineHasNoHubQueuesDeviceOrView) {
  for (bool embedded : {false, true}) {
    VeldOrvoEngine engine(embedded);
    EXPECT_EQ(embedded, engine.isSdkEmbedded());
    EXPECT_EQ(0, engine.getEngineId());
    EXPECT_EQ(-1, engine.viewBinding().deviceId());
    EXPECT_EQ(nullptr, engine.viewBinding().hub());
    EXPECT_EQ(nullptr, engine.taskQueues().timed());
    EXPECT_EQ(nullptr, engine.taskQueues().function());
    EXPECT_EQ(nullptr, engine.viewBinding().viewEntry());
    ASSERT_NE(nullptr, engine.getGlOverlayContainer());
    auto* owner = dynamic_cast<OrvoEngineContainerOwner*>(engine.getGlOverlayContainer()->owner());
    ASSERT_NE(nullptr, owner);
    EXPECT_EQ(static_cast<IOrvoEngine*>(&engine), owner->engine());
    // Without a view the engine makes no named arrow; removing one is harmless.
    EXPECT_EQ("", owner->CreateArrowOverlay());
    owner->RemoveNamedOverlay(0, "MapArrowOverlay2");
    EXPECT_EQ("", owner->CreatePolylineOverlay());
    EXPECT_FALSE(owner->SetPolylineOverlayParams("MapPolylineOverlay2", EnginePolylineParams{}));
    EXPECT_NE(nullptr, engine.getCustomLayerStyleHolder());
    EXPECT_EQ(static_cast<IOrvoMapOperations*>(&engine), engine.getMapOperations());
    EXPECT_EQ(static_cast<IOrvoScreenShotProvider*>(&engine), engine.getScreenShotProvider());
    // No callback record before init: the map callback is not kept.
    int marker = 0;
    engine.setMapCallback(&marker);
    EXPECT_EQ(nullptr, engine.viewBinding().mapCallback());
  }
}

TEST_F(EngineObjectTest, InitFillsTheRecordGetsADeviceAndRegistersTheCallback) {
  engine_test::ListeningEngineCallback callback;
  EngineInitRecord record;
  record.deviceFloat = 2.5f;
  record.resourceCallbackEnabled = 1;
  std::unique_ptr<VeldOrvoEngine> engine = makeEngine(&record, &callback);

  ASSERT_NE(nullptr, engine->taskQueues().timed());
  ASSERT_NE(nullptr, engine->taskQueues().function());
  EXPECT_EQ(static_cast<orvo_app::ITaskTarget*>(engine->taskQueues().timed()), record.executor);
  EXPECT_EQ(static_cast<veld::IThreadExecutorProxy*>(engine->taskQueues().function()), record.threadProxy);
  // The device knows the host thread by the thread factory's id.
  EXPECT_EQ(orvo_app::GetMessageThreadFactory()->currentThreadId(), record.threadId);
  EXPECT_EQ(pthread_self(), engine->taskQueues().timed()->recordedThread());
  EXPECT_EQ(&hub_, engine->viewBinding().hub());
  EXPECT_EQ(0, engine->viewBinding().deviceId());
  EXPECT_EQ(1, EngineTestDeviceCount(&hub_));
  EXPECT_EQ(2.5f, engine->getDeviceFloat());
  EXPECT_EQ(&callback, engine->getEngineCallback());
  ASSERT_NE(nullptr, hub_.getResourceHandler());
  EXPECT_EQ(1u, hub_.getResourceHandler()->listenerCount());

  // The application context forwards main-thread work to the engine's
  // process-wide queue.
  orvo_app::MainThreadForwarder* forwarder = orvo_app::AppContext::get().mainThreadForwarder();
  EXPECT_EQ(OrvoMainThreadTaskQueue::instance()->ownerThread(), forwarder->ownerThread());
  std::vector<std::string> ran;
  EngineTestTask task(&ran, "main");
  EXPECT_TRUE(forwarder->post(&task, 0));
  engine->runMainThreadTasks();
  EXPECT_EQ(std::vector<std::string>{"main"}, ran);
  EXPECT_EQ(reinterpret_cast<void*>(pthread_self()), forwarder->ownerThread());

  // The callback record exists now.
  int marker = 0;
  engine->setMapCallback(&marker);
  EXPECT_EQ(&marker, engine->viewBinding().mapCallback());

  // Destruction takes the callback out of the hub and gives the device back.
  engine.reset();
  EXPECT_EQ(0u, hub_.getResourceHandler()->listenerCount());
  EXPECT_EQ(0, EngineTestDeviceCount(&hub_));
}

TEST_F(EngineObjectTest, TheTenthMapLogsTheLimitAndLivesOnWithoutAView) {
  std::vector<std::unique_ptr<VeldOrvoEngine>> engines;
  for (int i = 0; i < 9; ++i) {
    engines.push_back(makeEngine());
    ASSERT_EQ(i, engines.back()->viewBinding().deviceId());
  }

  platform::LogCapture systemLog;
  engine_test::ListeningEngineCallback callback;
  EngineInitRecord record;
  record.resourceCallbackEnabled = 1;
  std::unique_ptr<VeldOrvoEngine> tenth = makeEngine(&record, &callback);
  EXPECT_EQ(-1, tenth->viewBinding().deviceId());

  std::vector<std::string> lines;
  for (const platform::LogEntry& entry : systemLog.Entries()) {
    if (entry.tag != "mapcore") continue;
    EXPECT_EQ(platform::kLogError, entry.prio);
    lines.push_back(entry.message);
  }
  EXPECT_EQ((std::vector<std::string>{kEngineTestStars, kEngineTestStars, kEngineTestNotice, kEngineTestStars,
                                      kEngineTestStars}),
            lines);
  EXPECT_EQ(1u, hub_.getResourceHandler()->listenerCount());

  // A frame only stores the engine id: no view, no registry entry.
  tenth->createEngineWithFrame(900, 0, 0, 64, 48, 64, 48, 4);
  EXPECT_EQ(900, tenth->getEngineId());
  EXPECT_EQ(nullptr, tenth->viewBinding().viewEntry());
  EXPECT_EQ(nullptr, hub_.findEntry(900));
  EXPECT_EQ(nullptr, OrvoEngineContainer::instance()->find(900));

  // Its queues still work: render drains them.
  bool ran = false;
  tenth->taskQueues().function()->post([&ran] { ran = true; });
  tenth->render(900);
  EXPECT_TRUE(ran);

  // Going away it leaves the hub's resource handler but touches no device.
  tenth.reset();
  EXPECT_EQ(0u, hub_.getResourceHandler()->listenerCount());
  EXPECT_EQ(9, EngineTestDeviceCount(&hub_));

  // With a slot free again, the next map gets a device.
  engines[3].reset();
  std::unique_ptr<VeldOrvoEngine> next = makeEngine();
  EXPECT_EQ(3, next->viewBinding().deviceId());
}

TEST_F(EngineObjectTest, AFrameMakesTheViewAndEntersTheRegistryUntilDestruction) {
  std::unique_ptr<VeldOrvoEngine> engine = makeEngine();
  ASSERT_EQ(0, engine->viewBinding().deviceId());
  engine->createEngineWithFrame(41, 0, 0, 64, 48, 64, 48, 2);

  EXPECT_EQ(41, engine->getEngineId());
  ASSERT_NE(nullptr, engine->viewBinding().viewEntry());
  EXPECT_EQ(engine->viewBinding().viewEntry(), hub_.findEntry(41));
  EXPECT_EQ(engine->viewBinding().viewEntry()->getMapState(), engine->getCurrentMapState(41));
  EXPECT_EQ(static_cast<IOrvoMapOperations*>(engine.get()), OrvoEngineContainer::instance()->find(41));
  const OrvoSize2D size = engine->getViewSize();
  EXPECT_EQ(64.0, size.width);
  EXPECT_EQ(48.0, size.height);

  engine.reset();
  EXPECT_EQ(nullptr, hub_.findEntry(41));
  EXPECT_EQ(0u, hub_.entryCount());
  EXPECT_EQ(nullptr, OrvoEngineContainer::instance()->find(41));
  EXPECT_EQ(0, EngineTestDeviceCount(&hub_));
}

TEST_F(EngineObjectTest, ASecondFrameOnALiveViewIsRefusedAndTheFirstViewKeepsItsEntry) {
  std::unique_ptr<VeldOrvoEngine> engine = makeEngine();
  engine->createEngineWithFrame(42, 0, 0, 64, 48, 64, 48, 2);
  veld::MapViewEntry* first = engine->viewBinding().viewEntry();
  ASSERT_NE(nullptr, first);
  orvo_app::MapStateAccessor* state = engine->getCurrentMapState(42);

  // The same engine id, another one, and a size no view has.
  struct Frame {
    int32_t engineId;
    int32_t width;
    int32_t height;
  };
  for (const Frame& f : {Frame{42, 64, 48}, Frame{43, 64, 48}, Frame{42, INT32_MAX, INT32_MIN}}) {
    platform::LogCapture refusal;
    engine->createEngineWithFrame(f.engineId, 0, 0, f.width, f.height, f.width, f.height, 2);
    EXPECT_EQ(first, engine->viewBinding().viewEntry()) << f.engineId;
    EXPECT_EQ(first, hub_.findEntry(42)) << f.engineId;
    EXPECT_EQ(nullptr, hub_.findEntry(43)) << f.engineId;
    EXPECT_EQ(1u, hub_.entryCount()) << f.engineId;
    EXPECT_EQ(42, engine->getEngineId()) << f.engineId;
    EXPECT_EQ(state, engine->getCurrentMapState(42)) << f.engineId;
    EXPECT_EQ(64.0, engine->getViewSize().width) << f.engineId;
    EXPECT_TRUE(refusal.Contains(platform::kMapcoreLogTag, "already has the view of engine id 42")) << f.engineId;
  }
  engine.reset();
  EXPECT_EQ(0u, hub_.entryCount());
  EXPECT_EQ(0, EngineTestDeviceCount(&hub_));
}

TEST_F(EngineObjectTest, DestructionDrainsBothQueuesOnceAndDropsWhatIsNotDue) {
  std::vector<std::string> log;
  EngineTestTask dueTask(&log, "task");
  EngineTestTask laterTask(&log, "later-task");
  auto token = std::make_shared<int>(0);
  {
    std::unique_ptr<VeldOrvoEngine> engine = makeEngine();
    engine->taskQueues().timed()->post(&dueTask);
    engine->taskQueues().timed()->postDelayed(&laterTask, 60000);
    engine->taskQueues().function()->post([&log] { log.push_back("function"); });
    engine->taskQueues().function()->postDelayed([&log, token] { log.push_back("later-function"); }, 60000);
  }
  // The function queue drains first, then the task queue; entries not due
  // are dropped: tasks hear it, functions are destroyed uncalled.
  EXPECT_EQ((std::vector<std::string>{"function", "task", "discard:later-task"}), log);
  EXPECT_EQ(1, token.use_count());
}

TEST(EngineContainerTest, ALaterEngineUnderTheSameIdReplacesTheEarlierOne) {
  // Engines without a hub register under id 0.
  VeldOrvoEngine first(false);
  VeldOrvoEngine second(false);
  OrvoEngineContainer* container = OrvoEngineContainer::instance();
  container->add(&first);
  ASSERT_EQ(static_cast<IOrvoMapOperations*>(&first), container->find(0));

  testing::internal::CaptureStdout();
  container->add(&second);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("OrvoEngineContainer something wrong..."));
  EXPECT_EQ(static_cast<IOrvoMapOperations*>(&second), container->find(0));

  // Removal goes by id.
  container->remove(&first);
  EXPECT_EQ(nullptr, container->find(0));
}

}  // namespace
