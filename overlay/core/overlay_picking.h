// Geometry shared by overlay items and other parts of the engine: the
// tolerant range test of zoom checks, the pick ray of a tap through an
// inverted 4x4 matrix, the ray-against-box test, and the view's geometry
// tools object (interface id 3) with its point-in-polygon test and the
// smoothing of a closed outline.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "render/math/math.h"

namespace veld {

// A half-line: origin and unit direction.
struct PickRay {
  vitrel::Vector3f origin;
  vitrel::Vector3f direction;
};

// An axis-aligned box.
struct PickBox {
  vitrel::Vector3f min;
  vitrel::Vector3f max;
};

// min < value < max, or value within 1e-8 of either end (single precision).
bool isInRangeTolerant(float value, float min, float max);

// The ray through the screen point `point` (pixels from the top-left corner,
// y downward) of a viewport of size `viewport`, in the space that `m` maps to
// clip space: the near (depth 0) and far (depth 1) points of the tap go
// through the inverse of `m`. `valid` (when given) is false when that inverse
// is singular or a transformed point has a zero or non-finite w; the ray then
// has a zero direction, which intersectRayBox never hits.
PickRay buildPickRay(const float point[2], const float viewport[2], const vitrel::Matrix4x4f& m, bool* valid = nullptr);

// Separating-axis test of the ray (a half-line) against the box. A ray with
// a zero or non-finite direction or origin never hits.
bool intersectRayBox(const PickRay& ray, const PickBox& box);

// A pair of doubles (x, y).
using GeometryPoint = std::pair<double, double>;

// The map view's geometry tools (interface id 3); immutable.
class OverlayGeometryTools : public IInterfaceBase {
 public:
  static constexpr int32_t kInterfaceId = kFacetCounter3;

  int32_t getInterfaceId() const override { return kInterfaceId; }
  // Even-odd rule over the closed polygon; false for an empty polygon.
  virtual bool isPointInPolygon(const double point[2], const std::vector<GeometryPoint>& polygon) const;
  // Fewer than 4 points come back unchanged. `worldUnits` false: the points
  // are longitude / latitude.
  virtual std::vector<GeometryPoint> smoothPolygon(const std::vector<GeometryPoint>& points, int32_t mode,
                                                   bool worldUnits, float step) const;
};

// The overlay framework's 2D helpers: points and the bounding rectangle of
// a set of them. (The colour vector of a 0xAARRGGBB colour is
// render/math/color.h.) Code below the overlays that needs such a bound
// computes it through an interface of its own module; it never includes
// this header.
struct PointD {
  double x = 0.0;
  double y = 0.0;
};

struct RectD {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
};

// The bounding rectangle of `count` points; the empty rectangle (all 0)
// for none or a null array.
RectD CalcPointsBound(const PointD* points, size_t count);

}  // namespace veld
