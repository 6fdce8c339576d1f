// Roof triangulation by ear clipping.
#include "map_base/core/util/earcut.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "map_base/core/util/tests/awkward_rings.h"
#include "map_base/core/util/tests/earcut_fixture_rings.h"

namespace maco {
namespace {

using EarcutRoof = Earcut<EarcutPoint3f, uint32_t>;

double EarcutRingArea(const std::vector<EarcutPoint3f>& ring) {
  double sum = 0.0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum += (static_cast<double>(ring[j].x) - ring[i].x) * (static_cast<double>(ring[j].y) + ring[i].y);
  }
  return fabs(sum) / 2.0;
}

// A star-shaped ring (simple by construction) around (cx, cy): n distinct
// sorted angles, radii between r0 and r1; clockwise when asked.
std::vector<EarcutPoint3f> EarcutStar(std::mt19937* rng, int n, float cx, float cy, float r0, float r1, bool cw) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> angles(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) angles[static_cast<size_t>(i)] = (i + 0.1 + 0.8 * unit(*rng)) * 2.0 * M_PI / n;
  std::vector<EarcutPoint3f> ring;
  for (int i = 0; i < n; ++i) {
    const double a = angles[static_cast<size_t>(cw ? n - 1 - i : i)];
    const double r = r0 + (r1 - r0) * unit(*rng);
    ring.push_back({static_cast<float>(cx + r * cos(a)), static_cast<float>(cy + r * sin(a)), 5.0f});
  }
  return ring;
}

struct EarcutCheck {
  double area = 0.0;
  double abs_area = 0.0;
  int positive = 0;
  int negative = 0;
};

EarcutCheck EarcutTriangles(const std::vector<const std::vector<EarcutPoint3f>*>& rings,
                            const std::vector<uint32_t>& idx) {
  std::vector<EarcutPoint3f> all;
  for (const auto* r : rings) all.insert(all.end(), r->begin(), r->end());
  EarcutCheck c;
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const EarcutPoint3f& a = all.at(idx[t]);
    const EarcutPoint3f& b = all.at(idx[t + 1]);
    const EarcutPoint3f& p = all.at(idx[t + 2]);
    const double s = ((static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
                      (static_cast<double>(p.x) - a.x) * (static_cast<double>(b.y) - a.y)) /
                     2.0;
    c.area += s;
    c.abs_area += fabs(s);
    if (s > 0) ++c.positive;
    if (s < 0) ++c.negative;
  }
  return c;
}

TEST(EarcutTest, SquareGivesTwoTriangles) {
  const std::vector<EarcutPoint3f> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EarcutRoof earcut;
  const EarcutPoint3f* rings[] = {square.data()};
  const uint32_t sizes[] = {4};
  std::vector<uint32_t> out;
  EXPECT_EQ(TriangulatePolygon(&earcut, rings, sizes, 1, &out), 2u);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_NEAR(EarcutTriangles({&square}, out).abs_area, 1.0, 1e-12);
}

TEST(EarcutTest, DegenerateRingsGiveNothingAndLeaveTheOutputAlone) {
  const std::vector<std::vector<EarcutPoint3f>> cases{
      {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}},
      {{0, 0, 0}, {1, 0, 0}},
      {{5, 5, 0}, {5, 5, 0}, {5, 5, 0}},
  };
  for (const auto& ring : cases) {
    EarcutRoof earcut;
    const EarcutPoint3f* rings[] = {ring.data()};
    const uint32_t sizes[] = {static_cast<uint32_t>(ring.size())};
    std::vector<uint32_t> out{7, 7, 7};
    EXPECT_EQ(TriangulatePolygon(&earcut, rings, sizes, 1, &out), 0u) << ring.size();
    EXPECT_EQ(out, (std::vector<uint32_t>{7, 7, 7}));
  }
  EarcutRoof earcut;
  earcut.Run(nullptr, nullptr, 0);
  EXPECT_TRUE(earcut.indices().empty());
}

