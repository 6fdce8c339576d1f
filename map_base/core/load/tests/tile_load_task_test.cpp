#include "map_base/core/load/tile_load_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_data/online_data/online_data_constants.h"
#include "render/framework/resource_state.h"

namespace {

using commongridtest::FakeGrid;
using loadtest::Blob;
using vitrel::SmartPtr;

constexpr int32_t kLevel = 12;
constexpr int32_t kStandardType = 1;
constexpr int32_t kRoadType = 2;
constexpr int32_t kTrafficType = 5;
constexpr int64_t kCreatedAt = 500000;

// A source of one data type with its own attributes.
struct TypedSource {
  TypedSource(vitrel::Framework* framework, int32_t type)
      : source(vitrel::MakeSmart<gridtest::TestSource>(framework, nullptr, type)),
        attributes(vitrel::MakeSmart<maco::TileSourceAttr>()) {
    source->SetAttribute(attributes.Get());
  }
  SmartPtr<FakeGrid> Grid(int32_t x, int32_t y) {
    auto grid = vitrel::MakeSmart<FakeGrid>(source.Get(), maco::MakeGridKeyEx(kLevel, x, y, source->GetDataType(), 0));
    grid->Touch();
    grids.push_back(grid);
    return grid;
  }
  SmartPtr<gridtest::TestSource> source;
  SmartPtr<maco::TileSourceAttr> attributes;
  std::vector<SmartPtr<FakeGrid>> grids;
};

class TileLoadTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { view_.SetClock(kCreatedAt); }

  // A task of the standard type with the current resources of `grids`, each
  // queued (state 1) as the loader leaves them.
  SmartPtr<maco::TileLoadTask> MakeTask(const std::vector<SmartPtr<FakeGrid>>& grids) {
    auto task = SmartPtr<maco::TileLoadTask>::Adopt(
        new maco::TileLoadTask(kStandardType, view_.Framework(), maco::kTaskTypeStandard, maco::kGeometryTypeStandard));
    for (const auto& grid : grids) {
      grid->GetCurrentResource()->SetState(vitrel::kTileQueuedLocal);
      task->AddResource(grid->GetCurrentResource());
    }
    return task;
  }

  // Gives `grid` a finished current resource whose data expired and lets
  // it make the replacement; that resource.
  CZvCommonGridResource* Replace(FakeGrid* grid) {
    view_.States()->SetBool(maco::kBoolStateRefreshExpiredData, true);
    grid->data_expired = true;
    grid->GetCurrentResource()->SetState(vitrel::kTileNoData);
    grid->Update(nullptr);
    return grid->GetPendingResource();
  }

  loadtest::LoadView view_;
  TypedSource standard_{view_.Framework(), kStandardType};
};

TEST_F(TileLoadTaskTest, NameOwnerAndTaskWordsFollowTheTypeAndTheDataLevel) {
  auto task = MakeTask({});
  const int32_t level = maco::GetDataLevel(kStandardType, 0);
  EXPECT_EQ(task->GetName(), "Load-1-1-" + std::to_string(level));
  EXPECT_EQ(task->GetOwnerGuid(), 1u);
  EXPECT_EQ(task->GetCategory(), maco::kLoadTaskCategory);
  EXPECT_EQ(task->GetPriority(), maco::kLoadTaskPriority);
  EXPECT_EQ(task->GetType(), 1);
  EXPECT_EQ(task->GetCreateTime(), static_cast<uint64_t>(kCreatedAt));
}

TEST_F(TileLoadTaskTest, ResourcesOfAnotherTypeAddNoKeyButTheFirstGivesTheSource) {
  TypedSource road(view_.Framework(), kRoadType);
  SmartPtr<FakeGrid> other = road.Grid(1, 1);
  SmartPtr<FakeGrid> own = standard_.Grid(2, 2);
  auto task = MakeTask({other, own});
  EXPECT_EQ(task->GetTileSource(), road.source.Get());
  ASSERT_EQ(task->GetLookupKeys().size(), 1u);
  EXPECT_EQ(task->GetLookupKeys()[0], own->GetCurrentResource()->GetGuid() & maco::kBareGridKeyMask);
  EXPECT_EQ(task->GetRequestFlags(), std::vector<bool>{false});
  EXPECT_EQ(task->GetLevelFlags(), std::vector<uint32_t>{0});
  EXPECT_EQ(task->GetResourceCount(), 1u);
}

