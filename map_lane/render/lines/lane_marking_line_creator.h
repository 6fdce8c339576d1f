// LRHDMarkingLineCreator: the painted lines of lane boundaries on detailed
// grids (data types 13 and 14). For every lane group it takes the first
// usable boundary of each line group, and of each segment that carries a
// line marking the segment's stretch of the boundary goes to an
// LRHDLineBuilder.
#pragma once

#include <stdint.h>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

class LRHDCreator;

class LRHDMarkingLineCreator {
 public:
  explicit LRHDMarkingLineCreator(LRHDCreator& creator) : m_creator(creator) {}
  bool Create(const veld::lnds::LndsTile* tile);
  // True when the group was drawn.
  bool CreateGroup(const veld::lnds::LaneGroup* group);
  void CreateBoundary(const veld::lnds::LaneBoundary& boundary, bool secondHalf, uint64_t linkId);
  // The segment's marking code: under main key 71017 9 when it lists 9,
  // else the first code of 47 to 49; -1 for none.
  static int32_t MarkingCode(const veld::lnds::LaneBoundarySegment& segment);

  uint32_t mainKey = 0;
  int32_t code = 0;

 private:
  LRHDCreator& m_creator;
  const veld::lnds::LaneGroup* m_group = nullptr;
};

}  // namespace lane
