#include "labels/scene/label_scene_host.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/point/point_card_screen.h"
#include "labels/point/point_label_item.h"
#include "labels/point/view_label_component.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_highlight_host.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_record_component.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/poi/poi_grid.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/host_hooks.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/base_view.h"

namespace {

class FakeSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};

// A POI tile's label item.
class TileLabel : public veld::BaseLabelItem {};

class DataGrid : public maco::GridBase {
 public:
  DataGrid(maco::TileSource* source, vitrel::GraphicsResource* data) : maco::GridBase(source) { SetResource(data); }
};

TEST(LabelSceneHostTest, PoiGridLabelsAreReadOnlyFromLoadedData) {
  auto base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  {
    CZvMapUserParameter params;
    params.BindFramework(base->GetFramework());
    auto scene = vitrel::MakeSmart<veld::LabelScene>(&params);
    ASSERT_TRUE(scene->Initialize(base->GetFramework()));
    veld::LabelSceneHost* host = scene->GetHost();
    EXPECT_EQ(nullptr, host->FindSceneGrids(3));  // no POI scene

    auto poiScene = vitrel::MakeSmart<maco::MapCoreScene>();
    poiScene->SetId(3);
    auto source = vitrel::MakeSmart<FakeSource>();
    poiScene->SetSource(source.Get());
    base->GetFramework()->GetSceneManager()->AddScene(poiScene.Get(), nullptr);
    auto data = vitrel::MakeSmart<maco::PoiGridResource>();
    auto label = vitrel::MakeSmart<TileLabel>();
    data->AddLabel(label.Get());
    auto grid = vitrel::MakeSmart<DataGrid>(source.Get(), data.Get());
    source->GetVisibleGrids()->Append(grid.Get());

    std::shared_ptr<veld::LabelSceneGrids> grids = host->FindSceneGrids(3);
    ASSERT_NE(nullptr, grids);
    ASSERT_EQ(1u, grids->GridCount());
    veld::LabelGridInfo info;
    ASSERT_TRUE(grids->GetGrid(0, &info));
    EXPECT_TRUE(info.hasData);
    EXPECT_TRUE(info.poiFlag);
    // POI grids keep their own levels: not checked against the standard
    // data's level.
    EXPECT_FALSE(info.singleLevel);
    EXPECT_FALSE(grids->GetGrid(1, &info));
    // While the expand task may still fill the data, nothing is read.
    const vitrel::Rectd everywhere{0.0, 0.0, 268435456.0, 268435456.0};
    std::vector<veld::BaseLabelItemRef> labels;
    for (int32_t state : {0, 3, 6, 11}) {
      data->SetState(state);
      grids->QueryLabels(0, everywhere, &labels);
      grids->GetLabelList(0, &labels);
      EXPECT_TRUE(labels.empty()) << state;
    }
    data->SetState(9);
    grids->GetLabelList(0, &labels);
    ASSERT_EQ(1u, labels.size());
    EXPECT_EQ(label.Get(), labels[0].Get());
    scene->Unbind();
  }
  base->Shutdown();
}

// What the label scene reads of the view's user parameters: the special
// modes (bool 195 with the mode rule list), the camera control's 3D state,
// and for the route names the engine id, the log switch and the English
// text factor.
class LabelSceneUserParameterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    base_->GetFramework()->GetStateMachine()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    params_ = std::make_unique<CZvMapUserParameter>();
    params_->BindFramework(base_->GetFramework());
    scene_ = vitrel::MakeSmart<veld::LabelScene>(params_.get());
    ASSERT_TRUE(scene_->Initialize(base_->GetFramework()));
  }
  void TearDown() override {
    scene_ = nullptr;
    params_.reset();
    base_->Shutdown();
  }
  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }

  vitrel::SmartPtr<vitrel::BaseView> base_;
  std::unique_ptr<CZvMapUserParameter> params_;
  vitrel::SmartPtr<veld::LabelScene> scene_;
};

