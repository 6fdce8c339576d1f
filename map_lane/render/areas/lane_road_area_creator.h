// LRHDRoadAreaCreator: the road areas of a lane tile become render elements
// of the lane grid resource. For every area that passes the pass, exclusion
// and style filters one area element builder is made, builds the area's
// surface, walls and edge lines, and is dropped; kerb-edged areas of the
// main grid also get their curb edges.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

class LRHDCreator;
class LRHDAreaElementBuilder;

// Road area keys the creator treats apart.
inline constexpr uint8_t kLaneRoadAreaOldSubKey = 96;
inline constexpr uint8_t kLaneRoadAreaNewSubKey = 152;
// The edge pairs of kerb areas in the main grid: no edge runs.
inline constexpr float kLaneRoadAreaNoRun = -10.0f;

class LRHDRoadAreaCreator {
 public:
  explicit LRHDRoadAreaCreator(LRHDCreator& creator) : m_creator(creator) {}

  // One pass (0 or 1) over the tile's road areas; false without a tile.
  bool CreateRoadAreas(veld::lnds::LndsTile* tile, int32_t pass);
  // Builds one area.
  void createRoadArea(veld::lnds::LaneRoadArea& area);
  // The builder of an area's main key: surfaces for 71014 to 71016,
  // markings for 71017, none for other keys.
  static std::unique_ptr<LRHDAreaElementBuilder> newAreaBuilder(LRHDCreator& creator,
                                                                const veld::lnds::LaneRoadArea& area);
  // The sub key under which the style of an area is tested.
  static uint32_t remapStyleKey(uint32_t mainKey, uint32_t subKey);
  // Fills the builder's current-element state for an area.
  void setCurrentArea(const veld::lnds::LaneRoadArea& area);

 private:
  LRHDCreator& m_creator;
};

}  // namespace lane
