/*
 * Checks how a road grid decides that its data is stale, what its Update does with a waiting
 * resource, and how the resource stores, counts and uploads its batches. The update tests share
 * one path: the current resource is put in the requested state, a clock and a notification give
 * the cache a version and perhaps a record, the grid gets an older cache version, and Update then
 * moves the resource on. The resulting state and the tasks collected by the view's proxy are the
 * evidence. Expiry by data version (IsDataExpired) and expiry by age (IsExpired) are separate
 * questions with separate tables.
 */
#include "map_base/roads/road/road_grid.h"

#include <gtest/gtest.h>
#include <inttypes.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;

// A batch of `vertices` vertices of 12 bytes and `indexes` indexes.
std::unique_ptr<maco::LayoutRuleBase> Batch(int32_t vertices, int32_t indexes) {
  // Sizes are easy to work out by hand: a vertex takes 12 bytes and an index 2, so Batch(4, 6)
  // holds 48 vertex bytes and 12 index bytes. The contents are filler.
  auto batch = std::make_unique<maco::LayoutRuleBase>();
  batch->SetVertexData(12, std::vector<uint8_t>(static_cast<size_t>(vertices) * 12, 1), vertices);
  batch->SetIndexData(std::vector<uint16_t>(static_cast<size_t>(indexes), 0));
  return batch;
}

// The view is new for each test but shared by the cases inside one, so the table loops must set
// every state they depend on again.
class RoadGridTest : public ::testing::Test {
 protected:
  roadtest::RoadView view_;
};