TEST_F(LabelSceneUserParameterTest, SpecialModesAndTheCamera3DState) {
  CZvModeRules::ModeRule rule;
  rule.mode = 2;
  rule.state = 7;
  rule.zoom = 15.0f;
  params_->GetModeRules().SetModeRules(0, {rule});
  struct Row {
    bool on;
    int32_t mode, state;
    float value;
    bool special;
  };
  const Row rows[] = {{true, 2, 7, 14.0f, true},   {true, 2, 7, 15.0f, true},  {true, 2, 7, 15.5f, false},
                      {false, 2, 7, 14.0f, false}, {true, 2, 8, 14.0f, false}, {true, 1, 7, 14.0f, false}};
  veld::LabelSceneHost* host = scene_->GetHost();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.on << " " << row.mode << "/" << row.state << " " << row.value);
    states()->SetBool(vitrel::kBoolStateModeRules, row.on);
    states()->SetInt(vitrel::kIntStateMapMode, row.mode);
    states()->SetInt(vitrel::kIntStateMapState, row.state);
    states()->SetFloat(vitrel::kFloatStateRuleZoom, row.value);
    EXPECT_EQ(row.special, host->IsSpecialMode());
  }

  // The 3D state is the current camera control's.
  for (int32_t state : {0, 1, 2, 0}) {
    params_->getCameraControlSet()->setNakeEyeState(state, 2);
    int32_t read = -1;
    ASSERT_TRUE(host->GetCamera3DState(&read));
    EXPECT_EQ(state, read);
  }
}

TEST_F(LabelSceneUserParameterTest, RouteNamesLogWithTheEngineIdWhileTheLogSwitchIsOn) {
  veld::CZvHighLightLabelMgr* names = scene_->GetHighLightLabelMgr();
  ASSERT_NE(nullptr, names);
  // The route names log through the host's hook table.
  veld::maptest::MapLogCapture log;
  qtk::HostHooks hooks;
  hooks.SetLogger(&log);
  struct Installed {
    explicit Installed(qtk::HostHooks* table) : previous(qtk::HostHooks::Installed()) {
      qtk::HostHooks::Install(table);
    }
    ~Installed() { qtk::HostHooks::Install(previous); }
    qtk::HostHooks* previous;
  } installed(&hooks);
  params_->SetEngineId(7);
  vitrel::SmartPtr<veld::NaviRouteNameGroup> group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  group->m_routeCount = 1;
  ASSERT_TRUE(names->AddNaviRouteNameGroup(group.Get()));
  EXPECT_TRUE(log.Contains("[engineid=7]routeNameGroup="));
  params_->GetServiceLinks().SetViewLogOn(false);
  const int32_t lines = log.Count("routeNameGroup=");
  names->RemoveNaviRouteNameGroup(group.Get());
  EXPECT_EQ(lines, log.Count("routeNameGroup=")) << "nothing is written with the switch off";

  // The English text factor, only for "en".
  veld::LabelSceneHighLightHost highlight(scene_.Get());
  params_->GetLabelState().SetEnglishTextFactor(1.5f);
  for (const char* language : {"en", "zh-Hans"}) {
    params_->GetSetupRecord().SetLanguage(language);
    const veld::NaviLabelTextOptions options = highlight.GetTextOptions();
    EXPECT_EQ(std::string(language) == "en", options.english) << language;
    EXPECT_FLOAT_EQ(1.5f, options.englishTextFactor);
  }
  EXPECT_EQ(7, highlight.GetEngineId());
  EXPECT_FALSE(highlight.IsLogOn());
}

// The view's occlusion tester as the common component host offers it: what
// it is asked, and what it answers.
class FakeTester : public maco::SceneComponent {
 public:
  void Attach() override {}
  int32_t IsPointVisible(const vitrel::Vector3d& point, bool clamp, float) override {
    asked = point;
    clamped = clamp;
    return answer;
  }
  void HitTest(const vitrel::Vector2f&, std::vector<vitrel::Vector3d>*) override {}
  void AddUser(int32_t id) override { users.insert(id); }
  void RemoveUser(int32_t id) override { users.erase(id); }
  bool IsCapturing() override { return !users.empty(); }
  void RequestCapture() override { ++requests; }
  void SetCaptureInterval(float) override {}

  std::set<int32_t> users;
  int32_t answer = maco::kPointVisible;
  int32_t requests = 0;
  vitrel::Vector3d asked;
  bool clamped = false;
};

