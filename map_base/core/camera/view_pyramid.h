// The map core's view pyramid: five planes from an eye to a rectangle, with
// the bounding box of the six points, used to cull tile boxes. A point p is
// inside a plane when normal . p + offset >= 0. The pyramid keeps six plane
// slots; the sixth stays zero and never rejects anything.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace maco {

// Integer box corner (world units).
struct IntPoint3 {
  int32_t x;
  int32_t y;
  int32_t z;
};

// A plane: unit normal and offset (normal . p + d = 0 on the plane).
struct Plane3d {
  double nx = 0.0;
  double ny = 0.0;
  double nz = 0.0;
  double d = 0.0;

  // The plane through a, b and c: normal = normalise((b - a) x (c - a)),
  // offset = -normal . a. Collinear points leave a zero normal.
  static void FromPoints(Plane3d& plane, const vitrel::Vector3d& a, const vitrel::Vector3d& b,
                         const vitrel::Vector3d& c);
};

// Number of plane slots of a pyramid, and of those that are built.
inline constexpr int32_t kViewPyramidPlaneSlots = 6;
inline constexpr int32_t kViewPyramidPlanes = 5;

// Corner-selection bits of a plane: bit 0 when its normal's x is negative,
// bit 1 for y, bit 2 for z.
inline constexpr uint16_t kPlaneCornerNegativeX = 1;
inline constexpr uint16_t kPlaneCornerNegativeY = 2;
inline constexpr uint16_t kPlaneCornerNegativeZ = 4;

// The corner bits of each of the six planes.
void ComputePlaneCornerBits(const Plane3d planes[kViewPyramidPlaneSlots], uint16_t bits[kViewPyramidPlaneSlots]);

// Grows the box [boxMin, boxMax] to hold `point` (per axis).
void ExpandBox3d(vitrel::Vector3d& boxMin, vitrel::Vector3d& boxMax, const vitrel::Vector3d& point);

struct ViewPyramid {
  Plane3d planes[kViewPyramidPlaneSlots];
  uint16_t cornerBits[kViewPyramidPlaneSlots] = {0, 0, 0, 0, 0, 0};

  // Zeroes every plane and bit.
  void Clear();

  // Builds the pyramid from `eye` to the rectangle whose base centre is
  // B = eye + a f, with corners K1 = B - b u, K2 = B + b u, K3 = K1 - c r,
  // K4 = K2 - c r: side planes (eye, K1, K3), (eye, K4, K2), (eye, K2, K1),
  // (eye, K3, K4) and the base (K2, K4, K3). [boxMin, boxMax] becomes the
  // bounding box of the eye and the four corners.
  void Build(vitrel::Vector3d& boxMin, vitrel::Vector3d& boxMax, const vitrel::Vector3d& eye, const vitrel::Vector3d& r,
             const vitrel::Vector3d& u, const vitrel::Vector3d& f, double a, double b, double c);

  // 1 when the box [boxMin, boxMax] is inside or crosses the pyramid, 0 when
  // it lies outside its bounding box or wholly behind one of the five planes.
  static int32_t TestBox(const ViewPyramid& pyramid, const vitrel::Vector3d& pyramidMin,
                         const vitrel::Vector3d& pyramidMax, const IntPoint3& boxMin, const IntPoint3& boxMax);
};

}  // namespace maco
