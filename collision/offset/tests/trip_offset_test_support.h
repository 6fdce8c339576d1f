// A linear camera over level-20 world coordinates and builders of corridors
// and bubble items for the route-aware offset tests.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/offset/trip_offset_types.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace trip_testing {

// Screen = (world - origin) / unitsPerPixel; longitude and latitude go
// through level-20 world coordinates. Points whose screen y would be below
// `horizon` do not project (they lie behind the camera).
class LinearMapState : public collision::MapCollisionSystemProxy {
 public:
  LinearMapState(double ox = 100000000.0, double oy = 50000000.0, double unitsPerPixel = 2.0)
      : originX(ox), originY(oy), k(unitsPerPixel) {}
  std::unique_ptr<MapCollisionSystemProxy> clone() const override { return std::make_unique<LinearMapState>(*this); }
  bool lonLatToScreen(double lon, double lat, double z, float* sx, float* sy) const override {
    double x = 0.0, y = 0.0;
    LonLatToPixel20(lon, lat, x, y);
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreen(double x, double y, double, float* sx, float* sy) const override {
    const double px = (x - originX) / k, py = (y - originY) / k;
    if (py < horizon) return false;
    *sx = static_cast<float>(px);
    *sy = static_cast<float>(py);
    return true;
  }
  bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const override {
    *wx = originX + x * k;
    *wy = originY + y * k;
    return true;
  }
  collision::MapCollisionPointD world(double sx, double sy) const { return {originX + sx * k, originY + sy * k, 0.0}; }
  // Longitude and latitude of a screen point.
  collision::MapCollisionPointD geo(double sx, double sy) const {
    collision::MapCollisionPointD out;
    Pixel20ToLonLat(originX + sx * k, originY + sy * k, true, out.x, out.y);
    return out;
  }

  double originX, originY, k;
  double horizon = -1e18;
};

inline TripRect rect(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  TripRect r;
  r.left = left;
  r.right = right;
  r.top = top;
  r.bottom = bottom;
  return r;
}

// Side lines of a straight corridor from (x, yFrom) to (x, yTo) of the given
// width, as longitude and latitude. The route runs from yFrom to yTo; its
// left side is at smaller x when it runs up the screen.
struct Sides {
  std::vector<collision::MapCollisionPointD> left, right;
};
inline Sides verticalCorridor(const LinearMapState& map, double x, double halfWidth, double yFrom, double yTo,
                              int32_t steps = 4) {
  Sides s;
  const double sign = yTo < yFrom ? 1.0 : -1.0;
  for (int32_t i = 0; i <= steps; ++i) {
    const double y = yFrom + (yTo - yFrom) * i / steps;
    s.left.push_back(map.geo(x - sign * halfWidth, y));
    s.right.push_back(map.geo(x + sign * halfWidth, y));
  }
  return s;
}

}  // namespace trip_testing
}  // namespace veld
