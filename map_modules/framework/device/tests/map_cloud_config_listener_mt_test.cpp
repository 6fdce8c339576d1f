// The cloud-configuration listener called on a host thread of its own while
// the devices' logic threads re-apply the configuration to their views.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/tests/app_host_fakes.h"
#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/framework/device/map_cloud_config_listener.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace {

using orvo_app::testing::RecordingCloudConfigService;

class MapCloudConfigMtTest : public veld::maptest::PlainMapViewTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeView(9));
    device_ = new veld::CGLRenderDevice(6, true, true, nullptr, veld::kVendorOpenGLES3, false, false);
    device_->initThreads(nullptr, veld::kThreadModeOwned, nullptr, 0);
    devices_.SetDevice(6, device_);
    ASSERT_NE(INT_MAX, device_->addMapView(view_.Get()));
  }
  void TearDown() override {
    device_->removeMapView(9);
    device_->frameSync().MutexThreadUnlock();
    devices_.ClearDevice(6);
    ReleaseView();
  }
  // Waits until every task posted to the logic thread before ran.
  void DrainLogic() {
    veld::maptest::RunOnDevice<bool>(device_, veld::kExecutorLogical, []() { return true; });
  }
  veld::CRenderDevicesManager devices_;
  veld::CGLRenderDevice* device_ = nullptr;
};

TEST_F(MapCloudConfigMtTest, ServiceChangeReReadsOnlyTheLightAndReappliesOnTheLogicThread) {
  veld::maptest::MapLogCapture log;
  RecordingCloudConfigService service;
  service.setSection("engine_render", R"({"starCnt": 44, "light": {"enable_light": 0}})");
  vitrel::SmartPtr<veld::MapCloudConfigParam> config = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  config->setMapDataPath("/nonexistent/");
  config->initialize(true, &service);
  veld::MapCloudConfigListener listener(config.Get(), &devices_);
  ASSERT_TRUE(service.subscribe(veld::kCloudConfigSection, &listener, veld::kCloudConfigListenerTag));

  // The service calls on a thread of its own; the view's engine parameters
  // change only on the device's logic thread.
  std::thread host([&]() { service.fire("engine_render", R"({"starCnt": 5, "light": {"enable_light": 1}})"); });
  host.join();
  EXPECT_TRUE(config->isLightEnabled());
  EXPECT_EQ(44, config->starCnt);
  DrainLogic();
  EXPECT_TRUE(veld::maptest::RunOnDevice<bool>(device_, veld::kExecutorLogical,
                                               [this]() { return states()->GetBool(vitrel::kBoolStateLight); }));
  EXPECT_EQ(44, veld::maptest::RunOnDevice<int32_t>(device_, veld::kExecutorLogical,
                                                    [this]() { return states()->GetInt(vitrel::kIntStateStarCount); }));

  // Text that is not JSON changes nothing but still re-applies.
  EXPECT_TRUE(veld::maptest::RunOnDevice<bool>(device_, veld::kExecutorLogical, [this]() {
    states()->SetInt(vitrel::kIntStateStarCount, 1);
    return true;
  }));
  std::thread broken([&]() { service.fire("engine_render", "{"); });
  broken.join();
  DrainLogic();
  EXPECT_TRUE(config->isLightEnabled());
  EXPECT_EQ(44, veld::maptest::RunOnDevice<int32_t>(device_, veld::kExecutorLogical,
                                                    [this]() { return states()->GetInt(vitrel::kIntStateStarCount); }));

  // Repeated notices while the light switch is read on the logic thread.
  std::thread storm([&]() {
    for (int i = 0; i < 50; ++i) {
      service.fire("engine_render", (i % 2) != 0 ? R"({"light": {"enable_light": 1}})" : "{}");
    }
  });
  for (int i = 0; i < 50; ++i) (void)config->isLightEnabled();
  storm.join();
  DrainLogic();
  // The last notice (an odd one) turned light on.
  EXPECT_TRUE(config->isLightEnabled());
  EXPECT_TRUE(veld::maptest::RunOnDevice<bool>(device_, veld::kExecutorLogical,
                                               [this]() { return states()->GetBool(vitrel::kBoolStateLight); }));
  ASSERT_TRUE(service.unsubscribe(&listener));
}

// A queued re-apply keeps the configuration alive after the controller
// released it.
TEST_F(MapCloudConfigMtTest, QueuedReapplyOutlivesTheControllersReference) {
  veld::maptest::MapLogCapture log;
  vitrel::SmartPtr<veld::MapCloudConfigParam> config = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  config->starCnt = 77;
  // Hold the logic thread so the re-apply task waits in the queue.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::promise<void> holding;
  device_->post(
      veld::kExecutorLogical,
      [gate, &holding]() {
        holding.set_value();
        gate.wait();
      },
      nullptr);
  holding.get_future().wait();
  {
    veld::MapCloudConfigListener listener(config.Get(), &devices_);
    listener.onCloudConfigChanged("{}");
  }
  config = nullptr;  // the controller's uninitialisation
  release.set_value();
  DrainLogic();
  EXPECT_EQ(77, veld::maptest::RunOnDevice<int32_t>(device_, veld::kExecutorLogical,
                                                    [this]() { return states()->GetInt(vitrel::kIntStateStarCount); }));
}

}  // namespace
