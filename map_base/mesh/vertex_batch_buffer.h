// A vertex batch: the meshes of many lines that share one vertex layout,
// concatenated before they are handed to the render engine. Not shared
// between threads.
//
// A line is appended after it was built with its mesh's index base set to
// the batch's vertex count, so that its index values already address the
// batch's vertices; they are copied unchanged.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/mesh/mesh_constants.h"

namespace maco {

class MeshBuilderBase;

class VertexBatchBuffer {
 public:
  // Vertex size from the layout table; `vertex_byte_capacity` zero-filled
  // vertex bytes (none for 0 or less) and 384 zero-filled index bytes.
  VertexBatchBuffer(int32_t layout_id, int32_t vertex_byte_capacity);
  virtual ~VertexBatchBuffer();
  VertexBatchBuffer(const VertexBatchBuffer&) = delete;
  VertexBatchBuffer& operator=(const VertexBatchBuffer&) = delete;

  // Bytes per vertex of a layout id; 0 for ids outside the table.
  static int32_t VertexSizeOf(int32_t layout_id);

  // Appends the builder's mesh. Nothing happens for a null builder, a batch
  // whose layout has no size, a builder of another layout id, a mesh without
  // vertices, or a mesh that holds fewer bytes than its vertex count at this
  // layout's size (or has a fixed stride of another size). The vertex
  // storage keeps room for one spare vertex and the index storage for one
  // spare value; each grows to the smallest power of two that holds them.
  void CopyFrom(const MeshBuilderBase* builder);

  // A new copy of the used vertex bytes, allocated rounded up to a multiple of
  // 4 bytes (the padding is 0); `byte_count` receives the used bytes. Null
  // (and 0) for an empty batch.
  std::unique_ptr<uint8_t[]> CopyVertexBytes(int32_t* byte_count) const;
  // A new copy of the index values; `byte_count` receives index count x 2.
  // Null (and 0) without index values.
  std::unique_ptr<uint8_t[]> CopyIndexBytes(int32_t* byte_count) const;

  int32_t GetLayoutId() const { return layout_id_; }
  int32_t GetVertexSize() const { return vertex_size_; }
  int32_t GetVertexCount() const { return vertex_count_; }
  int32_t GetIndexCount() const { return index_count_; }
  // vertex count x vertex size.
  int32_t GetVertexBytesUsed() const { return vertex_bytes_used_; }
  int32_t GetVertexByteCapacity() const { return vertex_byte_capacity_; }
  int32_t GetIndexByteCapacity() const { return index_byte_capacity_; }
  const uint8_t* GetVertices() const { return vertices_; }
  const uint16_t* GetIndexes() const { return indexes_; }

 private:
  int32_t vertex_byte_capacity_;
  int32_t index_byte_capacity_ = kBatchInitialIndexBytes;
  int32_t vertex_count_ = 0;
  int32_t index_count_ = 0;
  uint8_t* vertices_ = nullptr;
  uint16_t* indexes_ = nullptr;
  int32_t vertex_bytes_used_ = 0;
  int32_t layout_id_;
  int32_t vertex_size_;
};

}  // namespace maco
