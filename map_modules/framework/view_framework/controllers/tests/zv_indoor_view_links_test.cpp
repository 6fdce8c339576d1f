// The indoor scenes of a map view: the default document's car park and
// detailed indoor scenes are the indoor plugins' own scenes, and what they
// read of the view comes from the view (camera, states, render test,
// observer binder, render controller).
#include "map_modules/framework/view_framework/controllers/zv_indoor_view_links.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "labels/card_info/label_style_holder.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/manager/labels_manager.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/view_label_component.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/map_cloud_config_records.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/controllers/zv_indoor_label_filters.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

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
  EXPECT_EQ(static_cast<maco::IndoorCollisionService*>(framework_->GetViewControlers()->GetRenderControler()),
            links.CollisionService());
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
  veld::LabelsManager* labels = controler->GetLabelsManager();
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
    EXPECT_TRUE(labels->Filters().GetFilterList().Contains(filter.get()));
    EXPECT_EQ(maco::kIndoorLabelFilterOrder, filter->GetPriority());
    EXPECT_EQ(maco::kIndoorLabelFilterKind, filter->GetType());
    // Without a label there is nothing to take out.
    EXPECT_FALSE(filter->Filter(nullptr));
  }
  // Ordered by priority among the manager's other filters.
  const std::vector<veld::LabelFilter*>& list = labels->Filters().GetFilterList().filters();
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->GetPriority(), list[i]->GetPriority()) << i;

  // The enabled test follows the scene's show flag, one scene at a time.
  bool shown = true;
  detail->UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_TRUE(wrapped[0]->IsEnabled());
  EXPECT_FALSE(wrapped[1]->IsEnabled());
  shown = false;
  detail->UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_FALSE(wrapped[0]->IsEnabled());

  const veld::LabelFilter* first = wrapped[0].get();
  const veld::LabelFilter* second = wrapped[1].get();
  const size_t before = list.size();
  framework_->Destroy();
  EXPECT_TRUE(framework_->GetIndoorLabelFilters()->GetFilters().empty());
  if (veld::LabelsManager* after = veld::FindViewLabelsManager(render_.get())) {
    EXPECT_FALSE(after->Filters().GetFilterList().Contains(first));
    EXPECT_FALSE(after->Filters().GetFilterList().Contains(second));
    EXPECT_LE(after->Filters().GetFilterList().size(), before - 2);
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

namespace {

// The view's indoor POI labels: point labels of the view's label style
// provider that carry their building and POI, which the view's indoor
// label filters read.
TEST_F(IndoorViewLinksTest, IndoorPoiLabelsCarryTheirBuildingToTheIndoorLabelFilters) {
  constexpr uint16_t kPoiMain = 4001;
  constexpr uint16_t kPoiSub = 1;
  constexpr int32_t kPoiLevel = 18;
  constexpr uint64_t kBuilding = 0x5B0017;
  constexpr uint64_t kPoi = 1002;
  CZvIndoorPoiLabels factory(framework_.get());
  auto list = vitrel::MakeSmart<maco::StyleRecordTable>();
  list->SetId((static_cast<uint64_t>(kPoiMain) << 32) | kPoiSub);
  maco::IndoorPoiLabelRequest request;
  request.style_list = list.Get();
  request.name = "Shop 2";
  request.poi_id = kPoi;
  request.building_hash = kBuilding;
  request.style_level = kPoiLevel;
  request.world_x = 1000;
  request.world_y = 2000;
  int style_tag = 0;
  request.style_manager = reinterpret_cast<maco::StyleManager*>(&style_tag);
  EXPECT_FALSE(factory.CreateIndoorPoiLabel(request)) << "the provider has no style of the POI's key pair";

  ASSERT_NE(nullptr, framework_->GetPointLabels());
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord style;
  for (int32_t level = veld::kPointLabelMinLevel; level <= veld::kPointLabelMaxLevel; ++level)
    holder->PutRecord(level, veld::kMapCoreLabelBaseState, 0, style);
  framework_->GetPointLabels()->GetProvider()->PutStyle(maco::StyleKeyOf(kPoiMain, kPoiSub), kPoiMain, 0, holder);
  vitrel::SmartPtr<veld::BaseLabelItem> made = factory.CreateIndoorPoiLabel(request);
  ASSERT_TRUE(made);
  auto* label = dynamic_cast<CZvIndoorPoiLabel*>(made.Get());
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(maco::kIndoorPoiLabelType, label->label_type);
  EXPECT_EQ(kBuilding, label->GetBuildingId());
  EXPECT_EQ(kPoi, label->GetPoiId());
  EXPECT_EQ(static_cast<void*>(&style_tag), label->Reserved15()) << "the style data it was made from";
  EXPECT_DOUBLE_EQ(1000.0, label->world_x);
  EXPECT_DOUBLE_EQ(2000.0, label->world_y);
  factory.SetMetricCode(label, maco::kIndoorPoiMetricCode);
  EXPECT_EQ(maco::kIndoorPoiMetricCode, label->metricCode);

  // The indoor parser of the view's scenes makes its labels here, and the
  // view's indoor label filters read the building of each (0 for labels
  // made elsewhere).
  maco::SeniorIndoorScene* detail = Scene(maco::kIndoorDetailSceneType);
  ASSERT_NE(nullptr, detail);
  ASSERT_NE(nullptr, detail->IndoorSource());
  vitrel::SmartPtr<vitrel::Parser> parser = detail->IndoorSource()->CreateParser(maco::kIndoorDetailDataType);
  auto* indoor = dynamic_cast<maco::SeniorIndoorParser*>(parser.Get());
  ASSERT_NE(nullptr, indoor);
  EXPECT_NE(nullptr, dynamic_cast<CZvIndoorPoiLabels*>(indoor->Context().labels));
  ASSERT_NE(nullptr, detail->GetLabelFilter());
  EXPECT_EQ(kBuilding, detail->GetLabelFilter()->LabelBuilding(label));
  auto other = vitrel::MakeSmart<veld::PointLabelItem>();
  EXPECT_EQ(0u, detail->GetLabelFilter()->LabelBuilding(other.Get()));
}

}  // namespace

namespace {

// The car park manager reads the cloud configuration's indoor parking table
// through the links, by map-state key; a new configuration replaces it.
TEST_F(IndoorViewLinksTest, ParkingConfigIsTheCloudIndoorParkingTable) {
  CZvIndoorViewLinks links(framework_.get());
  CZvMapUserParameter* user = framework_->GetUserParameter();
  ASSERT_NE(nullptr, user);
  user->GetCloudRecords().SetCloudSections(nullptr);
  EXPECT_EQ(nullptr, links.ParkingConfig(0)) << "no cloud configuration";

  auto sections = std::make_shared<veld::CloudViewSections>();
  veld::CloudIndoorParking parking;
  parking.enable = true;
  parking.showDefault = true;
  parking.cullMode = 1;
  parking.showLevel = 16;
  parking.showList = {"P0042"};
  const int32_t key = veld::MapModeTimeStateKey(0, 1, 3);
  sections->indoorParking[key] = parking;
  user->GetCloudRecords().SetCloudSections(sections);
  const maco::IndoorParkingConfigEntry* entry = links.ParkingConfig(key);
  ASSERT_NE(nullptr, entry);
  EXPECT_TRUE(entry->enable);
  EXPECT_TRUE(entry->show_default);
  EXPECT_EQ(1, entry->cull_mode);
  EXPECT_EQ(16, entry->show_level);
  EXPECT_EQ(std::vector<std::string>({"P0042"}), entry->show_list);
  EXPECT_EQ(nullptr, links.ParkingConfig(veld::MapModeTimeStateKey(0, 0, 3))) << "another map state";

  auto replaced = std::make_shared<veld::CloudViewSections>();
  user->GetCloudRecords().SetCloudSections(replaced);
  EXPECT_EQ(nullptr, links.ParkingConfig(key)) << "the new configuration has no entry";
}

// The indoor display switches follow the cloud configuration's senior
// indoor switches in the view's map mode and state.
TEST_F(IndoorViewLinksTest, DisplaySwitchesFollowTheCloudSwitchesInTheMapModeAndState) {
  CZvIndoorViewLinks links(framework_.get());
  CZvMapUserParameter* user = framework_->GetUserParameter();
  vitrel::StateMachine* states = render_->GetStateMachine();
  user->GetCloudRecords().SetCloudSections(nullptr);
  EXPECT_TRUE(links.DisplaySwitchOn(maco::kIndoorDisplaySwitchA)) << "no cloud configuration";

  auto sections = std::make_shared<veld::CloudViewSections>();
  sections->seniorIndoor.boutique.models = {0, 2};
  sections->seniorIndoor.boutique.states = {0, 3};
  sections->seniorIndoor.generalize.models = {0};
  sections->seniorIndoor.generalize.states = {0};
  sections->seniorIndoor.generalize.building = false;
  user->GetCloudRecords().SetCloudSections(sections);
  struct Case {
    int32_t mode;
    int32_t state;
    bool a;
  };
  for (const Case& c : {Case{0, 0, true}, Case{2, 3, true}, Case{1, 0, false}, Case{0, 2, false}}) {
    states->SetInt(vitrel::kIntStateMapMode, c.mode);
    states->SetInt(vitrel::kIntStateMapState, c.state);
    EXPECT_EQ(c.a, links.DisplaySwitchOn(maco::kIndoorDisplaySwitchA)) << c.mode << "/" << c.state;
    EXPECT_FALSE(links.DisplaySwitchOn(maco::kIndoorDisplaySwitchB)) << "a switch that shows no buildings";
  }
}

}  // namespace
