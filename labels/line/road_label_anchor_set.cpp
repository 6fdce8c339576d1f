/*
 * Stores a road line's points with the candidate anchors of its name, and joins several such
 * groups under one global anchor numbering. A polyline is filled by Assign and read point by
 * point; its group adds the world origin when it computes bounds. AddGroup fixes a group's base
 * from the anchor counts at that moment, so a group must have all its anchors before it joins a
 * set. Locate turns a global index back into group and local index through those bases, and the
 * anchor lookup builds on it.
 */
#include "labels/line/road_label_anchor_set.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <utility>

bool RoadLabelPolyline::Assign(uint8_t kind, const float* coords, uint32_t count) {
  coords_.clear();
  // The old points are already gone here, so a refused call leaves an empty line.
  if (coords == nullptr || (kind != kRoadPolylineKind2D && kind != kRoadPolylineKind3D)) return false;
  // Stride() depends on the kind, so the kind has to be set before the copy: 4 points take 8
  // floats in 2D and 12 in 3D.
  kind_ = kind;
  coords_.assign(coords, coords + static_cast<size_t>(count) * Stride());
  return true;
}

bool RoadLabelPolyline::ReadPointF(int32_t index, vitrel::Vector3f& out) const {
  if (index < 0 || index >= Count()) return false;
  const size_t at = static_cast<size_t>(index) * Stride();
  out.x = coords_[at];
  out.y = coords_[at + 1];
  out.z = kind_ == kRoadPolylineKind2D ? 0.0f : coords_[at + 2];
  return true;
}

bool RoadLabelPolyline::ReadPoint(int32_t index, int32_t out[3]) const {
  vitrel::Vector3f p;
  if (!ReadPointF(index, p)) return false;
  // The casts cut toward zero, so 7.9 becomes 7 and -7.9 becomes -7.
  out[0] = static_cast<int32_t>(p.x);
  out[1] = static_cast<int32_t>(p.y);
  out[2] = static_cast<int32_t>(p.z);
  return true;
}

void RoadLabelAnchorGroup::ComputeBounds() {
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  vitrel::Vector3f p;
  // The failing read past the last point ends the loop; a line without points leaves all four
  // bounds at 0.
  for (int32_t i = 0; polyline_.ReadPointF(i, p); ++i) {
    const double x = originX_ + p.x;
    const double y = originY_ + p.y;
    // The first point seeds all four values; otherwise the initial 0 would remain the minimum of a
    // line lying wholly at positive coordinates.
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y > maxY) maxY = y;
  }
  bounds_[0] = minX;
  bounds_[1] = minY;
  bounds_[2] = maxX;
  bounds_[3] = maxY;
}

int32_t RoadLabelAnchorGroup::AddAnchor(const RoadLabelAnchor& anchor) {
  anchors_.push_back(anchor);
  return static_cast<int32_t>(anchors_.size()) - 1;
}

RoadLabelAnchor* RoadLabelAnchorGroup::AnchorAt(int32_t local) {
  if (local < 0 || local >= AnchorCount()) return nullptr;
  return &anchors_[static_cast<size_t>(local)];
}

const RoadLabelAnchor* RoadLabelAnchorGroup::AnchorAt(int32_t local) const {
  if (local < 0 || local >= AnchorCount()) return nullptr;
  return &anchors_[static_cast<size_t>(local)];
}

const std::vector<int32_t>* RoadLabelAnchorGroup::FindLevelList(int32_t level) const {
  auto found = levels_.find(level);
  return found == levels_.end() ? nullptr : &found->second;
}

// The set owns the group from the call on, so a refused group is destroyed with the parameter.
// With 65000 anchors present, a group of 600 is refused, since 65600 exceeds 65535.
bool RoadLabelAnchorSet::AddGroup(std::unique_ptr<RoadLabelAnchorGroup> group, uint64_t key) {
  if (!group) return false;
  const int32_t base = groups_.empty() ? 0 : static_cast<int32_t>(bases_.back()) + groups_.back()->AnchorCount();
  // The next group's base must fit the table as well.
  if (base + group->AnchorCount() > std::numeric_limits<uint16_t>::max()) return false;
  group->SetIndex(static_cast<int32_t>(groups_.size()));
  bases_.push_back(static_cast<uint16_t>(base));
  // A key used twice finds the later group; the earlier one stays reachable by index.
  if (key != 0) byKey_[key] = group.get();
  groups_.push_back(std::move(group));
  locateCache_.clear();
  return true;
}

RoadLabelAnchorGroup* RoadLabelAnchorSet::GroupAt(int32_t index) const {
  if (index < 0 || index >= GroupCount()) return nullptr;
  return groups_[static_cast<size_t>(index)].get();
}

RoadLabelAnchorGroup* RoadLabelAnchorSet::GroupByKey(uint64_t key) const {
  auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : found->second;
}

int32_t RoadLabelAnchorSet::GroupBase(int32_t groupIndex) const {
  if (groupIndex < 0 || groupIndex >= GroupCount()) return -1;
  return bases_[static_cast<size_t>(groupIndex)];
}

// Only hits are cached, and even this const call writes the cache.
bool RoadLabelAnchorSet::Locate(int32_t global, int32_t& groupIndex, int32_t& local) const {
  if (global < 0) return false;
  auto cached = locateCache_.find(global);
  if (cached != locateCache_.end()) {
    groupIndex = cached->second.first;
    local = cached->second.second;
    return true;
  }
  // The last group whose base is at most `global`.
  auto after = std::upper_bound(bases_.begin(), bases_.end(), static_cast<uint32_t>(global),
                                [](uint32_t value, uint16_t base) { return value < base; });
  // The first base is 0, so this happens only for an empty set.
  if (after == bases_.begin()) return false;
  // Empty groups share their base with the next group, so the last group
  // whose base is at most the index is the one that can hold it.
  const int32_t at = static_cast<int32_t>(after - bases_.begin()) - 1;
  // With counts 3, 0, 4 the bases are 0, 3, 3: index 3 gives group 2, local 0, while index 7 fails
  // here because 7 - 3 reaches the count 4.
  if (global - bases_[static_cast<size_t>(at)] >= groups_[static_cast<size_t>(at)]->AnchorCount()) return false;
  groupIndex = at;
  local = global - bases_[static_cast<size_t>(at)];
  locateCache_[global] = std::make_pair(groupIndex, local);
  return true;
}

const RoadLabelAnchor* RoadLabelAnchorSet::AnchorByGlobalIndex(int32_t global, int32_t* groupIndex) const {
  int32_t g = 0, local = 0;
  if (!Locate(global, g, local)) return nullptr;
  if (groupIndex != nullptr) *groupIndex = g;
  return groups_[static_cast<size_t>(g)]->AnchorAt(local);
}

bool RoadLabelAnchorSet::GetBounds(double out[4]) const {
  if (groups_.empty()) return false;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const double* b = groups_[i]->Bounds();
    if (i == 0) {
      std::copy(b, b + 4, out);
      continue;
    }
    out[0] = std::min(out[0], b[0]);
    out[1] = std::min(out[1], b[1]);
    out[2] = std::max(out[2], b[2]);
    out[3] = std::max(out[3], b[3]);
  }
  return true;
}
