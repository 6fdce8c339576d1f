// The indoor parking cull visitor: which car parks get grids in list and
// view mode, the buildings collected from loaded grids and the floors each
// car park draws.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/index/index_resource.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/keys/base36.h"
#include "map_base/indoor/parking/indoor_parking_cull_visitor.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "render/framework/resource_state.h"

namespace {

using maco::IndoorParkingCullVisitor;

// A car park grid whose resource holds parsed buildings.
class CarParkGrid : public CZvCommonGrid {
 public:
  explicit CarParkGrid(maco::TileSource* source) : CZvCommonGrid(source) {}

 protected:
  // Gives the grid a resource type that has Buildings(), so
  // LoadedCarParkDrawsTheFloorsUpToTheChosenOne can cast GetCurrentResource() to
  // SeniorIndoorGridResource and fill in a building by hand. The resource is bound to this grid
  // before it is handed back.
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override {
    auto resource = vitrel::MakeSmart<maco::SeniorIndoorGridResource>();
    resource->BindGrid(this);
    return resource;
  }
};

class ParkingCullTest : public ::testing::Test {
 protected:
  // Leaves kIndoorParamParkingLevel and kIndoorParamCullMode unset, so each test that depends on
  // the show level or on list mode has to set them itself.
  ParkingCullTest() : view(maco::kIndoorParkingSceneType), scene(&view), visitor(&scene) {
    view.source.SetGridFactory([](maco::TileSource* source, uint32_t) -> vitrel::SmartPtr<maco::GridBase> {
      return vitrel::MakeSmart<CarParkGrid>(source);
    });
    scene.SetIndoorSource(&view.source);
    scene.Initialize(nullptr);
    view.states.SetBool(maco::kIndoorParamParkingEnabled, true);
  }
  maco::IndoorParkingManager* manager() { return scene.GetParkingManager(); }
  maco::SeniorIndoorSource::CullResult& result() { return *view.source.GetCullResult(); }
  // The (key, data type) of every wanted grid.
  std::set<std::pair<uint64_t, int32_t>> Wanted() {
    std::set<std::pair<uint64_t, int32_t>> out;
    for (size_t i = 0; i < result().groups->Count(); ++i) {
      auto* grid = dynamic_cast<CZvCommonGrid*>(result().groups->GetAt(i).Get());
      out.insert({grid->GetKey(), grid->GetDataType()});
    }
    return out;
  }

