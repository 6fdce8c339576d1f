#include "map_base/roads/road/road_visibility.h"

#include "map_base/roads/road/road_source.h"

namespace maco {

RoadVisibility::RoadVisibility(RoadSource* source, Classifier classifier)
    : source_(source), classifier_(std::move(classifier)) {}

RoadVisibility::~RoadVisibility() = default;

int32_t RoadVisibility::RoadClass(uint32_t featureCode, bool kindTwo, bool traffic) const {
  return classifier_ ? classifier_(featureCode, kindTwo, traffic) : 0;
}

bool RoadVisibility::IsHidden(uint32_t featureCode, bool kindTwo, bool traffic) const {
  if (source_ == nullptr) return false;
  const int32_t roadClass = RoadClass(featureCode, kindTwo, traffic);
  return !source_->HasRoadClass(static_cast<uint32_t>(roadClass));
}

}  // namespace maco