TEST_F(RoadGridTest, ExpiryTable) {
  struct Case {
    const char* name;
    bool dem;
    bool offline;
    bool spr;
    bool exempt;
    int32_t own;
    uint32_t global;
    bool expired;
  };
  // The first three rows are settled by the terrain states and the resource variant, whatever the
  // versions say: 5 against 9 stays valid in the first, 5 against 5 expires in the next two. Below
  // them versions decide, where 0 on either side means nothing to compare and any difference
  // counts, so own 7 against global 6 expires as well.
  const Case cases[] = {
      {"dem and offline data never expire", true, true, false, false, 5, 9, false},
      {"dem alone with a plain resource", true, false, false, false, 5, 5, true},
      {"spr resource without dem", false, false, true, false, 5, 5, true},
      {"no data yet", false, false, false, false, 0, 9, false},
      {"no global version", false, false, false, false, 5, 0, false},
      {"same version", false, false, false, false, 5, 5, false},
      {"newer global version", false, false, false, false, 5, 6, true},
      {"older global version", false, false, false, false, 7, 6, true},
      {"exempt from versions", false, false, false, true, 5, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.States()->SetBool(maco::kRoadBoolDem, c.dem);
    view_.States()->SetBool(maco::kRoadBoolOfflineRenderData, c.offline);
    view_.attributes->SetDataVersion(maco::kRoadDataType, c.global);
    // A new grid per case keeps the variant, exemption and version of the previous row from
    // leaking into this one.
    SmartPtr<RoadGrid> grid = view_.MakeGrid(1, 1);
    grid->GetCurrentResource()->SetTerrainVariant(c.spr);
    grid->SetVersionExempt(c.exempt);
    grid->SetDataVersion(c.own);
    EXPECT_EQ(grid->IsDataExpired(), c.expired);
  }
}

TEST_F(RoadGridTest, WaitingResourceGivesUpOnlyAfterTheRetryInterval) {
  struct Case {
    uint64_t cache_version;
    int32_t state;
  };
  // The grid asked at 1000; the cache reports other keys until the given
  // version. Past 500 the grid asks again: the resource goes back to 0 and
  // the same update hands it to the loader (1).
  for (const Case& c : {Case{1400, vitrel::kTileRequested}, Case{1500, vitrel::kTileRequested},
                        Case{1501, vitrel::kTileQueuedLocal}, Case{1600, vitrel::kTileQueuedLocal}}) {
    SCOPED_TRACE(c.cache_version);
    SmartPtr<RoadGrid> grid = view_.MakeGrid(2, 2);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    resource->SetState(vitrel::kTileRequested);
    grid->SetCacheVersion(1000);
    maco::HttpDataObserver* cache = view_.Cache(maco::kRoadDataType);
    cache->SetClock([&c] { return c.cache_version; });
    // The failure is reported for key 12345, so the cache's version advances to the clock's value
    // while this tile itself gets no answer.
    cache->NotifyOnlineTileFailed(maco::kRoadDataType, {12345}, 1, "");
    ASSERT_EQ(cache->GetVersion(), c.cache_version);
    grid->Update(nullptr);
    EXPECT_EQ(resource->GetState(), c.state);
  }
}

TEST_F(RoadGridTest, CachedRecordIsEntrustedInTheMapLanguageOnly) {
  struct Case {
    const char* language;
    int32_t state;
    size_t tasks;
  };
  const std::string bytes = "road tile bytes";
  // A record in another language is dropped and the tile asked again (0,
  // then queued by the same update).
  for (const Case& c : {Case{"en", vitrel::kTileQueuedLocal, 0}, Case{"zh-Hans", vitrel::kTileHeldByExpansion, 1}}) {
    SCOPED_TRACE(c.language);
    // The proxy outlives the case, so its list is emptied to make the count below belong to this
    // case alone.
    view_.proxy->tasks.clear();
    SmartPtr<RoadGrid> grid = view_.MakeGrid(3, 3);
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    resource->SetState(vitrel::kTileRequested);
    maco::HttpDataObserver* cache = view_.Cache(maco::kRoadDataType);
    cache->SetClock([] { return uint64_t{2000}; });
    veld::mapdata::MapDataBlob blob = loadtest::Blob(bytes, 8100, c.language);
    // The record must carry the resource's own key, or the grid would not find an answer for its
    // tile in the cache.
    blob.key = resource->GetGuid();
    cache->NotifyOnlineTileSuccess(maco::kRoadDataType, blob, "", true);
    grid->SetCacheVersion(1000);
    grid->Update(nullptr);
    EXPECT_EQ(resource->GetState(), c.state);
    ASSERT_EQ(view_.proxy->tasks.size(), c.tasks);
    // With no task entrusted there is nothing more to inspect, and tasks[0] would be out of range.
    if (c.tasks == 0) continue;
    // The grid takes its data version from the accepted record: the 8100 given to the blob.
    EXPECT_EQ(grid->GetDataVersion(), 8100);
    auto* task = dynamic_cast<maco::TileExpandTask*>(view_.proxy->tasks[0].Get());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetCategory(), maco::kRoadExpandCategory);
    EXPECT_EQ(task->GetPriority(), maco::kRoadExpandPriority);
    EXPECT_EQ(task->GetType(), maco::kRoadExpandTaskType);
    char name[64];
    // The name ends in the tile key, which is 64 bits wide and so needs PRIu64 to print alike on
    // every platform.
    snprintf(name, sizeof name, "expand-2-4-%" PRIu64, resource->GetGuid());
    EXPECT_EQ(task->GetName(), name);
  }
}

TEST_F(RoadGridTest, TileWithoutDataGoesToNoFile) {
  SmartPtr<RoadGrid> grid = view_.MakeGrid(3, 4);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  resource->SetState(vitrel::kTileRequested);
  maco::HttpDataObserver* cache = view_.Cache(maco::kRoadDataType);
  cache->SetClock([] { return uint64_t{2000}; });
  // The request succeeds but its body is empty. That is a final answer, so the tile is not queued
  // again as it is after a wrong language.
  veld::mapdata::MapDataBlob blob = loadtest::Blob(std::string());
  blob.key = resource->GetGuid();
  cache->NotifyOnlineTileSuccess(maco::kRoadDataType, blob, "", true);
  grid->SetCacheVersion(1000);
  grid->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileNoData);
  EXPECT_TRUE(view_.proxy->tasks.empty());
}