// A first load reads the stores and asks online only for what they lack;
// the replacement of an expired grid asks online again.
TEST_F(TileLoadTaskTest, OnlyTheReplacementOfAnExpiredGridForcesAnOnlineRequest) {
  SmartPtr<FakeGrid> fresh = standard_.Grid(1, 1);
  SmartPtr<FakeGrid> expired = standard_.Grid(2, 2);
  CZvCommonGridResource* replacement = Replace(expired.Get());
  ASSERT_NE(replacement, nullptr);
  auto task = SmartPtr<maco::TileLoadTask>::Adopt(
      new maco::TileLoadTask(kStandardType, view_.Framework(), maco::kTaskTypeStandard, maco::kGeometryTypeStandard));
  fresh->GetCurrentResource()->SetState(vitrel::kTileQueuedLocal);
  task->AddResource(fresh->GetCurrentResource());
  task->AddResource(replacement);
  EXPECT_EQ(task->GetRequestFlags(), (std::vector<bool>{false, true}));
}

TEST_F(TileLoadTaskTest, HighFlightFlagsKeysOfTheTaskDataLevel) {
  view_.States()->SetFloat(maco::kLoadFloatHighFlight, 0.5f);
  view_.States()->SetFloat(maco::kLoadFloatZoom, 15.0f);
  const int32_t level = maco::GetDataLevel(kStandardType, 15);
  ASSERT_GT(level, 0);
  auto on_level = vitrel::MakeSmart<FakeGrid>(standard_.source.Get(), maco::MakeGridKeyEx(level, 3, 3, 1, 0));
  on_level->Touch();
  SmartPtr<FakeGrid> off_level = standard_.Grid(4, 4);
  auto task = MakeTask({on_level, off_level});
  EXPECT_EQ(task->GetLevelFlags(), (std::vector<uint32_t>{1u, level == kLevel ? 1u : 0u}));
}

// The clock decides: 999 ms after creation the task loads, 1000 ms after it
// loads nothing and its resources ask again once it is gone.
TEST_F(TileLoadTaskTest, StaleTaskLoadsNothingAndItsResourcesReturnToZero) {
  struct Case {
    int64_t run_at;
    bool loads;
  };
  for (const Case& c : {Case{kCreatedAt + 999, true}, Case{kCreatedAt + 1000, false}}) {
    SCOPED_TRACE(c.run_at);
    view_.SetClock(kCreatedAt);
    view_.map.reads.clear();
    SmartPtr<FakeGrid> grid = standard_.Grid(5, 5);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    auto task = MakeTask({grid});
    view_.SetClock(c.run_at);
    loadtest::LogCapture log;
    task->Run();
    EXPECT_EQ(view_.map.reads.size(), c.loads ? 1u : 0u);
    EXPECT_EQ(log.Count("Not RunTask"), c.loads ? 0u : 2u);
    if (c.loads) {
      // No data for the key: the grid's check sends it to the data cache.
      EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
    } else {
      EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedLocal);
      task.Reset();
      EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
    }
  }
}

// The zoom the source published for the pool decides; the engine states
// (the logic thread's) are not read by the task.
TEST_F(TileLoadTaskTest, ZoomThatMovesTheDataLevelStopsTheTask) {
  SmartPtr<FakeGrid> grid = standard_.Grid(1, 2);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  auto task = MakeTask({grid});
  float zoom = 1.0f;
  while (maco::GetDataLevel(kStandardType, static_cast<uint32_t>(zoom)) == task->GetDataLevel()) zoom += 1.0f;
  view_.States()->SetFloat(maco::kLoadFloatZoom, zoom);
  SmartPtr<maco::LoadTaskChannel> channel = vitrel::MakeSmart<maco::LoadTaskChannel>();
  channel->PublishZoom(zoom);
  task->SetChannel(channel.Get());
  task->Run();
  EXPECT_TRUE(view_.map.reads.empty());
  task.Reset();
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
}

