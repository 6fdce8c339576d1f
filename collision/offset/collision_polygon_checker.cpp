#include "collision/offset/collision_polygon_checker.h"

namespace veld {

void CollisionPolygonChecker::setMapState(const collision::MapCollisionSystemProxy* mapState, float skyHeight) {
  m_mapState = mapState;
  m_skyHeight = skyHeight;
}
void CollisionPolygonChecker::setScreenRect(const TripRect& rect) { m_screen = rect; }
void CollisionPolygonChecker::resetRoutePolygon(const std::vector<collision::MapCollisionPointD>& left,
                                                const std::vector<collision::MapCollisionPointD>& right,
                                                int64_t versionMs) {
  m_left = left;
  m_right = right;
  m_version = versionMs;
  m_built = false;
}
bool CollisionPolygonChecker::isPointInRoute(double, double) { return false; }
int32_t CollisionPolygonChecker::getRouteDirectionNear(double, double) { return kRight; }
float CollisionPolygonChecker::getRouteCoveredArea(const TripRect&) { return 0.0f; }
int32_t CollisionPolygonChecker::getOffsetXTryNotIntersectWithRoute(const TripRect&, int32_t, int32_t, int32_t,
                                                                    int32_t minX, int32_t, bool isLeft, float& area,
                                                                    bool& crossesRoute) {
  area = 0.0f;
  crossesRoute = false;
  return isLeft ? -minX : minX;
}
bool CollisionPolygonChecker::isLineIntersectWithPolygon(double, double, double, double) { return false; }
const std::vector<CollisionPolygonChecker::Interval>& CollisionPolygonChecker::bandIntervals(int32_t) {
  static const std::vector<Interval> kNone;
  return kNone;
}
int32_t CollisionPolygonChecker::bandOf(double) const { return 0; }
void CollisionPolygonChecker::build() {}

}  // namespace veld