// An expansion nobody takes (the pool is stopped) sends the tile back to
// state 0, so that it is requested again instead of expanding for good.
TEST_F(RoadGridTest, ExpansionThatCannotBeEntrustedReturnsTheTileToZero) {
  view_.proxy->Shut();
  SmartPtr<RoadGrid> grid = view_.MakeGrid(4, 4);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  resource->SetState(vitrel::kTileRequested);
  maco::HttpDataObserver* cache = view_.Cache(maco::kRoadDataType);
  cache->SetClock([] { return uint64_t{2000}; });
  const std::string bytes = "bytes";
  veld::mapdata::MapDataBlob blob = loadtest::Blob(bytes);
  blob.key = resource->GetGuid();
  cache->NotifyOnlineTileSuccess(maco::kRoadDataType, blob, "", true);
  grid->SetCacheVersion(1000);
  // The capture starts right before the update, so the count of one covers this attempt and no
  // setup messages.
  loadtest::LogCapture log;
  grid->Update(nullptr);
  // Back to 0 and queued again by the same update.
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedLocal);
  EXPECT_EQ(log.Count("Entrust failed"), 1u);
}

TEST_F(RoadGridTest, BaseLevelGridsStayInTheKeyGroupUnlessTheEngineLetsThemGo) {
  // The grid's time is set to 0 below, so this value is also its age, large enough that an
  // ordinary level has expired. Only the base level with eviction off and view kind 0 survives it.
  const int64_t late = 100000000;
  struct Case {
    const char* name;
    int32_t level;
    bool evict_base;
    int32_t view_kind;
    bool outdated;
  };
  const Case cases[] = {
      {"base level", maco::kRoadBaseDataLevel, false, 0, false},
      {"base level, eviction allowed", maco::kRoadBaseDataLevel, true, 0, true},
      {"base level, view kind 3", maco::kRoadBaseDataLevel, false, 3, true},
      {"other level", 12, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.States()->SetBool(maco::kRoadBoolEvictBaseLevel, c.evict_base);
    view_.States()->SetInt(maco::kRoadIntViewKind, c.view_kind);
    SmartPtr<RoadGrid> grid = view_.MakeGrid(5, 5, c.level);
    grid->SetTime(0);
    EXPECT_EQ(grid->IsExpired(late, 1.0f), c.outdated);
  }
}

TEST_F(RoadGridTest, AcceptDataTable) {
  SmartPtr<RoadGrid> grid = view_.MakeGrid(6, 6);
  struct Case {
    const char* name;
    bool record;
    uint16_t status;
    bool unchanged;
    bool replacement;
    bool accepted;
  };
  // Status 6 is refused for a replacement but accepted for the current resource, so the last
  // argument of AcceptData changes the outcome for the same record.
  const Case cases[] = {
      {"no record", false, 0, false, false, false},
      {"status 6 for the replacement", true, 6, false, true, false},
      {"status 6 for the current resource", true, 6, false, false, true},
      {"unchanged mark", true, 4, true, false, false},
      {"plain record", true, 4, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = vitrel::MakeSmart<RoadGridResource>();
    resource->SetState(vitrel::kTileQueuedLocal);
    SmartPtr<CZvCommonGridData> record;
    if (c.record) {
      record = vitrel::MakeSmart<CZvCommonGridData>(2);
      record->SetStatus(c.status);
      record->SetNeedsOnlineData(c.unchanged);
    }
    EXPECT_EQ(grid->AcceptData(record.Get(), resource.Get(), c.replacement), c.accepted);
    // A refusal also has a side effect: it moves the resource from queued back to requested, while
    // acceptance leaves the state alone.
    EXPECT_EQ(resource->GetState(), c.accepted ? vitrel::kTileQueuedLocal : vitrel::kTileRequested);
  }
}

TEST_F(RoadGridTest, ResourceCountsCollectsAndFillsItsBatches) {
  auto resource = vitrel::MakeSmart<RoadGridResource>();
  EXPECT_TRUE(resource->AddBatch(Batch(4, 6), 3));
  EXPECT_TRUE(resource->AddBatch(Batch(2, 3), 10));
  EXPECT_TRUE(resource->AddZLevelBatch(15, Batch(3, 3)));
  // Level 15 is accepted and 16 refused. The refused batch and the null one must not show up in
  // the totals below.
  EXPECT_FALSE(resource->AddZLevelBatch(16, Batch(1, 1)));
  EXPECT_FALSE(resource->AddBatch(nullptr, 1));
  EXPECT_EQ(resource->GetZLevelList(16), nullptr);
  EXPECT_EQ(resource->GetZLevelList(-1), nullptr);
  ASSERT_NE(resource->GetZLevelList(15), nullptr);
  EXPECT_EQ(resource->GetZLevelList(15)->size(), 1u);

  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  resource->CountVertices(vertex_bytes, index_bytes);
  // Plain and z-level batches are summed together: 9 vertices make 108 bytes and 12 indexes make
  // 24.
  EXPECT_EQ(vertex_bytes, (4 + 2 + 3) * 12);
  EXPECT_EQ(index_bytes, (6 + 3 + 3) * 2);

  std::vector<maco::LayoutRuleBase*> out;
  // The array is indexed by road class and the unnamed entries are zero, so class 3 alone is set
  // and the class 10 batch is left out.
  const uint8_t flags[12] = {0, 0, 0, 1};
  resource->CollectByClassSet(&out, flags, 12);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], resource->GetPlainList()[0].batch.get());
  out.clear();
  resource->CollectByClass(&out, 10);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], resource->GetPlainList()[1].batch.get());

  maco::ExpansionParameter parameter;
  EXPECT_TRUE(resource->FillBuffers(&parameter));
  EXPECT_NE(resource->GetBatchSet(), nullptr);
  EXPECT_EQ(resource->GetTotalBytes(), vertex_bytes + index_bytes);
  EXPECT_EQ(resource->GetStagingVertices().size(), static_cast<size_t>(vertex_bytes));
  // The z-level batch comes after the plain ones.
  EXPECT_EQ(resource->GetZLevelList(15)->at(0)->GetVertexOffset(), 6 * 12);
  EXPECT_TRUE(resource->ReleaseBuffers());
  EXPECT_EQ(resource->GetBatchSet(), nullptr);
}

