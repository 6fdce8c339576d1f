/*
 * Files boxed items in an octree that grows on demand and finds them again by frustum or by ray.
 * Insert walks down from the root and makes octants on its way; the queries walk the same nodes,
 * prune by item count and node box, then test the items one by one. Query results point into the
 * nodes' item vectors, and a later Insert may reallocate such a vector, so use them before
 * inserting again. The box and ray tests keep no state.
 */
#include "map_base/core/keys/world_tile_index.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace maco {

namespace {

constexpr int32_t kIndexFrustumPlanes = 6;
constexpr uint8_t kCornerMaxX = 1;
constexpr uint8_t kCornerMaxY = 2;
constexpr uint8_t kCornerMaxZ = 4;

double IndexPlaneDistance(const double plane[4], double x, double y, double z) {
  return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

bool IndexBoxContains(const vitrel::AABBox3d& outer, const vitrel::AABBox3d& inner) {
  // Shared faces count as inside, so an item that ends exactly on the mid plane still fits its
  // octant.
  return inner.minimum.x >= outer.minimum.x && inner.maximum.x <= outer.maximum.x &&
         inner.minimum.y >= outer.minimum.y && inner.maximum.y <= outer.maximum.y &&
         inner.minimum.z >= outer.minimum.z && inner.maximum.z <= outer.maximum.z;
}

// The slab test of one axis: narrows [near, far] to the ray's span inside
// the slab; false when the ray misses it.
bool ClipRaySlab(double origin, double direction, double low, double high, double& t_near, double& t_far) {
  // Dividing by a direction near 0 would give huge or undefined distances. The ray keeps its place
  // on this axis, so the origin alone decides and the interval stays as it is.
  if (fabs(direction) <= kRayParallelEpsilon) return origin >= low && origin <= high;
  double t0 = (low - origin) / direction;
  double t1 = (high - origin) / direction;
  // A negative direction meets the high face first: from 10 along -1, the slab 2..4 gives t0 = 8
  // and t1 = 6, swapped to 6..8.
  if (t0 > t1) std::swap(t0, t1);
  t_near = std::max(t_near, t0);
  t_far = std::min(t_far, t1);
  return t_near <= t_far;
}

}  // namespace

int32_t FrustumBoxTest(const vitrel::Frustum& frustum, const vitrel::AABBox3d& box) {
  const vitrel::Vector3d& lo = box.minimum;
  const vitrel::Vector3d& hi = box.maximum;
  int32_t result = kBoxInside;
  for (int32_t i = 0; i < kIndexFrustumPlanes; ++i) {
    const double* plane = frustum.planes[i];
    // The corner farthest along the normal, and the one opposite it.
    const bool px = plane[0] >= 0;
    const bool py = plane[1] >= 0;
    const bool pz = plane[2] >= 0;
    // If even the farthest corner along the normal is behind the plane, so is the whole box.
    if (IndexPlaneDistance(plane, px ? hi.x : lo.x, py ? hi.y : lo.y, pz ? hi.z : lo.z) < 0) return kBoxOutside;
    // No early return here, since a later plane may still put the box outside.
    if (IndexPlaneDistance(plane, px ? lo.x : hi.x, py ? lo.y : hi.y, pz ? lo.z : hi.z) < 0) result = kBoxIntersects;
  }
  return result;
}

bool BoxesOverlap(const vitrel::AABBox3d& a, const vitrel::AABBox3d& b) {
  return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
         b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

bool RayMeetsBox(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction, const vitrel::AABBox3d& box) {
  // Starting at 0 leaves out boxes behind the origin, while an origin inside a box still meets it.
  // The three axes narrow the same interval in turn.
  double t_near = 0.0;
  double t_far = INFINITY;
  return ClipRaySlab(origin.x, direction.x, box.minimum.x, box.maximum.x, t_near, t_far) &&
         ClipRaySlab(origin.y, direction.y, box.minimum.y, box.maximum.y, t_near, t_far) &&
         ClipRaySlab(origin.z, direction.z, box.minimum.z, box.maximum.z, t_near, t_far);
}

vitrel::AABBox3d WorldIndexOctree::OctantBox(int32_t i) const {
  const vitrel::Vector3d mid = box_.GetCenter();
  // Starts from the whole box and moves one face per axis to the centre. Octant 5 (bits 0 and 2)
  // takes the upper half in x and z and the lower half in y.
  vitrel::AABBox3d octant = box_;
  ((i & kCornerMaxX) != 0 ? octant.minimum.x : octant.maximum.x) = mid.x;
  ((i & kCornerMaxY) != 0 ? octant.minimum.y : octant.maximum.y) = mid.y;
  ((i & kCornerMaxZ) != 0 ? octant.minimum.z : octant.maximum.z) = mid.z;
  return octant;
}

void WorldIndexOctree::Insert(const WorldIndexItem& item, int32_t maxDepth) {
  WorldIndexOctree* node = this;
  for (int32_t depth = 0;; ++depth) {
    // Counted before the descent, so a node's count includes the items below it and the queries
    // can stop at a count of 0.
    ++node->item_count_;
    WorldIndexOctree* next = nullptr;
    if (depth < maxDepth) {
      for (int32_t i = 0; i < kChildCount && next == nullptr; ++i) {
        const vitrel::AABBox3d octant = node->OctantBox(i);
        // A box that fits two octants, such as a flat one lying on the mid plane, goes to the one
        // with the lower index, so it is stored once.
        if (!IndexBoxContains(octant, item.box)) continue;
        if (!node->children_[i]) node->children_[i] = std::make_unique<WorldIndexOctree>(octant);
        next = node->children_[i].get();
      }
    }
    if (next == nullptr) {
      // Reached when the item straddles a mid plane or the depth is used up; with maxDepth 0
      // everything stays at the root.
      node->items_.push_back(item);
      return;
    }
    node = next;
  }
}

void WorldIndexOctree::QueryFrustum(const vitrel::Frustum& frustum, const vitrel::AABBox3d& queryBox,
                                    std::vector<const WorldIndexItem*>& out) const {
  if (item_count_ == 0 || !BoxesOverlap(box_, queryBox)) return;
  for (const WorldIndexItem& item : items_) {
    if (BoxesOverlap(item.box, queryBox) && FrustumBoxTest(frustum, item.box) > kBoxOutside) out.push_back(&item);
  }
  for (const std::unique_ptr<WorldIndexOctree>& child : children_) {
    if (child) child->QueryFrustum(frustum, queryBox, out);
  }
}

void WorldIndexOctree::QueryRay(const vitrel::Vector3d& origin, const vitrel::Vector3d& direction,
                                std::vector<const WorldIndexItem*>& out) const {
  if (item_count_ == 0 || !RayMeetsBox(origin, direction, box_)) return;
  for (const WorldIndexItem& item : items_) {
    if (RayMeetsBox(origin, direction, item.box)) out.push_back(&item);
  }
  for (const std::unique_ptr<WorldIndexOctree>& child : children_) {
    if (child) child->QueryRay(origin, direction, out);
  }
}

const WorldIndexEntry* WorldIndexResource::AddEntry(std::unique_ptr<WorldIndexEntry> entry) {
  if (!entry) return nullptr;
  // The vector owns the entries through pointers, so its growth moves the pointers and not the
  // entries, and addresses handed out earlier stay valid.
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

}  // namespace maco
