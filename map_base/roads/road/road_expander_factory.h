// Makes the road line expander of a road parse, with the view's line style
// look-up, for callers that do not see the expander's own header.
#pragma once

#include <memory>

#include "map_base/roads/road/bmd_line_expand.h"
#include "map_base/roads/road/road_batch_target.h"

namespace vitrel {
class Framework;
}

namespace maco {

class RoadVisibility;

std::unique_ptr<CZvBmdLineExpand> MakeRoadLineExpand(vitrel::Framework* framework,
                                                     std::unique_ptr<RoadBatchTarget> target,
                                                     RoadVisibility* visibility);

}  // namespace maco
