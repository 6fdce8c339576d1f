// The lane-avoid label filter: which labels it hides, how it keeps the
// building-hiding service in step with the host's tiles, and the view's
// lane-avoid handler that creates, updates and drops it.
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_ids.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {
namespace {

// A label reduced to the two values these tests vary, its kind and its POI id.
class PoiLabel : public BaseLabelItem {
 public:
  // `kind` comes from the base class, and a derived constructor can't name a base's member in its
  // initializer list, so it is assigned in the body.
  PoiLabel(int32_t labelKind, uint64_t poi) : m_poi(poi) { kind = labelKind; }
  uint64_t GetPoiId() const override { return m_poi; }

 private:
  uint64_t m_poi;
};

// Records every call of the building-hiding service.
class RecordingHider : public LaneAvoidBuildingHider {
 public:
  // The entry holds the tile, the number of building ids and not the ids themselves, then source
  // and reason: tile 1 with buildings 7 and 8 gives "hide 1:2 1/2065".
  void hideBuildings(int64_t tileId, const std::vector<int64_t>& ids, int32_t source, int32_t reason) override {
    calls.push_back("hide " + std::to_string(tileId) + ":" + std::to_string(ids.size()) + " " + std::to_string(source) +
                    "/" + std::to_string(reason));
  }
  // Showing takes no building ids: a tile's buildings come back as a whole, so the entry has no
  // count.
  void showBuildings(int64_t tileId, int32_t source, int32_t reason) override {
    calls.push_back("show " + std::to_string(tileId) + " " + std::to_string(source) + "/" + std::to_string(reason));
  }
  // Entries stand in call order. The tests clear them between steps, so that an expectation covers
  // a single update.
  std::vector<std::string> calls;
};

// A tile in the braces reads as tile id, POI ids, building ids: {1, {100, 101}, {7, 8}} is tile 1
// with two POIs whose labels are to be hidden and two buildings.
MsgDataLaneAvoidInfo Info(int32_t stage, std::vector<LaneAvoidTile> tiles) {
  MsgDataLaneAvoidInfo info;
  info.stage = stage;
  info.tiles = std::move(tiles);
  return info;
}

// Asks the filter about one throwaway label, which lives until the function returns. True means
// that the filter hides it.
bool Hidden(CZvMapLaneAvoidLabelFilter& filter, int32_t kind, uint64_t poi) {
  vitrel::SmartPtr<PoiLabel> label = vitrel::SmartPtr<PoiLabel>::Adopt(new PoiLabel(kind, poi));
  return filter.Filter(label.Get());
}

// A started base view: its framework has its registries.
vitrel::SmartPtr<vitrel::BaseView> StartedBase() {
  // SetupEntries comes before Init, and the caller has to shut the returned view down. The check
  // inside is an EXPECT because gtest's ASSERT macros work only in functions that return void.
  vitrel::SmartPtr<vitrel::BaseView> base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  EXPECT_TRUE(base->Init());
  return base;
}

// Puts a recording hider into a started framework's service table, where the filter looks for it
// by name. The view's handler is not involved: the tests call the filter directly.
class LaneAvoidFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_ = StartedBase();
    hider_ = vitrel::SmartPtr<RecordingHider>::Adopt(new RecordingHider());
    ASSERT_TRUE(vitrel::ServiceTable(env()).Add(kLaneAvoidBuildingHiderService, hider_.Get()));
  }
  // Runs before the members are destroyed, so the recorder is still held by hider_ while the
  // framework shuts down.
  void TearDown() override { framework_->Shutdown(); }
  // framework_ is the base view; the Framework that the service table and the filter take is
  // reached through it.
  vitrel::Framework* env() { return framework_->GetFramework(); }

  vitrel::SmartPtr<vitrel::BaseView> framework_;
  vitrel::SmartPtr<RecordingHider> hider_;
};

