/*
 * Takes standard map tiles through their states: cached bytes arrive, a pool task expands them
 * into staging vertices and indices, a grid update queues the result, and the render queue turns
 * it into GPU buffers that are drawn and read back. Further tests break this path at one point,
 * with a refused or dropped task, an empty record or no render system, and check where the tile
 * ends up. Tests that feed a record first bring the resource to waiting, then let the record
 * arrive, then call Update().
 */
#include "map_base/areas/standard/standard_grid.h"

#include <gtest/gtest.h>

#include "map_base/areas/standard/tests/standard_test_support.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tile_expand_task.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/mesh/tests/batch_draw_support.h"
#include "map_base/mesh/tile_batch.h"
#include "render/framework/frame_resource_queue.h"

namespace {

using maco::batch_test::BatchDrawTest;
using standardtest::Square;
using standardtest::TileBytes;
using vitrel::SmartPtr;

constexpr int32_t kBudgetMs = 1000;
constexpr vitrel::Vector4f kGreenColor{0.0f, 1.0f, 0.0f, 1.0f};

class StandardGridTest : public BatchDrawTest {
 protected:
  void SetUp() override {
    // A fatal assertion inside a helper leaves just that helper; the macro makes SetUp() stop too,
    // before the view is opened on a failed context.
    ASSERT_NO_FATAL_FAILURE(OpenContext(false));
    ASSERT_NO_FATAL_FAILURE(view_.Open(&framework_, 2));
  }
  void TearDown() override {
    // The view was opened on `framework_` after the context, so it is closed first, while that
    // framework is still set up.
    view_.Close();
    BatchDrawTest::TearDown();
  }
  void RenderFrame() {
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(kBudgetMs);
  }

  standardtest::StandardView view_;
};

// The right half of the view: x from 0 to 1 tile, y over the whole height.
std::string RightHalfTile() { return TileBytes({Square(0, -4096, 4096, 4096)}); }

TEST_F(StandardGridTest, ATileTravelsFromTheCacheToGpuBuffersThatDraw) {
  SmartPtr<StandardGrid> grid = view_.MakeGrid(5, 6);
  StandardGridResource* resource = view_.Waiting(grid.Get());
  view_.Arrive(resource->GetGuid(), RightHalfTile());

  // Frames with an unchanged map so far; the pool thread leaves the count
  // alone (the state machine is the logic thread's).
  framework_.GetStateMachine()->SetInt(maco::kMapStateChangedInt, 5);
  // Hands the tile to the pool. The task may finish during this update or after it, so both
  // outcomes are accepted below.
  grid->Update(nullptr);
  ASSERT_TRUE(standardtest::StandardView::WaitExpanded(resource));
  // Once expanded the resource may already be queued for creation by the
  // time this thread looks.
  const int32_t expanded = resource->GetState();
  ASSERT_TRUE(expanded == vitrel::kTileExpanded || expanded == vitrel::kTileQueuedForCreation) << expanded;
  // The grid resets the count when it commits the tile (which it did when
  // the task finished during its update).
  EXPECT_EQ(expanded == vitrel::kTileExpanded ? 5 : 0, framework_.GetStateMachine()->GetInt(maco::kMapStateChangedInt));
  ASSERT_EQ(resource->GetBatchCount(0), 1u);
  ASSERT_NE(resource->GetBatchSet(), nullptr);
  // The one square gives 4 vertices of 12 bytes, 48 bytes, and two triangles with 6 indices of 2
  // bytes, 12 bytes.
  EXPECT_EQ(resource->GetStagingVertices().size(), 4u * 12u);
  EXPECT_EQ(resource->GetStagingIndices().size(), 6u * 2u);

  // Commits the tile unless the first update already did; from here on both timings have met and
  // exact values can be expected.
  grid->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedForCreation);
  // The commit changed the map.
  EXPECT_EQ(0, framework_.GetStateMachine()->GetInt(maco::kMapStateChangedInt));
  RenderFrame();
  ASSERT_EQ(resource->GetState(), vitrel::kTileComplete);
  EXPECT_TRUE(resource->GetStagingVertices().empty());
  // Keyed by state, so a count of 1 shows that the tile passed through it, even if this thread did
  // not see it there.
  const std::unordered_map<int32_t, int64_t> times = resource->GetStateTimes();
  EXPECT_EQ(times.count(vitrel::kTileExpansionEntrusted), 1u);
  EXPECT_EQ(times.count(vitrel::kTileExpanded), 1u);
  EXPECT_EQ(times.count(vitrel::kTileComplete), 1u);

