// A view made with a waiting performance configuration learns the cloud
// shader states the light settings read (only the views that apply
// schedules ask for the package's readiness), and every application of a
// performance or cloud configuration asks for the cloud shader package.
#include <gtest/gtest.h>

#include <string>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "techniques/cloud_shader_registry.h"

namespace veld {
namespace {

class LightShaderController : public CZvOrvoController {
 protected:
  bool SetConfigTable(CMapView*, const std::string&) override { return true; }
  bool SetGlobalConfigTable(CMapView*, int32_t, const std::string&) override { return true; }
};

class MapControllerLightShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    ASSERT_EQ(0, controller_.createDevice(DeviceCreateParam()));
    device_ = controller_.getDevicesManager().GetDevice(0);
    ASSERT_NE(nullptr, device_.Get());
  }
  void TearDown() override {
    device_ = nullptr;
    controller_.unInitialize();
  }
  vitrel::SmartPtr<CMapView> Make(int32_t engineId, bool mainView) {
    MapViewCreateParam param;
    param.engineId = engineId;
    param.width = param.screenWidth = 64;
    param.height = param.screenHeight = 48;
    param.configTableName = "config_1";
    param.mainView = mainView;
    EXPECT_EQ(static_cast<uint32_t>(engineId), controller_.createMapView(nullptr, nullptr, 0, param, nullptr));
    return device_->views().findMapView(engineId);
  }
  void Schedule(const char* message) { controller_.perf().getPerfScheduleWrapper()->OnPerfSchedule(0, message); }

  maptest::MapLogCapture log_;
  LightShaderController controller_;
  RenderDeviceWrap device_;
};

TEST_F(MapControllerLightShaderTest, ANewViewLearnsTheCloudShaderStatesAndAsksForThePackage) {
  // The registry never enables itself, so neither state is set and the
  // light settings are not held back by them.
  ASSERT_FALSE(vitrel::CloudShaderResourceRegistry::Instance().IsEnabled());
  Schedule(R"({"actionGroup":"middle","actionId":7,"actionName":"level_2","mapviewid":1})");
  vitrel::SmartPtr<CMapView> main = Make(1, true);
  ASSERT_NE(nullptr, main.Get());
  EXPECT_EQ(1, log_.Count("isCloudShaderResReady start"));
  // Once for the view's cloud configuration, once for its performance one.
  EXPECT_EQ(2, log_.Count("triggerCloudShaderResDownload lightbundle"));
  EXPECT_FALSE(main->getStateMachine()->GetBool(vitrel::kBoolStateLightShaderSwitch));
  EXPECT_FALSE(main->getStateMachine()->GetBool(vitrel::kBoolStateCloudShaderReady));
  EXPECT_TRUE(log_.Contains("lightShaderEnable=0, cloudShaderReady=0"));

  // A second view that applies no schedules of its own does not ask for
  // the package's readiness, but its applications ask for the package.
  Schedule(R"({"actionGroup":"middle","actionId":8,"actionName":"level_2","mapviewid":2})");
  vitrel::SmartPtr<CMapView> other = Make(2, false);
  ASSERT_NE(nullptr, other.Get());
  EXPECT_EQ(1, log_.Count("isCloudShaderResReady start"));
  EXPECT_EQ(4, log_.Count("triggerCloudShaderResDownload lightbundle"));
}

}  // namespace
}  // namespace veld
