/*
 * Tests the label controller against a real view, framework and label scene rather than mocks. The
 * fixture builds that chain for each test and takes it down in reverse. Most tests call the
 * controller and then look for the effect elsewhere: in the scene's refresh-reason bits, the label
 * manager's filter list and generation, or the label sets. Because the reason bits accumulate
 * until they are taken, tests empty them before a step whose exact bits matter.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "app/app_clock.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/point/point_label_item.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_ids.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/poi/poi_grid.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/base_view.h"

namespace label_controler_test {

// Owns everything a test needs, with the controller and the scene sharing one parameter object and
// one framework. The accessors read through base_ and scene_, so they work only between SetUp and
// TearDown.
class LabelControlerTest : public ::testing::Test {
 protected:
  // The order follows the dependencies: the clock is in place before the view starts, the
  // parameters are bound before the scene is built on them, and the scene is initialized and added
  // before the controller's Init, which is expected to find it.
  void SetUp() override {
    orvo_app::SetClockProvider(&clock_, orvo_app::kClockProvidesWallClock);
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    base_->GetFramework()->GetStateMachine()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    params_ = std::make_unique<CZvMapUserParameter>();
    params_->BindFramework(framework());
    scene_ = vitrel::MakeSmart<veld::LabelScene>(params_.get());
    scene_->SetId(label_scene::kSceneTypeLabel);
    ASSERT_TRUE(scene_->Initialize(framework()));
    ASSERT_NE(vitrel::kInvalidIndex, framework()->GetSceneManager()->AddScene(scene_.Get(), nullptr));
    controler_ = std::make_unique<CZvLabelControler>();
    controler_->Init(framework(), params_.get());
  }
  // Runs against the order of SetUp. The controller goes first because it was given the framework
  // and the parameters; the scene is released before the parameters it was built with; base_ goes
  // late because framework() reads through it. The clock provider is unset last, since it points
  // into this fixture.
  void TearDown() override {
    controler_.reset();
    framework()->GetSceneManager()->RemoveScene(scene_.Get());
    scene_->Unbind();
    scene_ = nullptr;
    params_.reset();
    base_->Shutdown();
    base_ = nullptr;
    orvo_app::SetClockProvider(nullptr, 0);
  }
  vitrel::Framework* framework() { return base_->GetFramework(); }
  veld::LabelsManager* labels() { return scene_->GetLabelsManager(); }
  bool HasCustomFilter() { return labels()->Filters().GetFilterList().Contains(controler_->GetCustomStyleFilter()); }
  // The refresh-reason bits raised since the last call.
  uint64_t TakeReasons() {
    // Reading also resets the word, so a second call with nothing in between gives 0. Comparing
    // the result with a single constant therefore also proves that no other bit was raised.
    const uint64_t word = scene_->GetRefreshReason();
    scene_->SetRefreshReason(0);
    return word;
  }

  // Both clocks stand still at 1, so no test depends on elapsed time.
  struct Clock : orvo_app::IClockProvider {
    int64_t monotonicMicros() override { return 1; }
    int64_t wallClockMicros() override { return 1; }
  } clock_;
  vitrel::SmartPtr<vitrel::BaseView> base_;
  std::unique_ptr<CZvMapUserParameter> params_;
  vitrel::SmartPtr<veld::LabelScene> scene_;
  std::unique_ptr<CZvLabelControler> controler_;
};

// Builds a rectangle record whose type selects the list it is filed under: 0 and 1 are later read
// back through ListRecords(0) and ListRecords(1). The copy leaves the last byte of the name field
// untouched, which does not matter for the one-letter names used here.
veld::PoiFilterRecord Box(const char* name, int32_t list) {
  veld::PoiFilterRecord r;
  strncpy(r.name, name, sizeof r.name - 1);
  r.type = list;
  r.isrect = 1;
  return r;
}

}  // namespace label_controler_test

namespace {

using label_controler_test::LabelControlerTest;

TEST_F(LabelControlerTest, InitPutsThePoiFilterSetInTheListAndReleaseTakesBothFiltersOut) {
  EXPECT_EQ(scene_.Get(), controler_->GetLabelScene());
  EXPECT_EQ(controler_->GetPoiFilterSet(), labels()->Filters().FindFilter(veld::kLabelFilterTypePoiSet));
  // Unlike the POI filter set, the custom style filter joins the list only once a style has been
  // added.
  EXPECT_FALSE(HasCustomFilter());
  const std::vector<veld::CustomStyleParam> params = {{30001, 1, 0, 0}};
  controler_->AddCustomStyle(params, 1, false, false);
  EXPECT_TRUE(HasCustomFilter());
  controler_->Release();
  EXPECT_EQ(nullptr, labels()->Filters().FindFilter(veld::kLabelFilterTypePoiSet));
  EXPECT_FALSE(labels()->Filters().GetFilterList().Contains(controler_->GetCustomStyleFilter()));
  controler_->Release();  // once
}

TEST_F(LabelControlerTest, CustomStylesRaiseBit4OnlyWhenParametersChange) {
  const std::vector<veld::CustomStyleParam> params = {{30001, 1, 0, 0}, {30002, 1, 0, 0}};
  TakeReasons();
  // A count of 0 takes no entries although the vector holds two, so neither a bit nor a list entry
  // results.
  controler_->AddCustomStyle(params, 0, false, false);
  EXPECT_EQ(0u, TakeReasons());
  EXPECT_FALSE(HasCustomFilter());
  controler_->AddCustomStyle(params, 2, false, false);
  // The count limits how many entries are read, and repeats are kept: 2 and then 1 give 3
  // parameters, with 30001 in there twice. Both calls raise the same bit, so one take covers them.
  controler_->AddCustomStyle(params, 1, false, false);
  EXPECT_EQ(veld::kLabelRefreshCustomStyle, TakeReasons());
  EXPECT_EQ(3u, controler_->GetCustomStyleFilter()->GetParamCount());
  controler_->AddCustomStyle(params, 1, true, false);  // the other invert flag drops the earlier ones
  EXPECT_EQ(1u, controler_->GetCustomStyleFilter()->GetParamCount());
  TakeReasons();
  controler_->ClearCustomStyle();
  EXPECT_EQ(veld::kLabelRefreshCustomStyle, TakeReasons());
  EXPECT_FALSE(HasCustomFilter());
  controler_->ClearCustomStyle();  // empty: no bit, still off the list
  EXPECT_EQ(0u, TakeReasons());
}

TEST_F(LabelControlerTest, TextModeChangesBumpTheGenerationOnceAndNeedTheUserParameters) {
  CZvLabelControler early;
  early.ChangeTextMode();  // before Init: nothing
  // The generation is compared with its starting value because setup may already have moved it.
  // Each call adds exactly one, even when nothing else changed between the two.
  const uint32_t before = labels()->GetGeneration();
  controler_->ChangeTextMode();
  EXPECT_EQ(before + 1, labels()->GetGeneration());
  controler_->ChangeTextMode();
  EXPECT_EQ(before + 2, labels()->GetGeneration());
  EXPECT_FALSE(controler_->RefreshGridTexts(4));
}

// Reports a successful start without loading anything, so the only grid in the scene is the one
// the test appends by hand.
class NoTiles : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};
// Attaches the resource at construction, so the grid already carries its labels when it is
// appended.
class DataGrid : public maco::GridBase {
 public:
  DataGrid(maco::TileSource* source, vitrel::GraphicsResource* data) : maco::GridBase(source) { SetResource(data); }
};

// A text-mode change re-scales the texts of the base-map grids: the point
// labels of the POI scene's loaded grids are laid out again (data types 3,
// 13 and 56 reach the POI scene); types without a scene re-scale nothing.
TEST_F(LabelControlerTest, TextModeChangesRescaleTheLabelsOfTheSceneGrids) {
  auto poiScene = vitrel::MakeSmart<maco::MapCoreScene>();
  poiScene->SetId(3);
  auto source = vitrel::MakeSmart<NoTiles>();
  poiScene->SetSource(source.Get());
  framework()->GetSceneManager()->AddScene(poiScene.Get(), nullptr);
  auto data = vitrel::MakeSmart<maco::PoiGridResource>();
  data->SetState(9);
  auto point = vitrel::MakeSmart<veld::PointLabelItem>();
  point->kind = veld::kLabelKindPoint;
  data->AddLabel(point.Get());
  auto grid = vitrel::MakeSmart<DataGrid>(source.Get(), data.Get());
  source->GetVisibleGrids()->Append(grid.Get());
  for (int32_t type : {3, 13, 56}) {
    // The mark is set again in every round; otherwise the 0 left by type 3 would let 13 and 56
    // pass without doing any work.
    point->layout_mark = 1;
    EXPECT_TRUE(controler_->RefreshGridTexts(type)) << type;
    EXPECT_EQ(0, point->layout_mark) << type;
  }
  for (int32_t type : {1, 2, 12, 4}) EXPECT_FALSE(controler_->RefreshGridTexts(type)) << type;
  point->layout_mark = 1;
  // Cleared so that the level checked below can only come from ChangeTextMode, which must reach
  // the same label without being given a type.
  point->component()->dirtyLevel = 0;
  controler_->ChangeTextMode();
  EXPECT_EQ(0, point->layout_mark);
  EXPECT_EQ(veld::kCardChanged, point->component()->dirtyLevel);
  // TearDown removes only the label scene, so this test takes out the scene it added itself.
  framework()->GetSceneManager()->RemoveScene(poiScene.Get());
}

TEST_F(LabelControlerTest, RequestsRaiseTheirBits) {
  TakeReasons();
  // A null array with a count of 3 and a real array with a count of 0 are both ignored: no bit is
  // raised and no subway counts as selected.
  controler_->SetSelectedSubways(nullptr, 3);
  const int64_t ids[] = {501, 502};
  controler_->SetSelectedSubways(ids, 0);
  EXPECT_EQ(0u, TakeReasons());
  EXPECT_FALSE(params_->IsSubwaySelected());
  controler_->SetSelectedSubways(ids, 2);
  EXPECT_EQ(veld::kLabelRefreshGeneral, TakeReasons());
  EXPECT_TRUE(params_->IsSubwaySelected());

  controler_->NotifyBigIconStatus();
  EXPECT_EQ(veld::kLabelRefreshBigIcon, TakeReasons());

  veld::Label3rdData record;
  record.name = "shop";
  record.businessId = 90001;
  record.weight = 1.0f;
  EXPECT_EQ(1, controler_->AddLabel3rd(&record, 1));
  EXPECT_EQ(veld::kLabelRefreshExternal, TakeReasons());
  EXPECT_EQ(1u, scene_->GetLabel3rdSet()->GetRecords().size());
  // No record has the id 90002, so nothing is cleared and no refresh is requested.
  EXPECT_EQ(0, controler_->ClearLabel3rd(90002, 0));
  EXPECT_EQ(0u, TakeReasons());
  // Hiding changes the record but does not delete it, which is why the removal below still finds
  // one to take out.
  const veld::Label3rdPoiVisibility hide[] = {{"shop", 90001, 0}};
  EXPECT_TRUE(controler_->UpdateLabel3rdPoiData(hide, 1));
  EXPECT_EQ(veld::kLabelRefreshExternal, TakeReasons());
  const veld::Label3rdPoiKey remove[] = {{"shop", 90001}};
  EXPECT_EQ(1, controler_->RemoveLabel3rdPoiData(remove, 1));
  EXPECT_EQ(veld::kLabelRefreshExternal, TakeReasons());
}

TEST_F(LabelControlerTest, PoiFiltersAreForwardedAndResetLabelsClearsTheOrdinaryList) {
  const veld::PoiFilterRecord ordinary = label_controler_test::Box("a", 0);
  const veld::PoiFilterRecord grouped = label_controler_test::Box("b", 1);
  EXPECT_TRUE(controler_->AddPoiFilter(ordinary));
  EXPECT_TRUE(controler_->AddPoiFilter(grouped));
  EXPECT_TRUE(controler_->RemovePoiFilter("b", 1));
  // Adding "b" again after its removal must leave one record in list 1, as the size check below
  // confirms.
  EXPECT_TRUE(controler_->AddPoiFilter(grouped));
  // Drops the bits left by the filter calls, so that the next check sees those of ResetLabels
  // alone.
  TakeReasons();
  controler_->ResetLabels();
  EXPECT_EQ(veld::kLabelRefreshGeneral, TakeReasons());
  EXPECT_TRUE(controler_->GetPoiFilterSet()->ListRecords(0)->empty());
  EXPECT_EQ(1u, controler_->GetPoiFilterSet()->ListRecords(1)->size());
  EXPECT_TRUE(controler_->ClearPoiFilter(1, 0));
  // Highlight requests reach the scene's smart-map label set.
  ASSERT_NE(nullptr, scene_->GetSmartMapLabelSet());
  EXPECT_TRUE(controler_->SetHighlightName(LabelHighlightRequest{1, 1, "name"}));
  EXPECT_EQ(1u, scene_->GetSmartMapLabelSet()->selectedCount());
  // The second field switches the highlight: 1 selected the name above, and 0 with the same name
  // takes the count back from 1 to 0.
  EXPECT_TRUE(controler_->SetHighlightName(LabelHighlightRequest{1, 0, "name"}));
  EXPECT_EQ(0u, scene_->GetSmartMapLabelSet()->selectedCount());
}

}  // namespace