// A point that is not finite, in the outer ring or in a hole, small or
// hashed, with a tolerance or exact: the run ends and triangulates nothing.
TEST(EarcutTest, RingsWithPointsNotFiniteGiveNothing) {
  const float bad[] = {NAN, INFINITY, -INFINITY};
  std::mt19937 rng(11);
  for (float value : bad) {
    for (int n : {12, 200}) {
      for (bool in_hole : {false, true}) {
        for (double epsilon : {kEarcutEpsilon, 0.0}) {
          auto outer = EarcutStar(&rng, n, 500, 500, 300, 400, false);
          auto hole = EarcutStar(&rng, 8, 500, 500, 20, 60, true);
          (in_hole ? hole : outer)[3].x = value;
          (in_hole ? hole : outer)[5].y = value;
          EarcutRoof earcut(epsilon);
          const EarcutPoint3f* rings[] = {outer.data(), hole.data()};
          const uint32_t sizes[] = {static_cast<uint32_t>(outer.size()), static_cast<uint32_t>(hole.size())};
          std::vector<uint32_t> out{7};
          EXPECT_EQ(TriangulatePolygon(&earcut, rings, sizes, 2, &out), 0u)
              << value << " n=" << n << " hole=" << in_hole << " eps=" << epsilon;
          EXPECT_EQ(out, std::vector<uint32_t>{7});
        }
      }
    }
  }
}

TEST(EarcutTest, NearDuplicatePointsCountAsOne) {
  const std::vector<EarcutPoint3f> ring{{0, 0, 0}, {1, 0, 0}, {1, 0.000000001f, 0}, {1, 1, 0}, {0, 1, 0}};
  EarcutRoof earcut;
  const EarcutPoint3f* rings[] = {ring.data()};
  const uint32_t sizes[] = {5};
  earcut.Run(rings, sizes, 1);
  EXPECT_EQ(earcut.indices().size(), 6u);
}

TEST(EarcutTest, HashingStartsAbove80Points) {
  std::mt19937 rng(7);
  for (int n : {80, 81}) {
    const auto ring = EarcutStar(&rng, n, 500, 500, 100, 400, false);
    EarcutRoof earcut;
    const EarcutPoint3f* rings[] = {ring.data()};
    const uint32_t sizes[] = {static_cast<uint32_t>(n)};
    earcut.Run(rings, sizes, 1);
    EXPECT_EQ(earcut.hashing(), n > 80) << n;
    EXPECT_EQ(earcut.indices().size(), static_cast<size_t>(3 * (n - 2))) << n;
  }
}

// Random simple polygons (star-shaped, both orientations, some with a hole
// inside the kernel, some above the hashing threshold): the triangles cover
// exactly the polygon's area and all turn the same way.
TEST(EarcutTest, RandomSimplePolygonsAreCoveredExactly) {
  const struct {
    uint32_t seed;
    int points;
    bool cw;
    int hole_points;
  } cases[] = {
      {1, 5, false, 0},  {2, 12, true, 0},    {3, 30, false, 0}, {4, 79, true, 0},   {5, 81, false, 0},
      {6, 200, true, 0}, {7, 1000, false, 0}, {8, 16, false, 6}, {9, 40, true, 12},  {10, 120, false, 24},
      {11, 7, true, 3},  {12, 500, true, 40}, {13, 3, false, 0}, {14, 64, false, 0}, {15, 90, true, 5},
  };
  for (const auto& c : cases) {
    std::mt19937 rng(c.seed);
    const auto outer = EarcutStar(&rng, c.points, 2048, 2048, 600, 1800, c.cw);
    std::vector<EarcutPoint3f> hole;
    if (c.hole_points > 0) hole = EarcutStar(&rng, c.hole_points, 2048, 2048, 100, 300, !c.cw);
    std::vector<const EarcutPoint3f*> rings{outer.data()};
    std::vector<uint32_t> sizes{static_cast<uint32_t>(outer.size())};
    std::vector<const std::vector<EarcutPoint3f>*> all{&outer};
    if (!hole.empty()) {
      rings.push_back(hole.data());
      sizes.push_back(static_cast<uint32_t>(hole.size()));
      all.push_back(&hole);
    }
    EarcutRoof earcut;
    std::vector<uint32_t> out;
    const uint32_t triangles =
        TriangulatePolygon(&earcut, rings.data(), sizes.data(), static_cast<uint32_t>(rings.size()), &out);
    ASSERT_GT(triangles, 0u) << c.seed;
    const double expected = EarcutRingArea(outer) - (hole.empty() ? 0.0 : EarcutRingArea(hole));
    const EarcutCheck check = EarcutTriangles(all, out);
    EXPECT_FALSE(earcut.exhausted()) << c.seed;
    EXPECT_NEAR(check.abs_area, expected, 1e-6 * expected) << c.seed;
    EXPECT_NEAR(fabs(check.area), expected, 1e-6 * expected) << c.seed;
    EXPECT_TRUE(check.positive == 0 || check.negative == 0)
        << c.seed << ": " << check.positive << " / " << check.negative;
  }
}

