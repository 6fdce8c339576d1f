// The highlighted route names of the navigation routes: the road names
// along each route, placed per frame and collected with the map's labels.
//
// Placeholder: keeps no route-name groups yet. CollectNaviRouteNames adds
// nothing and answers 0.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>

#include "labels/base/base_label_hash_map.h"

class CZvHighLightLabelMgr {
 public:
  // Adds the route names of every group to `labels`; answers the number
  // added.
  size_t CollectNaviRouteNames(BaseLabelHashMap& labels);
};
