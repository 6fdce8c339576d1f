// The indoor parking manager: routing of activations by cull mode, the
// active and preload car parks with their host notifications, visible
// tracking with the parking areas, and the show switches.
#include "map_base/indoor/parking/indoor_parking_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_base/core/keys/base36.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"

namespace {

using indoor_test::FakeScene;
using maco::IndoorParkingManager;

// The fixture stores this value under kIndoorParamModeKey and files the configuration entry under
// the same key, so the two must stay equal for the manager to find the entry.
constexpr int32_t kModeKey = 0x010203;

// A car park grid whose resource holds parsed buildings.
class BuildingsGrid : public CZvCommonGrid {
 public:
  explicit BuildingsGrid(maco::TileSource* source) : CZvCommonGrid(source) {}

 protected:
  // Supplies a resource with a Buildings() map, which PreloadOutcomes fills to play a car park
  // that was parsed together with its building.
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override {
    auto resource = vitrel::MakeSmart<maco::SeniorIndoorGridResource>();
    resource->BindGrid(this);
    return resource;
  }
};

class ParkingManagerTest : public ::testing::Test {
 protected:
  // States and configuration are in place before the manager is created and initialised. The entry
  // is copied into scene.configs, so a test that wants another setting must edit
  // scene.configs[kModeKey]; changing the entry member afterwards has no effect.
  ParkingManagerTest() : scene(maco::kIndoorParkingSceneType) {
    scene.states.SetInt(maco::kIndoorParamModeKey, kModeKey);
    scene.states.SetBool(maco::kIndoorParamParkingEnabled, true);
    scene.states.SetBool(maco::kIndoorParamParkingLevel, true);
    entry.enable = true;
    entry.show_default = true;
    entry.cull_mode = maco::kIndoorCullModeList;
    scene.configs[kModeKey] = entry;
    manager = vitrel::MakeSmart<IndoorParkingManager>(&scene);
    manager->Initialize();
  }

  // A car park grid of `type` keyed by the id's base-36 value.
  vitrel::SmartPtr<maco::SeniorIndoorFloorGrid> ParkingGrid(const std::string& id, int32_t type, int32_t state) {
    auto grid = indoor_test::ReadyFloorGrid(&scene.source, id, 1, maco::DecodeBase36(id.c_str()), state);
    grid->SetDataType(type);
    return grid;
  }

