// The polygon triangulator and clipper: triangle counts and winding, the
// notch of a concave ring, and the rings a window cuts out of a subject.
#include "OrvoCommon/shape/gl_polygon_geometry.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace polygon_geometry_test {
namespace {

using P = PolygonPoint<double>;

double TriangleArea(const std::vector<P>& ring, const std::vector<uint32_t>& t, size_t i) {
  const P& a = ring[t[i]];
  const P& b = ring[t[i + 1]];
  const P& c = ring[t[i + 2]];
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Relative to the first point, so that rings far out keep their precision.
double RingArea(const std::vector<P>& ring) {
  double sum = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const P a = {ring[i].x - ring[0].x, ring[i].y - ring[0].y};
    const P b = {ring[(i + 1) % ring.size()].x - ring[0].x, ring[(i + 1) % ring.size()].y - ring[0].y};
    sum += a.x * b.y - b.x * a.y;
  }
  return 0.5 * sum;
}

bool Covered(const std::vector<P>& ring, const std::vector<uint32_t>& t, const P& p) {
  for (size_t i = 0; i < t.size(); i += 3) {
    const P* v[3] = {&ring[t[i]], &ring[t[i + 1]], &ring[t[i + 2]]};
    int positive = 0, negative = 0;
    for (int k = 0; k < 3; ++k) {
      const P& a = *v[k];
      const P& b = *v[(k + 1) % 3];
      const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      if (cross > 0) ++positive;
      if (cross < 0) ++negative;
    }
    if (positive == 0 || negative == 0) return true;
  }
  return false;
}

TEST(PolygonTriangulatorTest, ConvexRingsGiveNMinusTwoTrianglesOfOneWindingEitherWay) {
  for (int n : {3, 4, 7, 32}) {
    std::vector<P> ring;
    for (int i = 0; i < n; ++i) ring.push_back({100.0 * cos(2 * M_PI * i / n), 100.0 * sin(2 * M_PI * i / n)});
    std::vector<P> reversed(ring.rbegin(), ring.rend());
    PolygonTriangulator triangulator;
    const std::vector<uint32_t> forward = triangulator.Triangulate(ring.data(), ring.size());
    const std::vector<uint32_t> backward = triangulator.Triangulate(reversed.data(), reversed.size());
    ASSERT_EQ(forward.size(), static_cast<size_t>(3 * (n - 2))) << n;
    ASSERT_EQ(backward.size(), forward.size()) << n;
    double total = 0.0;
    for (size_t i = 0; i < forward.size(); i += 3) {
      EXPECT_LT(TriangleArea(ring, forward, i), 0.0) << n;
      EXPECT_LT(TriangleArea(reversed, backward, i), 0.0) << n;
      total += TriangleArea(ring, forward, i);
    }
    EXPECT_NEAR(fabs(total), fabs(RingArea(ring)), 1e-6) << n;
  }
  PolygonTriangulator triangulator;
  const P two[] = {{0, 0}, {1, 1}};
  EXPECT_TRUE(triangulator.Triangulate(two, 2).empty());
}

TEST(PolygonTriangulatorTest, TheNotchOfAnLStaysUncoveredAndDegenerateRingsStillCount) {
  const std::vector<P> l = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  PolygonTriangulator triangulator;
  const std::vector<uint32_t> t = triangulator.Triangulate(l.data(), l.size());
  ASSERT_EQ(t.size(), 12u);
  EXPECT_FALSE(Covered(l, t, {15, 15}));
  EXPECT_TRUE(Covered(l, t, {5, 15}));
  EXPECT_TRUE(Covered(l, t, {15, 5}));
  double total = 0.0;
  for (size_t i = 0; i < t.size(); i += 3) total += TriangleArea(l, t, i);
  EXPECT_NEAR(fabs(total), 300.0, 1e-9);

  // A repeated point and a collinear run: still n - 2 triangles.
  const std::vector<P> odd = {{0, 0}, {5, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(triangulator.Triangulate(odd.data(), odd.size()).size(), 12u);

  // The float variant of roofs.
  const PolygonPoint<float> roof[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  PolygonTriangulatorF floats;
  EXPECT_EQ(floats.Triangulate(roof, 4).size(), 6u);
}

// A comb of `teeth` teeth (1 wide, 10 high, gaps of 1) on a bar 2 high,
// counter-clockwise, offset by (x0, y0); `midpoints` puts a point in the
// middle of every edge and repeats every tooth's first corner.
std::vector<P> Comb(int teeth, double x0, double y0, bool midpoints) {
  std::vector<P> ring;
  auto add = [&](double x, double y) {
    if (midpoints && !ring.empty()) {
      const P& last = ring.back();
      ring.push_back({(last.x + x0 + x) / 2, (last.y + y0 + y) / 2});
    }
    ring.push_back({x0 + x, y0 + y});
  };
  add(0, 0);
  add(2.0 * teeth, 0);
  for (int t = teeth - 1; t >= 0; --t) {
    add(2.0 * t + 1, 2);
    if (midpoints) ring.push_back(ring.back());
    add(2.0 * t + 1, 12);
    add(2.0 * t, 12);
    add(2.0 * t, 2);
  }
  ring.pop_back();  // (0, 2) would be followed by (0, 0): a straight run
  return ring;
}

std::vector<P> Star(int corners) {
  std::vector<P> ring;
  for (int i = 0; i < corners; ++i) {
    const double r = i % 2 == 0 ? 1000.0 : 600.0;
    ring.push_back({r * cos(2 * M_PI * i / corners), r * sin(2 * M_PI * i / corners)});
  }
  return ring;
}

TEST(PolygonTriangulatorTest, LargeConcaveRingsAreCoveredOnceInOneWinding) {
  // Far out in world units (2^28) floats of the points themselves would be
  // 32 units apart; the teeth are 1 wide.
  const double far = 268435456.0;
  struct Case {
    const char* name;
    std::vector<P> ring;
    std::vector<P> inside;
    std::vector<P> outside;
  };
  const Case cases[] = {
      {"comb", Comb(400, 0, 0, false), {{0.5, 11}, {798.5, 11}, {400, 1}}, {{1.5, 11}, {797.5, 3}}},
      {"comb with straight runs and repeated points",
       Comb(400, 0, 0, true),
       {{0.5, 11}, {401, 1}},
       {{1.5, 11}, {797.5, 3}}},
      {"star", Star(3000), {{0, 0}, {999, 0}}, {{0, 1001}, {995 * cos(2 * M_PI / 3000), 995 * sin(2 * M_PI / 3000)}}},
      {"comb far out",
       Comb(50, far, far, false),
       {{far + 0.5, far + 11}, {far + 98.5, far + 11}},
       {{far + 1.5, far + 11}, {far + 97.5, far + 3}}},
  };
  PolygonTriangulator triangulator;
  for (const Case& c : cases) {
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<P> ring = pass == 0 ? c.ring : std::vector<P>(c.ring.rbegin(), c.ring.rend());
      const std::vector<uint32_t> t = triangulator.Triangulate(ring.data(), ring.size());
      ASSERT_EQ(t.size(), 3 * (ring.size() - 2)) << c.name << " " << pass;
      double total = 0.0;
      for (size_t i = 0; i < t.size(); i += 3) {
        ASSERT_LT(t[i], ring.size());
        const double area = TriangleArea(ring, t, i);
        EXPECT_LE(area, 0.0) << c.name << " " << pass << " " << i;
        total += area;
      }
      EXPECT_NEAR(-total, fabs(RingArea(ring)), 1e-9 * fabs(RingArea(ring))) << c.name << " " << pass;
      for (const P& p : c.inside) EXPECT_TRUE(Covered(ring, t, p)) << c.name << " " << pass << " " << p.x;
      for (const P& p : c.outside) EXPECT_FALSE(Covered(ring, t, p)) << c.name << " " << pass << " " << p.x;
    }
  }

  // A ring that crosses itself still gives one triangle per corner.
  const P bow[] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {-5, 5}};
  EXPECT_EQ(triangulator.Triangulate(bow, 5).size(), 9u);
  // Only straight runs: triangles of no area, one per corner.
  const P line[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {1, 1}};
  const std::vector<uint32_t> flat = triangulator.Triangulate(line, 5);
  ASSERT_EQ(flat.size(), 9u);
  for (uint32_t index : flat) EXPECT_LT(index, 5u);
  // A point that is not finite: still one triangle per corner, no crash.
  const P broken[] = {{0, 0}, {10, 0}, {NAN, 5}, {10, 10}, {0, 10}};
  EXPECT_EQ(triangulator.Triangulate(broken, 5).size(), 9u);
}

TEST(PolygonClipperTest, WindowsCutSubjectsIntoTheirInsideRings) {
  PolygonClipper clipper;
  const P window[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  clipper.SetWindow(window);
  std::vector<PolygonClipper::Ring> out;

  // The window inside the subject: its four corners.
  ASSERT_TRUE(clipper.Clip({{-10, -10}, {20, -10}, {20, 20}, {-10, 20}}, &out, 0.0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 4u);
  EXPECT_NEAR(fabs(RingArea(out[0])), 100.0, 1e-9);

  // The subject inside the window: unchanged.
  const PolygonClipper::Ring inner = {{2, 2}, {8, 2}, {5, 8}};
  ASSERT_TRUE(clipper.Clip(inner, &out, 0.0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 3u);

  // Disjoint: nothing; two points: false.
  ASSERT_TRUE(clipper.Clip({{20, 20}, {30, 20}, {30, 30}}, &out, 0.0));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(clipper.Clip({{1, 1}, {2, 2}}, &out, 0.0));

  // A U whose two arms come in through the bottom edge: two rings, in
  // either winding.
  PolygonClipper::Ring u = {{1, -5}, {9, -5}, {9, 5}, {7, 5}, {7, -2}, {3, -2}, {3, 5}, {1, 5}};
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(clipper.Clip(u, &out, 0.0));
    ASSERT_EQ(out.size(), 2u) << pass;
    for (const PolygonClipper::Ring& ring : out) EXPECT_NEAR(fabs(RingArea(ring)), 10.0, 1e-6) << pass;
    u = PolygonClipper::Ring(u.rbegin(), u.rend());
  }

  // A square overlapping one corner: the overlap only.
  ASSERT_TRUE(clipper.Clip({{5, 5}, {15, 5}, {15, 15}, {5, 15}}, &out, 0.0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(fabs(RingArea(out[0])), 25.0, 1e-6);
}

}  // namespace
}  // namespace polygon_geometry_test
