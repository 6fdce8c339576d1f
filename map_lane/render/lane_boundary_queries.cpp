/*
 * Walks a lane group's boundary groups by index and returns pointers into the tile's own data, so
 * results live only as long as the tile. The searches for a line boundary share scan, which takes
 * the start index, the exclusions and the direction; the geometry variants map what it found to
 * its geometry. A failed search leaves the position as it was, and to move past a result the
 * caller must raise the position itself, as LineGroupEnd does.
 */
#include "map_lane/render/lane_boundary_queries.h"

namespace lane {

namespace {

using veld::lnds::LaneBoundary;
using veld::lnds::LaneBoundaryGroup;
using veld::lnds::LaneGroup;

bool usable(const LaneBoundary& b) { return b.segmentCount != 0 && b.segments != nullptr && b.geometry.pointsCnt != 0; }

// One matching segment drops the whole boundary. With mask 3 the segment id 6 is a match, as both
// have the bit of value 2, while id 4 is not; mask 0 matches no id.
bool excluded(const LaneBoundary& b, uint64_t mask, int32_t code) {
  for (uint8_t i = 0; i < b.segmentCount; ++i) {
    const veld::lnds::LaneBoundarySegment& s = b.segments[i];
    if ((s.id & mask) != 0) return true;
    if (code != kLaneNoMarkingCode && SegmentHasCode(s, code)) return true;
  }
  return false;
}

bool lineGroup(const LaneBoundaryGroup& g) { return g.kind == kLaneLineGroupKind && g.boundaries != nullptr; }

const veld::lnds::LaneGeometry* geometryOf(const LaneBoundary* b) { return b != nullptr ? &b->geometry : nullptr; }

// Line groups from `position` upwards; within each, boundaries in stored
// order or from the last one backwards.
const LaneBoundary* scan(const LaneGroup* group, int32_t& position, uint64_t mask, int32_t code, bool forward) {
  if (group == nullptr || group->boundaryGroups == nullptr || position < 0) return nullptr;
  for (int32_t g = position; g < static_cast<int32_t>(group->boundaryGroupCount); ++g) {
    const LaneBoundaryGroup& bg = group->boundaryGroups[g];
    if (!lineGroup(bg)) continue;
    const int32_t n = bg.boundaryCount;
    for (int32_t k = 0; k < n; ++k) {
      // With three boundaries, going backwards reads the indexes 2, 1, 0.
      const LaneBoundary& b = bg.boundaries[forward ? k : n - 1 - k];
      if (usable(b) && !excluded(b, mask, code)) {
        position = g;
        return &b;
      }
    }
  }
  return nullptr;
}

}  // namespace

bool SegmentHasCode(const veld::lnds::LaneBoundarySegment& segment, int32_t code) {
  if (segment.markingCodes == nullptr) return false;
  for (uint8_t i = 0; i < segment.markingCodeCount; ++i) {
    if (segment.markingCodes[i] == code) return true;
  }
  return false;
}

const LaneBoundary* FirstLineBoundary(const LaneGroup* group, int32_t& position) {
  // Mask 0 and the no-marking code switch off both exclusions, so a usable boundary is enough.
  return scan(group, position, 0, kLaneNoMarkingCode, true);
}

const veld::lnds::LaneGeometry* FirstLineGeometry(const LaneGroup* group, int32_t& position) {
  return geometryOf(FirstLineBoundary(group, position));
}

// Gives the index after the last line group with a usable boundary, or 0 without one. With such
// groups at 0 and 3, the position goes 0, 1, jumps to 3, then 4, where the search fails and leaves
// it.
int32_t LineGroupEnd(const LaneGroup* group) {
  int32_t position = -1;
  do {
    ++position;
  } while (FirstLineBoundary(group, position) != nullptr);
  return position;
}

const LaneBoundary* LastBoundary(const LaneGroup* group) {
  if (group == nullptr || group->boundaryGroups == nullptr) return nullptr;
  for (int32_t g = static_cast<int32_t>(group->boundaryGroupCount) - 1; g >= 0; --g) {
    const LaneBoundaryGroup& bg = group->boundaryGroups[g];
    if (bg.boundaries == nullptr) continue;
    for (int32_t b = static_cast<int32_t>(bg.boundaryCount) - 1; b >= 0; --b) {
      if (usable(bg.boundaries[b])) return &bg.boundaries[b];
    }
  }
  return nullptr;
}

const veld::lnds::LaneGeometry* LastBoundaryGeometry(const LaneGroup* group) { return geometryOf(LastBoundary(group)); }

const LaneBoundary* NextFreeBoundary(const LaneGroup* group, int32_t& position, uint64_t mask, int32_t code) {
  // The direction is settled once from the incoming position: a search from 0 that only succeeds
  // in group 2 still reads that group in stored order.
  return scan(group, position, mask, code, position == 0);
}

const veld::lnds::LaneGeometry* NextFreeGeometry(const LaneGroup* group, int32_t& position, uint64_t mask,
                                                 int32_t code) {
  return geometryOf(NextFreeBoundary(group, position, mask, code));
}

const LaneGroup* LaneGroupAt(const veld::lnds::LndsTile* tile, int32_t index) {
  if (tile == nullptr || index < 0 || static_cast<size_t>(index) >= tile->laneGroups.size()) return nullptr;
  return &tile->laneGroups[static_cast<size_t>(index)];
}

LaneBoundaryList NextLineGroupBoundaries(const veld::lnds::LndsTile* tile, int32_t groupIndex, int32_t& position) {
  const LaneGroup* group = LaneGroupAt(tile, groupIndex);
  if (group == nullptr || group->boundaryGroups == nullptr || position < 0) return {nullptr, 0};
  for (int32_t g = position; g < static_cast<int32_t>(group->boundaryGroupCount); ++g) {
    const LaneBoundaryGroup& bg = group->boundaryGroups[g];
    // Only an empty list is passed over; the boundaries themselves are not tested, so the list can
    // hold unusable ones.
    if (lineGroup(bg) && bg.boundaryCount != 0) {
      position = g;
      return {bg.boundaries, bg.boundaryCount};
    }
  }
  return {nullptr, 0};
}

}  // namespace lane
