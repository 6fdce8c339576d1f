// The smart map of a view under threads: host threads post scene commands,
// send GPS positions and read the open-layer parameters while the logic
// thread runs the posted commands, applies the first frame, writes the
// open-layer parameters and culls the scenes every frame; and the
// controller going on another thread (the view's GL thread) while the
// logic thread runs its commands.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/service/smart_interface.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/tests/smart_controller_test_support.h"

namespace smartmap {
namespace controllertest {
namespace {

// The thread that runs the frames is the logic thread.
class ThreadedHost : public FakeControllerHost {
 public:
  uint64_t currentThreadId() override { return std::this_thread::get_id() == logicThread.load() ? kLogic : kLogic + 1; }
  std::atomic<std::thread::id> logicThread{std::this_thread::get_id()};
};

TEST(SmartMapControllerMtTest, HostCommandsGpsAndLayerReadsDuringCulling) {
  constexpr int kHosts = 3;
  constexpr int kCommandsPerHost = 200;
  ThreadedHost host;
  std::unique_ptr<CZvSmartMapController> controller = SetUpController(host);
  CZvSmartInterfaceImpl* smart = controller->getSmartInterface();

  std::atomic<int> hostsDone{0};
  std::atomic<bool> layersOk{true};
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&, h] {
      for (int i = 0; i < kCommandsPerHost; ++i) {
        // The second half runs after the first frame: positions are kept.
        if (i == kCommandsPerHost / 2) {
          engine_test::WaitUntil([&] { return controller->isFirstFrameDone(); });
        }
        const std::string key = "scene" + std::to_string((h * kCommandsPerHost + i) % 7);
        smart->openScene(key, "p");
        smart->setSceneVisible(key, (i & 1) == 0);
        smart->refreshScene(key, std::to_string(i));
        smart->setSelectedContent("{}", key);
        controller->updateGPSLocation({100.0 + i, 30.0 + h, 1.0});
        const SmartGpsPosition gps = controller->getGPSLocation();
        if (gps.longitude != 999.0 && (gps.longitude < 100.0 || gps.height != 1.0)) layersOk = false;
        const veld::SetOpenlayerParam param = controller->getOpenLayerParam(5);
        // Written whole: the zoom range always belongs to one record.
        if (param.maxZoom != 0 && param.maxZoom != param.minZoom + 6) layersOk = false;
      }
      hostsDone.fetch_add(1);
    });
  }

  // The logic thread: commands, then a frame's culling of every scene.
  std::thread logic([&] {
    host.logicThread = std::this_thread::get_id();
    SmartCullFrame frame;
    int frames = 0;
    for (;;) {
      const bool last = hostsDone.load() == kHosts;
      host.RunPosted();
      if (frames == 3) {
        SmartMapMessage first;
        first.type = kSmartMessageFirstFrame;
        first.engineId = kEngine;
        controller->dispatchMessage(first, 0);
      }
      veld::SetOpenlayerParam param;
      param.layerId = 5;
      param.minZoom = frames % 10;
      param.maxZoom = param.minZoom + 6;
      controller->setOpenLayerParam(param);
      controller->forEachScene([&frame](SmartSceneNode& node) {
        if (node.scene() == nullptr) return;
        frame.items.clear();
        frame.reshownGrids.clear();
        node.scene()->OnCulling(frame);
      });
      smart->onLogicFrame(kSmartLogicFrameCode);
      ++frames;
      if (last && frames > 5) break;
    }
    host.RunPosted();
  });
  for (std::thread& thread : hosts) thread.join();
  logic.join();
  host.logicThread = std::this_thread::get_id();

  EXPECT_TRUE(layersOk.load());
  EXPECT_GE(controller->getGPSLocation().longitude, 100.0 + kCommandsPerHost / 2);
  // Every key opened once, each scene with its own last refresh.
  int opened = 0;
  for (int k = 0; k < 7; ++k) {
    SmartSceneNode* node = controller->findScene(Named("scene" + std::to_string(k)));
    ASSERT_NE(nullptr, node) << k;
    EXPECT_FALSE(node->refreshParam().empty());
    // The contents posted before the scene's data wait in its selection.
    ASSERT_NE(nullptr, node->scene());
    EXPECT_GT(node->scene()->selection().pendingCallCount(), 0u) << k;
    ++opened;
  }
  EXPECT_EQ(7, opened);
  // The first frame opened the scene of the view's mode state: the seven,
  // the global scene and that one.
  EXPECT_TRUE(controller->isFirstFrameDone());
  EXPECT_NE(nullptr,
            controller->findScene(Named(SmartMapHelper::ModeSceneKey(host.mode.mapMode, host.mode.mapState, false))));
  EXPECT_EQ(9u, controller->sceneConfigs().size());
}

