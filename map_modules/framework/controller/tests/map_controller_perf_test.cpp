// The performance schedule between the map controller and its views: the
// configuration a new view takes with its grade, and the one the logic frame
// routes to the views of the device that holds the main map, with its level
// and the completion the scheduler hears of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

// Every configuration table loads.
class CtrlPerfController : public CZvOrvoController {
 protected:
  bool SetConfigTable(CMapView*, const std::string&) override { return true; }
  bool SetGlobalConfigTable(CMapView*, int32_t, const std::string&) override { return true; }
};

// The scheduler's side. Completions may come from the device's own logic
// frames as well as from the frames a test runs, so they are kept under a
// lock and a test waits for the list it expects (bounded).
class CtrlPerfCenter : public orvo_app::IPerfSchedule {
 public:
  void OnPerfScheduleDone(int32_t actionId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back(actionId);
    changed_.notify_all();
  }
  std::vector<int32_t> Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  // The completions once they are `expected`, or as they stand after 10 s.
  std::vector<int32_t> Await(const std::vector<int32_t>& expected) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done_ == expected; });
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int32_t> done_;
};

class MapControllerPerfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    ASSERT_EQ(0, controller_.createDevice(DeviceCreateParam()));
    device_ = controller_.getDevicesManager().GetDevice(0);
    ASSERT_NE(nullptr, device_.Get());
    controller_.perf().setPerfScheduleCenter(&center_);
  }
  void TearDown() override {
    device_ = nullptr;
    controller_.unInitialize();
  }

  vitrel::SmartPtr<CMapView> View(int32_t engineId, bool mainView, int32_t renderMode = 0) {
    MapViewCreateParam param;
    param.engineId = engineId;
    param.renderMode = renderMode;
    param.width = param.screenWidth = 64;
    param.height = param.screenHeight = 48;
    param.configTableName = "config_1";
    param.mainView = mainView;
    EXPECT_EQ(static_cast<uint32_t>(engineId), controller_.createMapView(nullptr, nullptr, 0, param, nullptr));
    vitrel::SmartPtr<CMapView> view = device_->views().findMapView(engineId);
    // The render step sets the view up on the GL thread; only then does the
    // logic frame route schedules to it.
    maptest::RunOnGL<bool>(device_.Get(), [this]() {
      controller_.frameLoop().doRenderASync(0);
      return true;
    });
    EXPECT_TRUE(view != nullptr && view->parts().resources.isReady());
    return view;
  }
  void Schedule(const char* message) { controller_.perf().getPerfScheduleWrapper()->OnPerfSchedule(0, message); }

  maptest::MapLogCapture log_;
  CtrlPerfController controller_;
  CtrlPerfCenter center_;
  RenderDeviceWrap device_;
};

