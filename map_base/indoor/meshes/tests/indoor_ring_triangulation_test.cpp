// Roof triangles of indoor outlines over awkward rings: collinear runs,
// holes touching the outer ring or each other, self-touching rings, spikes
// and repeated points.
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "map_base/core/util/tests/awkward_rings.h"
#include "map_base/indoor/indoor_constants.h"

namespace {

using maco::ringtest::AwkwardPolygon;
using maco::ringtest::RingPoint;

// The polygon's rings in arrays of their own, `per` floats a point (ASan
// sees a read past any of them).
struct IndoorRings {
  std::vector<std::unique_ptr<float[]>> arrays;
  std::vector<const float*> pointers;
  std::vector<uint32_t> counts;
  std::vector<RingPoint> all;

  IndoorRings(const AwkwardPolygon& polygon, uint32_t per) {
    for (const maco::ringtest::Ring& ring : polygon.rings) {
      arrays.emplace_back(new float[ring.size() * per]);
      for (size_t i = 0; i < ring.size(); ++i) {
        float* p = arrays.back().get() + i * per;
        p[0] = static_cast<float>(ring[i].x);
        p[1] = static_cast<float>(ring[i].y);
        if (per == 3) p[2] = 2.5f;
        all.push_back({p[0], p[1]});
      }
      pointers.push_back(arrays.back().get());
      counts.push_back(static_cast<uint32_t>(ring.size()));
    }
  }

  maco::IndoorRingSet Set(uint16_t kind) const {
    maco::IndoorRingSet set;
    set.ring_count = static_cast<uint32_t>(counts.size());
    set.point_counts = counts.data();
    set.points = pointers.data();
    set.total_points = static_cast<uint32_t>(all.size());
    set.point_kind = kind;
    return set;
  }
};

// `tolerance`: of the area, as a fraction.
void ExpectCovered(const AwkwardPolygon& polygon, const std::vector<RingPoint>& corners, double tolerance = 1e-6) {
  const double area = maco::ringtest::PolygonArea(polygon);
  const maco::ringtest::Coverage coverage = maco::ringtest::MeasureCoverage(polygon, corners);
  EXPECT_NEAR(coverage.area, area, tolerance * area);
  EXPECT_NEAR(fabs(coverage.signed_area), area, tolerance * area);
  EXPECT_EQ(coverage.inside_wrong, 0) << "of " << coverage.samples_inside;
  EXPECT_EQ(coverage.outside_covered, 0);
}

// Rings as map data carries them (holes touching the outer ring or each
// other, rings touching themselves, collinear rivers, holes crossing
// themselves at a point) in every quarter turn, through the indoor entry in
// both point forms and the three-float entry: within 1 % of the area, the
// inside covered once and nothing outside.
TEST(IndoorRingTriangulationTest, MapRingsKeepTheirAreaInEveryQuarterTurn) {
  constexpr double kAreaTolerance = 0.01;
  for (const AwkwardPolygon& polygon : maco::ringtest::QuarterTurns(maco::ringtest::MapPolygons())) {
    SCOPED_TRACE(polygon.name);
    for (const uint16_t kind : {uint16_t{2}, maco::kIndoorPointKind3D}) {
      SCOPED_TRACE(kind);
      const IndoorRings rings(polygon, kind == maco::kIndoorPointKind3D ? 3 : 2);
      uint32_t triangles = 0;
      const std::unique_ptr<uint16_t[]> indexes = maco::TriangulateIndoorRings(rings.Set(kind), 0, &triangles);
      ASSERT_TRUE(indexes);
      std::vector<RingPoint> corners;
      for (uint32_t i = 0; i < triangles * 3; ++i) {
        ASSERT_LT(indexes[i], rings.all.size());
        corners.push_back(rings.all[indexes[i]]);
      }
      ExpectCovered(polygon, corners, kAreaTolerance);
    }
    const IndoorRings rings(polygon, 3);
    std::vector<uint16_t> out;
    ASSERT_TRUE(maco::TriangulateRings3f(rings.pointers.data(), rings.counts.data(),
                                         static_cast<uint32_t>(rings.counts.size()), &out));
    std::vector<RingPoint> corners;
    for (uint16_t index : out) {
      ASSERT_LT(index, rings.all.size());
      corners.push_back(rings.all[index]);
    }
    ExpectCovered(polygon, corners, kAreaTolerance);
  }
}

// Both point forms through the indoor parser's entry (with a vertex base),
// and the general three-float entry the mesh accumulator uses: the roof
// covers the polygon once and nothing outside it.
TEST(IndoorRingTriangulationTest, AwkwardRingsAreCoveredExactly) {
  constexpr uint32_t kBase = 9;
  for (const AwkwardPolygon& polygon : maco::ringtest::AwkwardPolygonsTurned()) {
    SCOPED_TRACE(polygon.name);
    for (const uint16_t kind : {uint16_t{2}, maco::kIndoorPointKind3D}) {
      SCOPED_TRACE(kind);
      const IndoorRings rings(polygon, kind == maco::kIndoorPointKind3D ? 3 : 2);
      uint32_t triangles = 0;
      const std::unique_ptr<uint16_t[]> indexes = maco::TriangulateIndoorRings(rings.Set(kind), kBase, &triangles);
      ASSERT_TRUE(indexes);
      std::vector<RingPoint> corners;
      for (uint32_t i = 0; i < triangles * 3; ++i) {
        ASSERT_GE(indexes[i], kBase);
        ASSERT_LT(indexes[i] - kBase, rings.all.size());
        corners.push_back(rings.all[indexes[i] - kBase]);
      }
      ExpectCovered(polygon, corners);
    }
    const IndoorRings rings(polygon, 3);
    std::vector<uint16_t> out;
    ASSERT_TRUE(maco::TriangulateRings3f(rings.pointers.data(), rings.counts.data(),
                                         static_cast<uint32_t>(rings.counts.size()), &out));
    std::vector<RingPoint> corners;
    for (uint16_t index : out) {
      ASSERT_LT(index, rings.all.size());
      corners.push_back(rings.all[index]);
    }
    ExpectCovered(polygon, corners);
  }
}

}  // namespace
