// The lane and road technique library.
#pragma once

#include "render/system/technique.h"

namespace vitrel {

// Placeholder: a library with its own library id that makes no technique
// yet; the lane and road techniques are not written.
class LaneRoadTechniqueLibrary : public TechniqueLibrary {
 public:
  LaneRoadTechniqueLibrary();
  ~LaneRoadTechniqueLibrary() override;
  void CreateTechnique(uint64_t id) override;
};

// A new library holding the caller's reference.
TechniqueLibrary* CreateLaneRoadTechniqueLibrary();

}  // namespace vitrel
