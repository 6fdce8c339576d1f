#include "collision/offset/map_collision_trip_offset_algorithm.h"

namespace veld {

MapCollisionTripOffsetAlgorithm::MapCollisionTripOffsetAlgorithm() {}
MapCollisionTripOffsetAlgorithm::~MapCollisionTripOffsetAlgorithm() {}
void MapCollisionTripOffsetAlgorithm::runPass(const collision::MapCollisionParam&,
                                              const collision::LayerDefinitionMapMap&,
                                              collision::ICollisionItemPtrVector&) {}
bool MapCollisionTripOffsetAlgorithm::getMapAreaCoverage(bool, const std::vector<int32_t>&, const TripRect&,
                                                         float& coverage) {
  coverage = 0.0f;
  return false;
}

}  // namespace veld
