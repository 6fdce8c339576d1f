/*
 * Keeps a building record's box, grown point by point, and its vertex totals per mesh kind, which
 * each count clears and rebuilds from the primary geometry.
 */
#include "map_base/buildings/batch/building_tile_data.h"

#include <algorithm>

#include "map_base/buildings/batch/building_batch_model.h"

namespace maco {

// The box starts inverted, minimum above maximum, so the first widened point sets both bounds.
BuildingTileRecord::BuildingTileRecord() {
  for (int i = 0; i < 3; ++i) {
    box[i] = kBuildingEmptyBoxBound;
    box[i + 3] = -kBuildingEmptyBoxBound;
  }
}

BuildingTileRecord::~BuildingTileRecord() = default;

void BuildingTileRecord::Widen(double x, double y, double z) {
  const double p[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    box[i] = std::min(box[i], p[i]);
    box[i + 3] = std::max(box[i + 3], p[i]);
  }
}

void BuildingTileRecord::ComputeVertexCounts() {
  for (int32_t& c : vertex_counts) c = 0;
  if (!primary) return;
  for (const BuildingPrimitive& p : primary->primitives()) {
    int32_t kind = -1;
    if (p.part == kBuildingPartTexturedWalls) {
      kind = 1;
    } else if (p.part >= kBuildingPartRoof && p.part <= kBuildingPartTrim) {
      kind = 0;
    } else if (p.part == kBuildingPartEdgeLines) {
      kind = 2;
    }
    // Vertices are counted from the position element: 96 bytes at stride 12 add 8. A zero stride
    // must be skipped before the division.
    const BuildingLayoutElement* pos = p.Find(kBuildingKeyPosition);
    if (kind < 0 || pos == nullptr || pos->stride <= 0 || pos->length <= 0) continue;
    vertex_counts[kind] += pos->length / pos->stride;
  }
}

}  // namespace maco