  FakeScene scene;
  maco::IndoorParkingConfigEntry entry;
  vitrel::SmartPtr<IndoorParkingManager> manager;
};

TEST_F(ParkingManagerTest, ActivationRoutesByTheConfiguredCullMode) {
  // Two car parks are active first, so that a single one left after the activation proves
  // replacement and not addition.
  ASSERT_TRUE(manager->SetActiveParkingInfo({{"P1", 1}, {"P2", 2}}));
  maco::IndoorBuilding building = indoor_test::Activation("P3", -1);
  manager->SetActiveBuildingInfo(&building);
  ASSERT_EQ(1u, manager->ActiveParkings().size()) << "list mode replaces the active car parks";
  ASSERT_EQ(1u, manager->ActiveParkings().count("P3"));
  EXPECT_EQ(-1, manager->ActiveParkings().at("P3")->info.current_floor);
  EXPECT_EQ(maco::DecodeBase36("P3"), manager->ActiveParkings().at("P3")->info.building_id_hash);
  EXPECT_TRUE(manager->CurrentPoiId().empty()) << "not the building logic";

  // Edits the stored entry after Initialize; the next activation already follows it, so the cull
  // mode is looked up at each activation and not kept from start-up.
  scene.configs[kModeKey].cull_mode = maco::kIndoorCullModeView;
  manager->SetActiveBuildingInfo(&building);
  EXPECT_EQ("P3", manager->CurrentPoiId()) << "view mode takes the building logic";

  // With no entry, neither route is taken: P4 does not become current and P3 from the step before
  // stays.
  scene.configs.clear();
  maco::IndoorBuilding other = indoor_test::Activation("P4", 1);
  manager->SetActiveBuildingInfo(&other);
  EXPECT_EQ("P3", manager->CurrentPoiId()) << "no configuration entry: ignored";
}

TEST_F(ParkingManagerTest, FloorRecordsAndDirection) {
  struct Case {
    int32_t from;
    int32_t to;
    uint8_t direction;
  } cases[] = {{1, -1, maco::kIndoorFloorDown}, {-1, 2, maco::kIndoorFloorUp}, {2, 2, maco::kIndoorFloorStill}};
  // The cases share one manager, so the floor record carries over. In each case the first call
  // moves the record to `from` and the second to `to`, and the direction checked belongs to the
  // second move: 1 to -1 is down, -1 to 2 is up, 2 to 2 is still. The last case leaves the record
  // at 2, which the check after the loop relies on.
  for (const Case& c : cases) {
    manager->SetActiveParkingInfo({{"P1", c.from}});
    manager->SetActiveParkingInfo({{"P1", c.to}});
    EXPECT_EQ(c.direction, manager->animation.direction) << c.from << " -> " << c.to;
    EXPECT_EQ(c.to, manager->FindRecord("P1")->info.current_floor);
  }
  manager->SetActiveParkingInfo({{"P1", maco::kIndoorNoFloor}, {"", 3}});
  EXPECT_EQ(1u, manager->ActiveParkings().size()) << "the empty id is ignored";
  EXPECT_EQ(2, manager->FindRecord("P1")->info.current_floor) << "-9999 keeps the floor record";
}

TEST_F(ParkingManagerTest, DisabledParkingAnswersEveryRequestAtOnce) {
  scene.states.SetBool(maco::kIndoorParamParkingEnabled, false);
  // With parking disabled, a request is answered inside the call itself, in the order given, with
  // the floor that was asked for. Nothing is stored, so no later callback could answer it a second
  // time.
  manager->SetActiveParkingInfo({{"P1", 2}, {"P2", -1}});
  manager->AddPreLoadParkingInfo({"P3"});
  EXPECT_TRUE(manager->ActiveParkings().empty());
  EXPECT_TRUE(manager->PreloadParkings().empty());
  ASSERT_EQ(2u, scene.observer.shows.size());
  EXPECT_EQ("P1", scene.observer.shows[0].parkingID);
  EXPECT_EQ(maco::kIndoorParkingNotShown, scene.observer.shows[0].showStatus);
  EXPECT_EQ(2, scene.observer.shows[0].floorIndex);
  EXPECT_EQ(-1, scene.observer.shows[1].floorIndex);
  ASSERT_EQ(1u, scene.observer.preloads.size());
  EXPECT_FALSE(scene.observer.preloads[0].preLoadStatus);
}

TEST_F(ParkingManagerTest, ActiveCarParkIsReportedOnceOrDroppedWhenEmpty) {
  manager->SetActiveParkingInfo({{"P1", 2}, {"P2", 1}});
  auto shown = ParkingGrid("P1", maco::kIndoorParkingDataType, maco::kIndoorStateShown);
  auto empty = ParkingGrid("P2", maco::kIndoorParkingDataType, maco::kIndoorStateNoData);
  // Same id and same shown state as the active grid, but of the preload type. It must not add a
  // show report of its own.
  auto preload = ParkingGrid("P1", maco::kIndoorParkingPreloadType, maco::kIndoorStateShown);
  auto group = vitrel::MakeSmart<maco::TileGroup>();
  group->Append(shown.Get());
  group->Append(empty.Get());
  group->Append(preload.Get());

  // P1 is already in the shown state, yet its report is held back while the level is off. P1 stays
  // active, which lets the later calls report it once the level is on.
  scene.states.SetBool(maco::kIndoorParamParkingLevel, false);
  manager->DealIndoorParkingActiveParkingCallBack(group.Get());
  ASSERT_EQ(1u, scene.observer.shows.size()) << "below the show level only the empty one is told";
  EXPECT_EQ("P2", scene.observer.shows[0].parkingID);
  EXPECT_EQ(maco::kIndoorParkingNotShown, scene.observer.shows[0].showStatus);
  EXPECT_EQ(0u, manager->ActiveParkings().count("P2"));
  EXPECT_EQ(vitrel::kTileNeedsData, indoor_test::ResourceOf(empty.Get())->GetState()) << "loads again later";

  scene.states.SetBool(maco::kIndoorParamParkingLevel, true);
  // Called twice to prove the report is not repeated. The total of two is P2's earlier answer plus
  // one for P1; P2 is no longer active and gives no second answer.
  manager->DealIndoorParkingActiveParkingCallBack(group.Get());
  manager->DealIndoorParkingActiveParkingCallBack(group.Get());
  ASSERT_EQ(2u, scene.observer.shows.size()) << "reported once";
  EXPECT_EQ("P1", scene.observer.shows[1].parkingID);
  EXPECT_EQ(maco::kIndoorParkingShown, scene.observer.shows[1].showStatus);
  EXPECT_EQ(2, scene.observer.shows[1].floorIndex);
}

TEST_F(ParkingManagerTest, PreloadOutcomes) {
  // Five entries leave three: the empty id is skipped and the second P1 falls together with the
  // first.
  manager->AddPreLoadParkingInfo({"P1", "P2", "P3", "", "P1"});
  EXPECT_EQ(3u, manager->PreloadParkings().size());

  maco::SeniorIndoorSource::CullResult result;
  // P1 parsed with its building, P2 parsed without, P3 still loading.
  auto with_building = vitrel::MakeSmart<BuildingsGrid>(&scene.source);
  // The key has to be the base-36 value of the id, as in ParkingGrid, to tie the grid to the
  // preload request for P1.
  with_building->SetGuid(maco::DecodeBase36("P1"));
  with_building->SetDataType(maco::kIndoorParkingPreloadType);
  with_building->Touch();
  auto* resource = dynamic_cast<maco::SeniorIndoorGridResource*>(with_building->GetCurrentResource());
  ASSERT_NE(nullptr, resource);
  auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
  building->info.building_id = "P1";
  building->info.parking_floors = {-1};
  building->info.floor_numbers = {-1, 1};
  building->info.floor_names = {"B1", "F1"};
  resource->Buildings()[1] = building;
  // Set once the building is stored, so the parsed state stands for complete contents. P2 below
  // has the same state with no building, which separates "parsed" from "has lists".
  resource->SetState(maco::kIndoorStateParsed);
  auto without = ParkingGrid("P2", maco::kIndoorParkingPreloadType, maco::kIndoorStateParsed);
  auto loading = ParkingGrid("P3", maco::kIndoorParkingPreloadType, vitrel::kTileRequested);
  result.groups->Append(with_building.Get());
  result.groups->Append(without.Get());
  result.groups->Append(loading.Get());

  manager->DealIndoorParkingPreLoadCallBack(result);
  ASSERT_EQ(2u, scene.observer.preloads.size());
  // Indexed by id so that the checks do not depend on the order in which the preloads are
  // reported.
  std::map<std::string, maco::IndoorParkingPreLoadState> by_id;
  for (const auto& state : scene.observer.preloads) by_id[state.parkingID] = state;
  EXPECT_TRUE(by_id["P1"].preLoadStatus);
  EXPECT_EQ(std::vector<int32_t>({-1}), by_id["P1"].parkingFloors);
  EXPECT_EQ(std::vector<std::string>({"B1", "F1"}), by_id["P1"].floorNames);
  EXPECT_TRUE(by_id["P2"].preLoadStatus) << "loaded, but without lists";
  EXPECT_TRUE(by_id["P2"].floorIndexes.empty());
  // Answered requests leave the map, whether or not they had lists. P3 is still loading, so it
  // stays and can be answered by a later callback.
  EXPECT_EQ(1u, manager->PreloadParkings().size());
  EXPECT_EQ(1u, manager->PreloadParkings().count("P3"));
}

TEST_F(ParkingManagerTest, CullModeChangeToViewForgetsTheCarParks) {
  manager->SetActiveParkingInfo({{"P1", 2}});
  manager->AddPreLoadParkingInfo({"P2"});
  // No manager method is called between setting the parameter and the check, so the manager reacts
  // to the change of state itself. Only the switch to view mode empties the two maps.
  scene.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
  EXPECT_EQ(1u, manager->ActiveParkings().size()) << "list mode keeps them";
  scene.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeView);
  EXPECT_TRUE(manager->ActiveParkings().empty());
  EXPECT_TRUE(manager->PreloadParkings().empty());
  EXPECT_EQ(2, manager->FindRecord("P1")->info.current_floor) << "the floor records stay";
  // Unlike the mode change, this also drops the floor records, so FindRecord returns null for P1.
  manager->ClearIndoorParkingAllMaps();
  EXPECT_EQ(nullptr, manager->FindRecord("P1"));
}

