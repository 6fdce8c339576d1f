// The tile buffers of one tile expansion: the staging buffers into which
// every batch of the tile copies its vertices and index values at running
// offsets, and the render batch set that takes them to the GPU.
#pragma once

#include <stdint.h>

namespace vitrel {
class RenderSystem;
}

namespace maco {

class RenderBatchSet;

// A staging buffer lent by its owner (the grid resource), with the running
// offset at which the next batch's bytes go.
struct StagingBuffer {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t offset = 0;
};

class ExpansionParameter {
 public:
  // The render system that makes the batch set's buffer objects.
  vitrel::RenderSystem* render_system = nullptr;
  // The batch set of the tile (borrowed; its owner is the grid resource).
  RenderBatchSet* batch_set = nullptr;
  StagingBuffer vertices;
  StagingBuffer indexes;
};

}  // namespace maco
