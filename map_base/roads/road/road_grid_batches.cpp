/*
 * Lends out pointers to the batches of a road resource, by road class or by z-level; the cast
 * tells whether the resource is a road one, and the batches stay owned by it.
 */
#include "map_base/roads/road/road_grid_batches.h"

#include "map_base/roads/road/road_grid.h"

namespace maco {

bool CollectRoadGridBatches(vitrel::GraphicsResource* resource, const uint8_t* class_flags, size_t flag_count,
                            std::vector<LayoutRuleBase*>* out) {
  auto* road = dynamic_cast<RoadGridResource*>(resource);
  if (road == nullptr || out == nullptr) return false;
  road->CollectByClassSet(out, class_flags, flag_count);
  return true;
}

bool CollectRoadGridZLevel(vitrel::GraphicsResource* resource, int32_t z, std::vector<LayoutRuleBase*>* out) {
  auto* road = dynamic_cast<RoadGridResource*>(resource);
  if (road == nullptr || out == nullptr) return false;
  RoadGridResource::BatchList* level = road->GetZLevelList(z);
  // A level out of range still answers true, as the resource is a road one.
  if (level == nullptr) return true;
  for (auto& batch : *level) out->push_back(batch.get());
  return true;
}

}  // namespace maco
