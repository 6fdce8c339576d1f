// Roof triangles of an indoor outline (an outer ring and its holes): a
// triangle fan or ear clipping, both into 16-bit indexes with the caller's
// vertex base added.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace maco {

// The rings of an indoor outline as the indoor source carries them. The
// arrays are borrowed; every length comes from outside and is checked
// before any point is read.
struct IndoorRingSet {
  uint32_t ring_count = 0;
  // Point count of each ring (ring_count entries).
  const uint32_t* point_counts = nullptr;
  // Points of each ring (ring_count pointers), three floats per point when
  // the kind is kIndoorPointKind3D, else two.
  const float* const* points = nullptr;
  uint32_t total_points = 0;
  uint16_t point_kind = 0;

  // True when the arrays are there for every ring and the ring counts add up
  // to the total point count (the triangulations and the wall builders read
  // exactly that many points).
  bool IsConsistent() const;
  // More than one ring with points: the outline has holes, which a
  // triangle fan over its points would cover.
  bool HasHoles() const;
  // The points of all rings one after another as (x, y, z) triples (z 0 for
  // two-float points); empty when the set is not consistent.
  std::vector<float> ConcatenatedPoints() const;
};

// Adds `base` to each of `count` indexes. Nothing for a null array or a base
// of 0 or below (true). False, leaving every index as it was, when some
// index plus the base exceeds 16 bits.
bool RebaseIndexes(uint16_t* indexes, uint32_t count, int32_t base);

// Triangle fan over the total point count n: triangle i = (a, a + i + 2,
// a + i + 1) for i = 0 .. n - 3 (right for one convex ring only; an outline
// with holes goes through TriangulateIndoorRings). Null (count 0) below 3 points, for an
// inconsistent set (the mesh built over the fan reads n points), or when
// a + n - 1 does not fit a 16-bit index.
std::unique_ptr<uint16_t[]> TriangulateIndoorFan(const IndoorRingSet& rings, uint32_t base, uint32_t* triangle_count);

// Ear clipping of the rings (the first ring outer, the others holes), each
// index plus a. Null (count 0) below 3 points, for an inconsistent set, when
// the clipping yields no whole triangles, or when an index plus the base
// does not fit 16 bits.
std::unique_ptr<uint16_t[]> TriangulateIndoorRings(const IndoorRingSet& rings, uint32_t base, uint32_t* triangle_count);

// The ear clipping of three-float rings into 16-bit indexes without a base
// (the general triangulation of polygon parts too). False, with `out`
// empty, when no whole triangle results.
bool TriangulateRings3f(const float* const* rings, const uint32_t* sizes, uint32_t ring_count,
                        std::vector<uint16_t>* out);

}  // namespace maco
