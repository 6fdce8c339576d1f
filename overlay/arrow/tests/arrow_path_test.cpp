#include "overlay/arrow/arrow_path.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "overlay/core/map_base_overlay_item.h"

namespace veld {
namespace {

using vitrel::Vector3d;

std::vector<Vector3d> Path(std::initializer_list<std::pair<double, double>> xy) {
  std::vector<Vector3d> out;
  for (const auto& p : xy) out.emplace_back(p.first, p.second, 0.0);
  return out;
}

std::vector<ArrowIntPoint> IntPath(std::initializer_list<std::pair<int32_t, int32_t>> xy) {
  std::vector<ArrowIntPoint> out;
  for (const auto& p : xy) out.push_back({p.first, p.second, 0});
  return out;
}

void ExpectPath(const std::vector<Vector3d>& got, std::initializer_list<std::pair<double, double>> want) {
  ASSERT_EQ(got.size(), want.size());
  size_t i = 0;
  for (const auto& w : want) {
    EXPECT_DOUBLE_EQ(got[i].x, w.first) << "point " << i;
    EXPECT_DOUBLE_EQ(got[i].y, w.second) << "point " << i;
    ++i;
  }
}

TEST(ArrowPathTest, CopyDropsRepeatedGeographicPointsOnly) {
  const Coord3D<double> a{116.3, 39.9, 0.0};
  const Coord3D<double> nearA{116.3 + 5e-7, 39.9 - 5e-7, 8.0};  // z is not compared
  const Coord3D<double> b{116.4, 39.9, 0.0};
  const Coord3D<double> points[] = {a, a, nearA, b};
  std::vector<Coord3D<double>> out;
  for (OverlayCoordType type : {kOverlayCoordLonLat, kOverlayCoordLonLatAlt}) {
    CopyArrowPoints(points, 4, type, out);
    ASSERT_EQ(out.size(), 2u) << type;
    EXPECT_DOUBLE_EQ(out[1].x, b.x);
  }
  CopyArrowPoints(points, 4, kOverlayCoordWorld20, out);
  EXPECT_EQ(out.size(), 4u);
  CopyArrowPoints(nullptr, 4, kOverlayCoordLonLat, out);
  EXPECT_TRUE(out.empty());
  CopyArrowPoints(points, 0, kOverlayCoordLonLat, out);
  EXPECT_TRUE(out.empty());
}

TEST(ArrowPathTest, OffsetMovesTheLineSideways) {
  // A straight two-point path moves against its first segment's normal
  // (the normal of +x is -y).
  std::vector<Vector3d> straight = Path({{0, 0}, {1000, 0}});
  ASSERT_TRUE(OffsetArrowPath(1.0, straight, 10));
  ExpectPath(straight, {{0, 10}, {1000, 10}});

  // Gentle turns (|cos| > 0.99 at every point) leave the side at "false":
  // the start moves the same way as the straight path's.
  std::vector<Vector3d> gentle = Path({{0, 0}, {1000, 0}, {2000, 50}, {3000, 150}});
  ASSERT_TRUE(OffsetArrowPath(1.0, gentle, 10));
  ASSERT_GE(gentle.size(), 2u);
  EXPECT_DOUBLE_EQ(gentle.front().x, 0.0);
  EXPECT_DOUBLE_EQ(gentle.front().y, 10.0);

  // A right-angle turn toward +y is offset on the outside of the turn, with
  // a bevel at the corner.
  std::vector<Vector3d> corner = Path({{0, 0}, {1000, 0}, {1000, 1000}});
  ASSERT_TRUE(OffsetArrowPath(1.0, corner, 10));
  ExpectPath(corner, {{0, -10}, {1000, -10}, {1010, 0}, {1010, 1000}});

  // No offset, or no points: nothing happens.
  std::vector<Vector3d> same = Path({{0, 0}, {1000, 0}});
  EXPECT_FALSE(OffsetArrowPath(1.0, same, 0));
  ExpectPath(same, {{0, 0}, {1000, 0}});
  std::vector<Vector3d> none;
  EXPECT_FALSE(OffsetArrowPath(1.0, none, 10));
  EXPECT_FALSE(OffsetArrowPath(static_cast<IMapView*>(nullptr), same, 10));
}

TEST(ArrowPathTest, ThinningKeepsTheLastTwoPoints) {
  // The last two are kept even when they coincide; the first may go.
  std::vector<ArrowIntPoint> out;
  EXPECT_EQ(ThinArrowPoints(10, IntPath({{0, 0}, {3, 0}, {6, 0}, {6, 0}}), out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 6);
  EXPECT_EQ(out[1].x, 6);
  // Walking back, a point at the distance (in x or in y) from the last
  // kept one is kept; (0, 10) is within 10 of (4, 14) in both. Path order.
  EXPECT_EQ(ThinArrowPoints(10, IntPath({{0, 0}, {0, 10}, {4, 14}, {40, 14}, {50, 14}}), out), 4);
  EXPECT_EQ(out[0].y, 0);
  EXPECT_EQ(out[1].x, 4);
  EXPECT_EQ(out[2].x, 40);
  // Two points or fewer are copied.
  EXPECT_EQ(ThinArrowPoints(1000, IntPath({{0, 0}, {1, 1}}), out), 2);

  // The double form truncates before comparing and always keeps the keep
  // list's points.
  const std::vector<Vector3d> path = Path({{0.9, 0}, {3, 0}, {9.5, 0}, {20, 0}, {20, 0}});
  std::vector<Vector3d> thin;
  EXPECT_EQ(ThinArrowPoints(10, path.data(), 5, thin, {}), 3);
  ExpectPath(thin, {{9.5, 0}, {20, 0}, {20, 0}});
  EXPECT_EQ(ThinArrowPoints(10, path.data(), 5, thin, {Vector3d(3, 0, 0)}), 4);
  ExpectPath(thin, {{3, 0}, {9.5, 0}, {20, 0}, {20, 0}});
  EXPECT_EQ(ThinArrowPoints(10, nullptr, 5, thin, {}), 0);
}

TEST(ArrowPathTest, SpikesThatDoubleBackAreRemoved) {
  std::vector<ArrowIntPoint> points = IntPath({{0, 0}, {100, 0}, {200, 0}, {150, 0}, {300, 0}, {400, 0}});
  EXPECT_EQ(RemoveArrowSpikes(points, kArrowSharpTurnDegrees), 5);
  const int32_t xs[] = {0, 100, 200, 300, 400};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(points[i].x, xs[i]);
  // A turn short of 165 degrees stays.
  std::vector<ArrowIntPoint> bend = IntPath({{0, 0}, {100, 0}, {200, 0}, {100, 100}, {300, 0}, {400, 0}});
  EXPECT_EQ(RemoveArrowSpikes(bend, kArrowSharpTurnDegrees), 6);
  // Fewer than five points come back unchanged.
  std::vector<ArrowIntPoint> few = IntPath({{0, 0}, {100, 0}, {50, 0}, {200, 0}});
  EXPECT_EQ(RemoveArrowSpikes(few, kArrowSharpTurnDegrees), 4);
}

TEST(ArrowPathTest, CutStartsAtTheLastReversal) {
  std::vector<Vector3d> scratch;
  // A U whose last segment runs back along the first: with the bottom
  // thinned away, the arrow begins at the bottom of the U.
  const std::vector<Vector3d> u = Path({{0, 0}, {1000, 0}, {1000, 100}, {0, 100}});
  ASSERT_EQ(CutAtLastReversal(scratch, 200, u.data(), 4, kArrowSharpTurnDegrees), 2);
  EXPECT_DOUBLE_EQ(scratch[0].x, 1000.0);
  EXPECT_DOUBLE_EQ(scratch[0].y, 100.0);
  EXPECT_DOUBLE_EQ(scratch[1].x, 0.0);
  // Two reversals: the last one wins.
  const std::vector<Vector3d> zigzag = Path({{0, 0}, {1000, 0}, {0, 10}, {1000, 20}, {1000, 500}});
  ASSERT_EQ(CutAtLastReversal(scratch, 1, zigzag.data(), 5, kArrowSharpTurnDegrees), 3);
  EXPECT_DOUBLE_EQ(scratch[0].x, 0.0);
  EXPECT_DOUBLE_EQ(scratch[0].y, 10.0);
  // No reversal: the thinned path.
  const std::vector<Vector3d> l = Path({{0, 0}, {1000, 0}, {1000, 1000}});
  EXPECT_EQ(CutAtLastReversal(scratch, 1, l.data(), 3, kArrowSharpTurnDegrees), 3);
}

TEST(ArrowPathTest, ReversalTestComparesFirstAndLastSegments) {
  struct Case {
    std::vector<Vector3d> points;
    bool reversed;
  } cases[] = {
      {Path({{0, 0}, {100, 0}, {0, 10}}), true},      // back within 6 degrees
      {Path({{0, 0}, {100, 0}, {0, 40}}), false},     // back by 158 degrees only
      {Path({{0, 0}, {100, 0}, {100, 100}}), false},  // a right angle
      {Path({{0, 0}, {100, 0}}), false},              // too short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsArrowPathReversed(c.points.data(), static_cast<int32_t>(c.points.size()), kArrowSharpTurnDegrees),
              c.reversed)
        << c.points.size() << " points ending at " << c.points.back().x << "," << c.points.back().y;
  }
  EXPECT_FALSE(IsArrowPathReversed(nullptr, 3, kArrowSharpTurnDegrees));
}

TEST(ArrowPathTest, SmallFunctions) {
  const float east[2] = {1.0f, 0.0f};
  const float north[2] = {0.0f, 1.0f};
  const float west[2] = {-1.0f, 0.0f};
  float raw = 0.0f;
  EXPECT_NEAR(ArrowJoinFactor(east, east, 4.0f, &raw), 0.0f, 1e-6f);
  EXPECT_NEAR(ArrowJoinFactor(east, north, 4.0f, &raw), 1.0f, 1e-6f);
  EXPECT_NEAR(raw, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(ArrowJoinFactor(east, west, 4.0f, &raw), 4.0f);
  EXPECT_FLOAT_EQ(raw, 1.0f);
  EXPECT_FLOAT_EQ(ArrowJoinFactor(east, north, 0.5f, nullptr), 0.5f);

  struct {
    ArrowIntPoint to;
    float heading;
  } headings[] = {{{10, 0, 0}, 0.0f}, {{0, 10, 0}, 90.0f}, {{-10, 0, 0}, 180.0f}, {{0, -10, 0}, 270.0f}};
  for (const auto& h : headings) EXPECT_NEAR(ArrowSegmentHeading({0, 0, 0}, h.to), h.heading, 1e-4f);

  EXPECT_FLOAT_EQ(ClampedArcCos(NAN), static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(ClampedArcCos(-2.0f), static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(ClampedArcCos(-1.0f), static_cast<float>(M_PI));
  EXPECT_FLOAT_EQ(ClampedArcCos(1.5f), 0.0f);
  EXPECT_FLOAT_EQ(ClampedArcCos(0.0f), static_cast<float>(M_PI / 2));

  // No overlay, no view, no camera: no distance.
  MapBaseOverlayItem loose(0, false);
  EXPECT_DOUBLE_EQ(ArrowDistanceFromCamera(&loose, Vector3d(1, 2, 3)), 0.0);
  EXPECT_DOUBLE_EQ(ArrowDistanceFromCamera(nullptr, Vector3d(1, 2, 3)), 0.0);
}

}  // namespace
}  // namespace veld
