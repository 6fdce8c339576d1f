// The low-level navigation roads of a lane tile: in render mode 31 every
// road of level 1 is drawn as a flat ribbon 3.0 wide, lengthened by half
// its width at both ends (LRHDLowLevelRoadLineCreator through
// LRHDLowLevelRoadDrawer); LRHDLowLevelNaviRoadCreator refreshes the
// builder's road width table from the lane grid for the road-area passes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

class LRHDCreator;

inline constexpr uint32_t kLaneRibbonMainKey = 71017;
inline constexpr uint32_t kLaneRibbonSubKey = 33;
inline constexpr uint32_t kLaneRibbonElementType = 1;
inline constexpr uint32_t kLaneRibbonLevel = 1;
inline constexpr float kLaneRibbonWidth = 3.0f;
// Bit 0: lengthen at the first point; bit 1: at the last point.
inline constexpr int32_t kLaneRibbonExtendFirst = 1;
inline constexpr int32_t kLaneRibbonExtendLast = 2;
// Extension points sit this much below the end point they extend.
inline constexpr float kLaneRibbonExtensionDrop = 0.1f;
inline constexpr char kLaneLowLevelRoadTag[] = "buildLowLevelRoad";

// One ribbon to draw; the points are builder metres.
struct LaneRibbonParams {
  uint8_t enabled = 1;
  uint32_t mainKey = kLaneRibbonMainKey;
  uint32_t subKey = kLaneRibbonSubKey;
  uint32_t elementType = kLaneRibbonElementType;
  int32_t firstIndex = 0;
  int32_t lastIndex = 0;
  int32_t endFlags = kLaneRibbonExtendFirst | kLaneRibbonExtendLast;
  float width = kLaneRibbonWidth;
  uint64_t roadId = 0;
  uint16_t pointCount = 0;
  const veld::lnds::LaneVec3d* points = nullptr;
};

class LRHDLowLevelRoadDrawer {
 public:
  LRHDLowLevelRoadDrawer(LRHDCreator& creator, uint32_t elementType);
  // Whether the record was accepted: a style for its key, a valid index
  // range and points. An accepted record too short for its extensions
  // draws nothing.
  bool Draw(const LaneRibbonParams& params);

 private:
  LRHDCreator& m_creator;
  uint32_t m_elementType;
  std::vector<LaneFloat3> m_positions;
  std::vector<LaneFloat4> m_textures;
  std::vector<uint32_t> m_indexes;
};

class LRHDLowLevelRoadLineCreator {
 public:
  explicit LRHDLowLevelRoadLineCreator(LRHDCreator& creator) : m_creator(creator) {}
  // Draws the ribbon of every road of level 1, in stored order.
  bool Create(const std::vector<veld::lnds::LaneLowLevelRoad>& roads);

 private:
  LRHDCreator& m_creator;
};

class LRHDLowLevelNaviRoadCreator {
 public:
  explicit LRHDLowLevelNaviRoadCreator(LRHDCreator& creator) : m_creator(creator) {}
  // Refreshes the width table; false without a tile or with an empty table.
  bool Create(const veld::lnds::LndsTile* tile);
  void updateParentLowLevelRoad(const veld::lnds::LndsTile* tile);

 private:
  LRHDCreator& m_creator;
};

}  // namespace lane
