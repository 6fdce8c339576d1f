// The ground plane under buildings: the camera control's ground corners,
// drawn in colour (1, 0, 0, 0) so that it only takes part in depth, while
// boolean engine parameter 85 and the sky are on.
//
// Threads: laid out on the logic thread only.
#pragma once

#include <stdint.h>

#include "map_base/sky/sky_layouts.h"
#include "render/framework/layout/layout_node.h"

namespace maco {

// Draw-order key of the ground plane.
inline constexpr int32_t kGroundPlaneDrawKey = 2000101;

// The four ground corners around the map centre with the height negated,
// (x, y, z) each.
void ComputeGroundPlaneVertices(const SkyCameraFrame& camera, float out[12]);

class MapSkyBuildPlaneLayout : public vitrel::LayoutNode {
 public:
  // `source` is not owned and outlives the layout; null draws nothing.
  explicit MapSkyBuildPlaneLayout(SkyLayoutSource* source);
  ~MapSkyBuildPlaneLayout() override;

  // The ground plane, then the children.
  void DoLayout(vitrel::LayoutParameter* lp) override;

 private:
  bool LayoutGroundPlane(vitrel::LayoutParameter* lp);

  SkyLayoutSource* source_;
};

}  // namespace maco
