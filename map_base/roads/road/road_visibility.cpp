/*
 * Turns a road's feature code or class byte into a road class and hides the road when the source's
 * mask lacks that class.
 */
#include "map_base/roads/road/road_visibility.h"

#include "map_base/roads/road/road_layer_ids.h"

namespace maco {

// The source is kept as a plain pointer and must outlive this object.
RoadVisibility::RoadVisibility(const RoadClassMask* source, Classifier classifier)
    : source_(source), classifier_(std::move(classifier)) {}

RoadVisibility::~RoadVisibility() = default;

int32_t RoadVisibility::RoadClass(uint32_t featureCode, bool kindTwo, bool traffic, uint8_t dataClass) const {
  if (classifier_) return classifier_(featureCode, kindTwo, traffic);
  return dataClass < kRoadClassCount ? static_cast<int32_t>(dataClass) : 0;
}

// An empty mask hides every road, whereas a null source hides none.
bool RoadVisibility::IsHidden(uint32_t featureCode, bool kindTwo, bool traffic, uint8_t dataClass) const {
  if (source_ == nullptr) return false;
  const int32_t roadClass = RoadClass(featureCode, kindTwo, traffic, dataClass);
  return !source_->HasRoadClass(static_cast<uint32_t>(roadClass));
}

}  // namespace maco
