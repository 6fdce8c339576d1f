// A traffic tile's whole refresh round on the engine's clock: the road
// source's load task files the fixture city's traffic tile, the traffic
// grid takes its stamp from the record's receipt, and once the frame clock
// has moved more than two minutes past it the grid asks for the tile again
// (online). The engine's clock runs far from the wall clock the tile
// service stamps its tiles with, as a steady clock or a test's frame clock
// would; nothing here sleeps.
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_tile_parser.h"
#include "qtk/grid_key.h"
#include "render/framework/resource_state.h"

namespace maco {
namespace {

constexpr uint64_t kRefreshCitySeed = 1;
// The engine's second at the first load, and the wall clock's.
constexpr int64_t kEngineStart = 7000;
constexpr int64_t kWallStart = 1700000000;
// The traffic tile had reached the tile service this long before.
constexpr int64_t kAgeAtLoad = 4;
constexpr int64_t kMsPerSecond = 1000;

class TrafficRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrafficTiles();
    view_.States()->SetBool(kBoolStateRefreshExpiredData, true);
    // A tile with main roads, whose traffic tile carries states.
    const bmd::FixtureTileId id =
        bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
    ASSERT_TRUE(city_.MakeTrafficTile(id, &traffic_bytes_));
    bmd::TileBlob road;
    ASSERT_TRUE(city_.MakeRoadBlob(id, &road));
    road_bytes_ = road.main;
    grid_ = vitrel::MakeSmart<TMCGrid>(view_.source.Get());
    grid_->SetGuid(MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                 static_cast<uint32_t>(kRoadTrafficDataType), 0));
    grid_->Touch();
  }

  void SetEngineSecond(int64_t second) { view_.SetClock(second * kMsPerSecond); }

  // Runs a road load task for `resource` with the wall clock at `wall_s`;
  // the data service answers the road tile and a traffic tile that reached
  // the tile service at `traffic_time`. The task's traffic request flags.
  std::vector<bool> Load(CZvCommonGridResource* resource, int64_t wall_s, int64_t traffic_time) {
    auto task = vitrel::SmartPtr<RoadTileLoadTask>::Adopt(
        new RoadTileLoadTask(kRoadDataType, view_.Framework(), kGeometryTypeRoad));
    task->SetWallClock([wall_s] { return wall_s; });
    resource->SetState(vitrel::kTileQueuedLocal);
    task->AddResource(resource);
    veld::mapdata::MapDataBlob traffic = loadtest::Blob(traffic_bytes_);
    traffic.time = static_cast<uint32_t>(traffic_time);
    view_.map.reads.clear();
    view_.map.read_answers = {{loadtest::Blob(road_bytes_)}, {traffic}};
    const std::vector<bool> flags = task->GetTrafficRequestFlags();
    task->Run();
    EXPECT_EQ(view_.map.reads.size(), 2u);
    return flags;
  }

  roadtest::RoadView view_;
  const bmd::FixtureCity city_{kRefreshCitySeed};
  std::string traffic_bytes_;
  std::string road_bytes_;
  vitrel::SmartPtr<TMCGrid> grid_;
};

TEST_F(TrafficRefreshTest, AViewAsksForItsTrafficTileAgainTwoMinutesAfterItArrived) {
  SetEngineSecond(kEngineStart);
  CZvCommonGridResource* first = grid_->GetCurrentResource();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Load(first, kWallStart, kWallStart - kAgeAtLoad), std::vector<bool>{false});
  ASSERT_EQ(first->GetState(), vitrel::kTileHeldByExpansion) << "the fresh tile is accepted";
  const uint32_t stamp = static_cast<uint32_t>(kEngineStart - kAgeAtLoad);
  EXPECT_EQ(grid_->GetStamp(), stamp) << "the stamp is the tile's arrival on the engine's clock";
  // Expanded and on the GPU.
  first->SetState(vitrel::kTileComplete);

  SetEngineSecond(stamp + kTrafficExpirySeconds - 1);
  grid_->Update(nullptr);
  EXPECT_EQ(grid_->GetPendingResource(), nullptr) << "not yet two minutes old";
  EXPECT_EQ(grid_->GetCurrentResource(), first);

  SetEngineSecond(stamp + kTrafficExpirySeconds);
  grid_->Update(nullptr);
  CZvCommonGridResource* again = grid_->GetPendingResource();
  ASSERT_NE(again, nullptr) << "older than two minutes: the grid asks for the tile again";
  EXPECT_EQ(grid_->GetCurrentResource(), first) << "the old traffic stays drawn meanwhile";

  // The stores still hold the tile that arrived at the first load: it is
  // too old now, and the grid keeps asking (online) until a newer one came.
  const int64_t wall_now = kWallStart + kTrafficExpirySeconds - kAgeAtLoad;
  EXPECT_EQ(Load(again, wall_now, kWallStart - kAgeAtLoad), std::vector<bool>{true});
  EXPECT_EQ(again->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(grid_->GetStamp(), stamp);

  // The tile the online request brought is taken, stamped on arrival.
  EXPECT_EQ(Load(again, wall_now, wall_now), std::vector<bool>{true});
  EXPECT_EQ(again->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(grid_->GetStamp(), static_cast<uint32_t>(stamp + kTrafficExpirySeconds));
}

}  // namespace
}  // namespace maco
