// The triangulators' coverage check (awkward_rings.h): the row and column
// lists it tests against give the same counts as testing every sample
// against every edge and triangle, on true triangulations and on ones with
// faults planted in them.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "map_base/core/util/earcut.h"
#include "map_base/core/util/tests/awkward_rings.h"

namespace maco {
namespace {

// The polygon's triangles by ear clipping, as corner points.
std::vector<ringtest::RingPoint> EarcutCorners(const ringtest::AwkwardPolygon& polygon) {
  std::vector<std::vector<EarcutPoint3f>> points;
  std::vector<ringtest::RingPoint> all;
  for (const ringtest::Ring& ring : polygon.rings) {
    points.emplace_back();
    for (const ringtest::RingPoint& p : ring) {
      const EarcutPoint3f point{static_cast<float>(p.x), static_cast<float>(p.y), 0.0f};
      points.back().push_back(point);
      all.push_back({point.x, point.y});
    }
  }
  std::vector<const EarcutPoint3f*> rings;
  std::vector<uint32_t> sizes;
  for (const auto& ring : points) {
    rings.push_back(ring.data());
    sizes.push_back(static_cast<uint32_t>(ring.size()));
  }
  Earcut<EarcutPoint3f, uint32_t> earcut;
  std::vector<uint32_t> out;
  std::vector<ringtest::RingPoint> corners;
  if (TriangulatePolygon(&earcut, rings.data(), sizes.data(), static_cast<uint32_t>(rings.size()), &out) == 0) {
    return corners;
  }
  for (uint32_t index : out) corners.push_back(all[index]);
  return corners;
}

// The first corner of the triangle that holds the most samples of the
// check's grid.
size_t BusiestTriangle(const ringtest::AwkwardPolygon& polygon, const std::vector<ringtest::RingPoint>& corners) {
  const ringtest::CoverageGrid grid = ringtest::CoverageGridOf(polygon);
  size_t best = 0;
  int best_samples = -1;
  for (size_t t = 0; t + 2 < corners.size(); t += 3) {
    const ringtest::RingPoint& a = corners[t];
    const ringtest::RingPoint& b = corners[t + 1];
    const ringtest::RingPoint& d = corners[t + 2];
    int samples = 0;
    for (int i = 0; i < ringtest::kCoverageSamples; ++i) {
      const double x = grid.X(i);
      if (x < std::min({a.x, b.x, d.x}) || x > std::max({a.x, b.x, d.x})) continue;
      for (int j = 0; j < ringtest::kCoverageSamples; ++j) {
        samples += ringtest::StrictlyInside({x, grid.Y(j)}, a, b, d);
      }
    }
    if (samples > best_samples) best_samples = samples, best = t;
  }
  return best;
}

enum class Fault { kNone, kTriangleDropped, kTriangleTwice, kTriangleOverEverything, kCornerMoved };

std::vector<ringtest::RingPoint> Planted(const ringtest::AwkwardPolygon& polygon,
                                         std::vector<ringtest::RingPoint> corners, Fault fault) {
  const size_t busiest = BusiestTriangle(polygon, corners);
  const ringtest::CoverageGrid grid = ringtest::CoverageGridOf(polygon);
  switch (fault) {
    case Fault::kNone:
      break;
    case Fault::kTriangleDropped:
      corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(busiest),
                    corners.begin() + static_cast<std::ptrdiff_t>(busiest + 3));
      break;
    case Fault::kTriangleTwice:
      for (size_t k = 0; k < 3; ++k) corners.push_back(corners[busiest + k]);
      break;
    case Fault::kTriangleOverEverything: {
      const double w = grid.max_x - grid.min_x + 2, h = grid.max_y - grid.min_y + 2;
      corners.push_back({grid.min_x - 1, grid.min_y - 1});
      corners.push_back({grid.min_x - 1 + 2 * w, grid.min_y - 1});
      corners.push_back({grid.min_x - 1, grid.min_y - 1 + 2 * h});
      break;
    }
    case Fault::kCornerMoved:
      // The busiest triangle's first corner moved onto its second: the
      // triangle is still there but covers nothing.
      corners[busiest] = corners[busiest + 1];
      break;
  }
  return corners;
}

TEST(CoverageCheckTest, CountsAsTestingEverySampleAgainstEverythingAndFindsPlantedFaults) {
  std::vector<ringtest::AwkwardPolygon> polygons;
  const std::vector<ringtest::AwkwardPolygon> awkward = ringtest::AwkwardPolygonsTurned();
  for (size_t i = 0; i < awkward.size(); i += 41) polygons.push_back(awkward[i]);
  const std::vector<ringtest::AwkwardPolygon> map = ringtest::QuarterTurns(ringtest::MapPolygons());
  for (size_t i = 0; i < map.size(); i += 83) polygons.push_back(map[i]);
  ASSERT_GE(polygons.size(), 12u);
  for (const ringtest::AwkwardPolygon& polygon : polygons) {
    SCOPED_TRACE(polygon.name);
    const std::vector<ringtest::RingPoint> triangles = EarcutCorners(polygon);
    ASSERT_FALSE(triangles.empty());
    for (Fault fault : {Fault::kNone, Fault::kTriangleDropped, Fault::kTriangleTwice, Fault::kTriangleOverEverything,
                        Fault::kCornerMoved}) {
      SCOPED_TRACE(static_cast<int>(fault));
      const std::vector<ringtest::RingPoint> corners = Planted(polygon, triangles, fault);
      const ringtest::Coverage fast = ringtest::MeasureCoverage(polygon, corners);
      const ringtest::Coverage direct = ringtest::MeasureCoverageDirect(polygon, corners);
      EXPECT_EQ(fast.area, direct.area);
      EXPECT_EQ(fast.signed_area, direct.signed_area);
      EXPECT_EQ(fast.triangles, direct.triangles);
      EXPECT_EQ(fast.samples_inside, direct.samples_inside);
      EXPECT_EQ(fast.inside_wrong, direct.inside_wrong);
      EXPECT_EQ(fast.outside_covered, direct.outside_covered);
      EXPECT_GT(fast.samples_inside, 0);
      // A true triangulation passes; every planted fault is found by the
      // samples (the triangles dropped, doubled or moved are those that
      // hold the most samples).
      const bool found = fast.inside_wrong > 0 || fast.outside_covered > 0;
      EXPECT_EQ(found, fault != Fault::kNone);
    }
  }
}

}  // namespace
}  // namespace maco
