// The progress counts of grid tiles, driven through a grid resource's own
// state changes: each tile counts once as expanded and once as on the GPU,
// whatever detours it takes on the way.
#include "map_base/core/grid/tile_flow_counts.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/grid/grid_resource.h"
#include "render/base/ref_counted.h"
#include "render/framework/resource_state.h"

namespace {

struct TileFlowCase {
  const char* what;
  std::vector<int32_t> states;
  uint64_t expanded;
  uint64_t onGpu;
};

TEST(TileFlowCountsTest, EachTileCountsOncePerStep) {
  const std::vector<TileFlowCase> cases = {
      {"loaded locally and drawn",
       {vitrel::kTileQueuedLocal, vitrel::kTileExpansionEntrusted, vitrel::kTileHeldByExpansion, vitrel::kTileExpanded,
        vitrel::kTileQueuedForCreation, vitrel::kTileComplete},
       1,
       1},
      // The queue could not create the wrapper: back to 7, committed again.
      {"creation retried",
       {vitrel::kTileHeldByExpansion, vitrel::kTileExpanded, vitrel::kTileQueuedForCreation, vitrel::kTileExpanded,
        vitrel::kTileQueuedForCreation, vitrel::kTileComplete},
       1,
       1},
      {"the same state set twice",
       {vitrel::kTileExpanded, vitrel::kTileExpanded, vitrel::kTileComplete, vitrel::kTileComplete},
       1,
       1},
      {"no data", {vitrel::kTileRequested, vitrel::kTileNoData}, 0, 0},
      // Reloaded after it was drawn: a second expansion and upload.
      {"reloaded",
       {vitrel::kTileExpanded, vitrel::kTileComplete, vitrel::kTileNeedsData, vitrel::kTileExpanded,
        vitrel::kTileComplete},
       2,
       2},
  };
  for (const TileFlowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const maco::TileFlowCounts before = maco::ReadTileFlowCounts();
    vitrel::SmartPtr<CZvCommonGridResource> resource = vitrel::MakeSmart<CZvCommonGridResource>();
    for (int32_t state : c.states) resource->SetState(state);
    const maco::TileFlowCounts after = maco::ReadTileFlowCounts();
    EXPECT_EQ(after.expanded - before.expanded, c.expanded);
    EXPECT_EQ(after.onGpu - before.onGpu, c.onGpu);
  }
}

}  // namespace
