// When a road tile's lines are in the render queues: a road node's layout
// notes, on each ready road grid resource of its group, the first logic
// frame whose queues hold the tile's lines. A tile whose GPU objects were
// just made is not laid out yet: its batches only queue once the style pass
// (which runs before the layout of a frame) has given them their style.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>

#include "map_base/core/grid/tile_group.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_layout_nodes.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/resource_state.h"
#include "render/scene/renderer.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// A style table with one record for every level.
class OneRecordTable : public maco::LayoutStyleTable {
 public:
  const maco::LayoutStyleRecord* GetRecord(int32_t) const override { return &record_; }
  const maco::LayoutStyleRecord* GetModeRecord(int32_t, int32_t, int32_t) const override { return &record_; }

 private:
  maco::LayoutStyleRecord record_;
};

// A style level the style pass gives a tile at zoom 16.
constexpr int32_t kStyledLevel = 16;
constexpr int64_t kFirstFrame = 40;

class RoadTileLaidOutTest : public ::testing::Test {
 protected:
  RoadTileLaidOutTest() : lp_(view_.Framework()) {
    node_ = MakeSmart<maco::RoadNormalLayoutNode>(view_.Framework());
    group_ = MakeSmart<maco::TileGroup>();
  }

  SmartPtr<RoadGrid> AddGrid(int32_t x) {
    SmartPtr<RoadGrid> grid = view_.MakeGrid(x, 1);
    group_->Append(grid.Get());
    return grid;
  }

  // The layout pass of logic frame `frame`.
  void LayoutFrame(int64_t frame) {
    view_.Framework()->GetFrameRecord().logic_frame_count = frame;
    node_->Submit(group_.Get(), 0, 0, 0, 0, nullptr);
    node_->DoLayout(&lp_);
  }

  // Gives the grid's tile a plain line batch; with `styled` the batch has
  // the style record the style pass gives it. Its render state.
  maco::BatchRenderState* AddLine(RoadGrid* grid, bool styled) {
    auto* tile = dynamic_cast<RoadGridResource*>(grid->GetCurrentResource());
    if (tile == nullptr) return nullptr;
    auto batch = std::make_unique<maco::LineBatchLayoutNode>(0.0, 0.0);
    SmartPtr<maco::BatchRenderState> state = MakeSmart<maco::BatchRenderState>();
    if (styled) state->SetStyle(table_.Get(), table_->GetRecord(kStyledLevel));
    batch->SetRenderState(state.Get());
    if (!tile->AddBatch(std::move(batch), 1)) return nullptr;
    return state.Get();
  }

  roadtest::RoadView view_;
  SmartPtr<OneRecordTable> table_ = MakeSmart<OneRecordTable>();
  vitrel::LayoutParameter lp_;
  SmartPtr<maco::RoadNormalLayoutNode> node_;
  SmartPtr<maco::TileGroup> group_;
};

TEST_F(RoadTileLaidOutTest, ATileIsLaidOutFromTheFirstFrameItsStyledLinesAreQueued) {
  SmartPtr<RoadGrid> fresh = AddGrid(1);
  SmartPtr<RoadGrid> styled = AddGrid(2);
  SmartPtr<RoadGrid> waiting = AddGrid(3);
  CZvCommonGridResource* fresh_tile = fresh->GetCurrentResource();
  CZvCommonGridResource* styled_tile = styled->GetCurrentResource();
  CZvCommonGridResource* waiting_tile = waiting->GetCurrentResource();

  // GPU objects made (on the render thread) after the style pass of the
  // frame: the layout of that frame finds `fresh` ready but unstyled. The
  // style pass gave `styled` its style before the layout. `waiting` still
  // waits for its GPU objects.
  fresh_tile->SetState(vitrel::kTileComplete);
  styled_tile->SetState(vitrel::kTileComplete);
  styled->SetAppliedStyleLevel(kStyledLevel);
  waiting_tile->SetState(vitrel::kTileQueuedForCreation);
  LayoutFrame(kFirstFrame);
  EXPECT_EQ(fresh_tile->GetLaidOutFrame(), 0) << "ready, but no line of it was queued";
  EXPECT_EQ(styled_tile->GetLaidOutFrame(), kFirstFrame);
  EXPECT_EQ(waiting_tile->GetLaidOutFrame(), 0);

  // The next frame's style pass saw `fresh` ready (whether a style applied
  // to it or not): its lines are in this frame's queues.
  LayoutFrame(kFirstFrame + 1);
  EXPECT_EQ(fresh_tile->GetLaidOutFrame(), kFirstFrame + 1);
  EXPECT_EQ(styled_tile->GetLaidOutFrame(), kFirstFrame) << "the first frame is kept";
  EXPECT_EQ(waiting_tile->GetLaidOutFrame(), 0);
}

