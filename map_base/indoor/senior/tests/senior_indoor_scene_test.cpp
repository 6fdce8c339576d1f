// The indoor scenes: scene-state operations, the activity report to the
// host, and the base-map buildings registered with the collision service
// under open indoor buildings.
#include "map_base/indoor/senior/senior_indoor_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "render/base/state_ids.h"

namespace {

using indoor_test::FakeScene;
using maco::SeniorIndoorScene;

// Counts uses per (tile, id); every call must carry mask 4 and tag 6321.
class CountingCollisions : public maco::IndoorCollisionService {
 public:
  void Prepare() override { ++prepares; }
  // Each listed id gains one use, so an id registered twice under one tile shows 2, and a test
  // that expects exactly 1 notices.
  void AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) override {
    Check(mask, tag);
    for (uint64_t id : ids) ++uses[{tile, id}];
    ++calls;
  }
  void RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) override {
    Check(mask, tag);
    for (uint64_t id : ids) {
      // The last removal erases the key, which is what lets uses.empty() mean that nothing is
      // registered. Removing an id that was not added creates the key at -1 and leaves it there,
      // so an unbalanced removal shows up in the same check.
      if (--uses[{tile, id}] == 0) uses.erase({tile, id});
    }
    ++calls;
  }
  // Indexing inserts a zero entry for an absent id. Tests that expect absence call Count instead,
  // since an entry created by asking would spoil a later check of uses.empty() or uses.size().
  int Uses(uint64_t tile, uint64_t id) { return uses[{tile, id}]; }
  size_t Count(uint64_t tile, uint64_t id) const { return uses.count({tile, id}); }
  void Check(uint32_t mask, int32_t tag) {
    EXPECT_EQ(maco::kIndoorCollisionMask, mask);
    EXPECT_EQ(maco::kIndoorCollisionTag, tag);
  }
  std::map<std::pair<uint64_t, uint64_t>, int> uses;
  int prepares = 0;
  // Counts add and remove calls together, one per list and not per id, so an unchanged value
  // proves that neither happened.
  int calls = 0;
};

class IndoorSceneTest : public ::testing::Test {
 protected:
  IndoorSceneTest() : scene(&view) {
    view.collisions = &collisions;
    view.states.SetBool(maco::kIndoorParamDisplayState, true);
    scene.SetIndoorSource(&view.source);
    scene.Initialize(nullptr);
  }

  void Show(bool shown) { scene.UpdateState(maco::kIndoorOpShowState, &shown); }
  // One frame: show state, the cull's floor grids, the post-cull step.
  void Frame(const std::vector<vitrel::SmartPtr<maco::SeniorIndoorFloorGrid>>& grids, bool shown = true) {
    Show(shown);
    scene.FloorGrids()->Clear();
    for (const auto& grid : grids) scene.FloorGrids()->Append(grid.Get());
    scene.PostCullStep();
  }
  // A visible building of the source on `floor` covering base-map ids
  // (floor 2 covers others than the rest).
  vitrel::SmartPtr<maco::IndoorOverallBuilding> Visible(const std::string& id, int16_t floor) {
    auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
    building->info.building_id = id;
    building->info.current_floor = floor;
    building->SetStatus(static_cast<uint16_t>(maco::kIndoorStateReadyLast));
    // With these lists floors 1 and 3 register ids 1 and 2 under tile 100, while floor 2 registers
    // id 3 alone: its own list replaces the general one and is not added to it.
    building->ref_buildings = {{100, {1, 2}}};
    building->floor_ref_buildings[2] = {{100, {3}}};
    building->AddId(555);
    // The cull result and the caller share one object, so a test can change the returned
    // building's floor and the next collision pass sees it.
    view.source.GetCullResult()->visible_buildings.push_back(building);
    return building;
  }

  // Members are destroyed in reverse order, so the scene goes first, while the view and the
  // collision service it was given still exist. Keep the scene last.
  FakeScene view;
  CountingCollisions collisions;
  SeniorIndoorScene scene;
};

