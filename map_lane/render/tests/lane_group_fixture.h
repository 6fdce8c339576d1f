// Lane groups built straight in builder metres, and a builder that keeps
// what each append received, for the tests of the lane group creators.
#pragma once

#include <math.h>

#include <deque>
#include <utility>
#include <vector>

#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/tests/lane_builder_fixture.h"

namespace lane {
namespace builder_test {

using veld::lnds::LaneBoundary;
using veld::lnds::LaneBoundaryGroup;
using veld::lnds::LaneBoundarySegment;
using veld::lnds::LaneGroup;
using veld::lnds::LaneVec3d;

// What one append received, before the positions became world units.
struct Appended {
  // Filled by copying, so the lists stay as the caller passed them even after the builder has
  // worked on its own arrays.
  std::vector<LaneFloat3> positions;
  std::vector<LaneFloat4> textures;
  // Three indexes make a triangle, and each one points into `positions` of the same append.
  std::vector<uint32_t> indexes;
  // Lit appends only.
  std::vector<LaneFloat3> normals;
};

// Copies the input of both append paths, then lets the base class do the real work, so a test can
// look at plain metres while the build runs as usual.
class RecordingBuilder : public LRHDCreator {
 public:
  explicit RecordingBuilder(bool lit = false) : LRHDCreator(nullptr, lit) {}
  LaneElementRecord* PlainAppend(LaneFloat3* positions, LaneFloat4* textures, int32_t vertexCount,
                                 const uint32_t* indexes, int32_t indexCount, bool flag2) override {
    Appended a;
    // The pointers are read only for a positive count. An append with no vertices leaves the lists
    // empty and never touches the arrays.
    if (vertexCount > 0) {
      a.positions.assign(positions, positions + vertexCount);
      a.textures.assign(textures, textures + vertexCount);
    }
    if (indexCount > 0) a.indexes.assign(indexes, indexes + indexCount);
    // The copies above must come first, because the base call turns the caller's positions into
    // world units.
    LaneElementRecord* record = LRHDCreator::PlainAppend(positions, textures, vertexCount, indexes, indexCount, flag2);
    // Recorded only when the base returned a record, so a refused append leaves no entry and
    // `appended` lines up with the accepted ones.
    if (record != nullptr) appended.push_back(std::move(a));
    return record;
  }
  LaneElementRecord* LitAppend(LaneFloat3* positions, LaneFloat4* textures, LaneFloat3* normals, int32_t vertexCount,
                               const uint32_t* indexes, int32_t indexCount, bool flag2, const LaneFloat3* extra,
                               int32_t extraCount) override {
    Appended a;
    if (vertexCount > 0) {
      a.positions.assign(positions, positions + vertexCount);
      a.textures.assign(textures, textures + vertexCount);
      // Normals may be null even on the lit path. The recorded list is then empty while the
      // positions are not.
      if (normals != nullptr) a.normals.assign(normals, normals + vertexCount);
    }
    if (indexCount > 0) a.indexes.assign(indexes, indexes + indexCount);
    LaneElementRecord* record = LRHDCreator::LitAppend(positions, textures, normals, vertexCount, indexes, indexCount,
                                                       flag2, extra, extraCount);
    if (record != nullptr) appended.push_back(std::move(a));
    return record;
  }
  // One entry per accepted append in call order, plain and lit mixed. Nothing here clears it
  // between builds.
  std::vector<Appended> appended;
};

// Lane groups in builder metres: every boundary in a boundary group of its
// own, points running +y, the first boundary on the right.
class SurfaceTile {
 public:
  // Adds a group of `lines` (each a list of points; `virtualLines` marks
  // lines with the virtual marking) and returns its index.
  size_t AddGroup(uint64_t linkId, uint32_t mainKey, uint8_t subKey, const std::vector<std::vector<LaneVec3d>>& lines,
                  const std::vector<bool>& virtualLines = {}) {
    LaneGroup group{};
    // The id and the link id differ on purpose in value: link 7 gives id 1007, so a lookup by the
    // wrong one misses.
    group.id = linkId + 1000;
    group.linkId = linkId;
    group.mainkey = mainKey;
    group.subkey = subKey;
    // The tile's records hold raw pointers, so their targets live in deques. Adding at the end of
    // a deque leaves references to earlier elements valid, where a growing vector could move them.
    std::vector<LaneBoundaryGroup>& boundaryGroups = boundaryGroups_.emplace_back();
    for (size_t l = 0; l < lines.size(); ++l) {
      std::vector<LaneVec3d>& points = points_.emplace_back(lines[l]);
      LaneBoundarySegment& segment = segments_.emplace_back();
      segment = LaneBoundarySegment{};
      // `virtualLines` may be shorter than `lines`; the lines past its end count as not virtual.
      // The virtual code also wins over the group codes on the first line.
      if (l < virtualLines.size() && virtualLines[l]) {
        segment.markingCodeCount = 1;
        segment.markingCodes = &virtualCode_;
      } else if (!groupCodes_.empty() && l == 0) {
        // Each group gets its own copy, so a later SetGroupCodes does not change groups already
        // added.
        std::vector<uint8_t>& codes = codes_.emplace_back(groupCodes_);
        segment.markingCodeCount = static_cast<uint8_t>(codes.size());
        segment.markingCodes = codes.data();
      }
      LaneBoundary& boundary = boundaries_.emplace_back();
      boundary = LaneBoundary{};
      boundary.segmentCount = 1;
      boundary.segments = &segment;
      boundary.geometry = {static_cast<uint16_t>(points.size()), points.data()};
      boundaryGroups.push_back(LaneBoundaryGroup{kLaneLineGroupKind, 1, &boundary});
    }
    group.boundaryGroupCount = static_cast<uint8_t>(boundaryGroups.size());
    // Taken only after the loop, since each push_back may move the vector's storage. The inner
    // vector must not grow after this.
    group.boundaryGroups = boundaryGroups.data();
    tile.laneGroups.push_back(group);
    // An index stays right as more groups are added, while a reference into `laneGroups` could be
    // left dangling.
    return tile.laneGroups.size() - 1;
  }
  void SetNeighbours(size_t group, std::vector<uint64_t> before, std::vector<uint64_t> after) {
    // Both references stay usable although the second emplace_back follows the first, because the
    // deque does not move its elements. The ids must outlive this call, as the group keeps only
    // pointers.
    std::vector<uint64_t>& a = ids_.emplace_back(std::move(before));
    std::vector<uint64_t>& b = ids_.emplace_back(std::move(after));
    tile.laneGroups[group].idsACount = static_cast<uint32_t>(a.size());
    tile.laneGroups[group].idsA = a.data();
    tile.laneGroups[group].idsBCount = static_cast<uint32_t>(b.size());
    tile.laneGroups[group].idsB = b.data();
  }
  // Marking codes of the first line of the groups added next.
  void SetGroupCodes(std::vector<uint8_t> codes) { groupCodes_ = std::move(codes); }
  LndsTile tile;

