// The indoor scenes of a map view: the default document's car park and
// detailed indoor scenes are the indoor plugins' own scenes, and what they
// read of the view comes from the view (camera, states, render test,
// observer binder, render controller).
#include "map_modules/framework/view_framework/zv_indoor_view_links.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/senior_indoor_scene.h"
#include "map_modules/framework/camera/zv_camera_control_set.h"
#include "map_modules/framework/camera/zv_map_camera_control.h"
#include "map_modules/framework/view_framework/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/zv_indoor_label_filters.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scene_manager.h"

namespace {

class IndoorViewLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fw_indoor_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    start_.engineId = 31;
    framework_.reset(new CZvOrvoFramework(start_, dir_, render_.get(), nullptr));
    framework_->Create();
    framework_->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  }
  void TearDown() override {
    framework_.reset();
    render_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }
  maco::SeniorIndoorScene* Scene(int32_t id) {
    return dynamic_cast<maco::SeniorIndoorScene*>(render_->GetSceneManager()->FindScene(id).Get());
  }
  CZvMapCameraControl* Camera() { return framework_->GetUserParameter()->getCameraControlSet()->current(); }

  std::string dir_;
  std::unique_ptr<vitrel::Framework> render_;
  CZvFrameworkStartParam start_;
  std::unique_ptr<CZvOrvoFramework> framework_;
};

TEST_F(IndoorViewLinksTest, TheDefaultDocumentGetsBothIndoorScenesOfTheIndoorPlugins) {
  maco::SeniorIndoorScene* detail = Scene(maco::kIndoorDetailSceneType);
  maco::SeniorIndoorScene* parking = Scene(maco::kIndoorParkingSceneType);
  ASSERT_NE(nullptr, detail);
  ASSERT_NE(nullptr, parking);
  EXPECT_NE(nullptr, dynamic_cast<maco::IndoorParkingScene*>(parking));
  EXPECT_EQ(nullptr, dynamic_cast<maco::IndoorParkingScene*>(detail));
  EXPECT_EQ(maco::kIndoorDetailSceneType, detail->SceneTypeCode());
  EXPECT_EQ(maco::kIndoorParkingSceneType, parking->SceneTypeCode());
  // Both made their managers and reach the view's binder and states.
  for (maco::SeniorIndoorScene* scene : {detail, parking}) {
    EXPECT_NE(nullptr, scene->GetManager());
    EXPECT_EQ(static_cast<maco::IndoorObserver*>(framework_->GetBinders()->GetObserverBinder()), scene->Observer());
    ASSERT_NE(nullptr, scene->Observer());
    EXPECT_EQ(render_->GetStateMachine(), scene->States());
  }
}

TEST_F(IndoorViewLinksTest, TheLinksReadTheViewsCameraAndServices) {
  CZvMapCameraControl* camera = Camera();
  ASSERT_NE(nullptr, camera);
  camera->setWindowSize(256, 256, 1.0f);
  camera->setViewport(0, 0, 256, 256, 1.0f);
  const double cx = 221000000.0;
  const double cy = 101000000.0;
  camera->setCenter(vitrel::Vector3d(cx, cy, 0.0), 18.0f);
  camera->setPitch(0.0f);
  camera->recalculate();

  CZvIndoorViewLinks links(framework_.get());
  maco::SeniorIndoorScene* detail = Scene(maco::kIndoorDetailSceneType);
  ASSERT_NE(nullptr, detail);
  // The scene answers through the view's links.
  EXPECT_FLOAT_EQ(18.0f, detail->CameraZoom());
  EXPECT_FLOAT_EQ(18.0f, links.CameraZoom());

  double x = 0.0;
  double y = 0.0;
  ASSERT_TRUE(detail->CameraTarget(&x, &y));
  EXPECT_DOUBLE_EQ(cx, x);
  EXPECT_DOUBLE_EQ(cy, y);
  // Looking straight down, the viewport's centre is the target.
  ASSERT_TRUE(detail->ViewportCentre(&x, &y));
  EXPECT_NEAR(cx, x, 2.0);
  EXPECT_NEAR(cy, y, 2.0);
  double rect[4] = {0.0, 0.0, 0.0, 0.0};
  ASSERT_TRUE(detail->ViewRect(rect));
  EXPECT_LT(rect[0], cx);
  EXPECT_LT(rect[1], cy);
  EXPECT_GT(rect[2], cx);
  EXPECT_GT(rect[3], cy);
  // The top left corner lies at the rectangle's west and north edges.
  ASSERT_TRUE(detail->ScreenToWorld(0.0, 0.0, &x, &y));
  EXPECT_NEAR(rect[0], x, 2.0);
  EXPECT_NEAR(rect[1], y, 2.0);

  // The render test is the user parameters' indoor visibility.
  CZvMapUserParameter* user = framework_->GetUserParameter();
  for (int32_t flag : {0, 2}) {
    EXPECT_EQ(user->IsIndoorVisible(static_cast<uint32_t>(flag)), links.RenderTest(flag)) << flag;
  }
  // The render controller stands for the collision service; without a
  // data manager the view has no requester; no mode has a car park entry.
  EXPECT_EQ(static_cast<maco::IndoorCollisionService*>(framework_->GetRenderControler()), links.CollisionService());
  EXPECT_NE(nullptr, links.CollisionService());
  EXPECT_EQ(nullptr, links.Requester());
  EXPECT_EQ(nullptr, links.ParkingConfig(0));
  EXPECT_EQ(nullptr, detail->Requester());
}

