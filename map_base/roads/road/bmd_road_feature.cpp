/*
 * Resets a road record and copies in values of the feature and style; feature code, kind,
 * direction and bounds stay at their defaults.
 */
#include "map_base/roads/road/bmd_road_feature.h"

namespace maco {

void BeginBmdRoadRecord(const bmd::Feature& feature, const bmd::StyleRecord& style, BmdRoadRecord* road) {
  *road = BmdRoadRecord();
  // Only addresses are kept, so both arguments must outlive the record's use.
  road->feature = &feature;
  road->style = &style;
  road->sortValue = feature.order;
  road->minLevel = style.min_level;
  road->maxLevel = style.max_level;
  road->level = feature.level;
  road->tpid = feature.tpid;
  road->dataClass = feature.road_class;
  road->styleWord0 = style.word0;
  road->styleWord1 = style.word1;
}

}  // namespace maco
