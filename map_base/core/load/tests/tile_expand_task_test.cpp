// The expansion task holds its resource's grid from SetResource until it
// ends, whichever way the grid came (the resource's link on the logic
// thread, or a grid its caller holds), and leaves a grid that already left
// its table unexpanded.
#include "map_base/core/load/tile_expand_task.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kExpandType = 1;
constexpr uint64_t kExpandKey = 0x1234;

class TileExpandTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    fw_.Start();
    source_ = vitrel::MakeSmart<gridtest::TestSource>(&fw_, nullptr, kExpandType);
    grid_ = vitrel::MakeSmart<commongridtest::FakeGrid>(source_.Get(), kExpandKey);
    grid_->Touch();  // makes the current resource
    ASSERT_TRUE(source_->GetGridTable(0)->Add(grid_.Get()));
    record_ = vitrel::MakeSmart<CZvCommonGridData>(kExpandType);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    record_->SetData(bytes, 4);
  }

  CZvCommonGridResource* Resource() { return grid_->GetCurrentResource(); }

  // An expansion task for the grid's resource, entrusted (state 5) and bound.
  SmartPtr<maco::TileExpandTask> MakeTask(bool withHeldGrid) {
    auto task = SmartPtr<maco::TileExpandTask>::Adopt(new maco::TileExpandTask(&fw_, kExpandType, false));
    Resource()->SetState(vitrel::kTileExpansionEntrusted);
    const bool bound = withHeldGrid ? task->SetResource(Resource(), grid_.Get()) : task->SetResource(Resource());
    EXPECT_TRUE(bound);
    task->SetRecord(record_.Get());
    return task;
  }

  vitrel::Framework fw_;
  SmartPtr<gridtest::TestSource> source_;
  SmartPtr<commongridtest::FakeGrid> grid_;
  SmartPtr<CZvCommonGridData> record_;
};

TEST_F(TileExpandTaskTest, HoldsTheGridFromBindingUntilItEnds) {
  for (bool withHeldGrid : {false, true}) {
    SCOPED_TRACE(withHeldGrid ? "grid handed over" : "grid of the resource");
    const int32_t before = grid_->GetRefCount();
    SmartPtr<maco::TileExpandTask> task = MakeTask(withHeldGrid);
    EXPECT_EQ(task->GetGrid(), grid_.Get());
    EXPECT_EQ(grid_->GetRefCount(), before + 1);
    EXPECT_EQ(Resource()->GetState(), vitrel::kTileHeldByExpansion);
    task->Run();
    EXPECT_EQ(Resource()->GetState(), vitrel::kTileExpanded);
    EXPECT_EQ(task->GetGrid(), nullptr);
    EXPECT_EQ(grid_->GetRefCount(), before);
  }
  // A task that never runs lets go of the grid too, and its resource goes
  // back to state 0.
  const int32_t before = grid_->GetRefCount();
  SmartPtr<maco::TileExpandTask> unrun = MakeTask(true);
  unrun = nullptr;
  EXPECT_EQ(grid_->GetRefCount(), before);
  EXPECT_EQ(Resource()->GetState(), vitrel::kTileNeedsData);
}

TEST_F(TileExpandTaskTest, AGridThatLeftItsTableIsNotExpanded) {
  SmartPtr<maco::TileExpandTask> task = MakeTask(false);
  ASSERT_TRUE(source_->GetGridTable(0)->Remove(kExpandKey));
  ASSERT_TRUE(grid_->IsQueued());
  task->Run();
  EXPECT_EQ(Resource()->GetState(), vitrel::kTileHeldByExpansion);
  task = nullptr;
  EXPECT_EQ(Resource()->GetState(), vitrel::kTileNeedsData);
  // Nothing but ours and the reclaim list's references remain.
  EXPECT_EQ(grid_->GetRefCount(), vitrel::kRefCountBias + 1);
}

}  // namespace