TEST(EarcutTest, SixteenBitFormsTriangulateToo) {
  const std::vector<EarcutPoint2f> l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  Earcut<EarcutPoint2f, uint16_t> earcut;
  const EarcutPoint2f* rings[] = {l.data()};
  const uint32_t sizes[] = {6};
  std::vector<uint16_t> out;
  EXPECT_EQ(TriangulatePolygon(&earcut, rings, sizes, 1, &out), 4u);
}

// The awkward polygons (collinear runs, holes touching the outer ring or
// each other, self-touching rings, spikes, repeated points), ring 0 outer
// and the others holes, in both point forms and index widths: the triangles
// cover the polygon's area once, all turn one way, and cover no point
// outside it.
// `epsilon` 0: exact arithmetic, for the polygons whose points touch exactly
// (those in quarter turns).
template <typename Point, typename Index>
void ExpectAwkwardPolygonsCovered(double epsilon = kEarcutEpsilon) {
  for (const ringtest::AwkwardPolygon& awkward : ringtest::AwkwardPolygonsTurned()) {
    if (epsilon == 0.0 && !awkward.exact) continue;
    SCOPED_TRACE(awkward.name);
    std::vector<std::vector<Point>> points;
    std::vector<ringtest::RingPoint> all;
    for (const ringtest::Ring& ring : awkward.rings) {
      points.emplace_back();
      for (const ringtest::RingPoint& p : ring) {
        Point point{};
        point.x = static_cast<float>(p.x);
        point.y = static_cast<float>(p.y);
        points.back().push_back(point);
        all.push_back({point.x, point.y});
      }
    }
    std::vector<const Point*> rings;
    std::vector<uint32_t> sizes;
    for (const auto& ring : points) {
      rings.push_back(ring.data());
      sizes.push_back(static_cast<uint32_t>(ring.size()));
    }
    Earcut<Point, Index> earcut(epsilon);
    std::vector<Index> out;
    ASSERT_GT(TriangulatePolygon(&earcut, rings.data(), sizes.data(), static_cast<uint32_t>(rings.size()), &out), 0u);
    std::vector<ringtest::RingPoint> corners;
    for (Index index : out) {
      ASSERT_LT(index, all.size());
      corners.push_back(all[index]);
    }
    const double area = ringtest::PolygonArea(awkward);
    const ringtest::Coverage coverage = ringtest::MeasureCoverage(awkward, corners);
    EXPECT_FALSE(earcut.exhausted());
    EXPECT_NEAR(coverage.area, area, 1e-6 * area);
    EXPECT_NEAR(fabs(coverage.signed_area), area, 1e-6 * area);
    EXPECT_EQ(coverage.inside_wrong, 0) << "of " << coverage.samples_inside;
    EXPECT_EQ(coverage.outside_covered, 0);
  }
}

