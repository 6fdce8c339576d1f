// The route-name group's points, read apart from the route line items: the
// label engine's route-name header and the line items' rules both name a
// route log tag of their own.
#include "labels/route/navi_route_name_group.h"
#include "overlay/route/overlay/map_route_overlay.h"

namespace veld {

bool RouteNameGroupPointAt(const NaviRouteNameGroup* group, bool is3D, int32_t from, int32_t to, float ratio, float& x,
                           float& y) {
  if (group == nullptr || from < 0 || to < 0) return false;
  const std::vector<RoutePoint>& points = is3D ? group->points3D : group->points2D;
  if (static_cast<size_t>(from) >= points.size() || static_cast<size_t>(to) >= points.size()) return false;
  const RoutePoint& a = points[static_cast<size_t>(from)];
  const RoutePoint& b = points[static_cast<size_t>(to)];
  x = static_cast<float>(a.x) + ratio * static_cast<float>(b.x - a.x);
  y = static_cast<float>(a.y) + ratio * static_cast<float>(b.y - a.y);
  return true;
}

}  // namespace veld
