// LabelBatch: the render batch record of the labels of one label source in
// one tile: the items a label request laid out, their index lists (offset
// by the vertices already in the batch), the batch's scales and bounds,
// and the source key it draws under. LabelAnchor: where an item's label
// stands (bounds in world units).
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

// The count word a new batch starts with.
inline constexpr uint32_t kLabelBatchInitialCount = 16010911u;
inline constexpr int32_t kLabelBatchBoundsLimit = 2147483647;

struct LabelAnchor {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool set = false;

  void Set(double px, double py, double w, double h) {
    x = px;
    y = py;
    width = w;
    height = h;
    set = true;
  }
};

// One item of a label request: its label object, its vertices and the
// indexes into them, and its anchor.
struct LabelRequestItem {
  vitrel::SmartPtr<vitrel::RefCounted> label;
  uint32_t vertexCount = 0;
  std::vector<uint32_t> indexes;
  LabelAnchor anchor;
};

class LabelBatch : public vitrel::RefCounted {
 public:
  LabelBatch() = default;
  ~LabelBatch() override = default;

  // Appends the items, their indexes offset by the batch's vertex count.
  void AppendItems(const std::vector<LabelRequestItem>& items);
  void SetSourceKey(uint64_t key) { m_sourceKey = key; }
  uint64_t SourceKey() const { return m_sourceKey; }

  const std::vector<LabelRequestItem>& Items() const { return m_items; }
  const std::vector<uint32_t>& Indexes() const { return m_indexes; }
  uint32_t VertexCount() const { return m_vertexCount; }
  uint32_t CountWord() const { return m_count; }
  const float* Scales() const { return m_scales; }
  const int32_t* Bounds() const { return m_bounds; }

 private:
  uint32_t m_count = kLabelBatchInitialCount;
  float m_scales[2] = {1.0f, 1.0f};
  int32_t m_bounds[4] = {kLabelBatchBoundsLimit, kLabelBatchBoundsLimit, -kLabelBatchBoundsLimit,
                         -kLabelBatchBoundsLimit};
  uint64_t m_sourceKey = 0;
  uint32_t m_vertexCount = 0;
  std::vector<uint32_t> m_indexes;
  std::vector<LabelRequestItem> m_items;
};

}  // namespace maco
