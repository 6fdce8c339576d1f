/*
 * Builds a five-plane pyramid from an eye and a basis, and tests integer boxes against it. Build
 * computes the corners, derives inward-facing planes, then the corner bits and the bounding box;
 * TestBox needs all of these from the same Build call. It rejects by bounding box first and then
 * by one chosen box corner per plane.
 */
#include "map_base/core/camera/view_pyramid.h"

namespace maco {

void Plane3d::FromPoints(Plane3d& plane, const vitrel::Vector3d& a, const vitrel::Vector3d& b,
                         const vitrel::Vector3d& c) {
  // The order of the points decides which way the normal faces: swapping b and c flips it, and
  // with it the inside of the plane.
  vitrel::Vector3d n = vitrel::Vector3d::Cross(b - a, c - a);
  vitrel::Vector3d::Normalize(n);
  plane.nx = n.x;
  plane.ny = n.y;
  plane.nz = n.z;
  plane.d = -vitrel::Vector3d::Dot(n, a);
}

void ComputePlaneCornerBits(const Plane3d planes[kViewPyramidPlaneSlots], uint16_t bits[kViewPyramidPlaneSlots]) {
  for (int32_t i = 0; i < kViewPyramidPlaneSlots; ++i) {
    uint16_t v = 0;
    // A zero component sets no bit. Either corner would do there, since the product is zero.
    if (planes[i].nx < 0.0) v |= kPlaneCornerNegativeX;
    if (planes[i].ny < 0.0) v |= kPlaneCornerNegativeY;
    if (planes[i].nz < 0.0) v |= kPlaneCornerNegativeZ;
    bits[i] = v;
  }
}

void ExpandBox3d(vitrel::Vector3d& boxMin, vitrel::Vector3d& boxMax, const vitrel::Vector3d& point) {
  if (point.x < boxMin.x) boxMin.x = point.x;
  if (point.y < boxMin.y) boxMin.y = point.y;
  if (point.z < boxMin.z) boxMin.z = point.z;
  if (point.x > boxMax.x) boxMax.x = point.x;
  if (point.y > boxMax.y) boxMax.y = point.y;
  if (point.z > boxMax.z) boxMax.z = point.z;
}

void ViewPyramid::Clear() {
  for (int32_t i = 0; i < kViewPyramidPlaneSlots; ++i) {
    planes[i] = Plane3d();
    cornerBits[i] = 0;
  }
}

void ViewPyramid::Build(vitrel::Vector3d& boxMin, vitrel::Vector3d& boxMax, const vitrel::Vector3d& eye,
                        const vitrel::Vector3d& r, const vitrel::Vector3d& u, const vitrel::Vector3d& f, double a,
                        double b, double c) {
  Clear();
  // The rectangle extends only towards -r from the base line, not to both sides. With eye (0, 0,
  // 100), r (0, -1, 0), u (1, 0, 0), f (0, 0, -1), a = 100 and b = c = 50, the corners are (-50,
  // 0, 0), (50, 0, 0), (-50, 50, 0) and (50, 50, 0).
  const vitrel::Vector3d base = eye + f * a;
  const vitrel::Vector3d k1 = base - u * b;
  const vitrel::Vector3d k2 = base + u * b;
  const vitrel::Vector3d k3 = base - r * c - u * b;
  const vitrel::Vector3d k4 = base - r * c + u * b;
  // These point orders turn every normal inward when r x u = -f. A mirrored basis would turn them
  // all outward.
  Plane3d::FromPoints(planes[0], eye, k1, k3);
  Plane3d::FromPoints(planes[1], eye, k4, k2);
  Plane3d::FromPoints(planes[2], eye, k2, k1);
  Plane3d::FromPoints(planes[3], eye, k3, k4);
  Plane3d::FromPoints(planes[4], k2, k4, k3);
  ComputePlaneCornerBits(planes, cornerBits);
  // Starting from the eye discards the caller's old values and gives ExpandBox3d a valid box to
  // grow.
  boxMin = eye;
  boxMax = eye;
  ExpandBox3d(boxMin, boxMax, k1);
  ExpandBox3d(boxMin, boxMax, k2);
  ExpandBox3d(boxMin, boxMax, k3);
  ExpandBox3d(boxMin, boxMax, k4);
}

int32_t ViewPyramid::TestBox(const ViewPyramid& pyramid, const vitrel::Vector3d& pyramidMin,
                             const vitrel::Vector3d& pyramidMax, const IntPoint3& boxMin, const IntPoint3& boxMax) {
  // The comparisons are strict, so boxes that only touch go on to the plane tests.
  if (pyramidMax.z < boxMin.z || pyramidMin.z > boxMax.z || pyramidMin.x > boxMax.x || pyramidMax.x < boxMin.x ||
      pyramidMin.y > boxMax.y || pyramidMax.y < boxMin.y) {
    return 0;
  }
  for (int32_t i = 0; i < kViewPyramidPlanes; ++i) {
    const Plane3d& p = pyramid.planes[i];
    const uint16_t bits = pyramid.cornerBits[i];
    // The corner farthest along the normal.
    const double x = (bits & kPlaneCornerNegativeX) != 0 ? boxMin.x : boxMax.x;
    const double y = (bits & kPlaneCornerNegativeY) != 0 ? boxMin.y : boxMax.y;
    const double z = (bits & kPlaneCornerNegativeZ) != 0 ? boxMin.z : boxMax.z;
    // If even this corner is behind the plane, the whole box is. In the pyramid above, the box
    // (40, 40, 90)-(50, 50, 100) gives (100 - 2 * 40 - 90) / sqrt(5), about -31, at planes[1] and
    // is rejected.
    if (p.d + p.nx * x + p.ny * y + p.nz * z < 0.0) return 0;
  }
  return 1;
}

}  // namespace maco
