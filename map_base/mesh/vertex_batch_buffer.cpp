/*
 * Gathers builder meshes of one layout into two growing arrays and hands out separate copies of
 * them. CopyFrom appends the vertices first and the index values second, and the copy methods take
 * only the part in use. The used vertex bytes stay equal to vertex count times vertex size, which
 * makes them both the next write position and the size reported to callers.
 */
#include "map_base/mesh/vertex_batch_buffer.h"

#include <string.h>

#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_index_array.h"
#include "map_base/mesh/mesh_memory.h"
#include "render/base/memory.h"

namespace maco {

namespace {
constexpr int64_t kIndexBytes = sizeof(uint16_t);
constexpr int64_t kCopyAlignMask = 3;
}  // namespace

VertexBatchBuffer::VertexBatchBuffer(int32_t layout_id, int32_t vertex_byte_capacity)
    : vertex_byte_capacity_(vertex_byte_capacity > 0 ? vertex_byte_capacity : 0),
      layout_id_(layout_id),
      vertex_size_(VertexSizeOf(layout_id)) {
  vertices_ = static_cast<uint8_t*>(vitrel::MemCalloc(static_cast<size_t>(vertex_byte_capacity_)));
  indexes_ = static_cast<uint16_t*>(vitrel::MemCalloc(static_cast<size_t>(index_byte_capacity_)));
}

VertexBatchBuffer::~VertexBatchBuffer() {
  vitrel::FreeAndClear(reinterpret_cast<void**>(&vertices_));
  vitrel::FreeAndClear(reinterpret_cast<void**>(&indexes_));
}

int32_t VertexBatchBuffer::VertexSizeOf(int32_t layout_id) {
  // A size of 0 turns CopyFrom into a no-op, so a batch with such a layout stays empty.
  if (layout_id < 0 || layout_id >= kVertexLayoutCount) return 0;
  return kVertexLayoutSizes[layout_id];
}

void VertexBatchBuffer::CopyFrom(const MeshBuilderBase* builder) {
  if (builder == nullptr || vertex_size_ == 0 || builder->GetVertexLayoutId() != layout_id_) return;
  const MeshIndexArray& mesh = builder->GetMesh();
  const int32_t n = mesh.vertex_count;
  if (mesh.vertices == nullptr || n <= 0) return;
  // The mesh must hold n whole vertices of this layout: a builder whose
  // vertices are of another size would be read past its storage.
  const int64_t copied_bytes = int64_t{n} * vertex_size_;
  // A stride of 0 passes the first test, which leaves the byte capacity as the only check on size.
  if ((mesh.vertex_stride != 0 && mesh.vertex_stride != vertex_size_) || copied_bytes > mesh.vertex_byte_capacity) {
    return;
  }

  // For 12-byte vertices, an empty batch taking 10 needs 12 x 11 = 132 bytes, so a smaller block
  // grows to 256.
  const int64_t needed_vertex_bytes = int64_t{vertex_size_} * (int64_t{vertex_count_} + n + kBatchSpareVertices);
  if (needed_vertex_bytes > vertex_byte_capacity_) {
    const int32_t grown = NextPowerOfTwo(needed_vertex_bytes);
    vertices_ = static_cast<uint8_t*>(
        GrowZeroed(vertices_, static_cast<size_t>(vertex_byte_capacity_), static_cast<size_t>(grown)));
    vertex_byte_capacity_ = grown;
  }
  memcpy(vertices_ + static_cast<size_t>(vertex_bytes_used_), mesh.vertices, static_cast<size_t>(copied_bytes));
  vertex_count_ += n;
  vertex_bytes_used_ = CheckedCount(int64_t{vertex_size_} * vertex_count_, "batch vertex bytes");

  const int32_t m = mesh.index_count;
  // The vertices appended above are kept even when the mesh has no index values.
  if (m <= 0 || mesh.indexes == nullptr) return;
  // The initial 384 bytes hold 191 values and the spare one; a 192nd value needs 386 bytes and
  // grows the block to 512.
  const int64_t needed_index_bytes = (int64_t{index_count_} + m) * kIndexBytes + kBatchSpareIndexBytes;
  if (needed_index_bytes > index_byte_capacity_) {
    const int32_t grown = NextPowerOfTwo(needed_index_bytes);
    indexes_ = static_cast<uint16_t*>(
        GrowZeroed(indexes_, static_cast<size_t>(index_byte_capacity_), static_cast<size_t>(grown)));
    index_byte_capacity_ = grown;
  }
  memcpy(indexes_ + index_count_, mesh.indexes, static_cast<size_t>(m) * sizeof(uint16_t));
  index_count_ += m;
}

std::unique_ptr<uint8_t[]> VertexBatchBuffer::CopyVertexBytes(int32_t* byte_count) const {
  if (byte_count != nullptr) *byte_count = vertex_bytes_used_;
  if (vertex_bytes_used_ <= 0) return nullptr;
  // For 18 used bytes, 18 + 3 = 21 with the low two bits cleared gives 20; byte_count still
  // reports 18.
  const size_t allocated = static_cast<size_t>((int64_t{vertex_bytes_used_} + kCopyAlignMask) & ~kCopyAlignMask);
  // The trailing parentheses zero the block; without them the padding, which memcpy does not
  // reach, would be indeterminate.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[allocated]());
  memcpy(copy.get(), vertices_, static_cast<size_t>(vertex_bytes_used_));
  return copy;
}

std::unique_ptr<uint8_t[]> VertexBatchBuffer::CopyIndexBytes(int32_t* byte_count) const {
  const int32_t bytes = CheckedCount(int64_t{index_count_} * kIndexBytes, "batch index bytes");
  if (byte_count != nullptr) *byte_count = bytes;
  if (index_count_ <= 0) return nullptr;
  // Needs no zero-fill, because the copy below overwrites every byte.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(bytes)]);
  memcpy(copy.get(), indexes_, static_cast<size_t>(bytes));
  return copy;
}

}  // namespace maco