  // Draw the batch from the tile's GPU buffers.
  maco::RenderBatchSet* set = resource->GetBatchSet();
  auto* batch = static_cast<maco::TileBatch*>(resource->GetBatch(0, 0));
  auto renderer = MakeRenderer(kGreenColor);
  vitrel::RenderGeometry* geometry = renderer->Geometry();
  geometry->Streams().Resize(1);
  geometry->Streams().SetStream(set->GetVertexBuffer(), maco::kPolygonVertexStride,
                                static_cast<uint32_t>(batch->GetVertexOffset()), 0);
  geometry->Indices().SetIndexBuffer(set->GetIndexBuffer());
  geometry->Indices().SetIndexFormat(12, 2);
  geometry->SetPartCount(1);
  // GetIndexOffset() counts bytes and the range counts 2-byte indices: a byte offset of 12 would
  // be index 6.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, static_cast<uint32_t>(batch->GetIndexOffset()) / 2, 2, 0);
  const vitrel::ReadPixelResult pixels = Draw({renderer.Get()});
  // Both probes lie on the middle row. The one at three quarters of the width is inside the tile,
  // the one at a quarter is not.
  EXPECT_TRUE(PixelIs(pixels, 3 * maco::batch_test::kSurface / 4, maco::batch_test::kSurface / 2, kGreen));
  EXPECT_TRUE(PixelIs(pixels, maco::batch_test::kSurface / 4, maco::batch_test::kSurface / 2, kBlack));

  // With the resource complete the grid tests its region.
  grid->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileComplete);
}

TEST_F(StandardGridTest, RecordsThatCannotBeExpandedSendTheTileBackOrEndIt) {
  struct Case {
    const char* name;
    bool arrive;
    const char* language;
    uint64_t clock_step;
    int32_t expected;
  };
  // A tile sent back to state 0 is handed to the loader in the same update
  // (state 1).
  const Case cases[] = {
      {"wrong language", true, "en", 1000, vitrel::kTileQueuedLocal},
      {"not reported, cache moved little", false, "", 400, vitrel::kTileRequested},
      {"not reported, cache moved far", false, "", 600, vitrel::kTileQueuedLocal},
  };
  int32_t x = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<StandardGrid> grid = view_.MakeGrid(x++, 1);
    StandardGridResource* resource = view_.Waiting(grid.Get());
    // The report comes 1000 ms on; the grid last looked `clock_step` before it.
    grid->SetCacheVersion(view_.now_ms_ + 1000 - c.clock_step);
    if (c.arrive) {
      view_.Arrive(resource->GetGuid(), RightHalfTile(), c.language);
    } else {
      // A record for another key moves the cache on without reporting this tile, which is what the
      // last two cases need.
      view_.Arrive(resource->GetGuid() + 1, RightHalfTile());
    }
    grid->Update(nullptr);
    EXPECT_EQ(resource->GetState(), c.expected);
    EXPECT_EQ(resource->GetBatchCount(0), 0u);
  }
}

