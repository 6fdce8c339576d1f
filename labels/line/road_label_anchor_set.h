// The anchors of road names: for every road line that carries a name, a
// group with a copy of the line's polyline and the candidate centre points
// of the name along it (per zoom level), and the reference-counted set of
// such groups that a line label item reads. Anchor indexes are global over
// the set (group base + local index); the group bases come from a table of
// cumulative anchor counts.
//
// Threads: built and read on the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/math/math.h"

// Point kinds of a road polyline: two floats (x, y) or three (x, y, z) a
// point.
inline constexpr uint8_t kRoadPolylineKind2D = 2;
inline constexpr uint8_t kRoadPolylineKind3D = 3;
// The group index of a group not yet in a set.
inline constexpr int32_t kRoadAnchorGroupUnset = -1;

// A road line as the anchor builder and the placement read it: points
// relative to the line origin.
class RoadLabelPolyline {
 public:
  RoadLabelPolyline() = default;
  // Copies `count` points of `kind` (2 or 3 floats each) from `coords`;
  // false (and empty) for a null array or any other kind.
  bool Assign(uint8_t kind, const float* coords, uint32_t count);

  uint8_t Kind() const { return kind_; }
  int32_t Count() const { return static_cast<int32_t>(coords_.size() / Stride()); }
  // The point as three integers (z = 0 for 2D lines); false for an index
  // outside the line.
  bool ReadPoint(int32_t index, int32_t out[3]) const;
  // The point as floats (z = 0 for 2D lines); false outside the line.
  bool ReadPointF(int32_t index, vitrel::Vector3f& out) const;
  const std::vector<float>& Coords() const { return coords_; }

 private:
  size_t Stride() const { return kind_ == kRoadPolylineKind2D ? 2u : 3u; }

  uint8_t kind_ = kRoadPolylineKind2D;
  std::vector<float> coords_;
};

// One candidate centre point of a road name.
struct RoadLabelAnchor {
  // The polyline point before the anchor.
  int32_t segmentIndex = 0;
  // Position on the segment, percent 0..100.
  uint8_t percent = 0;
  // Smoothness of the line around the anchor, 0..100.
  uint8_t score = 0;
  // The lowest zoom level that uses the anchor.
  uint8_t level = 0;
  // The polyline's byte, copied from the line record.
  uint8_t lineByte = 0;
  // Twice the shorter of the path lengths from the anchor to the line ends.
  float availableLength = 0.0f;
  // Relative to the line origin for line labels, absolute for point labels.
  vitrel::Vector3f point;
};

// The anchors of one road line.
class RoadLabelAnchorGroup {
 public:
  RoadLabelAnchorGroup() = default;
  RoadLabelAnchorGroup(const RoadLabelAnchorGroup&) = delete;
  RoadLabelAnchorGroup& operator=(const RoadLabelAnchorGroup&) = delete;

  RoadLabelPolyline& Polyline() { return polyline_; }
  const RoadLabelPolyline& Polyline() const { return polyline_; }
  // Origin of the line in world coordinates.
  void SetOrigin(double x, double y) {
    originX_ = x;
    originY_ = y;
  }
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  // World bounds of the polyline: min x, min y, max x, max y.
  void ComputeBounds();
  const double* Bounds() const { return bounds_; }

  int32_t Index() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }

  // Appends an anchor; answers its local index.
  int32_t AddAnchor(const RoadLabelAnchor& anchor);
  // Removes the last anchor (the builder's main anchor is taken out and
  // added again at the end).
  void PopAnchor() { anchors_.pop_back(); }
  int32_t AnchorCount() const { return static_cast<int32_t>(anchors_.size()); }
  // Null for a negative or too large index.
  RoadLabelAnchor* AnchorAt(int32_t local);
  const RoadLabelAnchor* AnchorAt(int32_t local) const;

  // Local anchor indexes by zoom level.
  std::vector<int32_t>& LevelList(int32_t level) { return levels_[level]; }
  // Null when the level has no list.
  const std::vector<int32_t>* FindLevelList(int32_t level) const;
  const std::map<int32_t, std::vector<int32_t>>& Levels() const { return levels_; }

 private:
  RoadLabelPolyline polyline_;
  double originX_ = 0.0;
  double originY_ = 0.0;
  double bounds_[4] = {0.0, 0.0, 0.0, 0.0};
  int32_t index_ = kRoadAnchorGroupUnset;
  std::map<int32_t, std::vector<int32_t>> levels_;
  std::vector<RoadLabelAnchor> anchors_;
};

// The anchor groups of a label, shared by reference count.
class RoadLabelAnchorSet : public vitrel::RefCounted {
 public:
  RoadLabelAnchorSet() = default;
  ~RoadLabelAnchorSet() override = default;
  RoadLabelAnchorSet(const RoadLabelAnchorSet&) = delete;
  RoadLabelAnchorSet& operator=(const RoadLabelAnchorSet&) = delete;

  // Takes `group` as the next group (its index becomes its position) and
  // registers it under `key` when `key` is not 0. False when the cumulative
  // anchor count would leave the 16-bit table.
  bool AddGroup(std::unique_ptr<RoadLabelAnchorGroup> group, uint64_t key = 0);

  int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }
  // Null for an index outside the set.
  RoadLabelAnchorGroup* GroupAt(int32_t index) const;
  // The group registered under `key`; null when absent.
  RoadLabelAnchorGroup* GroupByKey(uint64_t key) const;
  // The global index of the group's first anchor; -1 for an invalid index.
  int32_t GroupBase(int32_t groupIndex) const;
  // Global anchor index to (group index, local index); false beyond the
  // last group or for a negative index.
  bool Locate(int32_t global, int32_t& groupIndex, int32_t& local) const;
  // The anchor of a global index (and its group index); null when absent.
  const RoadLabelAnchor* AnchorByGlobalIndex(int32_t global, int32_t* groupIndex = nullptr) const;
  // World bounds over all groups: min x, min y, max x, max y; false for an
  // empty set.
  bool GetBounds(double out[4]) const;

 private:
  std::vector<std::unique_ptr<RoadLabelAnchorGroup>> groups_;
  // Cumulative anchor counts: entry i is the base of group i.
  std::vector<uint16_t> bases_;
  std::unordered_map<uint64_t, RoadLabelAnchorGroup*> byKey_;
  mutable std::unordered_map<int32_t, std::pair<int32_t, int32_t>> locateCache_;
};

using RoadLabelAnchorSetPtr = vitrel::SmartPtr<RoadLabelAnchorSet>;