TEST_F(IndoorSceneTest, ActivityIsReportedOncePerChange) {
  auto grid = indoor_test::ReadyFloorGrid(&view.source, "B1", 1, 1);
  // The report lags the cull by a frame: the first frame only makes B1 active, the second reports
  // it, the third finds no change.
  Frame({grid});
  EXPECT_TRUE(view.observer.activities.empty()) << "nothing active before the first post-cull step";
  Frame({grid});
  Frame({grid});
  ASSERT_EQ(std::vector<std::string>({"B1"}), view.observer.activities) << "two frames, one report";
  EXPECT_EQ(maco::kIndoorDetailSceneType, view.observer.scene_types[0]);

  view.states.SetBool(maco::kIndoorParamDisplayState, false);
  Frame({grid});
  EXPECT_EQ(2u, view.observer.activities.size()) << "parameter 234 alone reports again";

  // The host refuses: the next frame reports the same building again.
  view.observer.answer = false;
  scene.UpdateState(maco::kIndoorOpActivate, nullptr);
  maco::IndoorBuilding request = indoor_test::Activation("B1", 2, 0);
  scene.UpdateState(maco::kIndoorOpActivate, &request);
  view.states.SetBool(maco::kIndoorParamDisplayState, true);
  // A refused report is not remembered as delivered. The two refused frames bring the list from 2
  // to 4, the first accepted one to 5, and the last frame adds nothing.
  Frame({grid});
  Frame({grid});
  view.observer.answer = true;
  Frame({grid});
  Frame({grid});
  EXPECT_EQ(std::vector<std::string>({"B1", "B1", "B1", "B1", "B1"}), view.observer.activities);

  // Leaving the building reports no building once.
  view.centre[0] = 5000.0;
  // Three frames leave room for the lag, yet the count goes only from 5 to 6. The fake records a
  // report without a building as a marker text.
  Frame({grid});
  Frame({grid});
  Frame({grid});
  EXPECT_EQ("<none>", view.observer.activities.back());
  EXPECT_EQ(6u, view.observer.activities.size());
}

TEST_F(IndoorSceneTest, ActivationOperations) {
  maco::IndoorBuilding request = indoor_test::Activation("B1", 3);
  // Activation takes effect within the call: the building is current at once, and a clearing of
  // the floor grids is left pending without waiting for a frame.
  scene.UpdateState(maco::kIndoorOpActivate, &request);
  EXPECT_EQ("B1", scene.GetManager()->CurrentPoiId());
  EXPECT_TRUE(scene.ClearFloorGridsPending());
  bool flag = false;
  // The operation decides what its argument points to: a bool here, an IndoorBuilding for
  // activation, nothing for deactivation. The caller has to match the two.
  scene.UpdateState(maco::kIndoorOpChangeFlag, &flag);
  EXPECT_FALSE(scene.GetManager()->change_flag);
  scene.UpdateState(maco::kIndoorOpDeactivate, nullptr);
  EXPECT_TRUE(scene.GetManager()->CurrentPoiId().empty());
  // The style change stays flagged until the next post-cull step resets it, so code that needs the
  // flag has to read it before that step.
  scene.UpdateState(maco::kIndoorOpStyleChanged, nullptr);
  EXPECT_TRUE(scene.IndoorState()->IsStyleChanged());
  scene.PostCullStep();
  EXPECT_FALSE(scene.IndoorState()->IsStyleChanged());
  EXPECT_TRUE(scene.IndoorState()->post_cull);
}