TEST_F(StandardGridTest, ATaskThePoolRefusesSendsTheTileBackToTheLoader) {
  // With the pool shut before the update, the task is turned away; the tile drops to state 0 and
  // reaches the loader within the same update.
  view_.pool_->Shut();
  SmartPtr<StandardGrid> grid = view_.MakeGrid(6, 6);
  StandardGridResource* resource = view_.Waiting(grid.Get());
  view_.Arrive(resource->GetGuid(), RightHalfTile());
  grid->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedLocal);
}

TEST_F(StandardGridTest, ATileWithoutDataEndsWithoutATask) {
  SmartPtr<StandardGrid> grid = view_.MakeGrid(4, 4);
  StandardGridResource* resource = view_.Waiting(grid.Get());
  view_.Arrive(resource->GetGuid(), std::string());
  grid->Update(nullptr);
  // An empty record counts as an answer, so the tile settles here and is not asked for again. The
  // data time drops the remainder: 12999 gives 12.
  EXPECT_EQ(resource->GetState(), vitrel::kTileNoData);
  EXPECT_EQ(grid->GetDataTime(), static_cast<int32_t>(grid->GetTime() / 1000));
}

TEST_F(StandardGridTest, DataExpiresWithTheGlobalVersionAndTheTerrainSetting) {
  struct Case {
    const char* name;
    bool terrain;
    bool offline;
    bool resource_terrain;
    bool exempt;
    int32_t grid_version;
    uint32_t global_version;
    bool expired;
  };
  // Two causes are tried. An older version (7 against 8) expires the data unless the grid is
  // exempt or either version is 0. A terrain setting that differs from the resource's variant
  // expires it even at 7 against 7. In the last row offline render data under terrain cancels
  // both.
  const Case cases[] = {
      {"same version", false, false, false, false, 7, 7, false},
      {"outdated", false, false, false, false, 7, 8, true},
      {"exempt", false, false, false, true, 7, 8, false},
      {"grid version 0", false, false, false, false, 0, 8, false},
      {"no global version", false, false, false, false, 7, 0, false},
      {"terrain turned on", true, false, false, false, 7, 7, true},
      {"terrain turned off", false, false, true, false, 7, 7, true},
      {"offline render data under terrain", true, true, false, false, 7, 8, false},
  };
  auto attributes = vitrel::MakeSmart<maco::TileSourceAttr>();
  view_.source_->SetAttribute(attributes.Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<StandardGrid> grid = view_.MakeGrid(9, 9);
    grid->Touch();
    // The state machine and the attributes outlive the grid of one pass, so both are written again
    // here and no value carries over.
    framework_.GetStateMachine()->SetBool(maco::kBoolStateTerrainEnabled, c.terrain);
    framework_.GetStateMachine()->SetBool(maco::kBoolStateOfflineRenderData, c.offline);
    grid->GetCurrentResource()->SetTerrainVariant(c.resource_terrain);
    grid->SetVersionExempt(c.exempt);
    grid->SetDataVersion(c.grid_version);
    attributes->SetDataVersion(maco::kStandardDataType, c.global_version);
    EXPECT_EQ(grid->IsDataExpired(), c.expired);
  }
}

TEST_F(StandardGridTest, ATaskDroppedBeforeItRunsSendsTheTileBackToNeedsData) {
  SmartPtr<StandardGrid> grid = view_.MakeGrid(2, 2);
  StandardGridResource* resource = view_.Waiting(grid.Get());
  resource->SetState(vitrel::kTileExpansionEntrusted);
  {
    auto task = vitrel::MakeSmart<maco::TileExpandTask>(&framework_, maco::kStandardDataType, false);
    EXPECT_TRUE(task->SetResource(resource));
    EXPECT_EQ(resource->GetState(), vitrel::kTileHeldByExpansion);
    EXPECT_EQ(task->GetOwnerGuid(), resource->GetGuid());
    EXPECT_EQ(task->GetKind(), maco::kExpandTaskKind);
    // A second resource that is not entrusted is ignored.
    auto other = vitrel::MakeSmart<StandardGridResource>();
    EXPECT_FALSE(task->SetResource(other.Get()));
  }
  // The task died with the block while still holding the tile, and gave it back. No grid update
  // follows, so the state stays here.
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
}