// The occlusion registry and the occlusion queries of the label filters go
// to the view's tester; without one the scene answers as a view without
// occlusion.
TEST_F(LabelSceneUserParameterTest, OcclusionQueriesGoToTheViewsTester) {
  veld::LabelSceneHost* host = scene_->GetHost();
  ASSERT_TRUE(params_->InstallCullServices());
  // No table, then a table without the common host: no tester.
  EXPECT_FALSE(host->HasOcclusionComponent());
  auto table = vitrel::MakeSmart<vitrel::ComponentTable>(false);
  params_->GetPointLights().SetComponentTable(1, table.Get());
  EXPECT_FALSE(host->HasOcclusionComponent());
  EXPECT_FALSE(host->SetOcclusionRegistration(7, true));
  EXPECT_FALSE(host->QueryOcclusionInUse());
  EXPECT_EQ(maco::kPointNoCapture, host->QueryAnchorOcclusion(1.0, 2.0, 3.0, 1, 0.0005f));

  auto common = vitrel::MakeSmart<vitrel::ComponentHost>();
  auto owned = std::make_unique<FakeTester>();
  FakeTester* tester = owned.get();
  std::unique_ptr<vitrel::Component> component = std::move(owned);
  ASSERT_TRUE(common->AddComponent(maco::DepthReadbackComponent::kKey, component));
  ASSERT_TRUE(table->Add(maco::GetCommonComponentId(), common.Get()));
  EXPECT_TRUE(host->HasOcclusionComponent());
  EXPECT_FALSE(host->QueryOcclusionInUse());
  // Registered managers keep it capturing until the last one leaves.
  EXPECT_TRUE(host->SetOcclusionRegistration(7, true));
  EXPECT_TRUE(host->SetOcclusionRegistration(8, true));
  EXPECT_TRUE(host->QueryOcclusionInUse());
  EXPECT_TRUE(host->SetOcclusionRegistration(7, false));
  EXPECT_TRUE(host->QueryOcclusionInUse());
  EXPECT_TRUE(host->SetOcclusionRegistration(8, false));
  EXPECT_FALSE(host->QueryOcclusionInUse());
  // The cards' registration lasts while the view is tilted for their test.
  tester->AddUser(veld::kPointCardOcclusionUser);
  states()->SetBool(vitrel::kBoolStateBuildingPoiTransparent, true);
  states()->SetFloat(vitrel::kFloatStateCameraPitch, 50.0f);
  states()->SetFloat(99, 30.0f);
  EXPECT_TRUE(host->SetOcclusionRegistration(7, false));
  EXPECT_TRUE(host->QueryOcclusionInUse());
  states()->SetFloat(vitrel::kFloatStateCameraPitch, 10.0f);
  EXPECT_TRUE(host->SetOcclusionRegistration(7, false));
  EXPECT_FALSE(host->QueryOcclusionInUse());
  // The anchor's answer is the tester's, for the world point asked.
  for (int32_t answer : {maco::kPointVisible, maco::kPointHidden, maco::kPointOutsideCapture}) {
    tester->answer = answer;
    EXPECT_EQ(answer, host->QueryAnchorOcclusion(10.0, 20.0, 5.0, 1, 0.0005f));
  }
  EXPECT_DOUBLE_EQ(10.0, tester->asked.x);
  EXPECT_DOUBLE_EQ(20.0, tester->asked.y);
  EXPECT_DOUBLE_EQ(5.0, tester->asked.z);
  EXPECT_TRUE(tester->clamped);
  host->RefreshOcclusionState();
  EXPECT_EQ(1, tester->requests);
  table->Remove(maco::GetCommonComponentId());
  EXPECT_FALSE(host->HasOcclusionComponent());
  params_->GetPointLights().SetComponentTable(CorePointLights::kNoComponentTable, nullptr);
  params_->UninstallCullServices();
}

// The manager's camera copy is a detached clone of the view's camera
// control, taken again at each snapshot and left alone in between.
TEST_F(LabelSceneUserParameterTest, SnapshotsCopyTheViewsCameraIntoTheManagersOwnControl) {
  veld::LabelSceneHost* host = scene_->GetHost();
  CZvMapCameraControl* view = params_->getCameraControlSet()->current();
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(nullptr, host->GetCameraCopy());
  view->setZoomLevel(12.0f);
  ASSERT_TRUE(host->SnapshotCamera());
  CZvMapCameraControl* copy = host->GetCameraCopy();
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(view, copy);
  EXPECT_TRUE(copy->isDetachedCopy());
  EXPECT_FLOAT_EQ(view->param().zoomLevel, copy->param().zoomLevel);
  const float taken = copy->param().zoomLevel;
  view->setZoomLevel(15.0f);
  EXPECT_FLOAT_EQ(taken, copy->param().zoomLevel) << "the copy keeps its snapshot";
  ASSERT_TRUE(host->SnapshotCamera());
  EXPECT_EQ(copy, host->GetCameraCopy()) << "one copy, taken into again";
  EXPECT_FLOAT_EQ(view->param().zoomLevel, copy->param().zoomLevel);
}

