/*
 * Implements the lane and road technique library: construction takes a unique library id, and
 * CreateTechnique runs Initialize whatever id it gets.
 */
#include "techniques/lane_road_technique_library.h"

namespace vitrel {

LaneRoadTechniqueLibrary::LaneRoadTechniqueLibrary() { library_id_ = NextUniqueId(); }
LaneRoadTechniqueLibrary::~LaneRoadTechniqueLibrary() {}
void LaneRoadTechniqueLibrary::CreateTechnique(uint64_t id) {
  (void)id;
  Initialize();
}

TechniqueLibrary* CreateLaneRoadTechniqueLibrary() { return new LaneRoadTechniqueLibrary(); }

}  // namespace vitrel
