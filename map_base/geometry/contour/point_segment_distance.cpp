/*
 * Projects a point onto a segment in the plane, clamps the projection to the segment's ends and
 * measures the distance to that nearest point.
 */
#include "map_base/geometry/contour/point_segment_distance.h"

#include <math.h>

namespace maco {

double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by, double* outT) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double lengthSquared = dx * dx + dy * dy;
  const double dot = (px - ax) * dx + (py - ay) * dy;
  double t = 0.0;
  double nearX = ax;
  double nearY = ay;
  // A segment without length keeps t = 0 and A as the nearest point, so the division below has a
  // positive divisor.
  if (lengthSquared > 0.0 && dot > 0.0) {
    if (dot >= lengthSquared) {
      t = 1.0;
      nearX = bx;
      nearY = by;
    } else {
      t = static_cast<float>(dot) / lengthSquared;
      nearX = ax + dx * t;
      nearY = ay + dy * t;
    }
  }
  if (outT != nullptr) *outT = t;
  return hypot(px - nearX, py - nearY);
}

}  // namespace maco
