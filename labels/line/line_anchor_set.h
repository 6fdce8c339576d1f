// The candidate positions of a road name along its road: RoadLabelAnchor
// (one centre point on the road line with its level, smoothness and room),
// RoadLabelAnchorGroup (the anchors of one road line with a copy of the
// line and the anchor indexes of every zoom level) and RoadLabelAnchorSet
// (the counted set of a label's groups, with global anchor indexes running
// through the groups in order).
//
// The anchor builder fills groups on the logic thread and hands them to a
// set; after that a set is read only and takes no lock (line labels read
// their set on the logic thread and, through the copies a collision pass
// takes of them, on the collision thread).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/math/rectd.h"

namespace veld {

// Point kind of a polyline with two floats (x, y) per point; every other
// kind holds three (x, y, z).
inline constexpr int32_t kRoadPolylineKind2D = 2;
inline constexpr int32_t kRoadPolylineStride2D = 2;
inline constexpr int32_t kRoadPolylineStride3D = 3;
// Group index of a group that no set holds yet.
inline constexpr int32_t kRoadAnchorGroupUnset = -1;
// Answer of RoadLabelAnchorSet::GroupBase for an invalid group index.
inline constexpr int32_t kRoadAnchorNoBase = -1;
// The most anchors one set holds (its group bases are 16-bit counts).
inline constexpr int32_t kRoadAnchorSetMaxAnchors = 0xFFFF;

// A road line: its point kind, points (stride 2 or 3 floats) relative to
// its origin, and the byte the builder copies into each anchor.
struct RoadLabelPolyline {
  int32_t kind = kRoadPolylineKind2D;
  std::vector<float> points;
  double originX = 0.0;
  double originY = 0.0;
  uint8_t lineByte = 0;

  int32_t Stride() const { return kind == kRoadPolylineKind2D ? kRoadPolylineStride2D : kRoadPolylineStride3D; }
  int32_t PointCount() const { return static_cast<int32_t>(points.size() / static_cast<size_t>(Stride())); }
  // Point `index` as integers (z = 0 for kind 2); false for an index
  // outside the polyline.
  bool ReadPoint(int32_t index, int32_t out[3]) const;
  // Point `index` as floats (z = 0 for kind 2); false outside.
  bool ReadPoint(int32_t index, vitrel::Vector3f* out) const;
};

// One candidate centre of a label on a road line.
struct RoadLabelAnchor {
  // The polyline point before the anchor, and the anchor's place on that
  // segment in percent.
  int32_t segment = 0;
  uint8_t percent = 0;
  // 0..100, higher is straighter.
  uint8_t score = 0;
  // The lowest zoom level that uses the anchor.
  uint8_t level = 0;
  uint8_t lineByte = 0;
  // Twice the shorter of the path lengths from the anchor to the two ends.
  float availableLength = 0.0f;
  // World point relative to the line label's origin (absolute for point
  // labels).
  vitrel::Vector3f point;
};

// The anchors of one road line.
class RoadLabelAnchorGroup {
 public:
  RoadLabelAnchorGroup() = default;
  RoadLabelAnchorGroup(const RoadLabelAnchorGroup&) = delete;
  RoadLabelAnchorGroup& operator=(const RoadLabelAnchorGroup&) = delete;

  // Anchor `local`; null for a negative or too large index.
  const RoadLabelAnchor* AnchorAt(int32_t local) const;
  RoadLabelAnchor* AnchorAt(int32_t local);
  // The anchor indexes of `level`; null when the level has none listed.
  const std::vector<int32_t>* LevelList(int32_t level) const;
  int32_t AnchorCount() const { return static_cast<int32_t>(anchors.size()); }

  // World bounds of the line (absolute coordinates).
  vitrel::Rectd bounds;
  int32_t index = kRoadAnchorGroupUnset;
  RoadLabelPolyline polyline;
  std::map<int32_t, std::vector<int32_t>> levels;
  std::vector<RoadLabelAnchor> anchors;
};

using RoadLabelAnchorGroupPtr = std::unique_ptr<RoadLabelAnchorGroup>;

class RoadLabelAnchorSet : public vitrel::RefCounted {
 public:
  RoadLabelAnchorSet() = default;
  ~RoadLabelAnchorSet() override;
  RoadLabelAnchorSet(const RoadLabelAnchorSet&) = delete;
  RoadLabelAnchorSet& operator=(const RoadLabelAnchorSet&) = delete;

  // Appends `group` (its index becomes its place), registered under `key`.
  // False (the group is dropped) for null, or when the set would hold more
  // than kRoadAnchorSetMaxAnchors anchors.
  bool AddGroup(RoadLabelAnchorGroupPtr group, uint64_t key);

  size_t GroupCount() const { return groups_.size(); }
  // The group of `index`; null outside.
  const RoadLabelAnchorGroup* GroupByIndex(int32_t index) const;
  // The group registered under `key`; null when absent.
  const RoadLabelAnchorGroup* GroupByKey(uint64_t key) const;
  // The global index of the first anchor of group `index`;
  // kRoadAnchorNoBase for an invalid index.
  int32_t GroupBase(int32_t index) const;
  // Global index to (group, local index); false beyond the last group.
  bool Locate(int32_t global, int32_t* group, int32_t* local) const;
  // The anchor of a global index (and its group index); null when the
  // index is invalid.
  const RoadLabelAnchor* AnchorByGlobal(int32_t global, int32_t* groupIndex) const;
  // The anchor `local` of group `group`; null when either is invalid.
  const RoadLabelAnchor* AnchorByLocal(int32_t group, int32_t local) const;
  // The union of the groups' bounds; false without groups.
  bool GetBounds(vitrel::Rectd* out) const;

 private:
  std::vector<RoadLabelAnchorGroupPtr> groups_;
  // Cumulative anchor counts: bases_[i] is the global index of group i's
  // first anchor.
  std::vector<uint16_t> bases_;
  int32_t anchorCount_ = 0;
  std::unordered_map<uint64_t, int32_t> keys_;
};

using RoadLabelAnchorSetRef = vitrel::SmartPtr<RoadLabelAnchorSet>;

}  // namespace veld
