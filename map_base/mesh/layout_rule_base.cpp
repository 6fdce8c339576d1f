/*
 * Holds a batch's vertex and index data until its tile is merged, then copies them to the tile's
 * staging buffers and releases them. AddSizes and MergeInto both work from the stored counts, not
 * the block sizes, so the sizes added up beforehand equal the distance the offsets move.
 */
#include "map_base/mesh/layout_rule_base.h"

#include <string.h>

#include <utility>

#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/mesh_memory.h"
#include "map_base/mesh/tile_batch_constants.h"

namespace maco {

LayoutRuleBase::LayoutRuleBase() : kind_(kLayoutRuleNoKind) { children_.reserve(kLayoutRuleChildReserve); }

LayoutRuleBase::~LayoutRuleBase() = default;

bool LayoutRuleBase::SetVertexData(int32_t stride, std::vector<uint8_t> bytes, int32_t count) {
  // The signs are tested before the unsigned casts, and the 64-bit product of two such values
  // cannot overflow. Surplus bytes are accepted but not copied by MergeInto.
  if (stride < 0 || count < 0 || static_cast<uint64_t>(stride) * static_cast<uint64_t>(count) > bytes.size()) {
    return false;
  }
  vertex_data_ = std::move(bytes);
  vertex_stride_ = stride;
  vertex_count_ = count;
  appended_vertices_ = static_cast<uint32_t>(count);
  return true;
}

bool LayoutRuleBase::SetIndexData(std::vector<uint16_t> values) {
  // The count is read before the move takes the contents of `values`.
  index_count_ = CheckedCount(static_cast<int64_t>(values.size()), "batch index count");
  index_data_ = std::move(values);
  return true;
}

void LayoutRuleBase::AddChild(std::unique_ptr<LayoutRuleChild> child) {
  if (child) children_.push_back(std::move(child));
}

uint32_t LayoutRuleBase::VertexBytes() const {
  return static_cast<uint32_t>(CheckedCount(int64_t{vertex_stride_} * vertex_count_, "batch vertex bytes"));
}

uint32_t LayoutRuleBase::IndexBytes() const {
  return static_cast<uint32_t>(CheckedCount(int64_t{kBatchIndexBytes} * index_count_, "batch index bytes"));
}

void LayoutRuleBase::AddSizes(int32_t& vertex_bytes, int32_t& index_bytes) const {
  vertex_bytes = CheckedCount(int64_t{vertex_bytes} + VertexBytes(), "tile vertex bytes");
  index_bytes = CheckedCount(int64_t{index_bytes} + IndexBytes(), "tile index bytes");
}

int32_t LayoutRuleBase::CopyToStaging(StagingBuffer& staging, const void* bytes, size_t available, uint32_t size) {
  const uint32_t start = staging.offset;
  // Testing the start first keeps the subtraction from wrapping. With a 100-byte buffer, start 90
  // and size 20, nothing is copied, yet the offset moves to 110.
  const bool fits = staging.data != nullptr && start <= staging.size && size <= staging.size - start;
  if (bytes != nullptr && available >= size && fits) memcpy(staging.data + start, bytes, size);
  staging.offset = static_cast<uint32_t>(CheckedCount(int64_t{start} + size, "staging offset"));
  return static_cast<int32_t>(start);
}

void LayoutRuleBase::FreeBlocks() {
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  std::vector<uint8_t>().swap(vertex_data_);
  std::vector<uint16_t>().swap(index_data_);
}

// Call once per expansion: the counts outlive the freed blocks, so a second call would move both
// offsets again.
bool LayoutRuleBase::MergeInto(ExpansionParameter* parameter) {
  if (parameter == nullptr) return false;
  vertex_offset_ = CopyToStaging(parameter->vertices, vertex_data_.empty() ? nullptr : vertex_data_.data(),
                                 vertex_data_.size(), VertexBytes());
  std::vector<uint8_t>().swap(vertex_data_);
  index_offset_ = CopyToStaging(parameter->indexes, index_data_.empty() ? nullptr : index_data_.data(),
                                index_data_.size() * sizeof(uint16_t), IndexBytes());
  std::vector<uint16_t>().swap(index_data_);
  return true;
}

}  // namespace maco
