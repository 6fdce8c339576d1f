// Offsets in frames, spans of boundary lines, thinning and measuring, cap
// triangulation and texture coordinates, the point sort and the k-d tree.
#include "map_lane/render/lane_geometry_helpers.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "map_lane/render/lane_kd_tree.h"

namespace lane {
namespace {

using veld::lnds::LaneCodedValue;
using veld::lnds::LaneFloat2;
using veld::lnds::LaneGeometry;
using veld::lnds::LaneVec3d;

void ExpectPoint(const LaneVec3f& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

LaneSweepFrame Frame() {
  // The side already carries a miter of 2.
  return {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30}};
}

TEST(LaneGeometryHelpers, PlaceOffsetByMode) {
  struct Case {
    float mode;
    LaneVec3f expected;
  };
  // The offset (1, 2, 3) gives 2 along the side, whose length is 2, 2 forward and 3 up from the
  // anchor (10, 20, 30). Modes 0, 1 and 2 use one axis each, mode 4 uses side and up, and modes 3
  // and 7 use all three.
  const Case cases[] = {
      {0.0f, {12, 20, 30}}, {1.0f, {10, 22, 30}}, {2.0f, {10, 20, 33}},
      {4.0f, {12, 20, 33}}, {3.0f, {12, 22, 33}}, {4.9f, {12, 20, 33}},  // truncated to 4
      {7.0f, {12, 22, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const LaneVec3f p = LaneTool::PlaceOffset({1.0f, 2.0f, 3.0f, c.mode}, Frame());
    ExpectPoint(p, c.expected.x, c.expected.y, c.expected.z);
    const LaneVec3f d = LaneTool::PlaceOffsetD({1.0, 2.0, 3.0, c.mode}, Frame());
    ExpectPoint(d, c.expected.x, c.expected.y, c.expected.z);
  }
  // Double precision before the rounding: a far anchor keeps a small offset.
  LaneSweepFrame far = Frame();
  far.anchor = {1e7, 0, 0};
  EXPECT_EQ(LaneTool::PlaceOffsetD({0.25, 0, 0, 0}, far).x, static_cast<float>(1e7 + 0.5));
}

// Copies the float's bit pattern into an integer without converting its value. memcpy avoids
// reading a float through an integer pointer, which the language leaves undefined.
uint32_t Bits(float f) {
  uint32_t b = 0;
  memcpy(&b, &f, sizeof(b));
  return b;
}
// Both indexes share one word, the start in the low 16 bits and the end in the high 16, so neither
// may exceed 65535.
LaneCodedValue Indexes(uint32_t start, uint32_t end) { return {kLaneSpanIndexes, start | (end << 16), 0}; }
// The fractions fill the two integer fields as raw float bits.
LaneCodedValue Fractions(float start, float end) { return {kLaneSpanFractions, Bits(start), Bits(end)}; }

TEST(LaneGeometryHelpers, ExtractSpan) {
  std::vector<LaneVec3d> five = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  std::vector<LaneVec3d> two = {{0, 0, 0}, {0, 5, 1}};
  std::vector<LaneVec3d> three = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  // The last segment is only 0.005 long, so the line's end falls within 0.01 of the point before
  // it.
  std::vector<LaneVec3d> shortEnd = {{0, 0, 0}, {10, 0, 0}, {10.005, 0, 0}};
  const auto line = [](std::vector<LaneVec3d>& p) { return LaneGeometry{static_cast<uint16_t>(p.size()), p.data()}; };
  struct Case {
    const char* name;
    LaneGeometry geometry;
    LaneCodedValue span;
    std::vector<float> xs;  // the x of each point (y of the two-point line)
  };
  const std::vector<Case> cases = {
      {"index span of one point", line(five), Indexes(3, 3), {}},
      {"index span of both points", line(two), Indexes(0, 1), {0, 5}},
      {"index span inside", line(five), Indexes(1, 3), {1, 2, 3}},
      {"index end past the line", line(five), Indexes(2, 5), {}},
      {"index span backwards", line(five), Indexes(3, 1), {}},
      {"whole line by length", line(three), Fractions(0, 1), {0, 10, 20}},
      {"middle by length", line(three), Fractions(0.25f, 0.75f), {5, 10, 15}},
      {"second half by length", line(three), Fractions(0.5f, 1.0f), {10, 20}},
      {"inside one segment", line(three), Fractions(0.1f, 0.2f), {2, 4}},
      {"end within 0.01 of the last segment's start", line(shortEnd), Fractions(0, 1), {0, 10}},
      {"empty length span", line(three), Fractions(0.5f, 0.5f), {}},
      {"other codes", line(three), {4, 0, 0}, {}},
      {"no points", LaneGeometry{3, nullptr}, Indexes(0, 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LaneVec3f> out = LaneTool::ExtractSpan(c.geometry, c.span);
    ASSERT_EQ(out.size(), c.xs.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // The two-point line runs along y with every x at 0, so comparing x would prove nothing. It
      // is recognised by its point array.
      EXPECT_NEAR(c.geometry.points == two.data() ? out[i].y : out[i].x, c.xs[i], 1e-4) << i;
    }
  }
}

TEST(LaneGeometryHelpers, ThinReverseAndMeasure) {
  struct Case {
    std::vector<LaneVec3f> in;
    double distance;
    std::vector<float> xs;
  };
  // Distances are measured from the last point kept: with 0.2, the point at 0.6 is dropped for
  // being 0.1 from 0.5, and 2 stays. The line's two ends survive in every case, and a single point
  // is left alone.
  const std::vector<Case> cases = {
      {{{0, 0, 0}, {0.005f, 0, 0}, {1, 0, 0}}, 0.01, {0, 1}},
      {{{0, 0, 0}, {0.5f, 0, 0}, {0.6f, 0, 0}, {2, 0, 0}}, 0.2, {0, 0.5f, 2}},
      // The last survivor gives way to the line's last point.
      {{{0, 0, 0}, {1, 0, 0}, {1.05f, 0, 0}}, 0.1, {0, 1.05f}},
      // Only the first stays: first and last.
      {{{0, 0, 0}, {0.001f, 0, 0}, {0.002f, 0, 0}}, 0.01, {0, 0.002f}},
      {{{3, 0, 0}}, 0.01, {3}},
  };
  for (const Case& c : cases) {
    std::vector<LaneVec3f> points = c.in;
    LaneTool::ThinPoints(points, c.distance);
    ASSERT_EQ(points.size(), c.xs.size()) << c.distance;
    for (size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(points[i].x, c.xs[i]);
  }

  std::vector<LaneVec3f> line = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 0}};
  // The segments are 5 (a 3-4-5 triangle), 12 (straight up) and 13 (a 5-12-13 triangle).
  EXPECT_DOUBLE_EQ(LaneTool::PolylineLength(line, 0, 3), 5.0 + 12.0 + 13.0);
  EXPECT_DOUBLE_EQ(LaneTool::PolylineLength(line, 1, 2), 12.0);
  // An end beyond the line is clipped to the last point, 12 + 13 = 25, while a negative start
  // gives 0.
  EXPECT_DOUBLE_EQ(LaneTool::PolylineLength(line, 1, 99), 25.0);
  EXPECT_DOUBLE_EQ(LaneTool::PolylineLength(line, -1, 3), 0.0);
  EXPECT_DOUBLE_EQ(LaneTool::PolylineLength({{1, 1, 1}}, 0, 1), 0.0);

  // The range is half open: points 1 and 2 change places, and points 0 and 3 stay.
  LaneTool::ReversePoints(line.data() + 1, line.data() + 3);
  ExpectPoint(line[1], 3, 4, 12);
  ExpectPoint(line[2], 3, 4, 0);
  ExpectPoint(line[0], 0, 0, 0);
}

TEST(LaneGeometryHelpers, TriangulatePolygonInTheFramesSideUpPlane) {
  // An upright frame: across along x, up along z.
  const LaneSweepFrame upright{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 7, 0}};
  std::vector<LaneVec3f> points;
  std::vector<uint32_t> indexes;
  // Each pair is an offset across and up from the anchor: (2, 1) lands at (5 + 2, 7, 0 + 1). The
  // forward axis is not used, so every y stays 7. Four corners give two triangles.
  LaneTool::TriangulatePolygon(points, indexes, upright, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(indexes.size(), 6u);
  for (const LaneVec3f& p : points) EXPECT_EQ(p.y, 7.0f);
  ExpectPoint(points[2], 7, 7, 1);
  for (uint32_t i : indexes) EXPECT_LT(i, points.size());

  // A concave L keeps its notch open: four triangles of total area 3.
  LaneTool::TriangulatePolygon(points, indexes, upright, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  ASSERT_EQ(indexes.size(), 12u);
  double area = 0.0;
  for (size_t t = 0; t < indexes.size(); t += 3) {
    const LaneVec3f& a = points[indexes[t]];
    const LaneVec3f& b = points[indexes[t + 1]];
    const LaneVec3f& c = points[indexes[t + 2]];
    // All points share one y, so the area is computed in x and z. Taking absolute values ignores
    // the winding and keeps triangles from cancelling out, so one that covered the notch would
    // raise the sum above 3.
    area += fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)) * 0.5;
  }
  EXPECT_NEAR(area, 3.0, 1e-6);

  // The outputs still hold the L. An outline with too few points must clear them instead of
  // leaving old triangles behind.
  LaneTool::TriangulatePolygon(points, indexes, upright, {{1, 1}});
  EXPECT_TRUE(points.empty());
  EXPECT_TRUE(indexes.empty());
}

TEST(LaneGeometryHelpers, CapTextureCoordinates) {
  std::vector<std::array<float, 4>> uv;
  // Returns the lowest z and spreads v over the height range: z = 3 between 2 and 4 gives (3 - 2)
  // / (4 - 2) = 0.5. The u is the same constant for each point.
  EXPECT_EQ(LaneTool::CapTextureCoords({{0, 0, 2}, {1, 0, 4}, {2, 0, 3}}, uv), 2.0f);
  ASSERT_EQ(uv.size(), 3u);
  EXPECT_EQ(uv[0][0], kLaneCapTextureU);
  EXPECT_EQ(uv[0][1], 0.0f);
  EXPECT_EQ(uv[1][1], 1.0f);
  EXPECT_EQ(uv[2][1], 0.5f);
  EXPECT_EQ(uv[2][2], 1.0f);
  EXPECT_EQ(uv[2][3], 0.0f);
  // A flat cap gets the middle, not a division by zero.
  EXPECT_EQ(LaneTool::CapTextureCoords({{0, 0, 5}, {1, 0, 5}}, uv), 5.0f);
  EXPECT_EQ(uv[1][1], kLaneCapFlatV);
}

TEST(LaneGeometryHelpers, SortPointsDescending) {
  // The order is by x, then y, then z, each descending. The three points with x = 1 need the later
  // keys: ids 1 and 3 tie on y = 5 as well, and z = 2 puts 3 first. The id plays no part.
  std::vector<LaneKdItem> items = {{1, 2, 3, 0}, {1, 5, 0, 1}, {4, 0, 0, 2}, {1, 5, 2, 3}, {-1, 9, 9, 4}};
  LaneTool::SortPoints(items.data(), items.data() + items.size());
  std::vector<uint32_t> ids;
  for (const LaneKdItem& item : items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 1, 0, 4}));
}

TEST(LaneKdTree, SplitsXThenYAndBoxesItsSubtrees) {
  LaneKdTree tree(2);
  EXPECT_EQ(tree.Build({}), nullptr);
  // Sorted by x the items are 2, 4, 5, 7, 8, 9. With an even count the lower median is taken, so 5
  // becomes the root, with two items to its left and three to its right.
  const std::vector<LaneKdItem> items = {{2, 3, 0, 1}, {5, 4, 0, 2}, {9, 6, 0, 3},
                                         {4, 7, 0, 4}, {8, 1, 0, 5}, {7, 2, 0, 6}};
  const LaneKdNode* root = tree.Build(items);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->item.id, 2u);  // the median in x
  const LaneKdNode* left = tree.Node(root->left);
  const LaneKdNode* right = tree.Node(root->right);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->item.id, 1u);   // (2, 3) below (4, 7) in y
  EXPECT_EQ(right->item.id, 6u);  // (7, 2): the median in y of 1, 2, 6
  // A node's box covers its whole subtree, itself included: at the root x runs from 2 to 9 and y
  // from 1 to 7.
  EXPECT_EQ(root->lower[0], 2.0);
  EXPECT_EQ(root->lower[1], 1.0);
  EXPECT_EQ(root->upper[0], 9.0);
  EXPECT_EQ(root->upper[1], 7.0);
  EXPECT_EQ(root->lower[2], DBL_MAX);  // beyond k: untouched
  // The right subtree holds only items 3, 5 and 6, so its y range shrinks to 1 to 6.
  EXPECT_EQ(right->lower[1], 1.0);
  EXPECT_EQ(right->upper[1], 6.0);

