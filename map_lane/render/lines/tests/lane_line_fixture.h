// Lane groups of line groups with hand-made boundary segments, in builder
// metres, for the tests of the line creators; the builds run inside the
// area fixture, whose style draws every key of the lane main keys.
#pragma once

#include <string.h>

#include <deque>
#include <vector>

#include "map_lane/render/tests/lane_area_fixture.h"

namespace lane {
namespace builder_test {

using veld::lnds::LaneBoundary;
using veld::lnds::LaneBoundaryGroup;
using veld::lnds::LaneBoundarySegment;
using veld::lnds::LaneCodedValue;
using veld::lnds::LaneGroup;

inline uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// A span of a line's length from `a` to `b`.
inline LaneCodedValue Fractions(float a, float b) { return LaneCodedValue{3, FloatBits(a), FloatBits(b)}; }

struct SegmentSpec {
  uint32_t mainKey = 71012;
  std::vector<uint8_t> codes;
  LaneCodedValue span = Fractions(0.0f, 1.0f);
  uint32_t valueD = 0;
  uint32_t valueE = 100;
  uint8_t codeA = 0;
};

class LineTile {
 public:
  // A lane group whose line groups hold one boundary each: line l runs
  // along x = 3.5 l from y = 0 to `length`, with the segments of lines[l].
  size_t AddGroup(uint64_t linkId, uint32_t mainKey, uint8_t subKey, const std::vector<std::vector<SegmentSpec>>& lines,
                  double length = 20.0, uint8_t connectors = 0) {
    LaneGroup group{};
    group.id = linkId + 1000;
    group.linkId = linkId;
    group.mainkey = mainKey;
    group.subkey = subKey;
    group.connectorCount = connectors;
    std::vector<LaneBoundaryGroup>& groups = groups_.emplace_back();
    for (size_t l = 0; l < lines.size(); ++l) {
      std::vector<LaneVec3d>& points = points_.emplace_back();
      for (int i = 0; i <= 4; ++i) {
        points.push_back(
            LaneVec3d{originX + unit * 3.5 * static_cast<double>(l), originY + unit * length * i / 4.0, 0.0});
      }
      std::vector<LaneBoundarySegment>& segments = segments_.emplace_back();
      for (const SegmentSpec& spec : lines[l]) {
        std::vector<uint8_t>& codes = codes_.emplace_back(spec.codes);
        LaneBoundarySegment s{};
        s.valueC = spec.mainKey;
        s.markingCodeCount = static_cast<uint8_t>(codes.size());
        s.markingCodes = codes.empty() ? nullptr : codes.data();
        s.coded = spec.span;
        s.valueD = spec.valueD;
        s.valueE = spec.valueE;
        s.codeA = spec.codeA;
        segments.push_back(s);
      }
      LaneBoundary& boundary = boundaries_.emplace_back();
      boundary = LaneBoundary{};
      boundary.segmentCount = static_cast<uint8_t>(segments.size());
      boundary.segments = segments.empty() ? nullptr : segments.data();
      boundary.geometry = {static_cast<uint16_t>(points.size()), points.data()};
      groups.push_back(LaneBoundaryGroup{1, 1, &boundary});
    }
    group.boundaryGroupCount = static_cast<uint8_t>(groups.size());
    group.boundaryGroups = groups.data();
    tile.laneGroups.push_back(group);
    return tile.laneGroups.size() - 1;
  }
  // The codes of segment `s` of line `l` of group `g`.
  const uint8_t* Codes(size_t g, size_t l, size_t s) const {
    return tile.laneGroups[g].boundaryGroups[l].boundaries[0].segments[s].markingCodes;
  }
  LndsTile tile;
  // Where the lines start and the length of a metre in the points' units
  // (builder metres by default; degrees for tiles that a build converts).
  double originX = 0.0;
  double originY = 0.0;
  double unit = 1.0;

 private:
  std::deque<std::vector<uint8_t>> codes_;
  std::deque<std::vector<LaneVec3d>> points_;
  std::deque<std::vector<LaneBoundarySegment>> segments_;
  std::deque<LaneBoundary> boundaries_;
  std::deque<std::vector<LaneBoundaryGroup>> groups_;
};

}  // namespace builder_test
}  // namespace lane
