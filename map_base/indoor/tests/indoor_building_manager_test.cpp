// The indoor building manager: activation requests, the choice of the
// active grid after culling, the floor each building shows, the queries on
// the active building, and the shop style overrides.
#include "map_base/indoor/indoor_building_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/keys/base36.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/meshes/indoor_effects.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"

namespace {

using indoor_test::Activation;
using indoor_test::FakeScene;
using indoor_test::ReadyFloorGrid;
using maco::IndoorBuildingManager;
using maco::kIndoorParamDisplayState;

// Tests steer the manager through the fields of `scene` and the grids handed to Frame, then read
// the outcome back from the manager.
class BuildingManagerTest : public ::testing::Test {
 protected:
  // Initialize belongs to the setup because an activation request has no effect before it; tests
  // that need the uninitialized state build a second manager of their own.
  BuildingManagerTest() : manager(vitrel::MakeSmart<IndoorBuildingManager>(&scene)) { manager->Initialize(); }

  // One logic frame: the show-state step drops the active grid, the cull
  // leaves `grids` in the group, then the manager chooses again.
  bool Frame(const std::vector<vitrel::SmartPtr<maco::SeniorIndoorFloorGrid>>& grids) {
    manager->DropActiveBuilding();
    scene.floor_grids->Clear();
    // The group is given raw pointers, so each test keeps its grids in local smart pointers, which
    // also lets it compare them with ActiveGrid afterwards.
    for (const auto& grid : grids) scene.floor_grids->Append(grid.Get());
    // The answer tells whether loading is over, not whether a building became active: it can be
    // false while a grid has already been chosen.
    return manager->CheckIndoorBuildingsWithInView();
  }

