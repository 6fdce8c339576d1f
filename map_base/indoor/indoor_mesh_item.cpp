/*
 * Sums the vertices of an item's parts to decide whether more geometry may join it.
 */
#include "map_base/indoor/indoor_mesh_item.h"

namespace maco {

IndoorMeshItem::~IndoorMeshItem() = default;

uint32_t IndoorMeshItem::VertexCount() const {
  uint32_t total = 0;
  for (const IndoorMeshPart& part : parts) total += part.VertexCount();
  return total;
}

bool IndoorMeshItem::HasRoomFor(uint32_t extra) const {
  const uint32_t count = VertexCount();
  // The limit is compared first because the unsigned subtraction would wrap for an overfull item.
  return count <= kIndoorItemVertexLimit && extra <= kIndoorItemVertexLimit - count;
}

void IndoorMeshItem::GrowBox(const vitrel::AABBox3d& other) { box.ExpandByBox(other); }

}  // namespace maco
