// The fixed ways in which lane creators pick boundary lines of a lane
// group: the first usable boundary of a line group (kind 1), the last
// usable boundary of any group, the next boundary free of given segment
// ids and marking codes, and the boundaries of the next line group. A
// boundary is usable when it has segments and points. A position argument
// is the group index to start from; on success it becomes the index of the
// group where the result was found.
#pragma once

#include <stdint.h>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

constexpr uint32_t kLaneLineGroupKind = 1;
// A marking code that excludes nothing.
constexpr int32_t kLaneNoMarkingCode = -1;

const veld::lnds::LaneBoundary* FirstLineBoundary(const veld::lnds::LaneGroup* group, int32_t& position);
const veld::lnds::LaneGeometry* FirstLineGeometry(const veld::lnds::LaneGroup* group, int32_t& position);
int32_t LineGroupEnd(const veld::lnds::LaneGroup* group);
const veld::lnds::LaneBoundary* LastBoundary(const veld::lnds::LaneGroup* group);
const veld::lnds::LaneGeometry* LastBoundaryGeometry(const veld::lnds::LaneGroup* group);
// Boundaries with a segment id sharing a bit with `mask`, or listing
// `code` among its marking codes, are skipped. Within a group the
// boundaries are tried in stored order when the position passed in is 0,
// else from the last to the first.
const veld::lnds::LaneBoundary* NextFreeBoundary(const veld::lnds::LaneGroup* group, int32_t& position, uint64_t mask,
                                                 int32_t code);
const veld::lnds::LaneGeometry* NextFreeGeometry(const veld::lnds::LaneGroup* group, int32_t& position, uint64_t mask,
                                                 int32_t code);
const veld::lnds::LaneGroup* LaneGroupAt(const veld::lnds::LndsTile* tile, int32_t index);

struct LaneBoundaryList {
  const veld::lnds::LaneBoundary* boundaries;
  uint8_t count;
};
LaneBoundaryList NextLineGroupBoundaries(const veld::lnds::LndsTile* tile, int32_t groupIndex, int32_t& position);

// Whether `segment` lists `code` among its marking codes.
bool SegmentHasCode(const veld::lnds::LaneBoundarySegment& segment, int32_t code);

// Calls `visit` for the boundary segments of a lane group in stored order
// until it returns true; says whether it did.
template <typename Visit>
bool AnyBoundarySegment(const veld::lnds::LaneGroup& group, Visit visit) {
  if (group.boundaryGroups == nullptr) return false;
  for (uint8_t g = 0; g < group.boundaryGroupCount; ++g) {
    const veld::lnds::LaneBoundaryGroup& boundaries = group.boundaryGroups[g];
    if (boundaries.boundaries == nullptr) continue;
    for (uint8_t b = 0; b < boundaries.boundaryCount; ++b) {
      const veld::lnds::LaneBoundary& boundary = boundaries.boundaries[b];
      if (boundary.segments == nullptr) continue;
      for (uint8_t s = 0; s < boundary.segmentCount; ++s) {
        if (visit(boundary.segments[s])) return true;
      }
    }
  }
  return false;
}

// Calls `visit` for every boundary segment of a lane group.
template <typename Visit>
void ForEachBoundarySegment(const veld::lnds::LaneGroup& group, Visit visit) {
  AnyBoundarySegment(group, [&visit](const veld::lnds::LaneBoundarySegment& segment) {
    visit(segment);
    return false;
  });
}

}  // namespace lane