TEST(EarcutTest, AwkwardPolygonsAreCoveredExactly) {
  ExpectAwkwardPolygonsCovered<EarcutPoint3f, uint32_t>();
  ExpectAwkwardPolygonsCovered<EarcutPoint2f, uint16_t>();
  ExpectAwkwardPolygonsCovered<EarcutPoint3f, uint16_t>(0.0);
}

// Rings as map data carries them (holes touching the outer ring or each
// other at a point, rings touching themselves, long collinear rivers, holes
// crossing themselves at a point), in every quarter turn, in both point
// forms and index widths: the triangles keep the polygon's area within 1 %,
// turn one way, and cover its inside once and nothing outside it.
template <typename Point, typename Index>
void ExpectMapPolygonsCovered() {
  constexpr double kAreaTolerance = 0.01;
  for (const ringtest::AwkwardPolygon& polygon : ringtest::QuarterTurns(ringtest::MapPolygons())) {
    SCOPED_TRACE(polygon.name);
    std::vector<std::vector<Point>> points;
    std::vector<ringtest::RingPoint> all;
    for (const ringtest::Ring& ring : polygon.rings) {
      points.emplace_back();
      for (const ringtest::RingPoint& p : ring) {
        Point point{};
        point.x = static_cast<float>(p.x);
        point.y = static_cast<float>(p.y);
        points.back().push_back(point);
        all.push_back({point.x, point.y});
      }
    }
    std::vector<const Point*> rings;
    std::vector<uint32_t> sizes;
    for (const auto& ring : points) {
      rings.push_back(ring.data());
      sizes.push_back(static_cast<uint32_t>(ring.size()));
    }
    Earcut<Point, Index> earcut;
    std::vector<Index> out;
    ASSERT_GT(TriangulatePolygon(&earcut, rings.data(), sizes.data(), static_cast<uint32_t>(rings.size()), &out), 0u);
    std::vector<ringtest::RingPoint> corners;
    for (Index index : out) {
      ASSERT_LT(index, all.size());
      corners.push_back(all[index]);
    }
    const double area = ringtest::PolygonArea(polygon);
    const ringtest::Coverage coverage = ringtest::MeasureCoverage(polygon, corners);
    EXPECT_FALSE(earcut.exhausted());
    EXPECT_NEAR(coverage.area, area, kAreaTolerance * area);
    EXPECT_NEAR(fabs(coverage.signed_area), area, kAreaTolerance * area);
    EXPECT_EQ(coverage.inside_wrong, 0) << "of " << coverage.samples_inside;
    EXPECT_EQ(coverage.outside_covered, 0);
  }
}

TEST(EarcutTest, MapPolygonsKeepTheirAreaInEveryQuarterTurn) {
  ExpectMapPolygonsCovered<EarcutPoint3f, uint32_t>();
  ExpectMapPolygonsCovered<EarcutPoint2f, uint16_t>();
  ExpectMapPolygonsCovered<EarcutPoint3f, uint16_t>();
}

// A fixture's rings turned by a multiple of 90 degrees (exactly: integer
// coordinates), each ring's repeated closing point kept.
std::vector<std::vector<EarcutPoint3f>> FixtureRings(const int16_t* points, const uint32_t* sizes, size_t count,
                                                     int quarterTurns) {
  std::vector<std::vector<EarcutPoint3f>> rings;
  size_t at = 0;
  for (size_t r = 0; r < count; ++r) {
    rings.emplace_back();
    for (uint32_t i = 0; i < sizes[r]; ++i, at += 2) {
      float x = points[at];
      float y = points[at + 1];
      for (int k = 0; k < quarterTurns; ++k) {
        const float t = x;
        x = -y;
        y = t;
      }
      rings.back().push_back({x, y, 0.0f});
    }
  }
  return rings;
}

