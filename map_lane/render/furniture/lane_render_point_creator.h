// LRHDRenderPointCreator: small upright objects (posts and similar
// furniture) at the render points of detailed grids, turned by the point's
// heading: the slope profile swept along two short paths at the point.
#pragma once

#include <stdint.h>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

class LRHDCreator;

inline constexpr uint32_t kLaneRenderPointElementType = 39;

class LRHDRenderPointCreator {
 public:
  explicit LRHDRenderPointCreator(LRHDCreator& creator) : m_creator(creator) {}

  bool Create(const veld::lnds::LndsTile& tile);
  // Whether a point of this kind is drawn at all.
  static bool IsSelected(const veld::lnds::LaneRenderPoint& point);

 private:
  void Build(const veld::lnds::LaneRenderPoint& point);

  LRHDCreator& m_creator;
};

}  // namespace lane