class OneRegistryStyles : public maco::StyleRecordComponent {
 public:
  vitrel::SmartPtr<maco::StyleRecord> FindStyleRecord(int32_t) override { return nullptr; }
  maco::StyleRecordRegistry* GetDefaultStyleRegistry() override { return registry.Get(); }
  maco::StyleRecordRegistry* GetStyleRegistry(int32_t selector) override {
    return selector == 1 ? registry.Get() : nullptr;
  }
  vitrel::SmartPtr<maco::StyleRecordRegistry> registry = vitrel::MakeSmart<maco::StyleRecordRegistry>();
};

// The type-2 filter's style entry comes from the view's style records: the
// entry of the key is visible at the data levels it has an item for; a key
// without an entry, or a view without style records, answers none. The
// data level is the map core's (type 38 at zoom 11: level 10).
TEST_F(LabelSceneUserParameterTest, StyleEntriesAndDataLevelsAreTheViewsOwn) {
  veld::LabelSceneHost* host = scene_->GetHost();
  struct LevelRow {
    int32_t type, zoom, level;
  };
  for (const LevelRow& row : {LevelRow{2, 11, 10}, LevelRow{2, 0, -1}, LevelRow{0, 30, 18}, LevelRow{8, 12, 21},
                              LevelRow{38, 11, 10}, LevelRow{-1, 11, -1}, LevelRow{2, -3, -1}}) {
    EXPECT_EQ(row.level, host->GetDataLevel(row.type, row.zoom)) << row.type << " " << row.zoom;
  }
  bool visible = true;
  EXPECT_FALSE(host->HasCurrentStyle());
  EXPECT_FALSE(host->GetStyleEntryVisibility(0x9c4300000001ULL, 11, 10, &visible));
  vitrel::SmartPtr<OneRegistryStyles> styles = vitrel::MakeSmart<OneRegistryStyles>();
  vitrel::Framework* framework = base_->GetFramework();
  ASSERT_TRUE(vitrel::ServiceTable(framework).Add(maco::kStyleRecordComponentKey, styles.Get()));
  vitrel::SmartPtr<maco::StyleRecordTable> record = vitrel::MakeSmart<maco::StyleRecordTable>();
  record->SetId(maco::MakeStyleRecordId(0x9c43, 1));
  vitrel::SmartPtr<maco::StyleLevelItem> item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(10, 12);
  record->MergeRecord(item.Get());
  styles->registry->AddRecord(1, record.Get());
  EXPECT_TRUE(host->HasCurrentStyle());
  struct Row {
    int32_t dataLevel;
    bool visible;
  };
  for (const Row& row : {Row{10, true}, Row{12, true}, Row{8, false}, Row{14, false}, Row{-1, false}}) {
    visible = !row.visible;
    ASSERT_TRUE(host->GetStyleEntryVisibility(0x9c4300000001ULL, 11, row.dataLevel, &visible)) << row.dataLevel;
    EXPECT_EQ(row.visible, visible) << row.dataLevel;
  }
  EXPECT_FALSE(host->GetStyleEntryVisibility(0x9c4300000002ULL, 11, 10, &visible));
  vitrel::ServiceTable(framework).Remove(maco::kStyleRecordComponentKey);
  EXPECT_FALSE(host->HasCurrentStyle());
}

