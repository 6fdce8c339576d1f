#include "labels/manager/filters/poi_filter_geometry.h"

namespace veld {
namespace poi_geometry {

bool PointInRect(const float rect[4], const vitrel::Vector2f& p, float tolerance) {
  return rect[0] - tolerance <= p.x && p.x <= rect[2] + tolerance && rect[1] - tolerance <= p.y &&
         p.y <= rect[3] + tolerance;
}

// Placeholder: the polygon tests of the label geometry are not reached yet;
// every quad test answers "no intersection", so quadrilateral records hide
// nothing.
bool QuadIntersectsRect(const vitrel::Vector2f quad[4], const float rect[4]) {
  (void)quad;
  (void)rect;
  return false;
}

bool IntQuadIntersectsRect(const int32_t quad[4][2], const double rect[4]) {
  (void)quad;
  (void)rect;
  return false;
}

bool QuadsIntersect(const vitrel::Vector2f a[4], const vitrel::Vector2f b[4]) {
  (void)a;
  (void)b;
  return false;
}

bool DoubleQuadIntersectsQuad(const double a[4][2], const vitrel::Vector2f b[4]) {
  (void)a;
  (void)b;
  return false;
}

}  // namespace poi_geometry
}  // namespace veld
