// The smart map of a view under threads: host threads post scene commands,
// send GPS positions and read the open-layer parameters while the logic
// thread runs the posted commands, applies the first frame, writes the
// open-layer parameters and culls the scenes every frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
          while (!controller->isFirstFrameDone()) std::this_thread::yield();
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

}  // namespace
}  // namespace controllertest
}  // namespace smartmap
