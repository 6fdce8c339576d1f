/*
 * Answers whether map geometry collides with building ids, registered shapes or the camera's view.
 * Building ids are counted per tile and mask, with a separate global set. Shapes live in a table
 * by id and in a tile index that goes from tile to shapes and back. CollectCollisionShapes narrows
 * candidates by tile, and TestCollisionShapes then tests them exactly. UpdateCameraState must run
 * before TestCameraBox, and SetCameraRayPoints then PrepareCameraRay before TestCameraRay. lock_
 * guards the building tables and the tile index, shapes_lock_ guards the shape table, and the two
 * are not held together.
 */
#include "map_base/common/base_collision_filter.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "map_base/common/common_collision.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"
#include "render/base/engine_types.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/system/technique.h"

namespace maco {

namespace {

constexpr char kCollisionLogTag[] = "collision";
constexpr uint32_t kCollisionLogInfo = 8;
constexpr vitrel::LogChannel kFilterChannel = {kCollisionLogGroup, kCollisionLogModule, 256};

// One line with module "mapcore" (group 2) and `tag`.
void FilterLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void FilterLog(uint32_t level, const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kFilterChannel, level, tag, function, line, format, args);
  va_end(args);
}
constexpr int32_t kZoom20 = 20;

// Longitude, latitude and height go in as x, y and z. The result lies in the zoom 20 world plane
// that the shape, box and ray tests compare in.
vitrel::Vector3d ToP20(const vitrel::Vector3d& lon_lat_height) {
  vitrel::Vector3d out;
  veld::LonLatToP20(lon_lat_height.x, lon_lat_height.y, lon_lat_height.z, kZoom20, out.x, out.y, out.z);
  return out;
}

std::vector<vitrel::Vector3d> ToP20(const std::vector<vitrel::Vector3d>& points) {
  std::vector<vitrel::Vector3d> out;
  out.reserve(points.size());
  for (const vitrel::Vector3d& p : points) out.push_back(ToP20(p));
  return out;
}

// Needs at least one point, since front() seeds the box. IndexCollisionShape and AddCollisionArea
// check the point count before they call this.
vitrel::AABBox3d BoundsOf(const std::vector<vitrel::Vector3d>& points) {
  vitrel::AABBox3d box(points.front(), points.front());
  for (const vitrel::Vector3d& p : points) box.ExpandByPoint(p);
  return box;
}

// The comparisons are inclusive, so boxes that share just a face, edge or corner overlap: x ranges
// 0 to 4 and 4 to 9 meet at 4.
bool BoxesOverlap(const vitrel::AABBox3d& a, const vitrel::AABBox3d& b) {
  return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
         b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

// Empty means inverted on some axis. A box of zero size, with minimum equal to maximum, still
// counts as a box and can be looked up.
bool BoxIsEmpty(const vitrel::AABBox3d& box) {
  return box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z;
}

double Component(const vitrel::Vector3d& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Cohen-Sutherland outcodes of one point against the rectangle.
int OutCode(double x, double y, double min_x, double min_y, double max_x, double max_y) {
  int code = 0;
  if (x < min_x) code |= 1;
  if (x > max_x) code |= 2;
  if (y < min_y) code |= 4;
  if (y > max_y) code |= 8;
  return code;
}

// Whether segment (a, b) meets the rectangle (Liang-Barsky clipping).
bool SegmentTouchesRect(const vitrel::Vector3d& a, const vitrel::Vector3d& b, double min_x, double min_y, double max_x,
                        double max_y) {
  const int ca = OutCode(a.x, a.y, min_x, min_y, max_x, max_y);
  const int cb = OutCode(b.x, b.y, min_x, min_y, max_x, max_y);
  if (ca == 0 || cb == 0) return true;
  // A shared bit puts both ends beyond the same side, so no part of the segment can reach the
  // rectangle. Ends beyond different sides may still miss it at a corner, which the clipping below
  // decides.
  if ((ca & cb) != 0) return false;
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // Each pair p[i], q[i] describes one side of the rectangle, and the segment is within that side
  // where t * p[i] <= q[i]. For the rectangle 0 to 4 and the segment (-2, 1) to (1, -2), the left
  // side gives t0 = 2/3 and the bottom side t1 = 1/3, so t0 > t1 and the segment passes the corner
  // without touching.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - min_x, max_x - a.x, a.y - min_y, max_y - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side, so dividing by p[i] is impossible. Its constant
    // distance q[i] alone decides.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment comes in across this side and raises the start of the visible
    // part. A positive p means it leaves and lowers the end.
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// An id counts as masked on this tile while at least one add of exactly this mask is outstanding.
// The lookup uses find, so asking creates no entry.
bool CollisionTileBuildings::HasMask(uint64_t id, int32_t mask) const {
  auto building = masks.find(id);
  if (building == masks.end()) return false;
  auto count = building->second.find(mask);
  return count != building->second.end() && count->second >= 1;
}

// The line is open: the last point is not joined back to the first. A single point is tested by
// its outcode alone, and an empty list touches nothing.
bool PolylineTouchesRect(const std::vector<vitrel::Vector3d>& points, double min_x, double min_y, double max_x,
                         double max_y) {
  if (points.empty()) return false;
  if (points.size() == 1) return OutCode(points[0].x, points[0].y, min_x, min_y, max_x, max_y) == 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    if (SegmentTouchesRect(points[i], points[i + 1], min_x, min_y, max_x, max_y)) return true;
  }
  return false;
}

namespace {

// Even-odd test of one point against the closed polygon through `points`.
bool PolygonHoldsPoint(const std::vector<vitrel::Vector3d>& points, double x, double y) {
  bool inside = false;
  // j trails i by one and starts at the last point, so the edge from last to first closes the
  // polygon. The caller must pass a non-empty list for that start index to mean anything.
  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const vitrel::Vector3d& a = points[i];
    const vitrel::Vector3d& b = points[j];
    // Comparing both ends with the same strict test counts a vertex shared by two edges
    // consistently and skips horizontal edges, so b.y - a.y is not zero in the division. In a
    // square from 0 to 4, the point (1, 2) lies left of the edge x = 4 but not of x = 0: one flip,
    // so inside.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// The tile id with its style bits cleared, both ids logged for `function`.
uint64_t LoggedClearedTileId(const void* filter, const char* function, int line, uint64_t tile_id,
                             CollisionBuidingIdMask mask) {
  const uint64_t cleared = ClearedCollisionTileId(tile_id);
  FilterLog(kCollisionLogInfo, kCollisionLogTag, function, line, "[this=%p]tileId %lu mask %d", filter,
            static_cast<unsigned long>(tile_id), static_cast<int>(mask));
  FilterLog(kCollisionLogInfo, kCollisionLogTag, function, line, "[this=%p]cleared tileId %lu", filter,
            static_cast<unsigned long>(cleared));
  return cleared;
}

}  // namespace

// Holding is stricter than touching: a rectangle that merely overlaps the polygon's border has a
// corner outside and is refused. Fewer than three points enclose nothing.
bool PolygonHoldsRect(const std::vector<vitrel::Vector3d>& points, double min_x, double min_y, double max_x,
                      double max_y) {
  if (points.size() < 3) return false;
  if (!PolygonHoldsPoint(points, min_x, min_y) || !PolygonHoldsPoint(points, max_x, min_y) ||
      !PolygonHoldsPoint(points, max_x, max_y) || !PolygonHoldsPoint(points, min_x, max_y)) {
    return false;
  }
  // Four corners inside are not enough for a concave outline, which can poke a notch into the
  // rectangle between them. A vertex strictly inside reveals such a notch, while one on the
  // rectangle's edge is allowed.
  for (const vitrel::Vector3d& p : points) {
    if (p.x > min_x && p.x < max_x && p.y > min_y && p.y < max_y) return false;
  }
  return true;
}

// Slab test: the ray is inside the box where its intervals for all three axes overlap. Distances
// are multiples of dir, so 1.0 is the point origin + dir. For origin x 0, dir x 10 and a box from
// x 5 to 8, the x interval is 0.5 to 0.8. The entry is negative when the origin is already inside,
// and callers rely on this to count that as a hit.
bool RayHitsBox(const vitrel::Vector3d& origin, const vitrel::Vector3d& dir, const vitrel::AABBox3d& box,
                double* entry) {
  double t_entry = -kRaySlabStart;
  double t_exit = kRaySlabStart;
  for (int axis = 0; axis < 3; ++axis) {
    const double o = Component(origin, axis);
    const double d = Component(dir, axis);
    const double lo = Component(box.minimum, axis);
    const double hi = Component(box.maximum, axis);
    // A ray nearly parallel to the slab would divide by almost zero. It either stays between the
    // two planes for its whole length or misses the box.
    if (fabs(d) <= kRayParallelEpsilon) {
      if (o < lo || o > hi) return false;
      continue;
    }
    double t1 = (lo - o) / d;
    double t2 = (hi - o) / d;
    // A negative direction meets the far plane first, so the two distances are put in order before
    // they narrow the interval.
    if (t1 > t2) std::swap(t1, t2);
    t_entry = std::max(t_entry, t1);
    t_exit = std::min(t_exit, t2);
  }
  // An exit below zero means the whole box lies behind the origin.
  if (t_entry > t_exit || t_exit < 0.0) return false;
  if (entry != nullptr) *entry = t_entry;
  return true;
}

bool TriangleOverlapsBox(const vitrel::Vector3d& a, const vitrel::Vector3d& b, const vitrel::Vector3d& c,
                         const vitrel::AABBox3d& box) {
  // Bounds first: most triangles lie far from most boxes.
  if (std::max({a.x, b.x, c.x}) < box.minimum.x || std::min({a.x, b.x, c.x}) > box.maximum.x ||
      std::max({a.y, b.y, c.y}) < box.minimum.y || std::min({a.y, b.y, c.y}) > box.maximum.y ||
      std::max({a.z, b.z, c.z}) < box.minimum.z || std::min({a.z, b.z, c.z}) > box.maximum.z) {
    return false;
  }
  // Separating axis test, moved so that the box is centred on zero. The bounds check above has
  // already covered the three box axes; the triangle's normal and nine edge products remain.
  const vitrel::Vector3d center = box.GetCenter();
  const vitrel::Vector3d half = (box.maximum - box.minimum) * 0.5;
  const vitrel::Vector3d v[3] = {a - center, b - center, c - center};
  const vitrel::Vector3d edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  const vitrel::Vector3d box_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  auto separated = [&](const vitrel::Vector3d& axis) {
    // The box projects onto the axis as -radius to +radius. The triangle is apart only if its
    // whole range lies beyond one end, so mere contact counts as overlap.
    const double radius = half.x * fabs(axis.x) + half.y * fabs(axis.y) + half.z * fabs(axis.z);
    double lo = vitrel::Vector3d::Dot(v[0], axis);
    double hi = lo;
    for (int i = 1; i < 3; ++i) {
      const double p = vitrel::Vector3d::Dot(v[i], axis);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    return lo > radius || hi < -radius;
  };

  if (separated(vitrel::Vector3d::Cross(edges[0], edges[1]))) return false;
  for (const vitrel::Vector3d& e : edges) {
    for (const vitrel::Vector3d& u : box_axes) {
      // An edge parallel to a box axis gives a zero product. Radius and projections are then all
      // 0, nothing is reported as separated, and the degenerate axis needs no special case. The
      // same holds for the normal of a flattened triangle.
      if (separated(vitrel::Vector3d::Cross(u, e))) return false;
    }
  }
  return true;
}

// The read-write lock must be initialised before any shape call and is destroyed by hand in the
// destructor.
BaseCollisionFilter::BaseCollisionFilter(vitrel::Framework* framework) : framework_(framework) {
  qtk::RWLockInit(&shapes_lock_);
}

BaseCollisionFilter::~BaseCollisionFilter() {
  {
    qtk::AutoLock guard(lock_);
    tile_shapes_.clear();
    shape_tiles_.clear();
    tile_buildings_.clear();
    global_ids_.clear();
    global_masks_.clear();
  }
  {
    // The guard sits in its own block so that it releases the lock before RWLockDestroy below.
    qtk::RWLockWriteGuard guard(&shapes_lock_);
    shapes_.clear();
  }
  qtk::RWLockDestroy(&shapes_lock_);
}

// Sets the flag and asks for one more frame, so that the change is seen even when the map is idle.
// Without user parameters only the flag is set. Callers leave their locked block first, so no
// filter lock is held during the outside call.
void BaseCollisionFilter::MarkChanged() {
  changed_ = true;
  if (CoreUserParameter* user = GetCoreUserParameter(framework_)) user->RequireRenderFrames(1);
}

// ---- Building ids ---------------------------------------------------------

bool BaseCollisionFilter::AddBuildingId(uint64_t tile_id, uint64_t building_id, CollisionBuidingIdMask mask) {
  const uint64_t cleared = ClearedCollisionTileId(tile_id);
  FilterLog(kCollisionLogInfo, kCollisionLogTag, __func__, __LINE__, "[this=%p]tileId %lu buildingId %lu mask %d",
            static_cast<void*>(this), static_cast<unsigned long>(tile_id), static_cast<unsigned long>(building_id),
            static_cast<int>(mask));
  FilterLog(kCollisionLogInfo, kCollisionLogTag, __func__, __LINE__, "[this=%p]cleared tileId %lu",
            static_cast<void*>(this), static_cast<unsigned long>(cleared));
  {
    qtk::AutoLock guard(lock_);
    CollisionTileBuildings& entry = tile_buildings_[cleared];
    entry.ids.insert(building_id);
    // Adds are counted per mask: adding the same id and mask twice gives 2, and
    // RemoveBuildingIdList then has to take it back twice. The id set and the mask table must gain
    // and lose an id together.
    entry.masks[building_id][mask] += 1;
  }
  MarkChanged();
  return true;
}

bool BaseCollisionFilter::AddBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids,
                                            CollisionBuidingIdMask mask) {
  if (ids.empty()) return false;
  const uint64_t cleared = LoggedClearedTileId(this, __func__, __LINE__, tile_id, mask);
  {
    qtk::AutoLock guard(lock_);
    CollisionTileBuildings& entry = tile_buildings_[cleared];
    for (uint64_t id : ids) {
      entry.ids.insert(id);
      entry.masks[id][mask] += 1;
    }
  }
  MarkChanged();
  return true;
}

bool BaseCollisionFilter::AddBuildingIdMap(const std::map<uint64_t, std::vector<uint64_t>>& ids,
                                           CollisionBuidingIdMask mask) {
  for (const auto& [tile, list] : ids) AddBuildingIdList(tile, list, mask);
  return false;
}

// Withdraws the mask from every id on the tile in one go, however often it was added. Ids that
// still carry another mask stay. An unknown tile returns early and requests no frame.
void BaseCollisionFilter::RemoveBuildingId(uint64_t tile_id, CollisionBuidingIdMask mask) {
  const uint64_t cleared = LoggedClearedTileId(this, __func__, __LINE__, tile_id, mask);
  {
    qtk::AutoLock guard(lock_);
    auto tile = tile_buildings_.find(cleared);
    if (tile == tile_buildings_.end()) return;
    CollisionTileBuildings& entry = tile->second;
    for (auto it = entry.ids.begin(); it != entry.ids.end();) {
      auto masks = entry.masks.find(*it);
      if (masks != entry.masks.end()) {
        masks->second.erase(mask);
        if (masks->second.empty()) entry.masks.erase(masks);
      }
      // An id with no mask left has no reason to stay in the set. erase returns the next iterator,
      // which is why the loop advances only in the other branch.
      if (entry.masks.count(*it) == 0) {
        it = entry.ids.erase(it);
      } else {
        ++it;
      }
    }
    if (entry.ids.empty()) tile_buildings_.erase(tile);
  }
  MarkChanged();
}

// Takes back one add per listed id, unlike RemoveBuildingId, which ignores the counts. An id
// listed twice loses two counts, and ids not on the tile are skipped.
void BaseCollisionFilter::RemoveBuildingIdList(uint64_t tile_id, const std::vector<uint64_t>& ids,
                                               CollisionBuidingIdMask mask) {
  const uint64_t cleared = LoggedClearedTileId(this, __func__, __LINE__, tile_id, mask);
  {
    qtk::AutoLock guard(lock_);
    auto tile = tile_buildings_.find(cleared);
    if (tile == tile_buildings_.end()) return;
    CollisionTileBuildings& entry = tile->second;
    for (uint64_t id : ids) {
      if (entry.ids.count(id) == 0) continue;
      std::map<int32_t, int32_t>& masks = entry.masks[id];
      auto count = masks.find(mask);
      const int32_t before = count == masks.end() ? 0 : count->second;
      // A count of 2 drops to 1 and the mask stays in force; a count of 1 removes the mask. When
      // the last mask goes, the id goes, and when the last id goes, so does the tile entry.
      if (before <= 1) {
        if (count != masks.end()) masks.erase(count);
      } else {
        count->second = before - 1;
      }
      if (masks.empty()) {
        entry.masks.erase(id);
        entry.ids.erase(id);
      }
    }
    if (entry.ids.empty()) tile_buildings_.erase(tile);
  }
  MarkChanged();
}

std::optional<CollisionTileBuildings> BaseCollisionFilter::GetTileBuildingIds(uint64_t tile_id) {
  qtk::AutoLock guard(lock_);
  if (tile_buildings_.empty()) return std::nullopt;
  auto tile = tile_buildings_.find(ClearedCollisionTileId(tile_id));
  if (tile == tile_buildings_.end()) return std::nullopt;
  // Returned by value, so the caller can read its copy after the lock is released. Later changes
  // do not reach it.
  return tile->second;
}

bool BaseCollisionFilter::AddGlobalBuildingId(uint64_t building_id, CollisionBuidingIdMask mask) {
  {
    qtk::AutoLock guard(lock_);
    global_ids_.insert(building_id);
    global_masks_[building_id][mask] += 1;
  }
  MarkChanged();
  return true;
}

// Drops the id with all its masks and counts at once, so a single call undoes any number of
// AddGlobalBuildingId calls.
bool BaseCollisionFilter::RemoveGlobalBuildingId(uint64_t building_id) {
  {
    qtk::AutoLock guard(lock_);
    global_ids_.erase(building_id);
    global_masks_.erase(building_id);
  }
  MarkChanged();
  return true;
}

// Returns whether the id is registered and, when bits is given, merges its active masks into one
// value: masks 1 and 4 give 5. For an unknown id, bits is left as the caller set it.
bool BaseCollisionFilter::GetGlobalBuildingMask(uint64_t building_id, int32_t* bits) {
  qtk::AutoLock guard(lock_);
  auto masks = global_masks_.find(building_id);
  if (masks != global_masks_.end() && bits != nullptr) {
    int32_t value = 0;
    for (const auto& [mask, count] : masks->second) {
      if (count >= 1) value |= mask;
    }
    *bits = value;
  }
  return global_ids_.count(building_id) != 0;
}

// ---- Shapes ---------------------------------------------------------------

CollisionShapePtr BaseCollisionFilter::FindShape(uint32_t id) {
  qtk::RWLockReadGuard guard(&shapes_lock_);
  auto it = shapes_.find(id);
  return it == shapes_.end() ? nullptr : it->second;
}

bool BaseCollisionFilter::AddShape(std::shared_ptr<CollisionShape> shape, uint32_t* id) {
  const uint32_t shape_id = vitrel::NextUniqueId();
  {
    qtk::RWLockWriteGuard guard(&shapes_lock_);
    // The shape must be in the table before it is indexed, because IndexCollisionShape looks it up
    // by id and gives up when it is missing. The write lock ends first, since that lookup takes
    // the read lock.
    shapes_[shape_id] = shape;
  }
  IndexCollisionShape(shape_id, *shape);
  if (id != nullptr) *id = shape_id;
  MarkChanged();
  return true;
}

// The box is stored as given and must already be in zoom 20 world units. AddCollisionPoints, in
// contrast, converts from longitude and latitude.
bool BaseCollisionFilter::AddCollisionBox(const vitrel::AABBox3d& box, std::function<void(int32_t)> callback,
                                          uint32_t* id, float level) {
  auto shape = std::make_shared<CollisionShape>();
  shape->level = level;
  shape->callback = std::move(callback);
  shape->kind = kCollisionShapeBox;
  shape->box = box;
  return AddShape(std::move(shape), id);
}

bool BaseCollisionFilter::AddCollisionPoints(const std::vector<vitrel::Vector3d>& points,
                                             std::function<void(int32_t)> callback, uint32_t* id, float level) {
  auto shape = std::make_shared<CollisionShape>();
  shape->level = level;
  shape->callback = std::move(callback);
  shape->kind = kCollisionShapePoints;
  shape->points = ToP20(points);
  return AddShape(std::move(shape), id);
}

// The points must already be in zoom 20 world units, since they are stored unconverted. An area
// has no callback, so a touch below its level has no effect.
bool BaseCollisionFilter::AddCollisionArea(const std::vector<vitrel::Vector3d>& points, uint32_t* id, float level) {
  if (points.size() < 3) return false;
  for (const vitrel::Vector3d& p : points) {
    // A NaN would make the tile limit comparison below false and let the area through, so
    // non-finite points are refused first.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  // The area is indexed under every level-15 tile its bounds cover: an
  // area over more tiles than a city holds is refused.
  const vitrel::AABBox3d bounds = BoundsOf(points);
  // The two extra columns and rows allow for partly covered tiles at both edges. Bounds of 3.5 by
  // 1 tiles give 5.5 * 3 = 16.5, compared with the limit before any tile set is built.
  const double columns = (bounds.maximum.x - bounds.minimum.x) / kCollisionAreaTileUnits + 2.0;
  const double rows = (bounds.maximum.y - bounds.minimum.y) / kCollisionAreaTileUnits + 2.0;
  if (columns * rows > kCollisionAreaMaxTiles) return false;
  auto shape = std::make_shared<CollisionShape>();
  shape->level = level;
  shape->kind = kCollisionShapeArea;
  shape->points = points;
  return AddShape(std::move(shape), id);
}

// Shapes are immutable once shared (readers may hold them): an update
// replaces the shape under the same id.
void BaseCollisionFilter::UpdateShape(uint32_t id, std::shared_ptr<CollisionShape> replacement) {
  // Unindexing finds the old shape through the table and erases that very pointer from the tile
  // sets. If the table were updated first, it would look for the new pointer and the old shape
  // would stay indexed.
  UnindexCollisionShape(id);
  {
    qtk::RWLockWriteGuard guard(&shapes_lock_);
    shapes_[id] = replacement;
  }
  IndexCollisionShape(id, *replacement);
  MarkChanged();
}

void BaseCollisionFilter::UpdateCollisionBox(uint32_t id, const vitrel::AABBox3d& box) {
  CollisionShapePtr shape = FindShape(id);
  if (shape == nullptr) return;
  // The copy carries over level, callback and kind, so an update changes the geometry alone. An
  // unknown id is ignored.
  auto replacement = std::make_shared<CollisionShape>(*shape);
  replacement->box = box;
  UpdateShape(id, std::move(replacement));
}

void BaseCollisionFilter::UpdateCollisionPoints(uint32_t id, const std::vector<vitrel::Vector3d>& points) {
  CollisionShapePtr shape = FindShape(id);
  if (shape == nullptr) return;
  auto replacement = std::make_shared<CollisionShape>(*shape);
  replacement->points = ToP20(points);
  UpdateShape(id, std::move(replacement));
}

void BaseCollisionFilter::RemoveShape(uint32_t id) {
  if (FindShape(id) == nullptr) return;
  // Must come before the erase, because unindexing looks the shape up by id and does nothing once
  // it is gone.
  UnindexCollisionShape(id);
  {
    qtk::RWLockWriteGuard guard(&shapes_lock_);
    shapes_.erase(id);
  }
  MarkChanged();
}

void BaseCollisionFilter::RemoveCollisionBox(uint32_t id) { RemoveShape(id); }
void BaseCollisionFilter::RemoveCollisionPoints(uint32_t id) { RemoveShape(id); }

// Converts the two opposite corners to tiles and lists the full range between them, both ends
// included. Columns 10 to 12 and rows 5 to 6 give six keys. The work grows with the area of the
// box.
std::set<uint64_t> BaseCollisionFilter::CoveredTiles(const vitrel::AABBox3d& box) {
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  veld::PixelToLonLat(kZoom20, box.minimum.x, box.minimum.y, lon0, lat0);
  veld::PixelToLonLat(kZoom20, box.maximum.x, box.maximum.y, lon1, lat1);
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  qtk::geo::TileOfLonLat(kCollisionShapeTileLevel, lat0, lon0, x0, y0);
  qtk::geo::TileOfLonLat(kCollisionShapeTileLevel, lat1, lon1, x1, y1);
  // World y grows to the south while tile rows do too; either order of the
  // corners covers the same range.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  std::set<uint64_t> tiles;
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t y = y0; y <= y1; ++y) tiles.insert(qtk::MakeGridKey(kCollisionShapeTileLevel, x, y));
  }
  return tiles;
}

void BaseCollisionFilter::IndexCollisionShape(uint32_t id, const CollisionShape& shape) {
  vitrel::AABBox3d bounds;
  if (shape.kind == kCollisionShapeArea) {
    bounds = BoundsOf(shape.points);
  } else if (shape.kind == kCollisionShapePoints) {
    // A shape of two points or fewer is stored but never indexed.
    if (shape.points.size() <= 2) return;
    bounds = BoundsOf(shape.points);
  } else {
    bounds = shape.box;
  }
  // The tiles and the stored pointer are obtained before lock_ is taken, which keeps the two locks
  // from nesting.
  std::set<uint64_t> tiles = CoveredTiles(bounds);
  CollisionShapePtr stored = FindShape(id);
  if (stored == nullptr) return;
  qtk::AutoLock guard(lock_);
  for (uint64_t tile : tiles) tile_shapes_[tile].insert(stored);
  // The reverse entry records exactly which tile sets hold the shape, so UnindexCollisionShape
  // need not recompute them from geometry that may be about to change.
  shape_tiles_[id] = std::move(tiles);
}

void BaseCollisionFilter::UnindexCollisionShape(uint32_t id) {
  CollisionShapePtr stored = FindShape(id);
  if (stored == nullptr) return;
  qtk::AutoLock guard(lock_);
  auto tiles = shape_tiles_.find(id);
  // A shape of two points or fewer has no entry here, so there is nothing to undo.
  if (tiles == shape_tiles_.end()) return;
  for (uint64_t tile : tiles->second) {
    auto set = tile_shapes_.find(tile);
    if (set == tile_shapes_.end()) continue;
    set->second.erase(stored);
    // Empty sets are dropped, so that a tile found in the index has at least one shape.
    if (set->second.empty()) tile_shapes_.erase(set);
  }
  shape_tiles_.erase(tiles);
}

// Returns a copy, which is empty for an unknown id and for a shape that was stored without being
// indexed.
std::set<uint64_t> BaseCollisionFilter::GetShapeTiles(uint32_t id) {
  qtk::AutoLock guard(lock_);
  auto tiles = shape_tiles_.find(id);
  return tiles == shape_tiles_.end() ? std::set<uint64_t>{} : tiles->second;
}

std::optional<CollisionShapeSet> BaseCollisionFilter::GetTileCollisionShapes(uint64_t tile_key) {
  {
    qtk::RWLockReadGuard guard(&shapes_lock_);
    if (shapes_.empty()) return std::nullopt;
  }
  qtk::AutoLock guard(lock_);
  auto set = tile_shapes_.find(ClearedCollisionTileId(tile_key));
  if (set == tile_shapes_.end()) return std::nullopt;
  return set->second;
}

// Adds to out without clearing it. A shape lying over several tiles comes in once, because out is
// a set. True means the box was looked up, not that a shape was found, and the shapes found merely
// share a tile with the box.
bool BaseCollisionFilter::CollectCollisionShapes(CollisionShapeSet* out, const vitrel::AABBox3d& box) {
  {
    qtk::RWLockReadGuard guard(&shapes_lock_);
    if (shapes_.empty()) return false;
  }
  if (out == nullptr || BoxIsEmpty(box)) return false;
  std::set<uint64_t> tiles = CoveredTiles(box);
  qtk::AutoLock guard(lock_);
  for (uint64_t tile : tiles) {
    auto set = tile_shapes_.find(tile);
    if (set != tile_shapes_.end()) out->insert(set->second.begin(), set->second.end());
  }
  return !tiles.empty();
}

namespace {

// Whether `shape` touches `box`.
bool ShapeTouches(const CollisionShape& shape, const vitrel::AABBox3d& box) {
  if (shape.kind == kCollisionShapeBox) return BoxesOverlap(shape.box, box);
  if (shape.kind == kCollisionShapeArea) {
    return PolygonHoldsRect(shape.points, box.minimum.x, box.minimum.y, box.maximum.x, box.maximum.y);
  }
  return PolylineTouchesRect(shape.points, box.minimum.x, box.minimum.y, box.maximum.x, box.maximum.y);
}

// The shape test over any range of shape pointers: a touch at or below a
// shape's level is a hit at once; touched shapes of a lower level call
// back afterwards.
template <class Range, class Get>
void TestShapes(bool* hit, const Range& shapes, Get get, const vitrel::AABBox3d& box, float level) {
  *hit = false;
  const CollisionShape* touched_first = nullptr;
  std::vector<const CollisionShape*> touched;
  for (const auto& entry : shapes) {
    const CollisionShape* shape = get(entry);
    if (shape == nullptr || !ShapeTouches(*shape, box)) continue;
    // Returning here also discards the callbacks gathered so far. At level 3, a touched shape of
    // level 2 is remembered, but a touched shape of level 5 then makes it a hit and nobody is
    // called back.
    if (level <= shape->level) {
      *hit = true;
      return;
    }
    if (!shape->callback) continue;
    // The first touched shape is kept outside the vector, so the common case of a single touch
    // allocates nothing.
    if (touched_first == nullptr) {
      touched_first = shape;
    } else {
      touched.push_back(shape);
    }
  }
  if (touched_first != nullptr) touched_first->callback(1);
  for (const CollisionShape* shape : touched) shape->callback(1);
}

}  // namespace

// The outcome travels through hit; the return value is false on every path and says nothing about
// a collision.
bool BaseCollisionFilter::TestCollisionShapes(bool* hit, const CollisionShapeSet& shapes, const vitrel::AABBox3d& box,
                                              float level) {
  if (hit == nullptr) return false;
  TestShapes(
      hit, shapes, [](const CollisionShapePtr& p) { return p.get(); }, box, level);
  return false;
}

bool BaseCollisionFilter::TestCollisionShapeList(bool* hit, const std::vector<const CollisionShape*>& shapes,
                                                 const vitrel::AABBox3d& box, float level) {
  if (hit == nullptr) return false;
  TestShapes(
      hit, shapes, [](const CollisionShape* p) { return p; }, box, level);
  return false;
}

// ---- Camera ---------------------------------------------------------------

void BaseCollisionFilter::UpdateCameraState() {
  vitrel::StateMachine* states = framework_ == nullptr ? nullptr : framework_->GetStateMachine();
  if (states == nullptr) {
    camera_test_on_ = false;
    return;
  }
  const float pitch = states->GetFloat(kCollisionFloatStatePitch);
  const float zoom = states->GetFloat(kCollisionFloatStateZoomLevel);
  // The zoom is truncated before the comparison, so 15.9 counts as 15. The pitch must lie strictly
  // above its minimum.
  bool on = pitch > kCameraTestMinPitchDegrees && static_cast<int32_t>(zoom) >= kCameraTestMinZoom &&
            states->GetBool(kCollisionBoolStateRuntimeCollision);
  // Map mode 0 needs an additional switch; the other modes depend on the conditions above alone.
  if (states->GetInt(kCollisionIntStateMapMode) == 0) on = on && states->GetBool(kCollisionBoolStateCameraTestInMode0);
  camera_test_on_ = on;
  camera_mode_ = states->GetInt(kCollisionIntStateCameraMode);

  camera_distance_ = 0.0f;
  vitrel::Camera* camera = framework_->GetCamera();
  if (camera_mode_ == kCameraModeNoDistance || camera == nullptr) return;
  const double p = pitch * kCameraDegreesToRadians;
  const double f = camera->GetFovy();
  const double n = camera->GetNear();
  // The view distance: from the eye along the view direction to the ground.
  const vitrel::Vector3f& eye = camera->GetEyePosition();
  const vitrel::Vector3f& dir = camera->GetDirection();
  double view = 0.0;
  if (dir.z < 0.0f) {
    // Scales the direction until it drops by the eye's height. An eye at 100 looking along (0,
    // 0.6, -0.8) gives t = 125 and a view distance of 125. A camera that does not look down has no
    // ground point, and the distance stays 0.
    const double t = -static_cast<double>(eye.z) / dir.z;
    view = t * sqrt(static_cast<double>(dir.x) * dir.x + static_cast<double>(dir.y) * dir.y +
                    static_cast<double>(dir.z) * dir.z);
  }
  // With pitch measured from straight down, this is the height of the near plane's lower edge
  // above the ground: the eye height less what the near distance and half the field of view take
  // off. View 100, near 10, pitch 60 degrees and field of view 90 degrees give 0.5 * (100 - 27.3),
  // about 36.3.
  camera_distance_ = static_cast<float>(cos(p) * (fabs(view) - n * (1.0 + tan(f / 2.0) * tan(p))));
}

// Returns whether the camera test is on, not whether the box is hidden. hit is written only when
// the height exceeds the smaller of camera distance and limit; otherwise it keeps the caller's
// value, which should therefore be set beforehand.
bool BaseCollisionFilter::TestCameraBox(bool* hit, const vitrel::AABBox3d& box, float height, float limit) {
  if (camera_test_on_ && height > std::min(camera_distance_, limit) && hit != nullptr) {
    // Both corners are rounded down to whole units, so 3.7 becomes 3 and -3.2 becomes -4.
    const vitrel::AABBox3d whole({floor(box.minimum.x), floor(box.minimum.y), floor(box.minimum.z)},
                                 {floor(box.maximum.x), floor(box.maximum.y), floor(box.maximum.z)});
    *hit = CameraHidesBox(camera_mode_, whole);
  }
  return camera_test_on_;
}

namespace {

// Whether the camera's sight line, from `eye` along its direction to the
// ground (height 0), passes through `box` (an eye inside counts). False
// when the camera does not look down onto the ground.
bool SightLineHitsBox(const vitrel::Camera& camera, const vitrel::Vector3d& eye, const vitrel::AABBox3d& box) {
  const vitrel::Vector3f& d = camera.GetDirection();
  if (!(d.z < 0.0f) || eye.z <= 0.0) return false;
  // Scales the direction so that the sight vector ends exactly on the ground at distance 1. An eye
  // at height 100 with d.z = -0.5 gives a reach of 200. An entry above 1 then means the box lies
  // beyond the ground point.
  const double reach = -eye.z / static_cast<double>(d.z);
  const vitrel::Vector3d sight(static_cast<double>(d.x) * reach, static_cast<double>(d.y) * reach, -eye.z);
  double entry = 0.0;
  return RayHitsBox(eye, sight, box, &entry) && entry <= 1.0;
}

bool BoxHoldsPoint(const vitrel::AABBox3d& box, double x, double y, double z) {
  return x >= box.minimum.x && x <= box.maximum.x && y >= box.minimum.y && y <= box.maximum.y && z >= box.minimum.z &&
         z <= box.maximum.z;
}

// Whether the box holds the eye or a corner of the near plane: the camera
// stands in it and would clip it.
bool NearPlaneInBox(const vitrel::Camera& camera, const vitrel::Vector3d& eye, const vitrel::AABBox3d& box) {
  if (BoxHoldsPoint(box, eye.x, eye.y, eye.z)) return true;
  vitrel::Vector3f corners[8];
  camera.GetFrustumCorners(corners, camera.GetNear(), camera.GetNear());
  const vitrel::Vector3f& local = camera.GetEyePosition();
  for (int i = 0; i < 4; ++i) {
    // The corners are relative to the camera's origin, like the local eye. Taking the offset from
    // that eye and adding it to the world eye puts them in the box's coordinates.
    const double x = eye.x + (static_cast<double>(corners[i].x) - local.x);
    const double y = eye.y + (static_cast<double>(corners[i].y) - local.y);
    const double z = eye.z + (static_cast<double>(corners[i].z) - local.z);
    if (BoxHoldsPoint(box, x, y, z)) return true;
  }
  return false;
}

}  // namespace

bool BaseCollisionFilter::CameraHidesBox(int32_t mode, const vitrel::AABBox3d& box) {
  vitrel::Camera* camera = framework_ == nullptr ? nullptr : framework_->GetCamera();
  vitrel::Vector3d eye;
  if (camera == nullptr || !GetEyePosition(&eye)) return false;
  // Mode 1 hides what stands on the sight line, mode 2 (no camera
  // distance) only what the camera stands in, every other mode both.
  if (mode == kCameraModeSightLine) return SightLineHitsBox(*camera, eye, box);
  if (mode == kCameraModeNoDistance) return NearPlaneInBox(*camera, eye, box);
  return SightLineHitsBox(*camera, eye, box) || NearPlaneInBox(*camera, eye, box);
}

// On failure the output is left untouched, so PrepareCameraRay and TestCameraRay go on with the
// eye they had before.
bool BaseCollisionFilter::GetEyePosition(vitrel::Vector3d* eye) {
  vitrel::Camera* camera = framework_ == nullptr ? nullptr : framework_->GetCamera();
  if (camera == nullptr || eye == nullptr) return false;
  // The camera keeps its eye relative to its origin (the map-core
  // camera's positioner): world coordinates are the origin plus the eye.
  *eye = camera->LocalToWorld(camera->GetEyePosition());
  return true;
}

// Without a view rectangle every target counts as near. Otherwise the rectangle is widened on all
// sides: with x from 0 to 100 and a distance of 20, a target at -15 passes and one at -25 does
// not.
bool BaseCollisionFilter::IsTargetNearView(const vitrel::Vector3d& target, const vitrel::Rectd* view_rect,
                                           double distance) {
  if (view_rect == nullptr) return true;
  return target.x >= view_rect->minX - distance && target.x <= view_rect->maxX + distance &&
         target.y >= view_rect->minY - distance && target.y <= view_rect->maxY + distance;
}

// Replaces the targets but not the selection, which holds indices into them. PrepareCameraRay has
// to follow so that the two match.
void BaseCollisionFilter::SetCameraRayPoints(const std::vector<vitrel::Vector3d>& points, int32_t ray_mode) {
  ray_.targets.clear();
  for (const vitrel::Vector3d& p : points) ray_.targets.push_back(ToP20(p));
  ray_.ray_mode = ray_mode;
}

void BaseCollisionFilter::ClearCameraRayPoints() {
  ray_.targets.clear();
  ray_.selected.clear();
}

void BaseCollisionFilter::PrepareCameraRay(const vitrel::Rectd* view_rect) {
  GetEyePosition(&ray_.eye);
  ray_.selected.clear();
  const double distance = kCameraRayNearViewMetres * kCollisionWorldUnitsPerMetre;
  for (size_t i = 0; i < ray_.targets.size(); ++i) {
    // Indices are stored instead of points, so they are meaningful only for the current target
    // list.
    if (IsTargetNearView(ray_.targets[i], view_rect, distance)) ray_.selected.push_back(static_cast<int32_t>(i));
  }
  ray_.selection_valid = true;
}

// Refreshes the eye on each call, so camera movement counts without a new PrepareCameraRay. Any
// ray mode other than the two handled here reports no hit.
void BaseCollisionFilter::TestCameraRay(bool* hit, const vitrel::AABBox3d& box) {
  if (hit == nullptr) return;
  *hit = false;
  GetEyePosition(&ray_.eye);
  const vitrel::Vector3d& eye = ray_.eye;
  if (ray_.ray_mode == kCameraRaySegments) {
    for (size_t i = 0; i + 1 < ray_.targets.size() && !*hit; ++i) {
      // The triangle of eye and two neighbouring targets covers every sight line to the segment
      // between them. A single target forms no triangle and so gives no hit, and the near-view
      // selection plays no part in this mode.
      if (TriangleOverlapsBox(ray_.targets[i], ray_.targets[i + 1], eye, box)) *hit = true;
    }
    return;
  }
  if (ray_.ray_mode != kCameraRayToPoints) return;
  auto test = [&](const vitrel::Vector3d& target) {
    const vitrel::Vector3d dir = target - eye;
    // A target at the eye has no direction to follow and blocks nothing.
    if (vitrel::Vector3d::IsZero(dir)) return false;
    double entry = 0.0;
    // The direction reaches the target at 1, so a box behind it does not count: for a target 100
    // away and a box starting at 120, the entry is 1.2.
    return RayHitsBox(eye, dir, box, &entry) && entry <= 1.0;
  };
  if (ray_.selection_valid) {
    for (int32_t index : ray_.selected) {
      // A selection may stem from an earlier, longer target list, so each index is checked before
      // use.
      if (index >= 0 && static_cast<size_t>(index) < ray_.targets.size() && test(ray_.targets[index])) {
        *hit = true;
        return;
      }
    }
    return;
  }
  for (const vitrel::Vector3d& target : ray_.targets) {
    if (test(target)) {
      *hit = true;
      return;
    }
  }
}

// ---- Owners ---------------------------------------------------------------

bool BaseCollisionFilter::AddOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids,
                                          bool report_all) {
  if (owner == nullptr || ids.empty()) return false;
  const uint64_t cleared = ClearedCollisionTileId(tile_id);
  CollisionOwnerRecord& record = owner_tiles_[cleared][owner];
  record.reportAll = report_all;
  for (uint64_t id : ids) {
    record.ids.insert(id);
    id_tiles_[id].insert(cleared);
    record.counts[id] += 1;
  }
  changed_ = true;
  return true;
}

bool BaseCollisionFilter::RemoveOwnerTileIds(void* owner, uint64_t tile_id, const std::set<uint64_t>& ids) {
  if (owner == nullptr || ids.empty()) return false;
  auto tile = owner_tiles_.find(ClearedCollisionTileId(tile_id));
  if (tile == owner_tiles_.end()) return false;
  CollisionOwnerRecord& record = tile->second[owner];
  if (record.ids.empty()) return false;
  for (uint64_t id : ids) {
    auto count = record.counts.find(id);
    const int32_t before = count == record.counts.end() ? 0 : count->second;
    // Mirrors the counting in AddOwnerTileIds: an id added twice drops from 2 to 1 and stays until
    // a second removal.
    if (before <= 1) {
      id_tiles_.erase(id);
      record.counts.erase(id);
      record.ids.erase(id);
    } else {
      count->second = before - 1;
    }
  }
  return true;
}

// Erases the owner's record on every tile, whatever its counts; tiles it has no record on are
// unaffected.
bool BaseCollisionFilter::RemoveOwner(void* owner) {
  for (auto& [tile, owners] : owner_tiles_) owners.erase(owner);
  return false;
}

}  // namespace maco