TEST_F(ParkingManagerTest, VisibleTrackingAndParkingAreas) {
  scene.configs[kModeKey].show_list = {"P1", "P2"};
  EXPECT_TRUE(manager->IsParkingListed("P1"));
  EXPECT_FALSE(manager->IsParkingListed("P9"));

  manager->BeginVisibleTracking();
  EXPECT_TRUE(manager->IsVisibleTracking()) << "cull mode 0 with parking enabled";
  // P9 is not in the show list, so tracking it is ignored and the count stays at one.
  manager->TrackVisibleParking("P1", 1);
  manager->TrackVisibleParking("P9", 9);
  EXPECT_EQ(1u, manager->VisibleParkings().size());

  // P1's grid becomes the active one; its ground area is kept.
  auto grid = indoor_test::ReadyFloorGrid(&scene.source, "P1", 1, 1);
  scene.floor_grids->Append(grid.Get());
  // The order counts: the grid is in the scene's floor grids first, then the view check runs, and
  // then the shown car parks are updated, after which P1 has both its shown mark and its area.
  manager->CheckIndoorBuildingsWithInView();
  manager->UpdateShownParkings();
  EXPECT_TRUE(manager->IsParkingShown("P1"));
  ASSERT_EQ(1u, manager->ParkingAreas().count("P1"));

  // `clear` is true when the shape touches no kept area. The rectangle is tested first and the
  // outline refines the answer only from four points on. The four-point outline starting at 1001
  // is clear although its rectangle, starting at 900, overlaps. The three-point one lies wholly
  // inside that same outline, yet it counts as an overlap because its rectangle does.
  struct Case {
    const char* name;
    std::vector<int32_t> rect;
    std::vector<int32_t> outline;
    bool clear;
  } cases[] = {
      {"rectangle of zero width", {500, 0, 500, 1000}, {}, true},
      {"elsewhere", {2000, 2000, 3000, 3000}, {}, true},
      {"overlap without outline", {900, 900, 1100, 1100}, {}, false},
      {"three-point outline overlaps at once", {900, 900, 1100, 1100}, {1050, 1050, 1100, 1050, 1100, 1100}, false},
      {"outline beside the area", {900, 900, 1100, 1100}, {1001, 1001, 1100, 1001, 1100, 1100, 1001, 1100}, true},
      {"outline overlapping the polygon", {900, 900, 1100, 1100}, {900, 900, 1100, 900, 1100, 1100, 900, 1100}, false},
  };
  for (const Case& c : cases) {
    const int32_t* outline = c.outline.empty() ? nullptr : c.outline.data();
    // The outline is a flat list of x, y pairs, so the point count is half its size: 6 values make
    // 3 points. An empty outline is passed as null with a count of 0.
    EXPECT_EQ(c.clear,
              manager->IsClearOfParkingAreas(c.rect.data(), outline, static_cast<int32_t>(c.outline.size() / 2)))
        << c.name;
  }

  scene.states.SetBool(maco::kIndoorParamParkingEnabled, false);
  // Tracking reads the enabled switch when it begins, so it is begun again after the switch is
  // turned off. The rectangle below is the one that overlapped in the table; it now counts as
  // clear because there is no tracking to test it against.
  manager->BeginVisibleTracking();
  EXPECT_FALSE(manager->IsParkingShown("P1"));
  const int32_t rect[4] = {900, 900, 1100, 1100};
  EXPECT_TRUE(manager->IsClearOfParkingAreas(rect, nullptr, 0)) << "tracking off";
}

