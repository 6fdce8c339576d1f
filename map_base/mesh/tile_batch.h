// The tile batch: a batch (kind 3) of polygon geometry with a bounding
// rectangle, pieces of geometry appended one by one with their index values
// rebased onto the batch, and counts by level.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "map_base/mesh/layout_rule_base.h"

namespace maco {

// A piece of a tile batch's geometry: `vertex_count` vertices of the batch's
// stride and index values over them, kept apart until the batch is merged.
struct SubBatch {
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indexes;
  int32_t vertex_count = 0;
};

// Bounding rectangle of a tile batch, in the batch's coordinates.
struct BatchRect {
  double min_x;
  double min_y;
  double max_x;
  double max_y;
};

class TileBatch : public LayoutRuleBase {
 public:
  // Kind 3, an empty rectangle, no sub-batches, no level counts.
  TileBatch();
  ~TileBatch() override;

  // Copies the batch's own vertices and index values (LayoutRuleBase), then
  // those of each sub-batch in order behind them, so that the batch's
  // vertices and its index values each lie in one run; the offsets recorded
  // are those of the start of the runs. Sub-batches are freed.
  bool MergeInto(ExpansionParameter* parameter) override;
  // The batch's own data, which comes before any appended piece: false once
  // a piece was appended.
  bool SetVertexData(int32_t stride, std::vector<uint8_t> bytes, int32_t count) override;
  bool SetIndexData(std::vector<uint16_t> values) override;
  // True when `n` more vertices keep the batch within 65,535.
  virtual bool CanAppend(int64_t n) const;
  // The rectangle when its minimum is below its maximum on both axes, else
  // null.
  virtual const BatchRect* GetBounds() const;

  // Appends a piece whose vertices have the batch's stride (set with
  // SetVertexData, with no vertices for a batch that has none of its own):
  // its index values
  // are rebased by the vertices already appended, and the batch's vertex and
  // index counts grow by its own. False, with the batch unchanged, for a
  // null piece, one that does not fit (CanAppend), one with fewer vertex
  // bytes than its count needs, or an index value outside its vertices.
  bool AppendIndexBlock(std::unique_ptr<SubBatch> owner);
  // Copies one sub-batch's blocks to the staging buffers as MergeInto does
  // (a block that is absent, short or does not fit is skipped; the offsets
  // advance by its sizes in every case).
  static void MergeSubBatch(ExpansionParameter* parameter, const SubBatch& sub, int32_t vertex_stride);

  // Grows the rectangle to hold the point.
  void ExpandBounds(double x, double y);
  // Adds `count` to the record of `level`.
  void AddLevelCount(int32_t level, int32_t count);
  // Sum of the counts of the levels 1 to `level`.
  int64_t CountUpToLevel(int32_t level) const;
  // Sum of the counts of the other levels (0 or below, and above `level`).
  int64_t CountAboveLevel(int32_t level) const;

  size_t GetSubBatchCount() const { return sub_batches_.size(); }
  int32_t GetTriangleCount() const;

 private:
  BatchRect bounds_;
  std::vector<std::unique_ptr<SubBatch>> sub_batches_;
  std::map<int32_t, int64_t> level_counts_;
};

}  // namespace maco