// A host whose scene creation, once armed, holds the command that asked
// for it until the test lets it go, and that counts the scenes asked for
// once the controller went.
class HoldingHost : public ThreadedHost {
 public:
  std::unique_ptr<CZvSmartKMLScene> createScene(const SceneConfig& config) override {
    if (controllerGone.load()) createdAfterGone.fetch_add(1);
    bool held = false;
    {
      std::unique_lock<std::mutex> lock(holdMutex);
      if (armed) {
        armed = false;
        held = true;
        holding = true;
        holdChanged.notify_all();
        holdChanged.wait(lock, [this] { return released; });
      }
    }
    std::unique_ptr<CZvSmartKMLScene> scene = ThreadedHost::createScene(config);
    if (held) heldCommandBackInController.store(true);
    return scene;
  }
  void Arm() {
    std::lock_guard<std::mutex> lock(holdMutex);
    armed = true;
  }
  void WaitUntilHolding() {
    std::unique_lock<std::mutex> lock(holdMutex);
    holdChanged.wait(lock, [this] { return holding; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(holdMutex);
    released = true;
    holdChanged.notify_all();
  }

  std::atomic<bool> controllerGone{false};
  std::atomic<int> createdAfterGone{0};
  std::atomic<bool> heldCommandBackInController{false};

 private:
  std::mutex holdMutex;
  std::condition_variable holdChanged;
  bool armed = false;
  bool holding = false;
  bool released = false;
};

TEST(SmartMapControllerMtTest, TheControllerGoesOnlyAfterTheCommandThatRunsAndNoneRunsAfterIt) {
  // The view tears its smart map down on its GL thread while the logic
  // thread runs the commands its host posted: the one running (held in
  // its scene creation) finishes before the controller goes, and the ones
  // still queued then do nothing.
  constexpr int kQueuedCommands = 50;
  HoldingHost host;
  std::unique_ptr<CZvSmartMapController> controller = SetUpController(host);
  CZvSmartInterfaceImpl* smart = controller->getSmartInterface();
  host.Arm();
  smart->openScene("held", "p");
  for (int i = 0; i < kQueuedCommands; ++i) smart->openScene("queued" + std::to_string(i), "p");

  std::thread logic([&] {
    host.logicThread = std::this_thread::get_id();
    while (host.RunPosted() > 0) {
    }
  });
  host.WaitUntilHolding();
  bool heldCommandDoneFirst = false;
  std::thread gl([&] {
    // The command is let go as the teardown begins; the controller (whose
    // interface closes the commands as it goes) must not go before the
    // command has finished with it.
    host.Release();
    controller.reset();
    heldCommandDoneFirst = host.heldCommandBackInController.load();
    host.controllerGone = true;
  });
  gl.join();
  logic.join();
  EXPECT_TRUE(heldCommandDoneFirst);
  EXPECT_EQ(0, host.createdAfterGone.load());
  EXPECT_EQ(nullptr, controller);
}

TEST(SmartMapControllerMtTest, CommandsQueuedWhenTheCommandsCloseDoNothingAfterwards) {
  // Host threads post while the logic thread runs the commands; then
  // another thread closes the commands and deletes the controller, as the
  // view's teardown does, while the logic thread is still working through
  // the queue: nothing runs on the controller after it went
  // (ThreadSanitizer sees any command that does).
  constexpr int kPosters = 2;
  constexpr int kCommandsBeforeTeardown = 200;
  ThreadedHost host;
  std::unique_ptr<CZvSmartMapController> controller = SetUpController(host);
  CZvSmartInterfaceImpl* smart = controller->getSmartInterface();
  std::atomic<int> posted{0};
  std::atomic<bool> stopPosting{false};
  std::atomic<bool> stopLogic{false};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; !stopPosting.load(); ++i) {
        smart->refreshScene("scene" + std::to_string((p + i) % 3), std::to_string(i));
        posted.fetch_add(1);
      }
    });
  }
  std::thread logic([&] {
    host.logicThread = std::this_thread::get_id();
    engine_test::Backoff backoff;
    while (!stopLogic.load()) {
      if (host.RunPosted() == 0) {
        backoff.Pause();
      } else {
        backoff.Reset();
      }
    }
    host.RunPosted();
  });
  engine_test::WaitUntil([&] { return posted.load() >= kCommandsBeforeTeardown; });
  // The posters stop before the interface goes (the host's handle would
  // forward nothing afterwards).
  stopPosting = true;
  for (std::thread& poster : posters) poster.join();
  std::thread gl([&] {
    smart->closeCommands();
    controller.reset();
  });
  gl.join();
  stopLogic = true;
  logic.join();
  EXPECT_EQ(nullptr, controller);
  EXPECT_GE(posted.load(), kCommandsBeforeTeardown);
}

}  // namespace
}  // namespace controllertest
}  // namespace smartmap
