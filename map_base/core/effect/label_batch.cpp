/*
 * Merges label items into one batch, shifting each item's indexes past the vertices of the items
 * before it.
 */
#include "map_base/core/effect/label_batch.h"

namespace maco {

void LabelBatch::AppendItems(const std::vector<LabelRequestItem>& items) {
  for (const LabelRequestItem& item : items) {
    // With 4 vertices already counted, index 2 becomes 6; the count must grow only after this
    // loop.
    for (uint32_t index : item.indexes) m_indexes.push_back(index + m_vertexCount);
    m_vertexCount += item.vertexCount;
    m_items.push_back(item);
  }
}

}  // namespace maco