TEST_F(IndoorSceneTest, NetworkStateReachesTheDataCache) {
  scene.UpdateState(maco::kIndoorOpNetworkState, nullptr);  // no loader yet: nothing to tell
  auto loader = vitrel::MakeSmart<maco::TileLoader>(maco::kIndoorDetailDataType);
  loader->AddProvider(
      vitrel::MakeSmart<maco::HttpDataObserver>(maco::kIndoorDetailDataType, loader.Get(), nullptr).Get());
  view.source.SetLoader(loader.Get());
  maco::HttpDataObserver* cache = loader->GetDataCache();
  ASSERT_NE(nullptr, cache);
  EXPECT_FALSE(cache->IsOnline());

  // The start lets the cache go online unless there is no network at all.
  const struct {
    int32_t network_type;
    bool online;
  } starts[] = {{0, true}, {maco::kIndoorNetworkTypeNone, false}, {4, true}};
  for (const auto& start : starts) {
    // Starting each case offline means that a true result must come from OnStart. In the case
    // without a network it shows that OnStart leaves the cache offline; types 0 and 4 both count
    // as a network.
    cache->SetOnline(false);
    view.states.SetInt(vitrel::kIntStateNetworkType, start.network_type);
    scene.OnStart();
    EXPECT_EQ(start.online, cache->IsOnline()) << start.network_type;
  }

  bool online = false;
  scene.UpdateState(maco::kIndoorOpNetworkState, &online);
  EXPECT_FALSE(cache->IsOnline());
  online = true;
  scene.UpdateState(maco::kIndoorOpNetworkState, &online);
  EXPECT_TRUE(cache->IsOnline());
  scene.UpdateState(maco::kIndoorOpNetworkState, nullptr);
  EXPECT_FALSE(cache->IsOnline()) << "no argument reads as offline";
  // The loader belongs to this test while the source lives in the fixture, so the source lets go
  // of it before the local reference ends.
  view.source.SetLoader(nullptr);
}

TEST_F(IndoorSceneTest, CoveredBuildingsGiveWay) {
  auto b1 = Visible("B1", 1);
  Show(true);
  scene.ProcessBuildingCollision();
  EXPECT_EQ(1, collisions.Uses(100, 1));
  EXPECT_EQ(1, collisions.Uses(100, 2));
  ASSERT_EQ(1u, scene.CollisionMap().count("B1"));
  EXPECT_TRUE(scene.CoversLabel(555));
  EXPECT_FALSE(scene.CoversLabel(556));

  // Floor 1 to floor 3: the same list, no registration changes.
  const int calls = collisions.calls;
  // The floor in the map entry still moves from 1 to 3, although both floors use the general list
  // and the service is not called: the entry is updated apart from the registrations.
  b1->info.current_floor = 3;
  scene.ProcessBuildingCollision();
  EXPECT_EQ(calls, collisions.calls);
  EXPECT_EQ(3, scene.CollisionMap().at("B1").floor);

  // Floor 2 covers another building.
  b1->info.current_floor = 2;
  scene.ProcessBuildingCollision();
  EXPECT_EQ(0u, collisions.Count(100, 1));
  EXPECT_EQ(1, collisions.Uses(100, 3));

  // Gone from view: its ids are removed and its entry erased.
  view.source.GetCullResult()->visible_buildings.clear();
  scene.ProcessBuildingCollision();
  EXPECT_TRUE(collisions.uses.empty());
  EXPECT_TRUE(scene.CollisionMap().empty());
}

TEST_F(IndoorSceneTest, HidingTheSceneClearsEveryRegistration) {
  Visible("B1", 1);
  Visible("B2", 2);
  Show(true);
  scene.ProcessBuildingCollision();
  EXPECT_EQ(3u, collisions.uses.size());
  Show(false);
  EXPECT_TRUE(collisions.uses.empty());
  EXPECT_TRUE(scene.CollisionMap().empty());
  EXPECT_TRUE(view.source.GetCullResult()->visible_buildings.empty()) << "the source's lists are emptied";

  // Without the display switch the buildings stay registered nowhere.
  Visible("B3", 1);
  view.states.SetBool(maco::kIndoorParamDisplayState, false);
  scene.ProcessBuildingCollision();
  EXPECT_TRUE(collisions.uses.empty());
  view.collisions = nullptr;
  view.states.SetBool(maco::kIndoorParamDisplayState, true);
  scene.ProcessBuildingCollision();
  EXPECT_EQ(1u, scene.CollisionMap().size()) << "no service: the map follows, nothing is registered";
}