TEST_F(TileLoadTaskTest, AcceptedRecordIsEntrustedAndTheGridTakesItsVersions) {
  const std::string bytes = "tile bytes";
  view_.map.answers = {Blob(bytes, 8123)};
  view_.map.answers[0].secondVersion = 77;
  view_.map.answers[0].time = 4242;
  view_.map.versions[kStandardType] = 9;
  SmartPtr<FakeGrid> grid = standard_.Grid(3, 4);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  auto task = MakeTask({grid});
  task->Run();

  EXPECT_EQ(standard_.attributes->GetDataVersion(kStandardType), 9u);
  EXPECT_EQ(resource->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(grid->GetDataVersion(), 8123);
  EXPECT_EQ(resource->GetDataVersion(), 8123);
  EXPECT_EQ(grid->GetContentHash(), 77);
  EXPECT_EQ(grid->GetDataTime(), 4242);
  ASSERT_EQ(view_.proxy->tasks.size(), 1u);
  auto* expand = dynamic_cast<maco::TileExpandTask*>(view_.proxy->tasks[0].Get());
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->GetResource(), resource);
  // The task is done with its resources.
  EXPECT_EQ(task->GetResourceCount(), 0u);
}

// The task takes its grids at the hand-over: a grid that everyone else lets
// go of before the worker runs is still the grid the record reaches and the
// expansion holds, and it goes once the tasks are done with it.
TEST_F(TileLoadTaskTest, HandedGridsStayWithTheTasksUntilTheExpansionEnds) {
  view_.map.answers = {Blob("tile bytes", 31)};
  SmartPtr<FakeGrid> grid = standard_.Grid(3, 4);
  const FakeGrid* handed = grid.Get();
  SmartPtr<CZvCommonGridResource> resource(grid->GetCurrentResource());
  auto task = MakeTask({grid});
  standard_.grids.clear();
  grid = nullptr;
  ASSERT_EQ(resource->GetGrid(), handed);

  task->Run();
  EXPECT_EQ(resource->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(resource->GetDataVersion(), 31);
  ASSERT_EQ(view_.proxy->tasks.size(), 1u);
  auto* expand = dynamic_cast<maco::TileExpandTask*>(view_.proxy->tasks[0].Get());
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->GetGrid(), handed);
  EXPECT_EQ(handed->GetDataVersion(), 31);
  task = nullptr;
  ASSERT_EQ(resource->GetGrid(), handed);  // the expansion still holds it
  view_.proxy->tasks.clear();
  EXPECT_EQ(resource->GetGrid(), nullptr);
}

