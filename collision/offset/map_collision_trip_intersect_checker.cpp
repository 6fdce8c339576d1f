#include "collision/offset/map_collision_trip_intersect_checker.h"

namespace veld {

MapCollisionTripIntersectChecker::MapCollisionTripIntersectChecker() {}
MapCollisionTripIntersectChecker::~MapCollisionTripIntersectChecker() {}
bool MapCollisionTripIntersectChecker::isRouteIntersect(const TripRect&, double&, bool) { return false; }
bool MapCollisionTripIntersectChecker::buildRouteCorridor(std::vector<collision::MapCollisionPointD>&,
                                                          std::vector<collision::MapCollisionPointD>&) {
  return false;
}
bool MapCollisionTripIntersectChecker::isSpecialItemIntersect(const TripRect&, double&) { return false; }
void MapCollisionTripIntersectChecker::setPassData(float scale, float zoom, float lengthFactor,
                                                   const TripRouteContext* context,
                                                   const collision::MapCollisionSystemProxy* mapState) {
  m_scale = scale;
  m_zoom = zoom;
  m_lengthFactor = lengthFactor;
  m_context = context;
  m_mapState = mapState;
}
void MapCollisionTripIntersectChecker::clearContext() { m_context = nullptr; }

}  // namespace veld