// Business type 1 selects the detail scene and 2 the parking scene, even against a last reporter
// of 24 or 27. With type 0 the last reporter decides: 24 leads to the parking scene, while 0 and
// 21 fall back to detail. The id "-1" turns the request into a deactivation.
TEST(IndoorActivationRoute, BusinessTypeChoosesTheScene) {
  struct Case {
    uint8_t business;
    int32_t last_reporter;
    const char* id;
    int32_t scene;
    int32_t op;
  } cases[] = {
      {1, 24, "B1", maco::kIndoorDetailSceneType, maco::kIndoorOpActivate},
      {2, 27, "B1", maco::kIndoorParkingSceneType, maco::kIndoorOpActivate},
      {0, 24, "B1", maco::kIndoorParkingSceneType, maco::kIndoorOpActivate},
      {0, 0, "B1", maco::kIndoorDetailSceneType, maco::kIndoorOpActivate},
      // A last reporter that is no indoor scene never gets the building.
      {0, 21, "B1", maco::kIndoorDetailSceneType, maco::kIndoorOpActivate},
      {1, 0, "-1", maco::kIndoorDetailSceneType, maco::kIndoorOpDeactivate},
  };
  for (const Case& c : cases) {
    maco::IndoorBuilding building = indoor_test::Activation(c.id, 1);
    building.business_type = c.business;
    const maco::IndoorSceneOpTarget target = maco::RouteIndoorActivation(building, c.last_reporter);
    EXPECT_EQ(c.scene, target.scene_type) << int(c.business) << " " << c.last_reporter;
    EXPECT_EQ(c.op, target.op) << c.id;
    // The target points at the caller's building and holds no copy, so the building has to outlive
    // the use of the target. Deactivation carries a null argument.
    EXPECT_EQ(c.op == maco::kIndoorOpActivate ? &building : nullptr, target.argument);
  }
}

TEST(IndoorParkingSceneTest, ListModeSwitchesActivityOff) {
  FakeScene view(maco::kIndoorParkingSceneType);
  maco::IndoorParkingScene scene(&view);
  scene.SetIndoorSource(&view.source);
  scene.Initialize(nullptr);
  ASSERT_NE(nullptr, scene.GetParkingManager());
  maco::IndoorParkingConfigEntry entry;
  entry.cull_mode = maco::kIndoorCullModeView;
  view.configs[0] = entry;

  view.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
  bool shown = true;
  scene.UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_FALSE(scene.IsActivityEnabled());
  maco::IndoorBuilding request = indoor_test::Activation("P1", 1);
  scene.UpdateState(maco::kIndoorOpActivate, &request);
  EXPECT_TRUE(scene.GetManager()->CurrentPoiId().empty()) << "activations are off";

  view.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeView);
  scene.UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_TRUE(scene.IsActivityEnabled());
  scene.UpdateState(maco::kIndoorOpActivate, &request);
  EXPECT_EQ("P1", scene.GetManager()->CurrentPoiId());
}

// A holder of the manager (the layout node) may keep it past its scene: the
// manager lets go of the scene and of its state tables when the scene goes,
// so neither its later destruction nor a later state change reaches back.
TEST(IndoorParkingSceneTest, AManagerKeptPastItsSceneNoLongerReachesIt) {
  for (bool parking : {false, true}) {
    SCOPED_TRACE(parking);
    FakeScene view(parking ? maco::kIndoorParkingSceneType : maco::kIndoorDetailSceneType);
    // Declared outside the inner block, so this reference keeps the manager alive when the scene
    // is destroyed at the block's end.
    vitrel::SmartPtr<maco::IndoorBuildingManager> kept;
    {
      std::unique_ptr<maco::SeniorIndoorScene> scene;
      if (parking) {
        scene = std::make_unique<maco::IndoorParkingScene>(&view);
      } else {
        scene = std::make_unique<maco::SeniorIndoorScene>(&view);
      }
      scene->SetIndoorSource(&view.source);
      scene->Initialize(nullptr);
      kept = scene->GetManager();
      ASSERT_TRUE(kept);
      EXPECT_EQ(scene.get(), kept->Scene());
    }
    EXPECT_EQ(nullptr, kept->Scene());
    // The two modes differ, so at least one of these writes is a real change whatever the value
    // was before, and a manager still attached to the state table would be notified.
    view.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeView);
    view.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
    kept = nullptr;
  }
}

}  // namespace