// A grid's current resource and its replacement share their key; in one
// task each takes the record of its own request, and each is expanded
// once (by key, both records went to the first, which two workers then
// expanded at the same time).
TEST_F(TileLoadTaskTest, ATileAndItsReplacementInOneTaskEachTakeTheirOwnRecord) {
  SmartPtr<FakeGrid> grid = standard_.Grid(2, 2);
  CZvCommonGridResource* replacement = Replace(grid.Get());
  ASSERT_NE(replacement, nullptr);
  CZvCommonGridResource* current = grid->GetCurrentResource();
  ASSERT_NE(current, replacement);
  view_.map.answers = {Blob("current bytes", 41), Blob("replacement bytes", 42)};
  auto task = SmartPtr<maco::TileLoadTask>::Adopt(
      new maco::TileLoadTask(kStandardType, view_.Framework(), maco::kTaskTypeStandard, maco::kGeometryTypeStandard));
  for (CZvCommonGridResource* resource : {current, replacement}) {
    resource->SetState(vitrel::kTileQueuedLocal);
    task->AddResource(resource);
  }
  task->Run();
  EXPECT_EQ(current->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(replacement->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(current->GetDataVersion(), 41);
  EXPECT_EQ(replacement->GetDataVersion(), 42);
  ASSERT_EQ(view_.proxy->tasks.size(), 2u);
  std::vector<CZvCommonGridResource*> expanded;
  for (const auto& queued : view_.proxy->tasks) {
    auto* expand = dynamic_cast<maco::TileExpandTask*>(queued.Get());
    ASSERT_NE(expand, nullptr);
    expanded.push_back(expand->GetResource());
  }
  EXPECT_EQ(expanded, (std::vector<CZvCommonGridResource*>{current, replacement}));
}

// A record that reaches a resource whose expansion is under way (entrusted,
// held, expanded or committed) is dropped: a second expansion would fill
// the resource from two workers at once.
TEST_F(TileLoadTaskTest, ARecordForAResourceInExpansionIsDropped) {
  for (int32_t state : {vitrel::kTileExpansionEntrusted, vitrel::kTileHeldByExpansion, vitrel::kTileExpanded,
                        vitrel::kTileQueuedForCreation}) {
    SCOPED_TRACE(state);
    view_.proxy->tasks.clear();
    view_.map.answers = {Blob("tile bytes", 51)};
    SmartPtr<FakeGrid> grid = standard_.Grid(6, 6);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    auto task = MakeTask({grid});
    resource->SetState(state);
    loadtest::LogCapture log;
    task->Run();
    EXPECT_EQ(resource->GetState(), state);
    EXPECT_TRUE(view_.proxy->tasks.empty());
    EXPECT_EQ(log.Count("in expansion"), 1u);
  }
}

TEST_F(TileLoadTaskTest, RecordStatesFollowTheGridCheck) {
  struct Case {
    const char* name;
    int32_t status;
    uint8_t status6_flag;
    bool empty;
    int32_t state;
  };
  const Case cases[] = {
      {"no content", 0, 0, true, vitrel::kTileNoData},
      // Status 6 with its flag: usable, but the unchanged mark makes the
      // grid reject it (state 4), and the task marks it consumed.
      {"unchanged", 6, 1, false, vitrel::kTileConsumed},
      // Unusable status: no record at all.
      {"missing", 7, 0, false, vitrel::kTileRequested},
      // The server has no tile for the key: nothing to show, nothing to
      // wait for.
      {"no tile on the server", veld::mapdata::kBlobStatusNoTile, 0, true, vitrel::kTileNoData},
  };
  const std::string bytes = "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    veld::mapdata::MapDataBlob blob = Blob(c.empty ? std::string() : bytes);
    blob.status = c.status;
    blob.status6Flag = c.status6_flag;
    view_.map.answers = {blob};
    SmartPtr<FakeGrid> grid = standard_.Grid(6, 6);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    auto task = MakeTask({grid});
    task->Run();
    EXPECT_EQ(resource->GetState(), c.state);
    EXPECT_TRUE(view_.proxy->tasks.empty());
  }
}

// An expansion nobody can take (the pool is stopped) sends the tile back to
// state 0 instead of leaving it expanding for good.
TEST_F(TileLoadTaskTest, ExpansionThatCannotBeEntrustedReturnsTheTileToZero) {
  view_.map.answers = {Blob("bytes")};
  view_.proxy->Shut();
  SmartPtr<FakeGrid> grid = standard_.Grid(7, 7);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  auto task = MakeTask({grid});
  task->Run();
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
}

TEST_F(TileLoadTaskTest, MissingProxyIsLoggedAndReturnsTheTileToZero) {
  view_.map.answers = {Blob("bytes")};
  view_.Framework()->GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
  SmartPtr<FakeGrid> grid = standard_.Grid(7, 8);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  auto task = MakeTask({grid});
  loadtest::LogCapture log;
  task->Run();
  EXPECT_EQ(log.Count("NULL == proxy_ptr.get()"), 1u);
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
}

TEST_F(TileLoadTaskTest, GlobalVersionOnlyRises) {
  standard_.attributes->SetDataVersion(kStandardType, 50);
  for (uint32_t version : {0u, 40u}) {
    view_.map.versions[kStandardType] = version;
    MakeTask({})->Run();
    EXPECT_EQ(standard_.attributes->GetDataVersion(kStandardType), 50u);
  }
}

// --- RoadTileLoadTask ---

class RoadTileLoadTaskTest : public TileLoadTaskTest {
 protected:
  SmartPtr<maco::RoadTileLoadTask> MakeRoadTask(const std::vector<CZvCommonGridResource*>& resources) {
    auto task = SmartPtr<maco::RoadTileLoadTask>::Adopt(
        new maco::RoadTileLoadTask(kRoadType, view_.Framework(), maco::kGeometryTypeRoad));
    task->SetChannel(channel_.Get());
    for (CZvCommonGridResource* resource : resources) {
      resource->SetState(vitrel::kTileQueuedLocal);
      task->AddResource(resource);
    }
    return task;
  }

  TypedSource road_{view_.Framework(), kRoadType};
  TypedSource traffic_{view_.Framework(), kTrafficType};
  SmartPtr<maco::LoadTaskChannel> channel_ = vitrel::MakeSmart<maco::LoadTaskChannel>();
};

TEST_F(RoadTileLoadTaskTest, TrafficKeysJoinTheRoadKeysOnce) {
  SmartPtr<FakeGrid> road = road_.Grid(1, 1);
  SmartPtr<FakeGrid> traffic_same = traffic_.Grid(1, 1);
  SmartPtr<FakeGrid> traffic_alone = traffic_.Grid(2, 2);
  auto task = MakeRoadTask(
      {road->GetCurrentResource(), traffic_same->GetCurrentResource(), traffic_alone->GetCurrentResource()});
  const uint64_t shared = road->GetCurrentResource()->GetGuid() & maco::kBareGridKeyMask;
  const uint64_t alone = traffic_alone->GetCurrentResource()->GetGuid() & maco::kBareGridKeyMask;
  EXPECT_EQ(task->GetLookupKeys(), (std::vector<uint64_t>{shared, alone}));
  EXPECT_EQ(task->GetRequestFlags(), (std::vector<bool>{false, false}));
  EXPECT_EQ(task->GetTrafficLookupKeys(), (std::vector<uint64_t>{shared, alone}));
  // Traffic keeps the refresh flag itself (not inverted).
  EXPECT_EQ(task->GetTrafficRequestFlags(), (std::vector<bool>{false, false}));
  EXPECT_EQ(task->GetResourceCount(), 1u);
  EXPECT_EQ(task->GetTrafficResourceCount(), 2u);
}

// A traffic refresh asks online for its traffic tile only; a replacement
// road grid asks for its road tile.
TEST_F(RoadTileLoadTaskTest, OnlyARoadReplacementForcesTheRoadTile) {
  SmartPtr<FakeGrid> road = road_.Grid(1, 1);
  SmartPtr<FakeGrid> traffic = traffic_.Grid(2, 2);
  CZvCommonGridResource* road_replacement = Replace(road.Get());
  CZvCommonGridResource* traffic_replacement = Replace(traffic.Get());
  ASSERT_NE(road_replacement, nullptr);
  ASSERT_NE(traffic_replacement, nullptr);
  auto task = MakeRoadTask({road_replacement, traffic_replacement});
  EXPECT_EQ(task->GetRequestFlags(), (std::vector<bool>{true, false}));
  EXPECT_EQ(task->GetTrafficRequestFlags(), (std::vector<bool>{true}));
}

// A grid that keeps the last record its check saw.
class CapturingGrid : public FakeGrid {
 public:
  using FakeGrid::FakeGrid;
  bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) override {
    seen = record;
    return FakeGrid::AcceptData(record, resource, replacement);
  }
  SmartPtr<CZvCommonGridData> seen;
};