TEST_F(StandardGridTest, ALocalRecordThatNeedsOnlineDataWaits) {
  SmartPtr<StandardGrid> grid = view_.MakeGrid(3, 3);
  grid->Touch();
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  // False goes with kTileRequested, both for no record and for one that needs online data. True
  // leaves the state alone, which shows because it is reset in between.
  EXPECT_FALSE(grid->RequestFromCache(nullptr, resource));
  EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
  auto record = CZvCommonGridData::Create(maco::kStandardDataType);
  resource->SetState(vitrel::kTileQueuedLocal);
  EXPECT_TRUE(grid->RequestFromCache(record.Get(), resource));
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedLocal);
  record->SetNeedsOnlineData(true);
  EXPECT_FALSE(grid->RequestFromCache(record.Get(), resource));
  EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
}

}  // namespace

namespace {

// A batch of one quad in the polygon batches' vertex layout.
std::unique_ptr<maco::TileBatch> QuadBatch() {
  auto batch = std::make_unique<maco::TileBatch>();
  batch->SetVertexData(maco::kPolygonVertexStride, {}, 0);
  auto sub = std::make_unique<maco::SubBatch>();
  sub->vertex_count = 4;
  sub->vertices.assign(4 * maco::kPolygonVertexStride, 0);
  sub->indexes = {0, 1, 2, 0, 2, 3};
  EXPECT_TRUE(batch->AppendIndexBlock(std::move(sub)));
  return batch;
}

TEST_F(StandardGridTest, BuffersThatCannotBeCreatedKeepTheStagingDataForTheNextTry) {
  // Expanded without a render system: the batch set has no buffer objects.
  auto resource = vitrel::MakeSmart<StandardGridResource>();
  ASSERT_TRUE(resource->AddBatch(0, QuadBatch()));
  // kStandardBatchLists is one past the last list index: the batch is refused, and counting that
  // list gives 0.
  EXPECT_FALSE(resource->AddBatch(maco::kStandardBatchLists, QuadBatch()));
  EXPECT_EQ(resource->GetBatchCount(maco::kStandardBatchLists), 0u);
  EXPECT_EQ(resource->GetBatch(0, 1), nullptr);
  maco::ExpansionParameter parameter;
  resource->FinishExpansion(&parameter);
  EXPECT_EQ(resource->GetStagingVertices().size(), 48u);
  EXPECT_EQ(resource->GetStagingIndices().size(), 12u);
  vitrel::MemoryUsageParameter usage;
  // The failed call leaves the staging vertices and the usage count as they were, so creation can
  // be tried again.
  EXPECT_FALSE(resource->Create(&usage));
  EXPECT_EQ(resource->GetStagingVertices().size(), 48u);
  EXPECT_EQ(usage.gpu_delta, 0);

  // With the render system the same data becomes GPU buffers.
  auto ready = vitrel::MakeSmart<StandardGridResource>();
  ASSERT_TRUE(ready->AddBatch(3, QuadBatch()));
  parameter = maco::ExpansionParameter();
  parameter.render_system = rs_.Get();
  ready->FinishExpansion(&parameter);
  EXPECT_TRUE(ready->Create(&usage));
  // The 48 bytes of vertices and 12 of indices move from staging memory to the GPU, hence plus 60
  // and minus 60.
  EXPECT_EQ(usage.gpu_delta, 60);
  EXPECT_EQ(usage.cpu_delta, -60);
  EXPECT_TRUE(ready->GetStagingVertices().empty());
  ASSERT_NE(ready->GetBatchSet()->GetVertexBuffer(), nullptr);
  EXPECT_EQ(ready->GetBatchSet()->GetVertexBuffer()->GetSize(), 48u);
}

}  // namespace