TEST_F(LaneAvoidFilterTest, TilesComeAndGoWithTheirBuildingsAndKeepTheirFirstPois) {
  CZvMapLaneAvoidLabelFilter filter;
  EXPECT_EQ(kLaneAvoidFilterPriority, filter.GetPriority());
  EXPECT_EQ(kLaneAvoidFilterType, filter.GetType());
  // Tile 2 has no buildings, yet the service is told of it too, as "hide 2:0".
  filter.UpdateLaneAvoidInfo(env(), Info(kLaneAvoidStageStart, {{1, {100, 101}, {7, 8}}, {2, {200}, {}}}));
  EXPECT_EQ((std::vector<std::string>{"hide 1:2 1/2065", "hide 2:0 1/2065"}), hider_->calls);

  // The same tiles again: nothing changes and the service hears nothing.
  hider_->calls.clear();
  filter.UpdateLaneAvoidInfo(env(), Info(kLaneAvoidStageUpdate, {{1, {100, 101}, {7, 8}}, {2, {200}, {}}}));
  EXPECT_TRUE(hider_->calls.empty());

  // Tile 1 comes back with other POIs and keeps its own; tile 2 leaves and
  // its buildings are shown again; tile 3 is new.
  filter.UpdateLaneAvoidInfo(env(), Info(kLaneAvoidStageUpdate, {{1, {999}, {}}, {3, {300}, {9}}}));
  // The order is part of the check: the tile that left is shown before the new one is hidden. Tile
  // 1 causes no call although its building list is now empty, because a tile already held is left
  // as it was.
  EXPECT_EQ((std::vector<std::string>{"show 2 1/2065", "hide 3:1 1/2065"}), hider_->calls);
  EXPECT_EQ(2u, filter.tileCount());

  // POI 999 came with the second data for tile 1, which was not taken, and 200 left with tile 2,
  // so both show. Ids 100 and 300 are still listed, but hide a label only when it is a point:
  // line, navigation line and unset kinds pass.
  const struct {
    int32_t kind;
    uint64_t poi;
    bool hidden;
  } cases[] = {
      {kLabelKindPoint, 100, true},  {kLabelKindPoint, 300, true}, {kLabelKindPoint, 999, false},
      {kLabelKindPoint, 200, false}, {kLabelKindLine, 100, false}, {kLabelKindNaviLine, 300, false},
      {kLabelKindUnset, 100, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.hidden, Hidden(filter, c.kind, c.poi)) << c.kind << "/" << c.poi;
  // A null label is accepted and counts as not hidden.
  EXPECT_FALSE(filter.Filter(nullptr));

  hider_->calls.clear();
  // Tiles 1 and 3 are held at this point, so clearing makes two calls. Just their number is
  // compared, not their order.
  filter.clearLaneAvoidInfo(env());
  EXPECT_EQ(2u, hider_->calls.size());
  EXPECT_EQ(0u, filter.tileCount());
  EXPECT_FALSE(Hidden(filter, kLabelKindPoint, 100));
}

// Hiding labels must not depend on the building service: its lookup gives null here, and the
// second update has no framework to look in at all, yet tile 6 is still taken up and POI 60 is
// hidden.
TEST(LaneAvoidFilterNoServiceTest, PoisAreHiddenWithoutABuildingService) {
  vitrel::SmartPtr<vitrel::BaseView> base = StartedBase();
  EXPECT_EQ(nullptr, FindLaneAvoidBuildingHider(base->GetFramework()));
  CZvMapLaneAvoidLabelFilter filter;
  filter.UpdateLaneAvoidInfo(base->GetFramework(), Info(kLaneAvoidStageStart, {{5, {50}, {1}}}));
  filter.UpdateLaneAvoidInfo(nullptr, Info(kLaneAvoidStageUpdate, {{5, {50}, {1}}, {6, {60}, {}}}));
  EXPECT_TRUE(Hidden(filter, kLabelKindPoint, 50));
  EXPECT_TRUE(Hidden(filter, kLabelKindPoint, 60));
  base->Shutdown();
}

// The view's lane-avoid handler: stages 2 and 3 need the label system's
// filter service (the label scene's labels manager); stage 1 updates only a
// running filter; the handler refuses other threads than the logic thread.
class LaneAvoidViewTest : public maptest::PlainMapViewTest {
 protected:
  void SetUp() override {
    // The test's own thread becomes the logic thread before the view is made, so that handler
    // calls made straight from a test body are accepted.
    param_.logicThreadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
    ASSERT_TRUE(MakeView(7));
  }
  // Kept out of SetUp so that one test can run with no label service. The user parameter is bound
  // to the framework before the scene is built on it.
  void AddLabelScene() {
    params_ = std::make_unique<CZvMapUserParameter>();
    params_->BindFramework(base_->GetFramework());
    scene_ = vitrel::MakeSmart<LabelScene>(params_.get());
    scene_->SetId(label_scene::kSceneTypeLabel);
    ASSERT_TRUE(scene_->Initialize(base_->GetFramework()));
    base_->GetFramework()->GetSceneManager()->AddScene(scene_.Get(), nullptr);
    ASSERT_NE(nullptr, FindViewLabelsManager(base_->GetFramework()));
  }
  // The order matters. The view goes first, while the labels manager still exists for its filter
  // to leave; then the scene, then the parameter object to which the scene was given a raw
  // pointer, and the base last. One test has already dropped the view, hence the check.
  void TearDown() override {
    if (view_) view_ = nullptr;
    if (scene_) base_->GetFramework()->GetSceneManager()->RemoveScene(scene_.Get());
    scene_ = nullptr;
    params_.reset();
    ReleaseView();
  }
  // Counts by dynamic type, so filters of other types in the list don't disturb the result. Like
  // Registered, it uses the labels manager without a null check and so needs AddLabelScene first.
  int LaneFilterCount() {
    int count = 0;
    for (LabelFilter* filter : FindViewLabelsManager(base_->GetFramework())->Filters().GetFilterList().filters()) {
      if (dynamic_cast<CZvMapLaneAvoidLabelFilter*>(filter) != nullptr) ++count;
    }
    return count;
  }
  bool Registered(LabelFilter* filter) {
    return FindViewLabelsManager(base_->GetFramework())->Filters().GetFilterList().Contains(filter);
  }

  // Declared before scene_, so that it is destroyed after the scene that points to it.
  std::unique_ptr<CZvMapUserParameter> params_;
  vitrel::SmartPtr<LabelScene> scene_;
};

// A start with valid tiles leaves no filter behind when there is no labels manager to register it
// with.
TEST_F(LaneAvoidViewTest, WithoutALabelServiceNoFilterStarts) {
  MsgDataLaneAvoidInfo start = Info(kLaneAvoidStageStart, {{1, {10}, {}}});
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(start);
  EXPECT_EQ(nullptr, view_->parts().deviceHooks.getLaneAvoidFilter());
}

TEST_F(LaneAvoidViewTest, StartUpdateAndStopRegisterReplaceAndDropTheFilter) {
  AddLabelScene();
  MsgDataLaneAvoidInfo stop = Info(kLaneAvoidStageStop, {});
  MsgDataLaneAvoidInfo update = Info(kLaneAvoidStageUpdate, {{1, {10}, {}}});
  // Stop and update without a running filter do nothing.
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(stop);
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(update);
  EXPECT_EQ(nullptr, view_->parts().deviceHooks.getLaneAvoidFilter());

  MsgDataLaneAvoidInfo start = Info(kLaneAvoidStageStart, {{1, {10}, {}}});
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(start);
  // A borrowed pointer: the view may drop the filter at the next start or stop, so `first` is not
  // used after the restart below.
  CZvMapLaneAvoidLabelFilter* first = view_->parts().deviceHooks.getLaneAvoidFilter();
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(Registered(first));
  EXPECT_TRUE(Hidden(*first, kLabelKindPoint, 10));

  // An update carries the whole set of tiles, so tile 1 is repeated; left out, it would count as
  // gone.
  MsgDataLaneAvoidInfo more = Info(kLaneAvoidStageUpdate, {{1, {10}, {}}, {2, {20}, {}}});
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(more);
  // An update works on the running filter in place and does not make a new one.
  EXPECT_EQ(first, view_->parts().deviceHooks.getLaneAvoidFilter());
  EXPECT_TRUE(Hidden(*first, kLabelKindPoint, 20));

  // A second start replaces the filter: the old one leaves the service.
  MsgDataLaneAvoidInfo restart = Info(kLaneAvoidStageStart, {{3, {30}, {}}});
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(restart);
  CZvMapLaneAvoidLabelFilter* second = view_->parts().deviceHooks.getLaneAvoidFilter();
  ASSERT_NE(nullptr, second);
  EXPECT_TRUE(Registered(second));
  // The old filter's departure is checked by count, since its pointer may no longer be valid and a
  // new filter could even get the same address.
  EXPECT_EQ(1, LaneFilterCount());
  // The second filter starts empty and takes just tile 3, so POI 10 of the first one shows again.
  EXPECT_FALSE(Hidden(*second, kLabelKindPoint, 10));

  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(stop);
  EXPECT_EQ(nullptr, view_->parts().deviceHooks.getLaneAvoidFilter());
  EXPECT_EQ(0, LaneFilterCount());
}

TEST_F(LaneAvoidViewTest, OtherThreadsAreRefusedAndTheViewsTeardownUnregisters) {
  AddLabelScene();
  MsgDataLaneAvoidInfo start = Info(kLaneAvoidStageStart, {{1, {10}, {}}});
  // The thread is joined before the filter is read, so the two threads never touch the view at the
  // same time.
  std::thread other([this, &start]() { view_->parts().deviceHooks.onLaneAvoidInfoUpdate(start); });
  other.join();
  EXPECT_EQ(nullptr, view_->parts().deviceHooks.getLaneAvoidFilter());

  // The very same message is accepted from the logic thread, which shows that the thread and not
  // the data caused the refusal.
  view_->parts().deviceHooks.onLaneAvoidInfoUpdate(start);
  ASSERT_NE(nullptr, view_->parts().deviceHooks.getLaneAvoidFilter());
  // No stop is sent: dropping the view has to take the filter out of the labels manager, which
  // lives on with the scene and can still be asked.
  view_ = nullptr;
  EXPECT_EQ(0, LaneFilterCount());
}

}  // namespace
}  // namespace veld
