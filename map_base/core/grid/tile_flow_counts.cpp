#include "map_base/core/grid/tile_flow_counts.h"

#include <atomic>

#include "render/framework/resource_state.h"

namespace maco {

namespace {
std::atomic<uint64_t> g_expanded{0};
std::atomic<uint64_t> g_on_gpu{0};
}  // namespace

TileFlowCounts ReadTileFlowCounts() {
  TileFlowCounts counts;
  counts.expanded = g_expanded.load(std::memory_order_relaxed);
  counts.onGpu = g_on_gpu.load(std::memory_order_relaxed);
  return counts;
}

void CountTileStateChange(int32_t before, int32_t after) {
  if (before == after) return;
  // A wrapper the queue could not create goes back from 8 to 7: not a new
  // expansion.
  if (after == vitrel::kTileExpanded && before < vitrel::kTileExpanded) {
    g_expanded.fetch_add(1, std::memory_order_relaxed);
  } else if (after == vitrel::kTileComplete) {
    g_on_gpu.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace maco