TEST_F(RoadTileLaidOutTest, ATileThatLeavesTheReadyStateIsLaidOutAgainFromScratch) {
  SmartPtr<RoadGrid> grid = AddGrid(1);
  CZvCommonGridResource* tile = grid->GetCurrentResource();
  tile->SetState(vitrel::kTileComplete);
  LayoutFrame(kFirstFrame);
  LayoutFrame(kFirstFrame + 1);
  ASSERT_EQ(tile->GetLaidOutFrame(), kFirstFrame + 1);

  // Its buffers dropped, it is asked for again; made again, it needs a
  // style pass that sees it ready before its lines count again.
  tile->SetState(vitrel::kTileNeedsData);
  EXPECT_EQ(tile->GetLaidOutFrame(), 0);
  LayoutFrame(kFirstFrame + 2);
  tile->SetState(vitrel::kTileComplete);
  LayoutFrame(kFirstFrame + 3);
  EXPECT_EQ(tile->GetLaidOutFrame(), 0);
  LayoutFrame(kFirstFrame + 4);
  EXPECT_EQ(tile->GetLaidOutFrame(), kFirstFrame + 4);
}

// The style pass gives a tile's batches their style, but their lines only
// reach the render queues once their line effects are made, some frames
// later: until a line of the tile is queued the frames do not show it, and
// it is not laid out. A tile whose batches have no style to draw with keeps
// the rule of a ready tile.
TEST_F(RoadTileLaidOutTest, AStyledTileIsLaidOutOnlyOnceOneOfItsLinesIsQueued) {
  SmartPtr<RoadGrid> styled = AddGrid(1);
  SmartPtr<RoadGrid> unstyled = AddGrid(2);
  maco::BatchRenderState* line = AddLine(styled.Get(), true);
  ASSERT_NE(line, nullptr);
  ASSERT_NE(AddLine(styled.Get(), true), nullptr);
  ASSERT_NE(AddLine(unstyled.Get(), false), nullptr);
  CZvCommonGridResource* styled_tile = styled->GetCurrentResource();
  CZvCommonGridResource* unstyled_tile = unstyled->GetCurrentResource();
  styled_tile->SetState(vitrel::kTileComplete);
  unstyled_tile->SetState(vitrel::kTileComplete);
  styled->SetAppliedStyleLevel(kStyledLevel);

  LayoutFrame(kFirstFrame);
  LayoutFrame(kFirstFrame + 1);
  EXPECT_EQ(styled_tile->GetLaidOutFrame(), 0) << "styled, but no line of it is queued";
  EXPECT_EQ(unstyled_tile->GetLaidOutFrame(), kFirstFrame + 1);

  // One of its two batches has its lines queued.
  line->GetQueueSet().Push(MakeSmart<vitrel::Renderer>().Get());
  LayoutFrame(kFirstFrame + 2);
  EXPECT_EQ(styled_tile->GetLaidOutFrame(), kFirstFrame + 2);
}

}  // namespace
