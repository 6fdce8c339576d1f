/*
 * Turns the rings of an outline into 16-bit triangle indexes, either as a fan around the first
 * point or by ear clipping. Both triangulations of a ring set run its consistency check before
 * reading a point, and both answer failure with null and a count of 0. Ear clipping works with
 * indexes that start at 0, and HandOut adds the vertex base at the end through RebaseIndexes,
 * while the fan writes the base straight into its triangles. The polygon parts of the mesh
 * accumulator use TriangulateRings3f and RebaseIndexes directly.
 */
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"

#include <string.h>

#include "map_base/core/util/earcut.h"
#include "map_base/indoor/indoor_constants.h"

namespace maco {

namespace {

// Hands `indexes` out as a new array with `base` added; null when a sum
// leaves 16 bits or there is no whole triangle.
std::unique_ptr<uint16_t[]> HandOut(std::vector<uint16_t>* indexes, uint32_t base, uint32_t* triangle_count) {
  *triangle_count = 0;
  const size_t count = indexes->size();
  // Capping the base here also keeps the cast to int32_t below from going negative, which
  // RebaseIndexes would take as nothing to add.
  if (count == 0 || count % kIndexesPerTriangle != 0 || base > kIndoorMaxIndex16) return nullptr;
  if (!RebaseIndexes(indexes->data(), static_cast<uint32_t>(count), static_cast<int32_t>(base))) return nullptr;
  std::unique_ptr<uint16_t[]> out(new uint16_t[count]);
  memcpy(out.get(), indexes->data(), count * sizeof(uint16_t));
  *triangle_count = static_cast<uint32_t>(count / kIndexesPerTriangle);
  return out;
}

// Point decides how the floats are read: each ring is reinterpreted in place, not converted, so
// the floats per point in the data must match the type.
template <typename Point>
bool RunEarcut(const float* const* rings, const uint32_t* sizes, uint32_t ring_count, std::vector<uint16_t>* out) {
  out->clear();
  std::vector<const Point*> points(ring_count);
  for (uint32_t r = 0; r < ring_count; ++r) points[r] = reinterpret_cast<const Point*>(rings[r]);
  Earcut<Point, uint16_t> earcut;
  return TriangulatePolygon(&earcut, points.data(), sizes, ring_count, out) > 0;
}

}  // namespace

bool RebaseIndexes(uint16_t* indexes, uint32_t count, int32_t base) {
  if (indexes == nullptr || base <= 0) return true;
  for (uint32_t i = 0; i < count; ++i) {
    // All sums are checked before the first write, so a failed call changes nothing. With base
    // 65530 an index of 5 still fits as 65535, while a 6 anywhere rejects the whole array.
    if (uint32_t{indexes[i]} + static_cast<uint32_t>(base) > kIndoorMaxIndex16) return false;
  }
  for (uint32_t i = 0; i < count; ++i) indexes[i] = static_cast<uint16_t>(indexes[i] + base);
  return true;
}

bool IndoorRingSet::IsConsistent() const {
  if (ring_count == 0) return total_points == 0;
  if (point_counts == nullptr || points == nullptr) return false;
  // Summed in 64 bits: two rings of 2^31 points would wrap to 0 in 32 bits and match a total of 0.
  uint64_t sum = 0;
  for (uint32_t r = 0; r < ring_count; ++r) {
    // An empty ring may have a null pointer, since no point of it is read.
    if (point_counts[r] > 0 && points[r] == nullptr) return false;
    sum += point_counts[r];
  }
  return sum == total_points;
}

bool IndoorRingSet::HasHoles() const {
  if (point_counts == nullptr) return false;
  uint32_t with_points = 0;
  for (uint32_t r = 0; r < ring_count; ++r) {
    if (point_counts[r] > 0) ++with_points;
  }
  return with_points > 1;
}

std::vector<float> IndoorRingSet::ConcatenatedPoints() const {
  std::vector<float> out;
  if (!IsConsistent()) return out;
  const bool three = point_kind == kIndoorPointKind3D;
  const uint32_t stride = three ? kIndoorFloatsPerPoint3D : kIndoorFloatsPerPoint2D;
  // Three floats are reserved even for 2D points, because each one gains a z of 0.
  out.reserve(static_cast<size_t>(total_points) * kIndoorFloatsPerPoint3D);
  for (uint32_t r = 0; r < ring_count; ++r) {
    const float* ring = points[r];
    for (uint32_t i = 0; i < point_counts[r]; ++i) {
      const float* p = ring + static_cast<size_t>(i) * stride;
      out.push_back(p[0]);
      out.push_back(p[1]);
      out.push_back(three ? p[2] : 0.0f);
    }
  }
  return out;
}

std::unique_ptr<uint16_t[]> TriangulateIndoorFan(const IndoorRingSet& rings, uint32_t base, uint32_t* triangle_count) {
  *triangle_count = 0;
  const uint32_t n = rings.total_points;
  // The fan reads no point, but the mesh built over it reads n of them.
  if (n < kIndexesPerTriangle || !rings.IsConsistent()) return nullptr;
  // The last index used is base + n - 1: with base 65533 three points fit, four do not.
  if (uint64_t{base} + n - 1 > kIndoorMaxIndex16) return nullptr;
  const uint32_t triangles = n - 2;
  std::unique_ptr<uint16_t[]> out(new uint16_t[static_cast<size_t>(triangles) * kIndexesPerTriangle]);
  // For n = 5 and base 10 this gives (10, 12, 11), (10, 13, 12), (10, 14, 13).
  for (uint32_t i = 0; i < triangles; ++i) {
    out[i * 3] = static_cast<uint16_t>(base);
    out[i * 3 + 1] = static_cast<uint16_t>(base + i + 2);
    out[i * 3 + 2] = static_cast<uint16_t>(base + i + 1);
  }
  *triangle_count = triangles;
  return out;
}

std::unique_ptr<uint16_t[]> TriangulateIndoorRings(const IndoorRingSet& rings, uint32_t base,
                                                   uint32_t* triangle_count) {
  *triangle_count = 0;
  if (rings.total_points < kIndexesPerTriangle || !rings.IsConsistent()) return nullptr;
  // Earcut numbers points ring after ring; indexes beyond 16 bits cannot be
  // handed out.
  if (rings.total_points > kIndoorMaxIndex16 + 1) return nullptr;
  std::vector<uint16_t> indexes;
  const bool ok = rings.point_kind == kIndoorPointKind3D
                      ? RunEarcut<EarcutPoint3f>(rings.points, rings.point_counts, rings.ring_count, &indexes)
                      : RunEarcut<EarcutPoint2f>(rings.points, rings.point_counts, rings.ring_count, &indexes);
  if (!ok) return nullptr;
  return HandOut(&indexes, base, triangle_count);
}

bool TriangulateRings3f(const float* const* rings, const uint32_t* sizes, uint32_t ring_count,
                        std::vector<uint16_t>* out) {
  // Only the outer pointers are checked here; the caller must make sure that ring r really holds
  // sizes[r] * 3 floats.
  if (rings == nullptr || sizes == nullptr || out == nullptr) return false;
  return RunEarcut<EarcutPoint3f>(rings, sizes, ring_count, out);
}

}  // namespace maco
