// LRHDExtraAreaCreator: the extra areas of a tile (parking spaces, painted
// zones and similar flat areas) drawn by the area element builders as if
// they were road areas, and the placement (centre, heading, length, width)
// of every rectangular one handed to the grid resource by its reference id.
#pragma once

#include <stdint.h>

#include <map>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/grid/lane_render_grid.h"

namespace lane {

class LRHDCreator;

// Extra areas of this sub key are drawn as (71017, 40), raised by 0.1.
inline constexpr uint8_t kLaneExtraRaisedSubKey = 233;
inline constexpr uint8_t kLaneExtraRaisedNewSubKey = 40;
inline constexpr double kLaneExtraRaise = 0.1;
// Measured lengths and widths are kept at this share.
inline constexpr double kLaneExtraPlacementShare = 0.93;
inline constexpr uint8_t kLaneExtraKindQuad = 1;
inline constexpr uint8_t kLaneExtraKindStrip = 2;

class LRHDExtraAreaCreator {
 public:
  explicit LRHDExtraAreaCreator(LRHDCreator& creator) : m_creator(creator) {}

  // False without a tile.
  bool Create(veld::lnds::LndsTile* tile);

  // The placement of an area of kind 1 or 2; false when it is not measured
  // (other kinds, an odd strip) or smaller than 1 m either way.
  bool Measure(const veld::lnds::LaneExtraArea& area, LaneExtraPlacement& placement) const;
  const std::map<uint64_t, LaneExtraPlacement>& Placements() const { return m_placements; }

 private:
  LRHDCreator& m_creator;
  std::map<uint64_t, LaneExtraPlacement> m_placements;
};

}  // namespace lane