// The crossing-hole fixture and the long water polygon of the earcut
// library's tests, in every quarter turn, with a tolerance and exact. Their
// rings cross (bad-hole's holes cross the outer ring and each other, the
// water's outer ring crosses itself), so no triangulation covers them
// exactly: the triangles' area may miss the rings' area (outer ring less
// holes) by at most 1 % more than earcut's own triangles miss it (earcut
// 3.3.0 under node, recorded here). A hole left out (bad-hole's first, for a
// closing point given twice) misses it by 29 %.
TEST(EarcutTest, LibraryFixturesKeepTheReferenceAreaInEveryQuarterTurn) {
  struct Fixture {
    const char* name;
    const int16_t* points;
    const uint32_t* sizes;
    size_t rings;
    // The area of earcut's triangles, by quarter turn (bad-hole: 42
    // triangles, water: 2,482, at 180 degrees 2,481).
    double reference[4];
  };
  const Fixture fixtures[] = {
      {"bad-hole",
       earcut_fixtures::kBadHolePoints,
       earcut_fixtures::kBadHoleRingSizes,
       sizeof(earcut_fixtures::kBadHoleRingSizes) / sizeof(uint32_t),
       {2182.0, 2199.0, 2199.0, 2199.0}},
      {"water",
       earcut_fixtures::kWaterPoints,
       earcut_fixtures::kWaterRingSizes,
       sizeof(earcut_fixtures::kWaterRingSizes) / sizeof(uint32_t),
       {1761979.5, 1761979.5, 1761979.5, 1761979.5}},
  };
  constexpr double kTolerance = 0.01;
  for (const Fixture& f : fixtures) {
    for (int turn = 0; turn < 4; ++turn) {
      for (double epsilon : {kEarcutEpsilon, 0.0}) {
        SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(90 * turn) + " degrees" +
                     (epsilon > 0.0 ? " with a tolerance" : " exact"));
        const auto rings = FixtureRings(f.points, f.sizes, f.rings, turn);
        std::vector<const EarcutPoint3f*> starts;
        std::vector<uint32_t> sizes;
        std::vector<const std::vector<EarcutPoint3f>*> all;
        double ringsArea = 0.0;
        for (size_t r = 0; r < rings.size(); ++r) {
          starts.push_back(rings[r].data());
          sizes.push_back(static_cast<uint32_t>(rings[r].size()));
          all.push_back(&rings[r]);
          ringsArea += (r == 0 ? 1.0 : -1.0) * EarcutRingArea(rings[r]);
        }
        EarcutRoof earcut(epsilon);
        std::vector<uint32_t> out;
        const uint32_t triangles =
            TriangulatePolygon(&earcut, starts.data(), sizes.data(), static_cast<uint32_t>(starts.size()), &out);
        EXPECT_FALSE(earcut.exhausted());
        const double area = EarcutTriangles(all, out).abs_area;
        const double referenceMiss = fabs(f.reference[turn] - ringsArea);
        EXPECT_LE(fabs(area - ringsArea), referenceMiss + kTolerance * ringsArea)
            << triangles << " triangles of " << area << " for rings of " << ringsArea << ", earcut's "
            << f.reference[turn];
      }
    }
  }
}

