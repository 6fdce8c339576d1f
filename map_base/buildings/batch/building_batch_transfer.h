// Moving a building batch mesh's CPU streams and indexes into the tile's
// shared buffers. Kept apart from the batch mesh (and out of the unity
// batches) because the mesh builder's batch placement declares its own
// draw-range record.
#pragma once

#include <stdint.h>

#include <vector>

namespace maco {

class RenderBatchSet;

struct BuildingTransferStream {
  const void* data = nullptr;
  uint32_t size = 0;
  uint32_t stride = 0;
};

struct BuildingTransferResult {
  // Byte offset of each stream inside the shared vertex buffer.
  std::vector<uint32_t> stream_offsets;
  // The first index value of the mesh inside the shared index buffer.
  uint32_t first_index = 0;
};

// Appends the streams and `index_count` indexes of `index_size` bytes to the
// set's shared buffers (queued unless `immediate`); false, with nothing
// appended, when the set cannot take them.
bool TransferBuildingBatch(RenderBatchSet* set, const std::vector<BuildingTransferStream>& streams,
                           const void* index_data, uint32_t index_count, uint8_t index_size, bool immediate,
                           BuildingTransferResult* out);

}  // namespace maco