TEST_F(MapControllerPerfTest, TheNextFrameGivesTheMainMapItsLevelAndTheSchedulerItsCompletion) {
  vitrel::SmartPtr<CMapView> main = View(1, true);
  ASSERT_NE(nullptr, main.Get());
  vitrel::StateMachine* states = main->getStateMachine();
  // The id 0 of a message without "mapviewid" is the engine id of no view
  // here; store it under the main map's id.
  Schedule(R"({"actionGroup":"middle","actionId":7,"actionName":"level_2","mapviewid":1})");
  EXPECT_TRUE(center_.Done().empty());
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(1, states->GetInt(vitrel::kIntStatePerfLevel));
  EXPECT_EQ(std::vector<int32_t>{7}, center_.Await(std::vector<int32_t>{7}));
  // The view applied document 4.
  EXPECT_EQ(35, states->GetInt(vitrel::kIntStateMaxFps));
  EXPECT_TRUE(states->GetBool(vitrel::kBoolStatePerfConfigArrived));
  EXPECT_EQ(0, states->GetInt(vitrel::kIntStateLowMemory));
  EXPECT_TRUE(log_.Contains("perf schedule module=map, type=dynamic, group=middle, id=7, name=level_2"));
  // Taken once: the next frame has nothing new.
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(std::vector<int32_t>{7}, center_.Await(std::vector<int32_t>{7}));

  // A message with action id 0 is never stored, so never routed.
  Schedule(R"({"actionGroup":"low","actionId":0,"actionName":"level_3","mapviewid":1})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(1, states->GetInt(vitrel::kIntStatePerfLevel));
  EXPECT_EQ(std::vector<int32_t>{7}, center_.Await(std::vector<int32_t>{7}));

  // "lowmemory" of the low grade's third level reaches integer 18.
  Schedule(R"({"actionGroup":"low","actionId":9,"actionName":"level_3","mapviewid":1})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(2, states->GetInt(vitrel::kIntStatePerfLevel));
  EXPECT_EQ(1, states->GetInt(vitrel::kIntStateLowMemory));
  EXPECT_EQ((std::vector<int32_t>{7, 9}), center_.Await(std::vector<int32_t>{7, 9}));
}

TEST_F(MapControllerPerfTest, AViewMadeLaterTakesTheStoredConfigurationWithItsGrade) {
  Schedule(R"({"actionGroup":"middle","actionId":7,"actionName":"level_2"})");
  vitrel::SmartPtr<CMapView> later = View(3, false);
  ASSERT_NE(nullptr, later.Get());
  EXPECT_EQ(kPerfGradeMiddle, later->getStateMachine()->GetInt(vitrel::kIntStatePerfGrade));
  EXPECT_EQ("device_grade_middle3", later->getFramework()->GetUserParameter()->GetViewTexts().GetDeviceGrade());
  EXPECT_EQ(35, later->getStateMachine()->GetInt(vitrel::kIntStateMaxFps));
  EXPECT_EQ(std::vector<int32_t>{7}, center_.Await(std::vector<int32_t>{7}));
}

TEST_F(MapControllerPerfTest, OnlyADeviceWithTheMainMapRoutesAndOnlyTheMainMapApplies) {
  vitrel::SmartPtr<CMapView> side = View(2, false);
  ASSERT_NE(nullptr, side.Get());
  Schedule(R"({"actionGroup":"high","actionId":4,"actionName":"level_3","mapviewid":2})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(0, side->getStateMachine()->GetInt(vitrel::kIntStatePerfLevel));
  EXPECT_TRUE(center_.Done().empty());

  // With the main map on the device the other view takes its level but
  // does not apply the configuration.
  ASSERT_NE(nullptr, View(1, true).Get());
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(2, side->getStateMachine()->GetInt(vitrel::kIntStatePerfLevel));
  EXPECT_FALSE(side->getStateMachine()->GetBool(vitrel::kBoolStatePerfConfigArrived));
  EXPECT_TRUE(center_.Done().empty());
}

// What a view made of a schedule: its level, whether it applied one, and
// the frame rate of the configuration it applied.
struct CtrlPerfViewOutcome {
  int32_t level;
  bool applied;
  int32_t fps;
  bool operator==(const CtrlPerfViewOutcome& o) const {
    return level == o.level && applied == o.applied && fps == o.fps;
  }
};

std::ostream& operator<<(std::ostream& os, const CtrlPerfViewOutcome& o) {
  return os << "{level " << o.level << ", applied " << o.applied << ", fps " << o.fps << "}";
}

CtrlPerfViewOutcome CtrlPerfOutcomeOf(CMapView* view) {
  vitrel::StateMachine* states = view->getStateMachine();
  return {states->GetInt(vitrel::kIntStatePerfLevel), states->GetBool(vitrel::kBoolStatePerfConfigArrived),
          states->GetInt(vitrel::kIntStateMaxFps)};
}

TEST_F(MapControllerPerfTest, ASchedulesViewOnTheDeviceTakesItAndOneNamingNoViewGoesToTheMainMap) {
  vitrel::SmartPtr<CMapView> main = View(1, true);
  vitrel::SmartPtr<CMapView> car = View(2, false, 2);
  vitrel::SmartPtr<CMapView> side = View(3, false);
  ASSERT_NE(nullptr, main.Get());
  ASSERT_NE(nullptr, car.Get());
  ASSERT_NE(nullptr, side.Get());
  const CtrlPerfViewOutcome untouched = CtrlPerfOutcomeOf(side.Get());

  // The car display takes its level; without its light (boolean 288, on
  // by default) it does not apply the configuration.
  car->getStateMachine()->SetBool(vitrel::kBoolStateCarplayLight, false);
  Schedule(R"({"actionGroup":"middle","actionId":11,"actionName":"level_2","mapviewid":2})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(1, CtrlPerfOutcomeOf(car.Get()).level);
  EXPECT_FALSE(CtrlPerfOutcomeOf(car.Get()).applied);
  EXPECT_TRUE(center_.Done().empty());
  // With it on, the next schedule for it is applied there alone.
  car->getStateMachine()->SetBool(vitrel::kBoolStateCarplayLight, true);
  Schedule(R"({"actionGroup":"middle","actionId":12,"actionName":"level_2","mapviewid":2})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ((CtrlPerfViewOutcome{1, true, 35}), CtrlPerfOutcomeOf(car.Get()));
  EXPECT_EQ(untouched, CtrlPerfOutcomeOf(main.Get()));
  EXPECT_EQ(std::vector<int32_t>{12}, center_.Await(std::vector<int32_t>{12}));

  // A schedule naming no view reaches the main map in the next frame, and
  // only it; a later frame has nothing new.
  Schedule(R"({"actionGroup":"low","actionId":13,"actionName":"level_3"})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(2, CtrlPerfOutcomeOf(main.Get()).level);
  EXPECT_TRUE(CtrlPerfOutcomeOf(main.Get()).applied);
  EXPECT_EQ(1, CtrlPerfOutcomeOf(car.Get()).level);
  EXPECT_EQ(untouched, CtrlPerfOutcomeOf(side.Get()));
  EXPECT_EQ((std::vector<int32_t>{12, 13}), center_.Await(std::vector<int32_t>{12, 13}));

  // A plain view that is named takes the level but applies nothing.
  Schedule(R"({"actionGroup":"high","actionId":14,"actionName":"level_3","mapviewid":3})");
  controller_.perf().ProcessPerfSchedule(device_.Get());
  EXPECT_EQ(2, CtrlPerfOutcomeOf(side.Get()).level);
  EXPECT_FALSE(CtrlPerfOutcomeOf(side.Get()).applied);
  EXPECT_EQ((std::vector<int32_t>{12, 13}), center_.Await(std::vector<int32_t>{12, 13}));
}

}  // namespace
}  // namespace veld