// Ear clipping stays bounded on rings made to defeat it, as decoders of
// outside bytes hand them over: eight rings of 256 points each (the indoor
// outlines' limit is 2,048), of one point repeated, of two points taken in
// turn, of a square walked round and round with holes running along its
// side, of spikes out of one centre, of points on a 3 x 3 or a 50 x 50
// grid, of a circle with holes on a small grid. Each run stays within the
// budget of n log n node visits (most would take a hundred times more, in
// seconds, without it) and answers whole triangles over the points given;
// the map's own rings never come near the budget (the tests above).
TEST(EarcutTest, HostileRingsStayWithinTheStepBudget) {
  constexpr uint32_t kRings = 8;
  constexpr uint32_t kPoints = 256;
  for (int family = 0; family < 7; ++family) {
    SCOPED_TRACE(family);
    std::mt19937 rng(static_cast<uint32_t>(family + 1));
    std::vector<std::vector<EarcutPoint3f>> rings(kRings);
    for (uint32_t r = 0; r < kRings; ++r) {
      for (uint32_t i = 0; i < kPoints; ++i) {
        const double a = i * 2.0 * M_PI / kPoints;
        float x = 0.0f;
        float y = 0.0f;
        switch (family) {
          case 1:
            x = static_cast<float>(i % 2);
            break;
          case 2:
            if (r == 0) {
              x = i % 4 == 1 || i % 4 == 2 ? 100.0f : 0.0f;
              y = i % 4 >= 2 ? 100.0f : 0.0f;
            } else {
              x = i % 2 != 0 ? 100.0f : 0.0f;
            }
            break;
          case 3:
            if (i % 2 != 0) {
              x = static_cast<float>(100 * cos(a));
              y = static_cast<float>(100 * sin(a));
            }
            break;
          case 4:
            x = static_cast<float>(rng() % 3);
            y = static_cast<float>(rng() % 3);
            break;
          case 5:
            x = static_cast<float>(rng() % 50);
            y = static_cast<float>(rng() % 50);
            break;
          case 6:
            x = r == 0 ? static_cast<float>(1000 * cos(a)) : static_cast<float>(rng() % 3 + 10 * r);
            y = r == 0 ? static_cast<float>(1000 * sin(a)) : static_cast<float>(rng() % 3);
            break;
          default:
            break;
        }
        rings[r].push_back({x, y, 0.0f});
      }
    }
    std::vector<const EarcutPoint3f*> starts;
    std::vector<uint32_t> sizes;
    for (const auto& ring : rings) {
      starts.push_back(ring.data());
      sizes.push_back(kPoints);
    }
    EarcutRoof earcut(family % 2 == 0 ? kEarcutEpsilon : 0.0);
    earcut.Run(starts.data(), sizes.data(), kRings);
    // (A search counts a ring's points at once: the last count may pass
    // the budget by up to the points there are.)
    EXPECT_LE(earcut.steps(), EarcutStepBudget(kRings * kPoints) + kRings * kPoints);
    EXPECT_EQ(earcut.indices().size() % 3, 0u);
    for (uint32_t index : earcut.indices()) ASSERT_LT(index, kRings * kPoints);
  }
  // The budget grows as n log n.
  EXPECT_EQ(EarcutStepBudget(1024), kEarcutStepsPerPoint * (1025 * 10 + 1));
  EXPECT_LT(EarcutStepBudget(16384), 5 * EarcutStepBudget(4096));
}

// Turns of float points that doubles cannot decide: points far apart in
// magnitude on the line y = 3x, and the small one moved off the line by one
// float step (the differences round in doubles, and the turn they give is
// 0). The exact turn is 0 on the line, and otherwise keeps its sign under a
// rotation of the three and flips it under a swap.
TEST(EarcutTest, ExactTurnDecidesWhatDoublesCannot) {
  const float ax = ldexpf(1.0f, -20);
  const float b[2] = {ldexpf(1.0f, 40), 3 * ldexpf(1.0f, 40)};
  const float c[2] = {ldexpf(1.0f, 20), 3 * ldexpf(1.0f, 20)};
  const struct {
    float ay;
    int turn;
  } cases[] = {
      {3 * ax, 0},
      // Above the line through b and c, which runs towards smaller x: on
      // its right.
      {nextafterf(3 * ax, INFINITY), -1},
      {nextafterf(3 * ax, -INFINITY), 1},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(ExactTurn(ax, t.ay, b[0], b[1], c[0], c[1]), t.turn) << t.ay;
    EXPECT_EQ(ExactTurn(b[0], b[1], c[0], c[1], ax, t.ay), t.turn) << t.ay;
    EXPECT_EQ(ExactTurn(b[0], b[1], ax, t.ay, c[0], c[1]), -t.turn) << t.ay;
  }
}

}  // namespace
}  // namespace maco
