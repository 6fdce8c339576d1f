/*
 * Answers the line callback registered in the view's service table, or null.
 */
#include "map_base/roads/road/road_name_labels.h"

namespace maco {

vitrel::SmartPtr<RoadNameLineCallback> FindRoadNameLineCallback(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kRoadNameLineCallbackService);
}

}  // namespace maco
