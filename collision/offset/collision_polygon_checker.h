// The main route's corridor as a screen-space polygon, built once per pass
// and rasterised into horizontal bands of 10 pixels, answering the fast
// queries of the candidate search: how much of a rectangle the corridor
// covers, how far a rectangle must slide sideways to clear it, whether a
// leader line crosses it, and which way the route runs near a point.
#pragma once

#include <stdint.h>

#include <vector>

#include "collision/core/collision_records.h"
#include "collision/offset/trip_offset_types.h"

namespace veld {

class CollisionPolygonChecker {
 public:
  // Route direction codes near a point.
  enum Direction : int32_t { kRight = 0, kUp = 1, kDown = 2, kLeft = 3 };

  struct OutlinePoint {
    float x = 0.0f, y = 0.0f;
    bool right = false;
    bool projected = false;
    bool valid = false;
  };
  struct Interval {
    int64_t lo = 0, hi = 0;
  };

  CollisionPolygonChecker() = default;

  // The pass's projection (may be null: nothing projects).
  void setMapState(const collision::MapCollisionSystemProxy* mapState, float skyHeight = 0.0f);
  void setScreenRect(const TripRect& rect);
  // Starts a pass with the corridor's side lines (longitude, latitude in
  // degrees, z); `versionMs` stamps the band cache.
  void resetRoutePolygon(const std::vector<collision::MapCollisionPointD>& left,
                         const std::vector<collision::MapCollisionPointD>& right, int64_t versionMs);

  bool isPointInRoute(double x, double y);
  int32_t getRouteDirectionNear(double x, double y);
  float getRouteCoveredArea(const TripRect& rect);
  int32_t getOffsetXTryNotIntersectWithRoute(const TripRect& rect, int32_t offsetY, int32_t anchorX, int32_t anchorY,
                                             int32_t minX, int32_t maxX, bool isLeft, float& area, bool& crossesRoute);
  bool isLineIntersectWithPolygon(double x1, double y1, double x2, double y2);

  // Merged intervals of a band (built on first use in a pass).
  const std::vector<Interval>& bandIntervals(int32_t band);
  int32_t bandCount() const { return static_cast<int32_t>(m_bands.size()); }
  int32_t bandOf(double y) const;
  const std::vector<OutlinePoint>& clippedOutline() {
    build();
    return m_clipped;
  }
  int64_t versionMs() const { return m_versionMs; }
  // Polygon builds since construction (at most one per pass).
  uint64_t buildCount() const { return m_buildCount; }

 private:
  struct Crossing {
    double x = 0.0;
    bool rising = false;
    int32_t edge = 0;
    bool outside = false;
  };
  struct BandCache {
    std::vector<Interval> intervals;
    int64_t version = -1;
  };

  void build();
  bool project(const collision::MapCollisionPointD& p, float& sx, float& sy) const;
  void clipOutline();
  void rasterise();
  void rasteriseEdge(double x0, double y0, double x1, double y1, bool rising, int32_t edge, bool outside);
  bool edgeUsable(size_t i) const;
  void noteScreenSideCrossings(double x0, double y0, double x1, double y1, bool rising);
  void fillScreenSides();

  const collision::MapCollisionSystemProxy* m_mapState = nullptr;
  float m_skyHeight = 0.0f;
  TripRect m_screen;
  std::vector<std::vector<Crossing>> m_bands;
  std::vector<BandCache> m_cache;
  std::vector<collision::MapCollisionPointD> m_left, m_right;
  std::vector<collision::MapCollisionPointD> m_outlineGeo;
  std::vector<OutlinePoint> m_outline, m_clipped;
  struct SideCrossing {
    double y;
    bool rising;
  };
  std::vector<SideCrossing> m_leftSide, m_rightSide;
  int64_t m_version = 0;
  int64_t m_versionMs = 0;
  bool m_built = false;
  uint64_t m_buildCount = 0;
};

}  // namespace veld