// A label made from an external record takes the record's icon bounds only
// when they are a usable box: empty, inverted, not finite, beyond a float or
// wider than an icon size can hold keep the label's own icon size (a box of
// +-3e38 once made an infinite width that was cast to whole pixels).
TEST_F(LabelSceneUserParameterTest, ExternalRecordsIconBoundsAreRangeChecked) {
  vitrel::Framework* framework = base_->GetFramework();
  veld::ViewPointLabels labels(7);
  ASSERT_TRUE(labels.Install(framework));
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord styleRecord;
  for (int32_t level = 1; level <= 20; ++level) holder->PutRecord(level, 0, 0, styleRecord);
  labels.GetProvider()->PutStyle(maco::StyleKeyOf(10, 20), 1, 0, holder);
  veld::LabelSceneHost* host = scene_->GetHost();
  ASSERT_TRUE(host->HasStyleManager());

  auto iconSize = [&](const std::array<double, 4>& bounds, int32_t* width, int32_t* height) {
    veld::Label3rdData record;
    record.text = "Kiosk";
    record.name = "kiosk";
    record.x = 1000.0;
    record.y = 2000.0;
    for (size_t i = 0; i < 4; ++i) record.iconBounds[i] = bounds[i];
    veld::Label3rdItemRequest request;
    request.record = &record;
    request.styleKey = 10;
    request.styleSubKey = 20;
    request.dataLevel = 12;
    request.text = u"Kiosk";
    veld::BaseLabelItemRef label = host->MakeLabel(request);
    auto* point = dynamic_cast<veld::PointLabelItem*>(label.Get());
    if (point == nullptr) return false;
    *width = point->placement().iconWidth;
    *height = point->placement().iconHeight;
    return true;
  };
  int32_t ownWidth = -1;
  int32_t ownHeight = -1;
  ASSERT_TRUE(iconSize({0.0, 0.0, 0.0, 0.0}, &ownWidth, &ownHeight));
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* what;
    std::array<double, 4> bounds;
    bool taken;
  };
  for (const Row& row : {
           Row{"a box", {-12.0, -8.0, 12.0, 8.0}, true},
           Row{"empty", {5.0, 5.0, 5.0, 9.0}, false},
           Row{"inverted", {20.0, 0.0, 4.0, 16.0}, false},
           Row{"not a number", {0.0, kNaN, 24.0, 16.0}, false},
           Row{"infinite", {0.0, 0.0, kInf, 16.0}, false},
           Row{"beyond a float", {0.0, 0.0, 1e300, 16.0}, false},
           Row{"floats too far apart", {-3e38, 0.0, 3e38, 16.0}, false},
       }) {
    int32_t width = -1;
    int32_t height = -1;
    ASSERT_TRUE(iconSize(row.bounds, &width, &height)) << row.what;
    EXPECT_EQ(row.taken ? 24 : ownWidth, width) << row.what;
    EXPECT_EQ(row.taken ? 16 : ownHeight, height) << row.what;
  }
  labels.Uninstall();
}

// The label controller's text-mode change walks the labels of the scene
// grids as layout tasks: each text label is laid out again at the view's
// text scale (its layout mark cleared, a point label's card rebuilt, a
// line label's scaled size taken from float 0); other labels are left.
TEST(LabelSceneHostTest, GridLabelsAreTheLayoutTasksOfATextScaleChange) {
  auto base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  {
    CZvMapUserParameter params;
    params.BindFramework(base->GetFramework());
    auto scene = vitrel::MakeSmart<veld::LabelScene>(&params);
    ASSERT_TRUE(scene->Initialize(base->GetFramework()));
    auto poiScene = vitrel::MakeSmart<maco::MapCoreScene>();
    poiScene->SetId(3);
    auto source = vitrel::MakeSmart<FakeSource>();
    poiScene->SetSource(source.Get());
    base->GetFramework()->GetSceneManager()->AddScene(poiScene.Get(), nullptr);
    auto data = vitrel::MakeSmart<maco::PoiGridResource>();
    data->SetState(9);
    auto point = vitrel::MakeSmart<veld::PointLabelItem>();
    point->kind = veld::kLabelKindPoint;
    point->layout_mark = 1;
    point->component()->dirtyLevel = 0;
    auto line = veld::CreateLineLabelFromText("Elm Road", 0x20001);
    line->kind = veld::kLabelKindLine;
    line->layout_mark = 1;
    auto other = vitrel::MakeSmart<TileLabel>();
    other->layout_mark = 1;
    data->AddLabel(point.Get());
    data->AddLabel(line.Get());
    data->AddLabel(other.Get());
    auto grid = vitrel::MakeSmart<DataGrid>(source.Get(), data.Get());
    source->GetVisibleGrids()->Append(grid.Get());
    base->GetFramework()->GetStateMachine()->SetFloat(0, 2.0f);

    std::shared_ptr<veld::LabelSceneGrids> grids = scene->GetHost()->FindSceneGrids(3);
    ASSERT_NE(nullptr, grids);
    ASSERT_TRUE(veld::UpdateGridLayoutTasks(*grids, base->GetFramework()));
    EXPECT_EQ(0, point->layout_mark);
    EXPECT_EQ(veld::kCardChanged, point->component()->dirtyLevel);
    EXPECT_EQ(0, line->layout_mark);
    EXPECT_FLOAT_EQ(2.0f, line->GetLabelText()->scale);
    EXPECT_EQ(1, other->layout_mark) << "not a text label";
    // Grids without text labels have no tasks.
    data->SetState(3);
    EXPECT_FALSE(veld::UpdateGridLayoutTasks(*grids, base->GetFramework()));
    scene->Unbind();
  }
  base->Shutdown();
}

}  // namespace
