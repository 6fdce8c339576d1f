// Puts one mesh of a tile into shared buffers and points a render geometry
// at it: its vertex streams are appended to the vertex buffer, its index
// values to the index buffer, and the geometry gets the streams, the index
// buffer and its draw ranges (parts) inside them.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {
class RenderGeometry;
}

namespace maco {

class RenderBatchSet;

// A draw range of a mesh: `count` primitives of `mode` (a vitrel::PrimitiveType) from
// index value `first_index`, with spare values of the caller.
struct MeshDrawRange {
  int32_t mode = 0;
  uint32_t first_index = 0;
  uint32_t count = 0;
  std::vector<uint32_t> values;
};

// One vertex stream of a mesh: `size` bytes at `data` (a vitrel::MemAlloc
// block when the builder is asked to free sources), read with `stride`
// bytes per vertex. `offset` is the stream's offset within the mesh's
// bytes; a successful build adds the byte offset at which the mesh went.
struct BatchStream {
  void* data = nullptr;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t stride = 0;
};

// A mesh: its vertex streams, its index values (`index_count` values of
// `index_size` bytes, 2 or 4, at `index_data`, a vitrel::MemAlloc block when
// sources are freed) and optional draw ranges relative to its first index
// value (none: one range over all its index values).
struct BatchDescription {
  std::vector<BatchStream> streams;
  void* index_data = nullptr;
  uint32_t index_count = 0;
  uint8_t index_size = 2;
  std::vector<MeshDrawRange> sub_ranges;
};

// CPU buffers that an effect assembles itself: the mesh bytes are appended
// to `vertex_bytes` and `index_bytes`; the geometry reads `vertex_buffer`
// and `index_buffer`, which the effect fills from them.
struct BatchTargetBuffers {
  std::vector<uint8_t> vertex_bytes;
  std::vector<uint8_t> index_bytes;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer;
  uint8_t index_size = 2;
};

// Offsets of explicit draw ranges of AddBatchToBuffer: `first` in bytes
// from the mesh's first index value, `count` index values.
struct IndexRangePair {
  uint32_t first = 0;
  uint32_t count = 0;
};

class BatchGeometryBuilder {
 public:
  // Appends the mesh's streams at the batch set's vertex byte count and its
  // index values at its index byte count (in the caller's mode), then sets
  // the geometry: one stream per mesh stream over the set's vertex buffer
  // (stride and offset of the stream), the set's index buffer, and the draw
  // ranges: the mesh's ranges moved by its first index value in the set, or
  // one range over all its index values of index count / vertices per
  // primitive primitives (0 when that is 0), lines when that is 2, else
  // triangles. With `free_sources` the mesh's source blocks are freed and
  // cleared.
  //
  // All or nothing: when any append fails (or the geometry, set, index size
  // or stream count is unusable) the batch set's byte counts, the geometry
  // and the description stay as they were and false is returned, so that the
  // whole mesh can be built again.
  static bool AddBatch(vitrel::RenderGeometry* geometry, RenderBatchSet* batch_set, BatchDescription* description,
                       int32_t vertices_per_primitive, bool immediate, bool free_sources);

  // The same into CPU target buffers. With explicit `pairs`, one range per
  // pair: first = (the mesh's first index byte + pair first) / index size,
  // count = pair count / vertices per primitive. The geometry reads the
  // target's buffers.
  static bool AddBatchToBuffer(vitrel::RenderGeometry* geometry, BatchTargetBuffers* target,
                               BatchDescription* description, int32_t vertices_per_primitive, bool free_sources,
                               const std::vector<IndexRangePair>* pairs);
};

}  // namespace maco
