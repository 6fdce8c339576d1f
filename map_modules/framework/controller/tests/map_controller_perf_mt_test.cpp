// The performance schedule in the logic frame of a device with its own
// threads: messages delivered on the scheduler's thread reach the views
// they name (the main map when they name none) in the device's next logic
// frame.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(MapControllerPerfMtTest, SchedulesFromTheSchedulersThreadReachTheirViewsInTheNextLogicFrame) {
  maptest::MapLogCapture log;
  CtrlPerfMtController controller;
  CtrlPerfMtCenter center;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  controller.perf().setPerfScheduleCenter(&center);
  ASSERT_EQ(0, controller.createDevice(DeviceCreateParam()));
  RenderDeviceWrap device = controller.getDevicesManager().GetDevice(0);
  ASSERT_NE(nullptr, device.Get());
  // The main map and a car display on the same device.
  MapViewCreateParam param;
  param.width = param.screenWidth = 64;
  param.height = param.screenHeight = 48;
  param.configTableName = "config_1";
  param.mainView = true;
  const uint32_t engine = controller.createMapView(nullptr, nullptr, 0, param, nullptr);
  ASSERT_NE(0u, engine);
  param.mainView = false;
  param.renderMode = 2;
  const uint32_t carEngine = controller.createMapView(nullptr, nullptr, 0, param, nullptr);
  ASSERT_NE(0u, carEngine);
  vitrel::SmartPtr<CMapView> view = device->views().findMapView(static_cast<int32_t>(engine));
  vitrel::SmartPtr<CMapView> car = device->views().findMapView(static_cast<int32_t>(carEngine));
  ASSERT_NE(nullptr, view.Get());
  ASSERT_NE(nullptr, car.Get());
  // The render step sets both views up on the GL thread; the logic frame
  // routes schedules only to views that are set up.
  maptest::RunOnGL<bool>(device.Get(), [&controller]() {
    controller.frameLoop().doRenderASync(0);
    return true;
  });
  ASSERT_TRUE(view->parts().resources.isReady());
  ASSERT_TRUE(car->parts().resources.isReady());

  // One schedule names no view, one names the car display.
  const std::string toMain = R"({"actionGroup":"middle","actionId":7,"actionName":"level_2"})";
  const std::string toCar =
      R"({"actionGroup":"low","actionId":8,"actionName":"level_3","mapviewid":)" + std::to_string(carEngine) + "}";
  std::thread scheduler([&controller, &toMain, &toCar]() {
    controller.perf().getPerfScheduleWrapper()->OnPerfSchedule(0, toMain.c_str());
    controller.perf().getPerfScheduleWrapper()->OnPerfSchedule(0, toCar.c_str());
  });
  scheduler.join();
  const std::vector<int32_t> levels =
      maptest::RunOnDevice<std::vector<int32_t>>(device.Get(), kExecutorLogical, [&controller, &view, &car]() {
        car->getStateMachine()->SetBool(vitrel::kBoolStateCarplayLight, true);
        controller.frameLoop().doLogicalFunction(0);
        return std::vector<int32_t>{view->getStateMachine()->GetInt(vitrel::kIntStatePerfLevel),
                                    car->getStateMachine()->GetInt(vitrel::kIntStatePerfLevel)};
      });
  EXPECT_EQ((std::vector<int32_t>{1, 2}), levels);
  std::vector<int32_t> done = center.Done();
  std::sort(done.begin(), done.end());
  EXPECT_EQ((std::vector<int32_t>{7, 8}), done);

  view = nullptr;
  car = nullptr;
  device = nullptr;
  EXPECT_TRUE(controller.destroyMapView(carEngine));
  EXPECT_TRUE(controller.destroyMapView(engine));
  EXPECT_TRUE(controller.destroyDevice(0));
  controller.unInitialize();
}

}  // namespace
}  // namespace veld