// The arrows' collection: the plain batches of one-way roads of the asked
// classes, each with its way, in the list's order.
TEST_F(RoadGridTest, OneWayBatchesAreCollectedWithTheirWay) {
  auto resource = vitrel::MakeSmart<RoadGridResource>();
  ASSERT_TRUE(resource->AddBatch(Batch(2, 2), 3, bmd::kRoadForward));
  ASSERT_TRUE(resource->AddBatch(Batch(2, 2), 3));
  ASSERT_TRUE(resource->AddBatch(Batch(2, 2), 10, bmd::kRoadBackward));
  ASSERT_TRUE(resource->AddBatch(Batch(2, 2), 2, bmd::kRoadBackward));
  EXPECT_EQ(resource->GetPlainList()[1].direction, bmd::kRoadBothWays);
  std::vector<RoadGridResource::OneWayBatch> out;
  // Nine entries cover classes 0 to 8. The class 10 batch is one-way but lies beyond the set, so
  // it is dropped, as is the second batch, which was added without a direction and counts as both
  // ways.
  const uint8_t classes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  resource->CollectOneWayByClassSet(&out, classes, 9);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].batch, resource->GetPlainList()[0].batch.get());
  EXPECT_EQ(out[0].direction, bmd::kRoadForward);
  EXPECT_EQ(out[1].batch, resource->GetPlainList()[3].batch.get());
  EXPECT_EQ(out[1].direction, bmd::kRoadBackward);
}

TEST_F(RoadGridTest, ResourceWithoutDataCountsNothingAndBuildsNoBuffers) {
  auto resource = vitrel::MakeSmart<RoadGridResource>();
  resource->AddBatch(Batch(4, 6), 1);
  resource->SetEmpty(true);
  // Starting from -1 shows that the counts are really written as 0 and not just left untouched.
  int32_t vertex_bytes = -1;
  int32_t index_bytes = -1;
  resource->CountVertices(vertex_bytes, index_bytes);
  EXPECT_EQ(vertex_bytes, 0);
  EXPECT_EQ(index_bytes, 0);
  maco::ExpansionParameter parameter;
  // Having nothing to upload counts as success. The batch added above is still in the list, but
  // the empty mark overrides it.
  EXPECT_TRUE(resource->FillBuffers(&parameter));
  EXPECT_EQ(resource->GetBatchSet(), nullptr);
  EXPECT_TRUE(resource->GetStagingVertices().empty());
}

}  // namespace