  // Declared before `manager` because members are built in declaration order and the manager's
  // constructor receives this object's address. On destruction the manager's reference goes first.
  FakeScene scene;
  vitrel::SmartPtr<IndoorBuildingManager> manager;
};

TEST_F(BuildingManagerTest, ActivationThatCannotApplyChangesNothing) {
  // Preset to true so that a request which wrongly clears the parameter is noticed.
  scene.states.SetBool(kIndoorParamDisplayState, true);
  // Display state 0, as in the `hidden` request further down, so the floor alone makes the
  // difference: floor 0 leaves the parameter set, floor 2 clears it.
  maco::IndoorBuilding floor_zero = Activation("B1", 0, 0);
  manager->SetActiveBuildingInfo(&floor_zero);
  manager->SetActiveBuildingInfo(nullptr);
  EXPECT_FALSE(manager->change_flag);
  EXPECT_TRUE(scene.states.GetBool(kIndoorParamDisplayState)) << "floor 0 leaves parameter 234 alone";

  scene.activity = false;
  maco::IndoorBuilding off = Activation("B1", 2);
  manager->SetActiveBuildingInfo(&off);
  EXPECT_FALSE(manager->change_flag);
  EXPECT_TRUE(manager->CurrentPoiId().empty());

  scene.activity = true;
  maco::IndoorBuilding hidden = Activation("B1", 2, 0);
  manager->SetActiveBuildingInfo(&hidden);
  // The change flag goes up even though no building becomes current, so the flag alone does not
  // mean that CurrentPoiId is filled.
  EXPECT_TRUE(manager->change_flag);
  EXPECT_FALSE(scene.states.GetBool(kIndoorParamDisplayState));
  EXPECT_TRUE(manager->CurrentPoiId().empty()) << "display state 0 stops after parameter 234";

  // Before Initialize nothing applies.
  auto fresh = vitrel::MakeSmart<IndoorBuildingManager>(&scene);
  maco::IndoorBuilding shown = Activation("B1", 2);
  fresh->SetActiveBuildingInfo(&shown);
  EXPECT_FALSE(fresh->change_flag);
}

TEST_F(BuildingManagerTest, FloorDirectionFollowsTheActiveBuildingsFloor) {
  // Floor 2 is both the grid's own floor and the building's default floor, so it opens without an
  // activation and becomes the floor that later requests are measured against.
  auto floor2 = ReadyFloorGrid(&scene.source, "B1", 2, 1, maco::kIndoorStateReadyLast, 2);
  ASSERT_TRUE(Frame({floor2}));
  ASSERT_EQ(floor2.Get(), manager->ActiveGrid()) << "the default floor at the view centre opens";

  struct Case {
    int16_t requested;
    uint8_t direction;
  } cases[] = {{3, maco::kIndoorFloorUp}, {1, maco::kIndoorFloorDown}, {2, maco::kIndoorFloorStill}};
  for (const Case& c : cases) {
    // A fresh current building each time, so the request is never "the same".
    manager->ResetCurrentBuilding();
    // A marker: a request that wrote no direction would leave 9 behind and fail the check.
    manager->animation.direction = 9;
    maco::IndoorBuilding request = Activation("B1", c.requested);
    manager->SetActiveBuildingInfo(&request);
    EXPECT_EQ(c.direction, manager->animation.direction) << "floor " << c.requested;
    EXPECT_EQ(c.requested, manager->CurrentFloor());
    // The direction is measured from the grid that was open, not from the last request. The third
    // case asks for 2 after 1 and still expects no movement, because the open grid is on floor 2.
    EXPECT_EQ(floor2.Get(), manager->PreviousGrid());
  }

  // The same poi id at the same floor again leaves the direction as it is.
  manager->animation.direction = maco::kIndoorFloorUp;
  // The last round of the loop left B1 current at floor 2. Working the direction out again would
  // give "still" (2 against 2), so the surviving "up" shows that a repeated request stops early.
  maco::IndoorBuilding again = Activation("B1", 2);
  manager->SetActiveBuildingInfo(&again);
  EXPECT_EQ(maco::kIndoorFloorUp, manager->animation.direction);
}

TEST_F(BuildingManagerTest, ChoiceOfTheActiveGridAfterCulling) {
  // B1 covers the centre, B2 lies elsewhere in view; B1's floor 1 grid is
  // the one its default floor shows.
  auto b1_f1 = ReadyFloorGrid(&scene.source, "B1", 1, 1);
  auto b1_f2 = ReadyFloorGrid(&scene.source, "B1", 2, 2);
  auto b2 = ReadyFloorGrid(&scene.source, "B2", 1, 3, maco::kIndoorStateReadyLast, 1, 16.0f, 2000, 2000, 3000, 3000);
  auto loading = ReadyFloorGrid(&scene.source, "B3", 1, 4, vitrel::kTileRequested);
  // Set on a grid that does not become active, since new data counts for grids in view, not just
  // for the active one. The check consumes the flag: it raises change_flag and clears the grid's
  // own.
  b2->has_new_data = true;

  // The floor 2 grid stands first in the list, so choosing floor 1 shows that the building's show
  // floor decides and not the order of the group.
  EXPECT_FALSE(Frame({b1_f2, b1_f1, b2, loading})) << "a grid still loading keeps the answer false";
  EXPECT_EQ(b1_f1.Get(), manager->ActiveGrid());
  EXPECT_EQ(2u, manager->Candidates().size());
  EXPECT_TRUE(manager->change_flag) << "new data of a grid in view";
  EXPECT_FALSE(b2->has_new_data);

  // The next frame finds the active building through its floor record.
  indoor_test::ResourceOf(loading.Get())->SetState(maco::kIndoorStateNoData);
  EXPECT_TRUE(Frame({b1_f2, b1_f1, b2, loading})) << "finished without data counts as done";
  EXPECT_EQ(b1_f1.Get(), manager->ActiveGrid());
  ASSERT_NE(nullptr, manager->GetActiveBuildingOutline());
  EXPECT_EQ(10u, manager->GetActiveBuildingOutline()->size());

  // An activation of floor 2 switches in the next check.
  maco::IndoorBuilding request = Activation("B1", 2);
  manager->SetActiveBuildingInfo(&request);
  Frame({b1_f2, b1_f1, b2});
  EXPECT_EQ(b1_f2.Get(), manager->ActiveGrid());

  // Centre outside every building: nothing is active.
  scene.centre[0] = scene.centre[1] = 5000.0;
  Frame({b1_f2, b1_f1, b2});
  EXPECT_EQ(nullptr, manager->ActiveGrid());
}

TEST_F(BuildingManagerTest, ShowZoomAboveTheCameraNeverActivates) {
  scene.zoom = 17.0f;
  auto grid = ReadyFloorGrid(&scene.source, "B1", 1, 1, maco::kIndoorStateReadyLast, 1, 18.0f);
  Frame({grid});
  // Run twice because the second check may go through a floor record left by the first, and the
  // zoom limit has to hold on that route too.
  Frame({grid});
  EXPECT_EQ(nullptr, manager->ActiveGrid());
  ASSERT_EQ(1u, manager->Candidates().size());
  // Equality is enough: a show zoom of 18 activates at camera zoom 18.
  scene.zoom = 18.0f;
  Frame({grid});
  EXPECT_EQ(grid.Get(), manager->ActiveGrid());
}

TEST_F(BuildingManagerTest, ViewCentreTakesTheTargetPointWhenAsked) {
  auto grid = ReadyFloorGrid(&scene.source, "B1", 1, 1);
  // Moving one axis already takes the centre out of B1. The target point stays where the fake
  // scene puts it, which the last check shows to be inside the building.
  scene.centre[0] = 5000.0;
  Frame({grid});
  EXPECT_EQ(nullptr, manager->ActiveGrid());
  scene.states.SetBool(maco::kIndoorParamUseTarget, true);
  Frame({grid});
  EXPECT_EQ(grid.Get(), manager->ActiveGrid());
}

TEST_F(BuildingManagerTest, ShowFloorOfABuilding) {
  // The grid is on floor 1 while the default floor is 3, so an answer of 3 must come from the
  // building's default and not from the grid itself.
  auto grid = ReadyFloorGrid(&scene.source, "B1", 1, 1, maco::kIndoorStateReadyLast, 3);
  maco::SeniorIndoorFloorResource* resource = indoor_test::ResourceOf(grid.Get());

  int16_t floor = maco::kIndoorNoFloor;
  // The query also has a side effect: for a ready resource it leaves a floor record behind, with
  // the show zoom filled in.
  manager->GetShowFloorIndex(resource, "B1", &floor);
  EXPECT_EQ(3, floor) << "the default floor of a ready building";
  ASSERT_NE(nullptr, manager->FindRecord("B1"));
  EXPECT_FLOAT_EQ(16.0f, manager->FindRecord("B1")->info.show_zoom);

  resource->SetState(vitrel::kTileRequested);
  floor = maco::kIndoorNoFloor;
  manager->GetShowFloorIndex(resource, "B9", &floor);
  EXPECT_EQ(maco::kIndoorNoFloor, floor) << "not ready, no record";
  EXPECT_EQ(nullptr, manager->FindRecord("B9"));

  // The current poi id answers the current floor whatever its record says.
  maco::IndoorBuilding request = Activation("B1", -1);
  manager->SetActiveBuildingInfo(&request);
  // Record and current floor now disagree (2 against -1) and the resource is still not ready, so
  // -1 can only come from the current building.
  manager->FindRecord("B1")->info.current_floor = 2;
  floor = maco::kIndoorNoFloor;
  manager->GetShowFloorIndex(resource, "B1", &floor);
  EXPECT_EQ(-1, floor);

  // Without records (before Initialize) the floor is left as it is.
  auto fresh = vitrel::MakeSmart<IndoorBuildingManager>(&scene);
  // An ordinary floor number instead of the no-floor value shows that the output is not even
  // reset.
  floor = 7;
  fresh->GetShowFloorIndex(resource, "B2", &floor);
  EXPECT_EQ(7, floor);
}

TEST_F(BuildingManagerTest, ResetAllKeepsChoosingFloors) {
  auto grid = ReadyFloorGrid(&scene.source, "B1", 1, 1);
  Frame({grid});
  manager->MarkFloorChanged(42);
  // Afterwards the manager must work without a second Initialize, so the reset may empty its
  // tables but not return it to the state before initialization.
  manager->ResetAll();
  EXPECT_FALSE(manager->IsFloorChanged(42));
  EXPECT_EQ(nullptr, manager->ActiveGrid());
  Frame({grid});
  EXPECT_EQ(grid.Get(), manager->ActiveGrid()) << "the floor records come back empty, not missing";
}

TEST_F(BuildingManagerTest, QueriesOnTheActiveBuilding) {
  // No frame has run yet, so these queries must cope with having no active building.
  EXPECT_EQ(nullptr, manager->GetActiveIndoorBound());
  EXPECT_FALSE(manager->IsParkFloorIndex());
  EXPECT_FALSE(manager->HasIndoorBuilding("0", false));

  // The default floor is -1 as well, so this basement opens by itself; the parking queries below
  // depend on it being active.
  auto grid = ReadyFloorGrid(&scene.source, "B1", -1, 1, maco::kIndoorStateReadyLast, -1);
  auto other = ReadyFloorGrid(&scene.source, "C7", 1, 2, maco::kIndoorStateReadyLast, 1, 16.0f, 2000, 0, 3000, 1000);
  maco::IndoorBuilding* info = indoor_test::MutableInfo(grid.Get());
  info->building_id_hash = maco::DecodeBase36("B1");
  // The bound holds longitude and latitude, west and north first, then east and south. World y
  // grows southwards, so latitude 40.0 becomes minY and 39.99 becomes maxY.
  info->bound[0] = 116.0;
  info->bound[1] = 40.0;
  info->bound[2] = 116.01;
  info->bound[3] = 39.99;
  indoor_test::MutableInfo(other.Get())->building_id_hash = maco::DecodeBase36("C7");
  Frame({grid, other});
  ASSERT_EQ(grid.Get(), manager->ActiveGrid());

  EXPECT_FALSE(manager->IsParkFloorIndex()) << "no parking floors";
  // Written straight into the active grid's info; the query sees it without another frame. The
  // active floor -1 is in the list, so the answer turns true.
  info->parking_floors = {-2, -1};
  EXPECT_TRUE(manager->IsParkFloorIndex());

  const vitrel::Rectd* bound = manager->GetActiveIndoorBound();
  ASSERT_NE(nullptr, bound);
  EXPECT_LT(bound->minX, bound->maxX);
  EXPECT_LT(bound->minY, bound->maxY) << "the northern corner has the smaller world y";

  EXPECT_TRUE(manager->HasIndoorBuilding("C7", false));
  // The last argument limits the search to the current building, which is B1 here.
  EXPECT_FALSE(manager->HasIndoorBuilding("C7", true)) << "C7 is not the current building";
  int16_t floor = 0;
  EXPECT_TRUE(manager->GetFloorIndexOfBuilding(&floor, "C7", false));
  EXPECT_EQ(1, floor);
  EXPECT_FALSE(manager->GetFloorIndexOfBuilding(&floor, "C7", true));

  // The point lies in C7 (x 2000 to 3000, y 0 to 1000), so buildings in view count even when not
  // active. The next point falls in the gap between the two.
  EXPECT_TRUE(manager->IsPointInIndoorBuilding(2500, 500));
  EXPECT_FALSE(manager->IsPointInIndoorBuilding(1500, 500));
  EXPECT_FALSE(manager->IsBuildingLabelVisible(maco::DecodeBase36("B1"), false)) << "nothing sets the label flag";

  // Screen rectangles against the active parking floor's outline.
  EXPECT_FALSE(manager->IntersectsActiveParkingFloor(0, 0, {})) << "an empty list never intersects";
  EXPECT_TRUE(manager->IntersectsActiveParkingFloor(0, 0, {900, 900, 1200, 1200}));
  // A margin of 10 moves the near corner only from 1200 to 1190, still clear of the outline;
  // below, 150 takes 1100 to 950, which reaches it.
  EXPECT_FALSE(manager->IntersectsActiveParkingFloor(10, 10, {1200, 1200, 1300, 1300}));
  EXPECT_TRUE(manager->IntersectsActiveParkingFloor(150, 150, {1100, 1100, 1300, 1300})) << "the margins grow it";
  scene.render_test = false;
  // The same rectangle intersected above, so the scene's render test switch alone turns the answer
  // to false.
  EXPECT_FALSE(manager->IntersectsActiveParkingFloor(0, 0, {900, 900, 1200, 1200}));
}

// --- shop style overrides -------------------------------------------------------------------

class ShopStylesTest : public BuildingManagerTest {
 protected:
  void SetUp() override {
    // (3, 7): a building style; (4, 1): a region style; (5, 5): a building
    // style whose entry is a region item; (6, 6): a line style.
    styles.AddPart(3, 7, 0x10);
    auto region = vitrel::MakeSmart<maco::StyleLevelItem>();
    region->fillColor = 0xFF336699u;
    styles.Add(4, 1, maco::kIndoorStyleTypeArea, 0, 22, region.Get());
    styles.Add(5, 5, maco::kIndoorStyleTypeBuilding, 0, 22, vitrel::MakeSmart<maco::StyleLevelItem>().Get());
    styles.Add(6, 6, maco::kIndoorStyleTypeLine, 0, 22);
    // Present for levels 19 to 20 only, so a look-up at level 18 finds no entry.
    styles.AddPart(8, 8, 0x40, 19, 20);
    scene.styles = styles.Install();
  }
  indoor_records_test::Styles styles;
};

TEST_F(ShopStylesTest, ItemsResolveToOverrides) {
  maco::IndoorShopStyleItem keyed;
  keyed.mainKey = 3;
  keyed.subKey = 7;
  // Without a style key the two halves are packed together: 3 * 2^32 + 7 = 12884901895.
  EXPECT_EQ(12884901895ull, keyed.Key());
  keyed.styleKey = 99;
  EXPECT_EQ(99ull, keyed.Key()) << "a given style key wins";

  std::vector<maco::IndoorShopStyleItem> items = {
      {11, 3, 7, 0}, {12, 3, 7, 0}, {0, 3, 7, 0},  {13, 4, 1, 0},
      {14, 5, 5, 0}, {15, 6, 6, 0}, {16, 9, 9, 0}, {17, 8, 8, 0},
  };
  // Items that cannot be resolved are left out one by one; the call still succeeds although five
  // of the eight are dropped.
  ASSERT_TRUE(manager->SetIndoorShopStyles(items));
  const auto& table = scene.state->shop_styles;
  EXPECT_EQ(3u, table.size()) << "11 and 12 (building), 13 (region)";
  ASSERT_EQ(1u, table.count(11));
  ASSERT_EQ(1u, table.count(12));
  EXPECT_EQ(table.at(11), table.at(12)) << "one key, one override";
  EXPECT_EQ(0u, table.count(0));
  const maco::IndoorShopStyleOverride& building = table.at(11);
  EXPECT_NE(0u, building.words[0]) << "the style hash";
  // Word 1 the fifth colour, 2 the second, 3 the third, 4 the fourth, 5 the first.
  const uint64_t expected[5] = {0xFF000014u, 0xFF000011u, 0xFF000012u, 0xFF000013u, 0xFF000010u};
  for (int w = 0; w < 5; ++w) EXPECT_EQ(expected[w], building.words[w + 1]) << "word " << w + 1;
  ASSERT_EQ(1u, table.count(13));
  // A region override carries the plain packed key in word 0, where a building override carries a
  // hash, and its part colour words stay 0.
  EXPECT_EQ(((4ull << 32) | 1), table.at(13).words[0]);
  EXPECT_EQ(0xFF336699u, table.at(13).words[maco::kIndoorOverrideRegionWord]);
  EXPECT_EQ(0u, table.at(13).words[1]);
  EXPECT_EQ(0u, table.count(14)) << "a building style whose entry is of another kind";
  EXPECT_EQ(0u, table.count(15)) << "neither region nor building";
  EXPECT_EQ(0u, table.count(16)) << "no style";
  EXPECT_EQ(0u, table.count(17)) << "no entry at level 18";

  // The hash follows the map mode.
  const uint64_t dayHash = building.words[0];  // the table is rebuilt below
  scene.states.SetInt(maco::kIndoorParamMapMode, 1);
  // The same item is given again with only the map mode changed, so a different word 0 must come
  // from the mode.
  ASSERT_TRUE(manager->SetIndoorShopStyles({{11, 3, 7, 0}}));
  EXPECT_NE(dayHash, scene.state->shop_styles.at(11).words[0]);
}

TEST_F(ShopStylesTest, EmptyListEmptiesTheTableAndMovesTheVersion) {
  ASSERT_TRUE(manager->SetIndoorShopStyles({{11, 3, 7, 0}}));
  const uint32_t version = scene.state->shop_style_version;
  ASSERT_TRUE(manager->SetIndoorShopStyles({}));
  EXPECT_TRUE(scene.state->shop_styles.empty());
  // Emptying the table counts as one change, so a reader that compares versions notices it too.
  EXPECT_EQ(version + 1, scene.state->shop_style_version);

  scene.styles = nullptr;
  EXPECT_FALSE(manager->SetIndoorShopStyles({{11, 3, 7, 0}}));
  EXPECT_EQ(version + 1, scene.state->shop_style_version) << "without style data nothing changes";
}

// A style file's building record (3, 7) with five part colours
// 0xFF0000A0 + i, built by the style record builders and filed, as the
// view's style framework files them, in the main record set alone.
vitrel::SmartPtr<maco::StyleManager> ShopStyleFileManager() {
  MapStyle_StyleLevel level = MapStyle_StyleLevel_init_zero;
  level.partColors_count = maco::kStylePartColorCount;
  for (pb_size_t i = 0; i < level.partColors_count; ++i) level.partColors[i] = 0xFF0000A0u + i;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 3;
  // In nanopb an optional field counts as absent until its has_ flag is set, whatever its value.
  record.has_subId = true;
  record.subId = 7;
  // The container merely points at these stack objects, so the records have to be built before
  // this function returns.
  record.levels = &level;
  record.levels_count = 1;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::vector<vitrel::SmartPtr<maco::StyleRecord>> records;
  maco::BuildContainerRecords(container, maco::kStyleKindBuilding, nullptr, &records);
  auto manager = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  manager->MergeRecords(maco::kStyleRecordSetMain, records);
  return manager;
}

TEST_F(BuildingManagerTest, AStyleFilesBuildingRecordColoursOverridesAndShopBatches) {
  // Kept in a local smart pointer because the scene is handed the bare pointer and the batch
  // effect uses the same manager later on.
  vitrel::SmartPtr<maco::StyleManager> styles = ShopStyleFileManager();
  scene.styles = styles.Get();
  ASSERT_TRUE(manager->SetIndoorShopStyles({{11, 3, 7, 0}}));
  ASSERT_EQ(1u, scene.state->shop_styles.count(11));
  const maco::IndoorShopStyleOverride& made = scene.state->shop_styles.at(11);
  const uint64_t expected[5] = {0xFF0000A4u, 0xFF0000A1u, 0xFF0000A2u, 0xFF0000A3u, 0xFF0000A0u};
  for (int w = 0; w < 5; ++w) EXPECT_EQ(expected[w], made.words[w + 1]) << "word " << w + 1;

  // The batch effect's look-up (the other record slot) finds the same
  // record, and the batch material takes its colours for the shop's slot.
  vitrel::SmartPtr<maco::IndoorShopBatchSubResource> batch =
      maco::CreateIndoorShopBatch(maco::kIndoorKindShop, 1, 0, 0);
  ASSERT_TRUE(batch);
  auto member = vitrel::MakeSmart<maco::IndoorEffectHolder>(maco::kIndoorKindShop);
  // The same key pair as the shop item above, so override and batch must resolve to one record.
  member->Init(3, 7, -1);
  maco::IndoorEffectHolder* holder = batch->Holder();
  holder->members.push_back(member);
  // The three containers have to agree: the sole member sits at index 0, and both its style key
  // and slot 0 lead to that index.
  holder->member_by_key[member->StyleKey()] = 0;
  holder->member_by_slot[0] = 0;
  maco::IndoorSubResourceEffect* effect = maco::IndoorEffectFor(*batch);
  ASSERT_NE(nullptr, effect);
  // Has to run before the material update, which takes its colours from the record that this
  // stores in the member.
  ASSERT_TRUE(effect->ApplyStyle(batch.Get(), styles.Get(), 18));
  ASSERT_NE(nullptr, dynamic_cast<maco::IndoorPartStyle*>(member->record.Get()));
  maco::IndoorShopBatchMaterial material;
  material.Update(*holder, nullptr);
  for (int32_t role = 0; role < maco::kIndoorColorRoles; ++role) {
    const uint32_t argb = 0xFF0000A0u + static_cast<uint32_t>(maco::kIndoorRoleColor[role]);
    // Component 2 is blue, the low byte of the ARGB value: 0xA0 gives 160 * 0.00392 = 0.627.
    // Neighbouring colours differ by 0.0039, more than the tolerance, so a role mapped to the
    // wrong colour fails.
    EXPECT_NEAR((argb & 0xFFu) * 0.00392f, material.Color(role, 0)[2], 1e-3f) << "role " << role;
    EXPECT_NEAR(1.0f, material.Color(role, 0)[3], 1e-2f) << "role " << role;
  }
}

}  // namespace
