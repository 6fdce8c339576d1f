// The route checker of the offset algorithm: asks the route items of the
// pass whether a screen rectangle lies on a route line, and builds the two
// side lines of the main route's corridor, keeping the route polylines near
// the view from pass to pass.
#pragma once

#include <stdint.h>

#include <vector>

#include "collision/offset/trip_offset_types.h"

namespace veld {

class MapCollisionTripIntersectChecker : public IMapCollisionTripChecker {
 public:
  MapCollisionTripIntersectChecker();
  ~MapCollisionTripIntersectChecker() override;

  bool isRouteIntersect(const TripRect& rect, double& area, bool mainRoute) override;
  bool buildRouteCorridor(std::vector<collision::MapCollisionPointD>& left,
                          std::vector<collision::MapCollisionPointD>& right) override;
  bool isSpecialItemIntersect(const TripRect& rect, double& area) override;

  // The pass's data, set and cleared by the proxy on the collision thread.
  void setPassData(float scale, float zoom, float lengthFactor, const TripRouteContext* context,
                   const collision::MapCollisionSystemProxy* mapState);
  void clearContext();

  // Corridor cache, for tests and the benchmark.
  bool cacheValid() const { return m_cacheValid; }
  uint64_t rawBuilds() const { return m_rawBuilds; }
  uint64_t simplifyRuns() const { return m_simplifyRuns; }
  const std::vector<std::vector<collision::MapCollisionPointD>>& simplifiedPolylines() const { return m_simplified; }
  const std::vector<std::vector<collision::MapCollisionPointD>>& rawPolylines() const { return m_raw; }

 private:
  bool routeTest(int32_t id, const TripRect& rect, bool special, double& area);
  void resetCache();
  void buildRawPolylines(const TripRouteItem& item, double minX, double maxX, double minY, double maxY);

  const TripRouteContext* m_context = nullptr;
  std::vector<std::vector<collision::MapCollisionPointD>> m_raw, m_simplified;
  bool m_cacheValid = false;
  double m_cacheMinX = 0.0, m_cacheMaxX = 0.0, m_cacheMinY = 0.0, m_cacheMaxY = 0.0;
  int32_t m_cachedTolerance = 0;
  float m_cachedZoom = -1.0f;
  int32_t m_cachedRouteId = kTripNoRouteId;
  const collision::MapCollisionSystemProxy* m_mapState = nullptr;
  float m_scale = 1.0f;
  float m_zoom = 0.0f;
  float m_lengthFactor = 0.0f;
  uint64_t m_rawBuilds = 0;
  uint64_t m_simplifyRuns = 0;
};

// Douglas-Peucker in three dimensions with the corridor's rules (exposed for
// tests).
std::vector<collision::MapCollisionPointD> tripSimplifyPolyline(const std::vector<collision::MapCollisionPointD>& in,
                                                                double tolerance);

// The screen-rectangle test of a route item's lines through a projection:
// whether a line crosses the rectangle, and the covered measure (the length
// of the lines inside it times their width).
bool tripRouteItemHitsRect(const TripRouteItem& item, const collision::MapCollisionSystemProxy& mapState,
                           const TripRect& rect, double& area);

}  // namespace veld