  // Declaration order matters: scene is built from &view and visitor from &scene, so they must be
  // constructed in this order and are destroyed in reverse.
  indoor_test::FakeScene view;
  maco::IndoorParkingScene scene;
  IndoorParkingCullVisitor visitor;
};

TEST(IndoorParkingFloors, ChosenFloorDecidesTheStoreysDrawn) {
  struct Case {
    int16_t chosen;
    std::vector<int16_t> drawn;
  } cases[] = {{3, {1, 2, 3}}, {1, {1}}, {-1, {-1}}, {0, {0}}, {maco::kIndoorNoFloor, {}}};
  for (const Case& c : cases) {
    std::vector<int16_t> drawn;
    // The range reaches past the chosen storeys on both sides. For chosen 3, floors -3 to 0 and 4
    // must be rejected and 1, 2, 3 kept; for chosen -1, neither the deeper -2 nor the ground
    // floors may appear.
    for (int16_t floor = -3; floor <= 4; ++floor) {
      if (IndoorParkingCullVisitor::IsFloorDrawn(floor, c.chosen)) drawn.push_back(floor);
    }
    EXPECT_EQ(c.drawn, drawn) << "chosen " << c.chosen;
  }
}

TEST_F(ParkingCullTest, ViewModeBelowTheShowLevelMakesNoGrid) {
  bool walked = false;
  // Stands in for the walk over the source's index and always yields P1. The walked flag tells a
  // visitor that stopped before the walk from one that walked and then dropped the id, since both
  // would leave no grids.
  visitor.SetIndexWalk([&walked](std::vector<uint64_t>* ids) {
    walked = true;
    ids->push_back(maco::DecodeBase36("P1"));
    return true;
  });
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_FALSE(walked);
  EXPECT_EQ(0u, result().groups->Count());
  EXPECT_FALSE(visitor.complete) << "so the next frame culls again";

  view.states.SetBool(maco::kIndoorParamParkingLevel, true);
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(walked);
  EXPECT_EQ((std::set<std::pair<uint64_t, int32_t>>{{maco::DecodeBase36("P1"), maco::kIndoorParkingDataType}}),
            Wanted());
  EXPECT_TRUE(visitor.complete);

  // A show list without the id: no grid.
  maco::IndoorParkingConfigEntry entry;
  // The injected walk still offers P1, so the empty result comes from the list filter. The entry
  // goes under key 0 because this fixture sets no kIndoorParamModeKey. The zero count also shows
  // that P1's grid from the previous visit does not linger in the result.
  entry.show_list = {"P2"};
  view.configs[0] = entry;
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(0u, result().groups->Count());
}

TEST_F(ParkingCullTest, ViewModeWalksTheSourceIndexOverTheViewRectangle) {
  view.states.SetBool(maco::kIndoorParamParkingLevel, true);
  // Fills the rectangle as (1000, 1000) to (2000, 2000): the first two values are the minimum
  // corner, the last two the maximum.
  for (int i = 0; i < 4; ++i) view.view[i] = i < 2 ? 1000.0 : 2000.0;
  // Without a loaded index: nothing, and the next frame culls again.
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(0u, result().groups->Count());
  EXPECT_FALSE(visitor.complete);

  // The root box holds both leaves, so P2 can be left out only because of the view rectangle. P1
  // spans x 1500 to 1510 and lies inside 1000 to 2000; P2 spans 5000 to 5010 and lies outside,
  // with the same y range as P1.
  auto tile = vitrel::MakeSmart<maco::IndexResource>(vitrel::Vector3d(0, 0, -1000),
                                                     vitrel::Vector3d(268435456.0, 268435456.0, 1000));
  struct Leaf {
    const char* id;
    double x;
  } leaves[] = {{"P1", 1500.0}, {"P2", 5000.0}};
  for (const Leaf& leaf : leaves) {
    auto node = vitrel::MakeSmart<maco::IndexNode>();
    // The node id is the decoded base-36 id, the same value Wanted() reports as the grid's key.
    node->SetNodeId(static_cast<int64_t>(maco::DecodeBase36(leaf.id)));
    node->SetBox(vitrel::AABBox3d(vitrel::Vector3d(leaf.x, 1500.0, 0.0), vitrel::Vector3d(leaf.x + 10, 1510.0, 5.0)));
    tile->AddIndexNode(node.Get());
  }
  tile->SetState(vitrel::kTileComplete);
  view.source.SpatialIndex()->SetRoot(tile.Get());
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(visitor.complete);
  EXPECT_EQ((std::set<std::pair<uint64_t, int32_t>>{{maco::DecodeBase36("P1"), maco::kIndoorParkingDataType}}),
            Wanted())
      << "only the car park in the view rectangle";
}

TEST_F(ParkingCullTest, ListModeMakesActiveAndPreloadGrids) {
  view.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
  // P1 is both active and preloaded on purpose: it must get two grids with the same key but
  // different data types, which makes three wanted grids for two car parks. The show level is not
  // set here, so list mode makes grids without it.
  manager()->SetActiveParkingInfo({{"P1", 3}});
  manager()->AddPreLoadParkingInfo({"P1", "P2"});
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  const uint64_t p1 = maco::DecodeBase36("P1");
  const uint64_t p2 = maco::DecodeBase36("P2");
  EXPECT_EQ((std::set<std::pair<uint64_t, int32_t>>{{p1, maco::kIndoorParkingDataType},
                                                    {p1, maco::kIndoorParkingPreloadType},
                                                    {p2, maco::kIndoorParkingPreloadType}}),
            Wanted());
  EXPECT_FALSE(result().all_groups_ready) << "nothing loaded yet";

  // The same keys again reuse the grids.
  const size_t made = view.source.TileGroupFor(maco::kIndoorParkingDataType)->Count();
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(made, view.source.TileGroupFor(maco::kIndoorParkingDataType)->Count());
}

TEST_F(ParkingCullTest, LoadedCarParkDrawsTheFloorsUpToTheChosenOne) {
  view.states.SetInt(maco::kIndoorParamCullMode, maco::kIndoorCullModeList);
  manager()->SetActiveParkingInfo({{"P1", 3}});
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  ASSERT_EQ(1u, result().groups->Count());
  auto* grid = dynamic_cast<CZvCommonGrid*>(result().groups->GetAt(0).Get());
  grid->Touch();
  auto* resource = dynamic_cast<maco::SeniorIndoorGridResource*>(grid->GetCurrentResource());
  ASSERT_NE(nullptr, resource);
  auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
  building->info.building_id = "P1";
  building->info.building_id_hash = maco::DecodeBase36("P1");
  building->info.show_zoom = 16.0f;
  std::vector<vitrel::SmartPtr<maco::SeniorIndoorFloorGrid>> floors;
  for (int16_t floor : {-1, 1, 2, 3, 4}) {
    // The fourth argument is the grid key, here 10 + floor, which keeps the five keys distinct: 9,
    // 11, 12, 13 and 14.
    floors.push_back(indoor_test::ReadyFloorGrid(&view.source, "P1", floor, 10 + floor));
    maco::IndoorFloorGridEntry entry;
    entry.grid = floors.back();
    building->floor_grids.push_back(entry);
  }
  resource->Buildings()[1] = building;
  // The state is set after the buildings are in place, so the next visit finds a ready resource
  // with its contents complete.
  resource->SetState(maco::kIndoorStateReadyLast);

  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_TRUE(result().all_groups_ready);
  ASSERT_EQ(1u, result().visible_buildings.size());
  std::vector<int16_t> drawn;
  for (size_t i = 0; i < scene.FloorGrids()->Count(); ++i)
    drawn.push_back(dynamic_cast<maco::SeniorIndoorFloorGrid*>(scene.FloorGrids()->GetAt(i).Get())->floor_index);
  EXPECT_EQ(std::vector<int16_t>({1, 2, 3}), drawn);
  EXPECT_TRUE(manager()->IsFloorChanged(building->info.building_id_hash));

  // Floor -1 draws only -1; a show zoom above the camera draws nothing.
  manager()->SetActiveParkingInfo({{"P1", -1}});
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  ASSERT_EQ(1u, scene.FloorGrids()->Count());
  building->info.show_zoom = 19.0f;
  ASSERT_TRUE(visitor.DoVisit(nullptr));
  EXPECT_EQ(0u, scene.FloorGrids()->Count());
}

}  // namespace
