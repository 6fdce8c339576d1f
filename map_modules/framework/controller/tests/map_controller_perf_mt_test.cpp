// The performance schedule in the logic frame of a device with its own
// threads: a message delivered on the scheduler's thread reaches the main
// map in the device's next logic frame.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

class CtrlPerfMtController : public CZvOrvoController {
 protected:
  bool SetConfigTable(CMapView*, const std::string&) override { return true; }
  bool SetGlobalConfigTable(CMapView*, int32_t, const std::string&) override { return true; }
};

class CtrlPerfMtCenter : public orvo_app::IPerfSchedule {
 public:
  void OnPerfScheduleDone(int32_t actionId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back(actionId);
  }
  std::vector<int32_t> Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> done_;
};

TEST(MapControllerPerfMtTest, AScheduleFromTheSchedulersThreadReachesTheMainMapInTheNextLogicFrame) {
  maptest::MapLogCapture log;
  CtrlPerfMtController controller;
  CtrlPerfMtCenter center;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  controller.setPerfScheduleCenter(&center);
  ASSERT_EQ(0, controller.createDevice(DeviceCreateParam()));
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(0);
  ASSERT_NE(nullptr, device.Get());
  MapViewCreateParam param;
  param.width = param.screenWidth = 64;
  param.height = param.screenHeight = 48;
  param.configTableName = "config_1";
  param.mainView = true;
  const uint32_t engine = controller.createMapView(nullptr, nullptr, 0, param, nullptr);
  ASSERT_NE(0u, engine);
  vitrel::SmartPtr<CMapView> view = device->views().findMapView(static_cast<int32_t>(engine));
  ASSERT_NE(nullptr, view.Get());

  const std::string message =
      R"({"actionGroup":"middle","actionId":7,"actionName":"level_2","mapviewid":)" + std::to_string(engine) + "}";
  std::thread scheduler(
      [&controller, &message]() { controller.getPerfScheduleWrapper()->OnPerfSchedule(0, message.c_str()); });
  scheduler.join();
  const int32_t level = maptest::RunOnDevice<int32_t>(device.Get(), kExecutorLogical, [&controller, &view]() {
    controller.doLogicalFunction(0);
    return view->getStateMachine()->GetInt(vitrel::kIntStatePerfLevel);
  });
  EXPECT_EQ(1, level);
  EXPECT_EQ(std::vector<int32_t>{7}, center.Done());

  view = nullptr;
  device = nullptr;
  EXPECT_TRUE(controller.destroyMapView(engine));
  EXPECT_TRUE(controller.destroyDevice(0));
  controller.unInitialize();
}

}  // namespace
}  // namespace veld
