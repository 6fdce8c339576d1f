/*
 * Keeps two caller-supplied float arrays of distances, one for the 2D points and one for the 3D
 * points, plus the two split positions. The setters and adders pass the matching array, capacity
 * hint and log texts to SetValues and AddValues, so both lines follow the same rules. A set
 * replaces the array, an add appends behind the valid entries, and lookups by index go through the
 * bounds check in ValueAt. The queues are marked dirty before the input is looked at, so a call
 * that changes nothing marks them too.
 */
#include "overlay/route/items/map_polyline3d_distance_overlay_item.h"

#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/route/items/route_point_arrays.h"

namespace veld {

namespace {

// The formats take different arguments: `set` gets the item pointer alone, `add` gets the pointer,
// the new total and the hint. A changed text must keep its placeholders in step with the log calls
// below.
struct DistanceMessages {
  const char* set;
  const char* add;
};
constexpr DistanceMessages k2DMessages = {"[this=%p]routepoint:numPoint > _pointsTotalNum",
                                          "[this=%p]routepoint:_p2DPointDist _pointsCount = %d, totalNumPoint = %d"};
constexpr DistanceMessages k3DMessages = {"[this=%p]routepoint:numPoint > _points3DTotalNum",
                                          "[this=%p]routepoint:_p3DPointDist _pointsCount = %d, totalNumPoint = %d"};

void SetValues(const void* self, RoutePointValues& out, const float* dist, int32_t numPoint, int32_t hint,
               const DistanceMessages& messages) {
  // The old array goes before the count is checked, so a set with a count of 0 or less clears the
  // distances.
  out.values.reset();
  out.allocated = 0;
  out.count = 0;
  if (numPoint <= 0) return;
  if (hint != 0 && hint < numPoint) VELD_LOGI(kDistanceItemLogTag, messages.set, self);
  route_arrays::Regrow(out.values, out.allocated, route_arrays::SetCapacity(numPoint, hint), 0);
  if (dist != nullptr) memcpy(out.values.get(), dist, sizeof(float) * static_cast<size_t>(numPoint));
  out.count = numPoint;
}

void AddValues(const void* self, RoutePointValues& out, const float* dist, int32_t numPoint, int32_t hint,
               const DistanceMessages& messages) {
  if (numPoint < 1) return;
  const int64_t wanted = static_cast<int64_t>(out.count) + numPoint;
  if (wanted > INT32_MAX) {
    VELD_LOGW(kDistanceItemLogTag, "[this=%p]routepoint: %d more distances after %d refused", self, numPoint,
              out.count);
    return;
  }
  const int32_t old = out.count;
  const int32_t total = static_cast<int32_t>(wanted);
  // The array grows whenever it is too small, whatever the hint says (a
  // hint raised after the set, or an add without a set).
  if (total > out.allocated) {
    if (hint != 0 && hint < total) VELD_LOGI(kDistanceItemLogTag, messages.add, self, total, hint);
    // Keeps the first `old` entries: with 4 valid, 5 allocated and 3 more arriving, the total of 7
    // forces a regrow that keeps 4, and the copy below fills entries 4 to 6.
    route_arrays::Regrow(out.values, out.allocated, route_arrays::SetCapacity(total, hint), old);
  }
  // A null `dist` copies nothing, yet the count still grows by numPoint.
  if (dist != nullptr) memcpy(out.values.get() + old, dist, sizeof(float) * static_cast<size_t>(numPoint));
  out.count = total;
}

float ValueAt(const RoutePointValues& v, int32_t index) {
  if (index < 0 || index >= v.count || !v.values) return 0.0f;
  return v.values[static_cast<size_t>(index)];
}

}  // namespace

MapPolyline3DDistanceOverlayItem::MapPolyline3DDistanceOverlayItem(int32_t code, bool threadSafe)
    : MapPolylineOverlayItem(code, threadSafe) {
  addItemType(kItemTypeBitDistance);
}

MapPolyline3DDistanceOverlayItem::~MapPolyline3DDistanceOverlayItem() = default;

void MapPolyline3DDistanceOverlayItem::set2DPointDistance(const float* dist, int32_t numPoint) {
  markQueuesDirty();
  SetValues(this, m_2D, dist, numPoint, m_pointStore->totalNum(), k2DMessages);
}

void MapPolyline3DDistanceOverlayItem::add2DPointDistance(const float* dist, int32_t numPoint) {
  markQueuesDirty();
  AddValues(this, m_2D, dist, numPoint, m_pointStore->totalNum(), k2DMessages);
}

void MapPolyline3DDistanceOverlayItem::set3DPointDistance(const float* dist, int32_t numPoint) {
  markQueuesDirty();
  SetValues(this, m_3D, dist, numPoint, m_pointStore->total3DNum(), k3DMessages);
}

void MapPolyline3DDistanceOverlayItem::add3DPointDistance(const float* dist, int32_t numPoint) {
  markQueuesDirty();
  AddValues(this, m_3D, dist, numPoint, m_pointStore->total3DNum(), k3DMessages);
}

void MapPolyline3DDistanceOverlayItem::setSplit2DPosition(float position) {
  markQueuesDirty();
  m_split2DPosition = position;
}

void MapPolyline3DDistanceOverlayItem::setSplit3DPosition(float position) {
  markQueuesDirty();
  m_split3DPosition = position;
}

float MapPolyline3DDistanceOverlayItem::distance2DAt(int32_t index) const { return ValueAt(m_2D, index); }
float MapPolyline3DDistanceOverlayItem::distance3DAt(int32_t index) const { return ValueAt(m_3D, index); }

}  // namespace veld
