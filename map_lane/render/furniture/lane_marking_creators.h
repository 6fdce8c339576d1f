// LRHDMarkingArrowCreator and LRHDMarkingTextCreator: the painted arrows
// and texts of a detailed lane tile as flat quads, each sampling one cell
// of the marking atlas that the marking's code chooses. Arrows at one
// place form a group of the resource of which only the first is drawn.
#pragma once

#include <stdint.h>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/areas/lane_area_builder.h"

namespace lane {

class LRHDCreator;

inline constexpr uint32_t kLaneMarkingElementTypeArrow = 18;
inline constexpr uint32_t kLaneMarkingElementTypeText = 6;
inline constexpr uint32_t kLaneMarkingDrawKind = 13;
// Arrows of this sub key ('_') are drawn as sub key 1 and flagged.
inline constexpr uint8_t kLaneArrowUnderscoreSubKey = 95;
// Turn arrows of kinds 11 to 13 take these sub keys.
inline constexpr uint32_t kLaneArrowTurnSubKeySurface = 220;
inline constexpr uint32_t kLaneArrowTurnSubKeyMarking = 38;
inline constexpr uint32_t kLaneArrowSecondarySubKey = 2;
inline constexpr uint32_t kLaneArrowSecondaryType = 6;
inline constexpr uint8_t kLaneTextSubKeyFirst = 4;
inline constexpr uint8_t kLaneTextSubKeyLast = 19;

class LRHDMarkingArrowCreator {
 public:
  explicit LRHDMarkingArrowCreator(LRHDCreator& creator) : m_creator(creator) {}
  bool Create(veld::lnds::LndsTile* tile);
  // Draws one arrow; false when it draws nothing.
  bool BuildArrow(const veld::lnds::LaneMarkingArrow& arrow);

 private:
  LRHDCreator& m_creator;
};

class LRHDMarkingTextCreator {
 public:
  explicit LRHDMarkingTextCreator(LRHDCreator& creator) : m_creator(creator) {}
  bool Create(veld::lnds::LndsTile* tile);
  // The atlas cell of a text sub key ((0, 0, 1, 1) outside 4 to 22).
  static LaneTextureRegion TextCell(uint32_t subKey);

 private:
  LRHDCreator& m_creator;
};

}  // namespace lane
