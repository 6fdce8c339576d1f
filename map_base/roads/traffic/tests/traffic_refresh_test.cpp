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
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_tile_parser.h"
#include "map_data/online_data/online_data_constants.h"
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

// The traffic part of the data service as the engine's tile service keeps
// it: the traffic tile it holds (in memory) is answered as it is, or, to a
// read that asks online, as refreshing while one request for it goes out,
// unless one is in flight already. The test delivers a request's answer a
// frame later: the new tile is kept, stamped on the wall clock, and
// reported to the view's traffic data cache.
struct TrafficServiceModel {
  // The stored traffic tile the next read answers.
  veld::mapdata::MapDataBlob Read(bool online) {
    veld::mapdata::MapDataBlob blob = loadtest::Blob(bytes);
    blob.time = static_cast<uint32_t>(time);
    blob.status = online ? veld::mapdata::kBlobStatusRefreshing : veld::mapdata::kBlobStatusCurrent;
    if (online && !in_flight) {
      ++requests;
      in_flight = true;
    }
    return blob;
  }
  // Ends the request in flight: the tile it brings arrived at `wall_s`.
  void Deliver(HttpDataObserver* cache, int64_t wall_s, uint64_t key) {
    if (!in_flight) return;
    in_flight = false;
    time = wall_s;
    veld::mapdata::MapDataBlob blob = loadtest::Blob(bytes);
    blob.key = key;
    blob.time = static_cast<uint32_t>(wall_s);
    cache->NotifyOnlineTileSuccess(kLoadDataTypeTraffic, blob, "", true);
  }

  std::string bytes;
  int64_t time = 0;
  bool in_flight = false;
  int requests = 0;
};

// A still map with traffic for five expiry intervals, a frame a second on
// the test's frame clock, the grid's resources going through its loader and
// load tasks: each refresh asks for the traffic tile once, the old traffic
// stays drawn while it is asked for, and the answer, read back from the
// stores with its road tile, replaces it.
TEST(TrafficRefreshRoundsTest, AStillMapAsksForItsTrafficTileOncePerExpiry) {
  InstallTrafficTiles();
  roadtest::RoadView view;
  view.States()->SetBool(kBoolStateRefreshExpiredData, true);
  const bmd::FixtureCity city(kRefreshCitySeed);
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  TrafficServiceModel service;
  ASSERT_TRUE(city.MakeTrafficTile(id, &service.bytes));
  bmd::TileBlob road;
  ASSERT_TRUE(city.MakeRoadBlob(id, &road));
  // Tiles arrive stamped with the wall clock, as the tile service stamps
  // them; the engine's clock is the frame clock.
  service.time = TrafficWallSeconds();

  auto grid = vitrel::MakeSmart<TMCGrid>(view.source.Get());
  grid->SetGuid(MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                              static_cast<uint32_t>(kRoadTrafficDataType), 0));
  grid->Touch();
  HttpDataObserver* cache = view.Cache(kRoadTrafficDataType);
  ASSERT_NE(cache, nullptr);
  // The cache's reports are stamped on a clock that moves with the frames.
  uint64_t report_ms = 1;
  cache->SetClock([&report_ms] { return report_ms; });

  // One frame: the grid's update, the loader's hand-over of what it queued,
  // the load tasks it made (the road tile, then the traffic tile as the
  // service answers the task's traffic read, online or not as the task
  // asks), and the expansion of an accepted resource (done at once: its
  // task lets it go, and the resource is on the GPU).
  const auto frame = [&](int64_t second) {
    view.SetClock((kEngineStart + second) * kMsPerSecond);
    report_ms += kMsPerSecond;
    grid->Update(nullptr);
    view.loader->LoadRequests(nullptr);
    for (size_t i = 0; i < view.proxy->tasks.size();) {
      auto* task = dynamic_cast<RoadTileLoadTask*>(view.proxy->tasks[i].Get());
      if (task == nullptr) {
        ++i;
        continue;
      }
      const std::vector<bool> online = task->GetTrafficRequestFlags();
      view.map.reads.clear();
      view.map.read_answers = {{loadtest::Blob(road.main)}, {service.Read(!online.empty() && online[0])}};
      view.RunAndDrop(i);
    }
    for (CZvCommonGridResource* resource : {grid->GetCurrentResource(), grid->GetPendingResource()}) {
      if (resource == nullptr || resource->GetState() != vitrel::kTileHeldByExpansion) continue;
      view.proxy->tasks.clear();
      resource->SetState(vitrel::kTileComplete);
    }
  };

  frame(0);
  ASSERT_NE(grid->GetCurrentResource(), nullptr);
  ASSERT_EQ(grid->GetCurrentResource()->GetState(), vitrel::kTileComplete);
  EXPECT_EQ(service.requests, 0) << "the stored tile is fresh";

  constexpr int kIntervals = 5;
  int swaps = 0;
  // A refresh takes two frames: the request, then the answer read back.
  for (int64_t second = 1; second <= kIntervals * (kTrafficExpirySeconds + 4); ++second) {
    SCOPED_TRACE(second);
    // The request of the last frame is answered.
    service.Deliver(cache, TrafficWallSeconds(), grid->GetGuid() & qtk::kBareGridKeyMask);
    CZvCommonGridResource* before = grid->GetCurrentResource();
    frame(second);
    if (grid->GetCurrentResource() != before) ++swaps;
    ASSERT_NE(grid->GetCurrentResource(), nullptr);
    EXPECT_EQ(grid->GetCurrentResource()->GetState(), vitrel::kTileComplete) << "traffic stays drawn";
  }
  EXPECT_EQ(service.requests, kIntervals) << "one request an expiry interval";
  EXPECT_EQ(swaps, kIntervals) << "each answer replaced the traffic drawn";
}

}  // namespace
}  // namespace maco