// Both indoor scenes' label filters are in the labels manager's list, each
// wrapped at its order and kind, enabled while its scene is shown; Destroy
// takes them off the list again.
TEST_F(IndoorViewLinksTest, TheLabelsManagerRunsBothIndoorLabelFilters) {
  CZvLabelControler* controler = framework_->GetViewControlers()->GetLabelControler();
  ASSERT_NE(nullptr, controler);
  LabelsManager* labels = controler->GetLabelsManager();
  ASSERT_NE(nullptr, labels);
  maco::SeniorIndoorScene* detail = Scene(maco::kIndoorDetailSceneType);
  maco::SeniorIndoorScene* parking = Scene(maco::kIndoorParkingSceneType);
  ASSERT_NE(nullptr, detail);
  ASSERT_NE(nullptr, parking);

  ASSERT_NE(nullptr, framework_->GetIndoorLabelFilters());
  const auto& wrapped = framework_->GetIndoorLabelFilters()->GetFilters();
  ASSERT_EQ(2u, wrapped.size());
  EXPECT_EQ(detail->GetLabelFilter(), wrapped[0]->GetIndoorFilter());
  EXPECT_EQ(parking->GetLabelFilter(), wrapped[1]->GetIndoorFilter());
  for (const auto& filter : wrapped) {
    EXPECT_TRUE(labels->GetFilterList().Contains(filter.get()));
    EXPECT_EQ(maco::kIndoorLabelFilterOrder, filter->GetPriority());
    EXPECT_EQ(maco::kIndoorLabelFilterKind, filter->GetType());
    // Without a label there is nothing to take out.
    EXPECT_FALSE(filter->Filter(nullptr));
  }
  // Ordered by priority among the manager's other filters.
  const std::vector<LabelFilter*>& list = labels->GetFilterList().filters();
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->GetPriority(), list[i]->GetPriority()) << i;

  // The enabled test follows the scene's show flag, one scene at a time.
  bool shown = true;
  detail->UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_TRUE(wrapped[0]->IsEnabled());
  EXPECT_FALSE(wrapped[1]->IsEnabled());
  shown = false;
  detail->UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_FALSE(wrapped[0]->IsEnabled());

  const LabelFilter* first = wrapped[0].get();
  const LabelFilter* second = wrapped[1].get();
  const size_t before = list.size();
  framework_->Destroy();
  EXPECT_TRUE(framework_->GetIndoorLabelFilters()->GetFilters().empty());
  if (LabelsManager* after = FindViewLabelsManager(render_.get())) {
    EXPECT_FALSE(after->GetFilterList().Contains(first));
    EXPECT_FALSE(after->GetFilterList().Contains(second));
    EXPECT_LE(after->GetFilterList().size(), before - 2);
  }
}

// The render framework may keep the scenes longer than the view framework:
// links that go first let go of their scenes, which then answer as scenes
// without a view; a scene that goes first leaves the links.
TEST_F(IndoorViewLinksTest, LinksThatGoFirstLetGoOfTheirScenes) {
  for (bool linksFirst : {true, false}) {
    SCOPED_TRACE(linksFirst);
    auto links = std::make_unique<CZvIndoorViewLinks>(framework_.get());
    auto scene = std::make_unique<maco::IndoorParkingScene>(links.get());
    ASSERT_TRUE(scene->Initialize(nullptr));
    EXPECT_EQ(render_->GetStateMachine(), scene->States());
    if (linksFirst) {
      links.reset();
      EXPECT_EQ(nullptr, scene->States());
      EXPECT_EQ(nullptr, scene->Observer());
      EXPECT_EQ(nullptr, scene->GetManager()->Scene());
      double x = 0.0;
      double y = 0.0;
      EXPECT_FALSE(scene->CameraTarget(&x, &y));
      scene.reset();
      // The car park manager left the state tables: a later change reaches
      // nothing.
      render_->GetStateMachine()->SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
      render_->GetStateMachine()->SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeView);
    } else {
      scene.reset();
      links.reset();
    }
  }
}

}  // namespace