  // Item 3 at (9, 6) is about 0.22 away, inside the radius of 1.0 but outside the 0.1 used next.
  // Had z counted, the 100 would have ruled it out.
  const LaneKdItem* near = tree.Nearest(8.9f, 5.8f, 100.0f, 1.0);  // z is not a dimension
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->id, 3u);
  EXPECT_EQ(tree.Nearest(8.9f, 5.8f, 0.0f, 0.1), nullptr);
  // A search that finds nothing is counted too, and building the tree again resets the count.
  EXPECT_EQ(tree.SearchCount(), 2u);
  tree.Build(items);
  EXPECT_EQ(tree.SearchCount(), 0u);
}

TEST(LaneKdTree, NearestMatchesAFullScan) {
  // The fixed seed makes the generator repeat the same sequence, so a failing query can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  std::vector<LaneKdItem> items;
  for (uint32_t i = 0; i < 300; ++i) items.push_back({coordinate(random), coordinate(random), coordinate(random), i});
  LaneKdTree tree(3);
  tree.Build(items);
  for (int q = 0; q < 100; ++q) {
    const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
    // The scan compares squared distances and starts from the squared radius, so an item must be
    // strictly closer than 8 to be accepted.
    double best = 8.0 * 8.0;
    // The signed 64-bit type leaves room for -1 as "none" beside every 32-bit id.
    int64_t want = -1;
    for (const LaneKdItem& item : items) {
      const double d = (item.x - x) * (item.x - x) + (item.y - y) * (item.y - y) + (item.z - z) * (item.z - z);
      if (d < best) {
        best = d;
        want = item.id;
      }
    }
    // With 300 points in a cube of side 100, a sphere of radius 8 holds about 0.64 points on
    // average, so both outcomes, a hit and an empty result, are likely to occur among the 100
    // queries.
    const LaneKdItem* got = tree.Nearest(x, y, z, 8.0);
    if (want < 0) {
      EXPECT_EQ(got, nullptr) << q;
    } else {
      ASSERT_NE(got, nullptr) << q;
      EXPECT_EQ(got->id, static_cast<uint32_t>(want)) << q;
    }
  }
}

}  // namespace
}  // namespace lane