 private:
  // The virtual marking code of lane boundaries.
  uint8_t virtualCode_ = 250;
  // Stays in force for each later AddGroup until it is set again. An empty list gives the first
  // line no codes.
  std::vector<uint8_t> groupCodes_;
  std::deque<std::vector<uint8_t>> codes_;
  std::deque<std::vector<LaneVec3d>> points_;
  std::deque<LaneBoundarySegment> segments_;
  std::deque<LaneBoundary> boundaries_;
  std::deque<std::vector<LaneBoundaryGroup>> boundaryGroups_;
  std::deque<std::vector<uint64_t>> ids_;
};

// Spaces the points evenly and includes both ends: y from 0 to 20 with 5 points gives 0, 5, 10, 15
// and 20. `points` must be at least 2, since the step divides by points - 1.
inline std::vector<LaneVec3d> Line(double x, double y0, double y1, int points, double z = 0.0) {
  std::vector<LaneVec3d> line;
  for (int i = 0; i < points; ++i) line.push_back(LaneVec3d{x, y0 + (y1 - y0) * i / (points - 1), z});
  return line;
}

// Area seen from above: heights are ignored, so an upright face adds nothing. Each triangle counts
// in full, so overlapping triangles are counted twice.
inline double TriangleArea(const Appended& a) {
  double area = 0.0;
  // Adding 2 to `t` instead of subtracting from the unsigned size keeps an empty list from
  // wrapping round; the result is then 0.
  for (size_t t = 0; t + 2 < a.indexes.size(); t += 3) {
    const LaneFloat3& p = a.positions[a.indexes[t]];
    const LaneFloat3& q = a.positions[a.indexes[t + 1]];
    const LaneFloat3& r = a.positions[a.indexes[t + 2]];
    // The absolute value makes the winding irrelevant. Without it, triangles of opposite winding
    // would cancel out.
    area += fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) / 2.0;
  }
  return area;
}

}  // namespace builder_test
}  // namespace lane
