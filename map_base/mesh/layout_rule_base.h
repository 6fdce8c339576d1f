// Batches: pieces of a tile's geometry with their own vertex and index data
// that share one style rule. The parsers of the base-map plugins make them;
// during the expansion of a tile the grid resource asks every batch for its
// byte counts (AddSizes), sizes one vertex and one index staging buffer for
// the whole tile, and lets every batch copy its data into them at running
// offsets (MergeInto); the batch remembers its offsets and frees its copy.
//
// A batch is filled on the pool thread that expands its tile and read on the
// logic thread after the hand-over; it is never used by two threads at once.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/scene/bounded_node.h"

namespace maco {

class ExpansionParameter;
struct StagingBuffer;

// A sub-object of a batch that the batch owns.
class LayoutRuleChild {
 public:
  virtual ~LayoutRuleChild() = default;
};

class LayoutRuleBase : public vitrel::BoundedNode {
 public:
  // Kind -1, no style rule, room for 16 children, no data, flag 0.
  LayoutRuleBase();
  // Deletes the children and frees both blocks.
  ~LayoutRuleBase() override;

  virtual bool IsBatch() const { return true; }
  virtual int32_t GetVertexCount() const { return vertex_count_; }
  // Adds stride x vertex count to `vertex_bytes` and 2 x index count to
  // `index_bytes`.
  virtual void AddSizes(int32_t& vertex_bytes, int32_t& index_bytes) const;
  // Copies the vertex bytes to the tile's vertex staging buffer at its
  // running offset, records that offset, advances it by stride x vertex
  // count and frees the vertex block; then the same for the index values.
  // A copy is skipped (nothing written) when the block is absent or shorter
  // than its count, the staging buffer is absent or the copy would pass its
  // end; the offsets are recorded and advanced in every case, so that every
  // later batch lands where AddSizes placed it. True (false only for a null
  // parameter).
  virtual bool MergeInto(ExpansionParameter* parameter);

  // Takes the batch's vertices: `count` vertices of `stride` bytes, which
  // become the batch's vertex count and appended vertices. False, with the
  // batch unchanged, for a negative stride or count or fewer bytes than
  // they need.
  virtual bool SetVertexData(int32_t stride, std::vector<uint8_t> bytes, int32_t count);
  // Takes the batch's 16-bit index values (true).
  virtual bool SetIndexData(std::vector<uint16_t> values);
  void AddChild(std::unique_ptr<LayoutRuleChild> child);

  int32_t GetKind() const { return kind_; }
  // The rule object the batch's style is applied through (set by the parser
  // that makes the batch; the batch holds no reference to it).
  vitrel::RefCounted* GetStyleRule() const { return style_rule_; }
  void SetStyleRule(vitrel::RefCounted* rule) { style_rule_ = rule; }
  uint32_t GetAppendedVertices() const { return appended_vertices_; }
  int32_t GetVertexStride() const { return vertex_stride_; }
  int32_t GetIndexCount() const { return index_count_; }
  // Byte offsets of the batch's data in the tile's staging buffers, recorded
  // by MergeInto (0 before).
  int32_t GetVertexOffset() const { return vertex_offset_; }
  int32_t GetIndexOffset() const { return index_offset_; }
  bool HasVertexData() const { return !vertex_data_.empty(); }
  bool HasIndexData() const { return !index_data_.empty(); }
  const std::vector<uint8_t>& GetVertexData() const { return vertex_data_; }
  const std::vector<uint16_t>& GetIndexData() const { return index_data_; }
  size_t GetChildCount() const { return children_.size(); }
  uint8_t GetFlag() const { return flag_; }
  void SetFlag(uint8_t flag) { flag_ = flag; }

 protected:
  // Copies `size` bytes of `bytes` (which holds `available`) to `staging` at
  // its running offset when everything is there and fits; advances the
  // offset by `size` in every case and returns the offset it started at.
  static int32_t CopyToStaging(StagingBuffer& staging, const void* bytes, size_t available, uint32_t size);
  // stride x vertex count and 2 x index count of the batch, in bytes.
  uint32_t VertexBytes() const;
  uint32_t IndexBytes() const;
  void FreeBlocks();

  int32_t kind_;
  vitrel::RefCounted* style_rule_ = nullptr;
  std::vector<std::unique_ptr<LayoutRuleChild>> children_;
  uint32_t appended_vertices_ = 0;
  std::vector<uint8_t> vertex_data_;
  int32_t vertex_stride_ = 0;
  int32_t vertex_offset_ = 0;
  int32_t vertex_count_ = 0;
  std::vector<uint16_t> index_data_;
  int32_t index_count_ = 0;
  int32_t index_offset_ = 0;
  uint8_t flag_ = 0;
};

}  // namespace maco
