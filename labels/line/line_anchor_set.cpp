/*
 * Stores the anchors of a road label by group and finds them by group index, key or global index.
 * AddGroup gives each group a base, the number of anchors added before it, and Locate searches
 * these bases to turn a global index into a group and a local index. Groups, bases and the running
 * count must grow together, since the lookups use one index for both lists. Invalid indexes give
 * null, false or kRoadAnchorNoBase.
 */
#include "labels/line/line_anchor_set.h"

#include <algorithm>
#include <limits>

namespace veld {

namespace {

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so those are
// settled first: NaN becomes 0 and the rest stop at the int32_t limits. Other values lose their
// fraction, so -1.5 becomes -1.
int32_t ToInt(float v) {
  if (!(v == v)) return 0;
  // The int32_t maximum rounds up to 2147483648 as a float, so >= is needed to catch that value
  // too.
  if (v >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

bool RoadLabelPolyline::ReadPoint(int32_t index, int32_t out[3]) const {
  vitrel::Vector3f p;
  if (!ReadPoint(index, &p)) return false;
  out[0] = ToInt(p.x);
  out[1] = ToInt(p.y);
  out[2] = ToInt(p.z);
  return true;
}

bool RoadLabelPolyline::ReadPoint(int32_t index, vitrel::Vector3f* out) const {
  if (index < 0 || index >= PointCount() || out == nullptr) return false;
  // Points lie one after the other: index 2 starts at float 4 with stride 2 and at float 6 with
  // stride 3.
  const size_t at = static_cast<size_t>(index) * static_cast<size_t>(Stride());
  out->x = points[at];
  out->y = points[at + 1];
  out->z = Stride() == kRoadPolylineStride3D ? points[at + 2] : 0.0f;
  return true;
}

const RoadLabelAnchor* RoadLabelAnchorGroup::AnchorAt(int32_t local) const {
  if (local < 0 || local >= AnchorCount()) return nullptr;
  return &anchors[static_cast<size_t>(local)];
}

RoadLabelAnchor* RoadLabelAnchorGroup::AnchorAt(int32_t local) {
  if (local < 0 || local >= AnchorCount()) return nullptr;
  return &anchors[static_cast<size_t>(local)];
}

const std::vector<int32_t>* RoadLabelAnchorGroup::LevelList(int32_t level) const {
  auto it = levels.find(level);
  return it != levels.end() ? &it->second : nullptr;
}

RoadLabelAnchorSet::~RoadLabelAnchorSet() = default;

bool RoadLabelAnchorSet::AddGroup(RoadLabelAnchorGroupPtr group, uint64_t key) {
  if (!group) return false;
  const int32_t total = anchorCount_ + group->AnchorCount();
  // The test comes before any change, so a refused group leaves the set as it was. It also keeps
  // each base within 16 bits.
  if (total > kRoadAnchorSetMaxAnchors) return false;
  group->index = static_cast<int32_t>(groups_.size());
  // The base is the count before this group, so it must be stored before anchorCount_ moves on.
  bases_.push_back(static_cast<uint16_t>(anchorCount_));
  anchorCount_ = total;
  // A key used again points to the newer group; the older one stays reachable by index. The index
  // is read here because `group` is empty after the move below.
  keys_[key] = group->index;
  groups_.push_back(std::move(group));
  return true;
}

const RoadLabelAnchorGroup* RoadLabelAnchorSet::GroupByIndex(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return nullptr;
  return groups_[static_cast<size_t>(index)].get();
}

const RoadLabelAnchorGroup* RoadLabelAnchorSet::GroupByKey(uint64_t key) const {
  auto it = keys_.find(key);
  return it != keys_.end() ? GroupByIndex(it->second) : nullptr;
}

int32_t RoadLabelAnchorSet::GroupBase(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= bases_.size()) return kRoadAnchorNoBase;
  return bases_[static_cast<size_t>(index)];
}

bool RoadLabelAnchorSet::Locate(int32_t global, int32_t* group, int32_t* local) const {
  if (global < 0 || global >= anchorCount_) return false;
  // The last group whose base is at most `global`.
  auto it = std::upper_bound(bases_.begin(), bases_.end(), static_cast<uint16_t>(global));
  // For groups of 3, 0 and 2 anchors the bases are 0, 3, 3. Global 3 finds the end of the list, so
  // the group is 2 and the local index 0; the empty group is passed over because the last equal
  // base wins.
  if (it == bases_.begin()) return false;
  const int32_t g = static_cast<int32_t>(it - bases_.begin()) - 1;
  const int32_t l = global - bases_[static_cast<size_t>(g)];
  if (l >= groups_[static_cast<size_t>(g)]->AnchorCount()) return false;
  if (group != nullptr) *group = g;
  if (local != nullptr) *local = l;
  return true;
}

const RoadLabelAnchor* RoadLabelAnchorSet::AnchorByGlobal(int32_t global, int32_t* groupIndex) const {
  int32_t g = 0;
  int32_t l = 0;
  if (!Locate(global, &g, &l)) return nullptr;
  if (groupIndex != nullptr) *groupIndex = g;
  return groups_[static_cast<size_t>(g)]->AnchorAt(l);
}

const RoadLabelAnchor* RoadLabelAnchorSet::AnchorByLocal(int32_t group, int32_t local) const {
  const RoadLabelAnchorGroup* g = GroupByIndex(group);
  return g != nullptr ? g->AnchorAt(local) : nullptr;
}

bool RoadLabelAnchorSet::GetBounds(vitrel::Rectd* out) const {
  if (groups_.empty() || out == nullptr) return false;
  // Starting from a real group keeps the origin out of the union when all groups lie far from it.
  vitrel::Rectd box = groups_.front()->bounds;
  for (const RoadLabelAnchorGroupPtr& g : groups_) {
    box.minX = std::min(box.minX, g->bounds.minX);
    box.minY = std::min(box.minY, g->bounds.minY);
    box.maxX = std::max(box.maxX, g->bounds.maxX);
    box.maxY = std::max(box.maxY, g->bounds.maxY);
  }
  *out = box;
  return true;
}

}  // namespace veld
