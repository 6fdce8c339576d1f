// Process-wide counts of grid tiles passing the last two steps of their way
// to the screen: expanded into batches, and given their GPU objects. The
// host reads them to report progress; counting costs one relaxed atomic add
// per step of a tile.
#pragma once

#include <stdint.h>

namespace maco {

struct TileFlowCounts {
  // Tiles whose expansion packed their batches (state 7 reached from an
  // earlier state).
  uint64_t expanded = 0;
  // Tiles whose GPU objects were made (state 9 reached).
  uint64_t onGpu = 0;
};

TileFlowCounts ReadTileFlowCounts();
// Counts the step of a grid resource from state `before` to `after`.
void CountTileStateChange(int32_t before, int32_t after);

}  // namespace maco
