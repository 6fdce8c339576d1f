// The map status report read on a reporting thread while the view's logic
// and render threads publish its status record: every report is one whole
// publication of each part, and a view that has not published gives only
// its id and validity.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_status.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "platform/tests/wait_until.h"
#include "qtk/dyobj.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

constexpr int32_t kStatusMtEngine = 7;
constexpr int32_t kStatusMtDevice = 3;
constexpr int kStatusMtFrames = 400;

class MapControllerStatusMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.initialize(MapEnv()));
    base_ = maptest::MakeTestView(maptest::SameThreadViewInit(kStatusMtEngine, kStatusMtDevice, 40, 30), &resources_);
    view_ = &base_->getMapView();
    states_ = base_->GetFramework()->GetStateMachine();
  }
  void TearDown() override {
    base_ = nullptr;
    controller_.unInitialize();
  }

  qtk::dyobj::Dyobj Report(std::string* text) {
    EXPECT_TRUE(getMapStatus(&controller_, view_, text));
    qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
    EXPECT_TRUE(root.ParseJson(text->c_str())) << *text;
    return root;
  }

  CZvOrvoController controller_;
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> base_;
  CMapView* view_ = nullptr;
  vitrel::StateMachine* states_ = nullptr;
};

TEST_F(MapControllerStatusMtTest, AViewWithoutARecordGivesOnlyItsIdAndValidity) {
  std::string text;
  EXPECT_FALSE(getMapStatus(&controller_, view_, nullptr));
  qtk::dyobj::Dyobj root = Report(&text);
  ASSERT_EQ(1, root.GetMember("devices").Size()) << text;
  qtk::dyobj::Dyobj device = root.GetMember("devices").At(0);
  EXPECT_EQ(kStatusMtDevice, device.GetMember("id").getInt());
  ASSERT_EQ(1, device.GetMember("views").Size());
  qtk::dyobj::Dyobj view = device.GetMember("views").At(0);
  EXPECT_EQ(kStatusMtEngine, view.GetMember("id").getInt());
  EXPECT_TRUE(view.HasMember("valid"));
  EXPECT_FALSE(view.HasMember("zoom")) << text;
  EXPECT_FALSE(device.HasMember("rs_init")) << text;
  EXPECT_FALSE(device.HasMember("frame")) << text;
  // The device is not in the registry: no EGL members, but the render
  // operator's.
  EXPECT_FALSE(device.HasMember("eglerror"));
  EXPECT_TRUE(device.HasMember("renderpause"));
}

TEST_F(MapControllerStatusMtTest, ReportsOnAnotherThreadSeeWholePublications) {
  std::atomic<bool> done{false};
  std::atomic<int> reports{0};
  std::atomic<int> torn{0};
  // The logic thread: frame n shows POIs on odd frames and reports the
  // network type n; one record never mixes two frames.
  std::thread logic([&]() {
    for (int n = 0; n < kStatusMtFrames; ++n) {
      states_->SetBool(vitrel::kBoolStatePoi, (n & 1) != 0);
      states_->SetInt(vitrel::kIntStateNetworkType, n);
      view_->parts().frameStep.getStatusBoard().publishLogic(*view_);
    }
  });
  std::thread render([&]() {
    for (int n = 0; n < kStatusMtFrames; ++n) {
      view_->parts().frameStep.getStatusBoard().publishRender(*view_, (n & 1) != 0);
    }
  });
  std::thread reporter([&]() {
    while (!done.load()) {
      std::string text;
      EXPECT_TRUE(getMapStatus(&controller_, view_, &text));
      qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
      if (!root.ParseJson(text.c_str())) {
        ++torn;
        continue;
      }
      qtk::dyobj::Dyobj device = root.GetMember("devices").At(0);
      qtk::dyobj::Dyobj view = device.GetMember("views").At(0);
      if (!view.HasMember("network")) {
        // Not published yet: neither part shows.
        if (device.HasMember("rs_init")) ++torn;
        continue;
      }
      const int64_t network = view.GetMember("network").getInt();
      if (view.GetMember("poi_show").IsTrue() != ((network & 1) != 0)) ++torn;
      if (!device.HasMember("rs_init") || !device.HasMember("frame")) ++torn;
      ++reports;
    }
  });
  logic.join();
  render.join();
  // At least one report after the last publication.
  engine_test::WaitUntil([&] { return reports.load() != 0; });
  done.store(true);
  reporter.join();
  EXPECT_EQ(0, torn.load());

  std::string text;
  qtk::dyobj::Dyobj device = Report(&text).GetMember("devices").At(0);
  qtk::dyobj::Dyobj view = device.GetMember("views").At(0);
  EXPECT_EQ(kStatusMtFrames - 1, view.GetMember("network").getInt()) << text;
  EXPECT_EQ((kStatusMtFrames - 1) % 2 == 1, view.GetMember("poi_show").IsTrue());
  EXPECT_EQ((kStatusMtFrames - 1) % 2 == 1, view.GetMember("enter_fbo").IsTrue()) << "the last render's target";
  EXPECT_EQ(40, view.GetMember("viewport").GetMember("width").getInt());
  EXPECT_EQ(30, view.GetMember("viewport").GetMember("height").getInt());
  // Members in their order: the view's record inside "views", then the
  // device's record members after "views".
  const char* order[] = {"\"id\"",        "\"renderpause\"", "\"views\"",    "\"valid\"",    "\"stateProcessMap\"",
                         "\"enter_fbo\"", "\"zoom\"",        "\"mapbound\"", "\"viewport\"", "\"effect\"",
                         "\"rs_init\"",   "\"frame\""};
  size_t at = 0;
  for (const char* key : order) {
    const size_t found = text.find(key, at);
    ASSERT_NE(std::string::npos, found) << key << " after " << at << " in " << text;
    at = found;
  }
}

}  // namespace
}  // namespace veld