TEST_F(RoadTileLoadTaskTest, TrafficTilesGetTheRoadTileOfTheirKey) {
  const std::string road_bytes = "road tile";
  const std::string traffic_bytes = "traffic tile";
  auto with_road = vitrel::MakeSmart<CapturingGrid>(traffic_.source.Get(), maco::MakeGridKeyEx(kLevel, 1, 1, 5, 0));
  with_road->Touch();
  SmartPtr<FakeGrid> without_road = traffic_.Grid(2, 2);
  SmartPtr<FakeGrid> without_traffic = traffic_.Grid(3, 3);
  auto task = MakeRoadTask(
      {with_road->GetCurrentResource(), without_road->GetCurrentResource(), without_traffic->GetCurrentResource()});
  const veld::mapdata::MapDataBlob none;
  view_.map.read_answers = {{Blob(road_bytes), none, Blob(road_bytes)},
                            {Blob(traffic_bytes), Blob(traffic_bytes), none}};
  task->Run();
  ASSERT_EQ(view_.map.reads.size(), 2u);
  EXPECT_EQ(view_.map.reads[0].datakeys.size(), 3u);
  EXPECT_EQ(view_.map.reads[1].datakeys.size(), 3u);

  EXPECT_EQ(with_road->GetCurrentResource()->GetState(), vitrel::kTileHeldByExpansion);
  ASSERT_NE(with_road->seen, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(with_road->seen->GetData()),
                        static_cast<size_t>(with_road->seen->GetDataSize())),
            traffic_bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(with_road->seen->GetExtraData()),
                        static_cast<size_t>(with_road->seen->GetExtraDataSize())),
            road_bytes);
  EXPECT_EQ(without_road->GetCurrentResource()->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(without_traffic->GetCurrentResource()->GetState(), vitrel::kTileRequested);
  EXPECT_EQ(view_.proxy->tasks.size(), 1u);
}