TEST_F(ParkingManagerTest, ShowSwitches) {
  // Sets the state parameter while the configuration entry still says list mode; the show switches
  // follow the parameter here.
  scene.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeView);
  scene.states.SetBool(maco::kIndoorParamDisplayState, false);
  EXPECT_FALSE(manager->IsIndoorShowEnabled()) << "view mode follows parameter 234";
  EXPECT_FALSE(manager->IsBuildingShowEnabled("P1"));
  scene.states.SetBool(maco::kIndoorParamDisplayState, true);
  EXPECT_TRUE(manager->IsIndoorShowEnabled());
  EXPECT_TRUE(manager->IsBuildingShowEnabled("P1"));

  // The display state is still on, so these failures come from show_default alone. Up to this
  // point the default was what allowed P1 to be shown without being current.
  scene.configs[kModeKey].show_default = false;
  EXPECT_FALSE(manager->IsIndoorShowEnabled()) << "nothing current and no show default";
  EXPECT_FALSE(manager->IsBuildingShowEnabled("P1"));
  // The entry must say view mode for the activation to take the building logic and make P1
  // current; under list mode it would fill the active car parks instead, as the routing test
  // shows. Being current then makes up for the missing default, but for P1 only, so P2 stays off.
  scene.configs[kModeKey].cull_mode = maco::kIndoorCullModeView;
  maco::IndoorBuilding building = indoor_test::Activation("P1", 1);
  manager->SetActiveBuildingInfo(&building);
  EXPECT_TRUE(manager->IsIndoorShowEnabled());
  EXPECT_TRUE(manager->IsBuildingShowEnabled("P1")) << "the current building";
  EXPECT_FALSE(manager->IsBuildingShowEnabled("P2"));
  scene.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
  scene.states.SetBool(maco::kIndoorParamDisplayState, false);
  EXPECT_FALSE(manager->IsIndoorShowEnabled()) << "the mode change reset the current building";
}

}  // namespace
