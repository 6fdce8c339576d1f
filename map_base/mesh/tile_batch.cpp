/*
 * Collects geometry for one batch: a block of its own, then pieces queued behind it, until
 * MergeInto writes both to the staging buffers and drops the pieces. The vertex and index counts
 * cover the own block plus the queued pieces, and MergeInto relies on that to separate the two.
 * The own block has to be set before the first piece, because the pieces are measured with its
 * stride. The rectangle and the level counts are separate records that merging does not touch.
 */
#include "map_base/mesh/tile_batch.h"

#include <utility>

#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/mesh_memory.h"
#include "map_base/mesh/tile_batch_constants.h"

namespace maco {

// The corners start inverted, so the first point inside that range given to ExpandBounds sets all
// four values. One point alone still makes GetBounds return null, as its comparisons are strict.
TileBatch::TileBatch()
    : bounds_{kEmptyBatchRectCorner, kEmptyBatchRectCorner, -kEmptyBatchRectCorner, -kEmptyBatchRectCorner} {
  kind_ = kTileBatchKind;
}

TileBatch::~TileBatch() = default;

bool TileBatch::SetVertexData(int32_t stride, std::vector<uint8_t> bytes, int32_t count) {
  // Queued pieces are already rebased on the vertices ahead of them, so a changed own block would
  // leave their index values pointing at the wrong vertices.
  if (!sub_batches_.empty()) return false;
  return LayoutRuleBase::SetVertexData(stride, std::move(bytes), count);
}

bool TileBatch::SetIndexData(std::vector<uint16_t> values) {
  if (!sub_batches_.empty()) return false;
  return LayoutRuleBase::SetIndexData(std::move(values));
}

bool TileBatch::CanAppend(int64_t n) const { return n >= 0 && int64_t{appended_vertices_} + n <= kMaxBatchVertices; }

const BatchRect* TileBatch::GetBounds() const {
  return bounds_.min_x < bounds_.max_x && bounds_.min_y < bounds_.max_y ? &bounds_ : nullptr;
}

void TileBatch::ExpandBounds(double x, double y) {
  if (x < bounds_.min_x) bounds_.min_x = x;
  if (y < bounds_.min_y) bounds_.min_y = y;
  if (x > bounds_.max_x) bounds_.max_x = x;
  if (y > bounds_.max_y) bounds_.max_y = y;
}

bool TileBatch::AppendIndexBlock(std::unique_ptr<SubBatch> owner) {
  if (!owner || owner->vertex_count < 0 || !CanAppend(owner->vertex_count)) return false;
  const uint64_t needed = static_cast<uint64_t>(owner->vertex_count) * static_cast<uint64_t>(vertex_stride_);
  if (owner->vertices.size() < needed) return false;
  for (uint16_t value : owner->indexes) {
    if (value >= owner->vertex_count) return false;
  }
  const uint16_t base = static_cast<uint16_t>(appended_vertices_);
  // With 100 vertices already appended, the values 0, 1, 2 become 100, 101, 102. CanAppend has
  // capped the total at 65,535, so no sum overflows 16 bits.
  for (uint16_t& value : owner->indexes) value = static_cast<uint16_t>(value + base);
  appended_vertices_ += static_cast<uint32_t>(owner->vertex_count);
  vertex_count_ += owner->vertex_count;
  index_count_ = CheckedCount(int64_t{index_count_} + static_cast<int64_t>(owner->indexes.size()), "batch index count");
  sub_batches_.push_back(std::move(owner));
  return true;
}

void TileBatch::MergeSubBatch(ExpansionParameter* parameter, const SubBatch& sub, int32_t vertex_stride) {
  if (parameter == nullptr) return;
  const uint32_t vertex_bytes =
      static_cast<uint32_t>(CheckedCount(int64_t{vertex_stride} * sub.vertex_count, "sub-batch vertex bytes"));
  CopyToStaging(parameter->vertices, sub.vertices.empty() ? nullptr : sub.vertices.data(), sub.vertices.size(),
                vertex_bytes);
  const uint32_t index_bytes = static_cast<uint32_t>(
      CheckedCount(static_cast<int64_t>(sub.indexes.size()) * kBatchIndexBytes, "sub-batch index bytes"));
  // The size comes from the vector itself, so available and needed bytes are equal here; a vertex
  // block can be shorter than its count needs.
  CopyToStaging(parameter->indexes, sub.indexes.empty() ? nullptr : sub.indexes.data(), index_bytes, index_bytes);
}

bool TileBatch::MergeInto(ExpansionParameter* parameter) {
  if (parameter == nullptr) return false;
  // The batch's own data, then every piece behind it.
  const int32_t own_vertices = vertex_count_;
  const int32_t own_indexes = index_count_;
  int32_t pieces_vertices = 0;
  int32_t pieces_indexes = 0;
  // With 110 vertices counted and pieces of 4 and 6, the base class sees 100, and 110 is put back
  // after its copy.
  for (const auto& sub : sub_batches_) {
    pieces_vertices += sub->vertex_count;
    pieces_indexes += static_cast<int32_t>(sub->indexes.size());
  }
  // LayoutRuleBase copies vertex_count x stride and index_count values: only
  // the batch's own part here.
  vertex_count_ = own_vertices - pieces_vertices;
  index_count_ = own_indexes - pieces_indexes;
  LayoutRuleBase::MergeInto(parameter);
  vertex_count_ = own_vertices;
  index_count_ = own_indexes;
  for (const auto& sub : sub_batches_) MergeSubBatch(parameter, *sub, vertex_stride_);
  sub_batches_.clear();
  return true;
}

// An incomplete triangle is dropped: 7 index values give 2.
int32_t TileBatch::GetTriangleCount() const { return index_count_ / kIndexesPerTriangle; }

void TileBatch::AddLevelCount(int32_t level, int32_t count) { level_counts_[level] += count; }

int64_t TileBatch::CountUpToLevel(int32_t level) const {
  int64_t sum = 0;
  for (const auto& entry : level_counts_) {
    if (entry.first > 0 && entry.first <= level) sum += entry.second;
  }
  return sum;
}

int64_t TileBatch::CountAboveLevel(int32_t level) const {
  int64_t sum = 0;
  for (const auto& entry : level_counts_) {
    // Exact negation of the test in CountUpToLevel, so the two sums add up to the total. With
    // counts 5, 2 and 4 at levels 0, 1 and 3, level 2 gives 2 there and 9 here.
    if (!(entry.first > 0 && entry.first <= level)) sum += entry.second;
  }
  return sum;
}

}  // namespace maco