// The traffic tile whose buffers were dropped and the replacement its
// refresh made both wait for their key in one task (a drop and a refresh
// fall together every four minutes): each takes its own traffic record,
// with the key's road tile, and is expanded once.
TEST_F(RoadTileLoadTaskTest, ATrafficTileAndItsReplacementInOneTaskEachTakeTheirOwnRecord) {
  SmartPtr<FakeGrid> road = road_.Grid(4, 4);
  SmartPtr<FakeGrid> traffic = traffic_.Grid(4, 4);
  CZvCommonGridResource* replacement = Replace(traffic.Get());
  ASSERT_NE(replacement, nullptr);
  CZvCommonGridResource* current = traffic->GetCurrentResource();
  auto task = MakeRoadTask({road->GetCurrentResource(), current, replacement});
  view_.map.read_answers = {{Blob("road tile", 30)}, {Blob("traffic now", 31), Blob("traffic new", 32)}};
  task->Run();
  EXPECT_EQ(road->GetCurrentResource()->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(current->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(replacement->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(current->GetDataVersion(), 31);
  EXPECT_EQ(replacement->GetDataVersion(), 32);
  std::vector<CZvCommonGridResource*> expanded;
  for (const auto& queued : view_.proxy->tasks) {
    auto* expand = dynamic_cast<maco::TileExpandTask*>(queued.Get());
    ASSERT_NE(expand, nullptr);
    expanded.push_back(expand->GetResource());
  }
  EXPECT_EQ(expanded, (std::vector<CZvCommonGridResource*>{road->GetCurrentResource(), current, replacement}));
}

// A road grid and its replacement in one task both take the key's one road
// record.
TEST_F(RoadTileLoadTaskTest, ARoadTileAndItsReplacementBothTakeTheRoadRecordOfTheirKey) {
  SmartPtr<FakeGrid> road = road_.Grid(5, 5);
  CZvCommonGridResource* replacement = Replace(road.Get());
  ASSERT_NE(replacement, nullptr);
  CZvCommonGridResource* current = road->GetCurrentResource();
  auto task = MakeRoadTask({current, replacement});
  EXPECT_EQ(task->GetLookupKeys().size(), 1u);
  view_.map.read_answers = {{Blob("road tile", 33)}};
  task->Run();
  EXPECT_EQ(current->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(replacement->GetState(), vitrel::kTileHeldByExpansion);
  EXPECT_EQ(current->GetDataVersion(), 33);
  EXPECT_EQ(replacement->GetDataVersion(), 33);
  EXPECT_EQ(view_.proxy->tasks.size(), 2u);
}

TEST_F(RoadTileLoadTaskTest, TrafficVersionAndForcedRequestGoBackThroughTheChannel) {
  struct Case {
    uint32_t mark;
    uint32_t version;
    uint32_t posted;
  };
  for (const Case& c : {Case{10, 0, 0}, Case{10, 10, 0}, Case{10, 11, 11}}) {
    view_.States()->SetInt(maco::kIntTrafficVersionMark, static_cast<int32_t>(c.mark));
    view_.map.versions[kTrafficType] = c.version;
    MakeRoadTask({})->Run();
    EXPECT_EQ(channel_->TakeTrafficVersion(), c.posted) << c.version;
    // The worker never writes the engine state itself.
    EXPECT_EQ(view_.States()->GetInt(maco::kIntTrafficVersionMark), static_cast<int32_t>(c.mark));
  }
  view_.States()->SetBool(maco::kBoolForceTrafficRequest, true);
  SmartPtr<FakeGrid> traffic = traffic_.Grid(8, 8);
  auto task = MakeRoadTask({traffic->GetCurrentResource()});
  task->Run();
  ASSERT_EQ(view_.map.reads.size(), 2u);
  EXPECT_NE(view_.map.reads[1].extra.forceBits & veld::mapdata::kDataQueryForceRead, 0);
  EXPECT_TRUE(channel_->TakeForceTrafficUsed());
  EXPECT_TRUE(view_.States()->GetBool(maco::kBoolForceTrafficRequest));
}

// With a channel the worker reads the zoom and the clock the source
// published, not the engine's tables.
TEST_F(RoadTileLoadTaskTest, ChannelDecidesStalenessAndDataLevel) {
  struct Case {
    const char* name;
    uint64_t clock;
    float zoom;
    bool loads;
  };
  float other_zoom = 1.0f;
  const int32_t level = maco::GetDataLevel(kRoadType, 0);
  while (maco::GetDataLevel(kRoadType, static_cast<uint32_t>(other_zoom)) == level) other_zoom += 1.0f;
  const Case cases[] = {
      {"fresh", kCreatedAt + 999, 0.0f, true},
      {"stale by the channel's clock", kCreatedAt + 1000, 0.0f, false},
      {"other data level by the channel's zoom", kCreatedAt, other_zoom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.map.reads.clear();
    SmartPtr<FakeGrid> road = road_.Grid(9, 9);
    auto task = MakeRoadTask({road->GetCurrentResource()});
    channel_->PublishFrameClock(c.clock);
    channel_->PublishZoom(c.zoom);
    task->Run();
    EXPECT_EQ(view_.map.reads.size(), c.loads ? 1u : 0u);
  }
}

TEST_F(RoadTileLoadTaskTest, DestructorReturnsTrafficAndRoadResourcesToZero) {
  SmartPtr<FakeGrid> road = road_.Grid(1, 3);
  SmartPtr<FakeGrid> traffic = traffic_.Grid(1, 3);
  auto task = MakeRoadTask({road->GetCurrentResource(), traffic->GetCurrentResource()});
  view_.SetClock(kCreatedAt + 5000);
  task->Run();
  task.Reset();
  EXPECT_EQ(road->GetCurrentResource()->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(traffic->GetCurrentResource()->GetState(), vitrel::kTileNeedsData);
}

// The shared entrust step: the source's task, else the grid's own one;
// a task nobody takes, and one that refuses a resource not marked for
// expansion, leave the resource needing data and are logged.
TEST_F(TileLoadTaskTest, EntrustingAnExpansionQueuesOneTaskOrReturnsTheTileToZero) {
  static int made = 0;
  auto own_task = [](CZvCommonGrid* grid, vitrel::Framework* framework) {
    ++made;
    return SmartPtr<maco::TileExpandTask>::Adopt(new maco::TileExpandTask(framework, grid->GetDataType(), false));
  };
  struct Case {
    const char* name;
    bool fallback;
    int32_t state;  // of the resource before the step
    bool running;
    bool entrusted;
  };
  const Case cases[] = {
      {"source makes none, no fallback", false, vitrel::kTileExpansionEntrusted, true, false},
      {"the grid's own task", true, vitrel::kTileExpansionEntrusted, true, true},
      {"resource not marked for expansion", true, vitrel::kTileRequested, true, false},
      {"pool stopped", true, vitrel::kTileExpansionEntrusted, false, false},
  };
  int32_t x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made = 0;
    view_.proxy->tasks.clear();
    if (c.running) {
      vitrel::AsyncState::Start(view_.proxy.Get());
    } else {
      view_.proxy->Shut();
    }
    SmartPtr<FakeGrid> grid = standard_.Grid(++x, 1);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    resource->SetState(c.state);
    auto record = vitrel::MakeSmart<CZvCommonGridData>(kStandardType);
    loadtest::LogCapture log;
    const bool entrusted =
        maco::EntrustGridExpansion(grid.Get(), view_.Framework(), resource, record.Get(),
                                   static_cast<uint32_t>(kStandardType), c.fallback ? +own_task : nullptr);
    EXPECT_EQ(entrusted, c.entrusted);
    EXPECT_EQ(made, c.fallback ? 1 : 0);
    EXPECT_EQ(log.Count("Entrust failed"), c.entrusted ? 0u : 1u);
    ASSERT_EQ(view_.proxy->tasks.size(), c.entrusted ? 1u : 0u);
    EXPECT_EQ(resource->GetState(), c.entrusted ? vitrel::kTileHeldByExpansion : vitrel::kTileNeedsData);
  }
  vitrel::AsyncState::Start(view_.proxy.Get());
  view_.proxy->tasks.clear();
}

}  // namespace
