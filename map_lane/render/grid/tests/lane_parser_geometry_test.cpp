#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_lane/render/grid/lane_render_parser.h"

namespace lane {
namespace {

std::vector<LanePolygonPoint> Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(LaneParserGeometryTest, RectanglesTouchPolygonsInsideAcrossAndAroundThem) {
  const LaneIntRect rect{0, 0, 100, 100};
  struct Case {
    const char* what;
    std::vector<LanePolygonPoint> polygon;
    bool touches;
  } cases[] = {
      // No rectangle edge crosses it: its bounds lie inside.
      {"polygon inside the rectangle", Square(10, 10, 20, 20), true},
      // No polygon edge crosses the rectangle: its corners are inside.
      {"rectangle inside the polygon", Square(-50, -50, 150, 150), true},
      {"polygon across an edge", Square(90, 40, 120, 60), true},
      {"polygon sharing a corner only", Square(100, 100, 120, 120), true},
      {"polygon beside the rectangle", Square(110, 10, 130, 30), false},
      {"triangle whose bounds overlap but which stays clear", {{60, 200}, {200, 60}, {200, 200}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.touches, RectTouchesPolygon(rect, c.polygon.data(), static_cast<int32_t>(c.polygon.size()), nullptr))
        << c.what;
  }
  // Given bounds are used as they are; bounds that are no rectangle, or no
  // polygon at all, touch nothing.
  const std::vector<LanePolygonPoint> inside = Square(10, 10, 20, 20);
  const LaneBounds inverted{20, 20, 10, 10};
  EXPECT_FALSE(RectTouchesPolygon(rect, inside.data(), 4, &inverted));
  EXPECT_FALSE(RectTouchesPolygon(rect, nullptr, 0, nullptr));
}

TEST(LaneParserGeometryTest, RectRelationTellsContainmentBothWays) {
  const LaneIntRect rect{0, 0, 100, 100};
  EXPECT_EQ(kLaneRectHoldsBounds, RectRelation(rect, LaneBounds{0, 0, 100, 100}));  // borders included
  EXPECT_EQ(kLaneBoundsCoverRect, RectRelation(rect, LaneBounds{-1, -1, 101, 101}));
  EXPECT_EQ(kLaneRectApart, RectRelation(rect, LaneBounds{50, 50, 150, 150}));
}

TEST(LaneParserGeometryTest, SegmentsIntersectWhenTheyCrossTouchOrOverlap) {
  LanePolygonPoint out{-1, -1};
  // Crossing: the crossing point is written.
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, &out));
  EXPECT_DOUBLE_EQ(5.0, out.x);
  EXPECT_DOUBLE_EQ(5.0, out.y);
  // Collinear and overlapping: they intersect, no point is written.
  out = {-1, -1};
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 0}, {5, 0}, {15, 0}, &out));
  EXPECT_DOUBLE_EQ(-1.0, out.x);
  // One end on the other segment.
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {10, 0}, {5, 0}, {5, 8}, nullptr));
  // Boxes apart; boxes overlapping but both ends on one side.
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 0}, {11, 1}, {20, 5}, nullptr));
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {10, 10}, {6, 5}, {10, 8}, nullptr));
}

TEST(LaneParserGeometryTest, PointsInPolygonsByTheCrossingRuleAndTheBoundsPrefilter) {
  // A concave outline: the notch between x 4 and 6 above y 4 is outside.
  const std::vector<LanePolygonPoint> u = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
  const int32_t n = static_cast<int32_t>(u.size());
  EXPECT_TRUE(PointInPolygon(u.data(), n, {2, 8}, nullptr));
  EXPECT_TRUE(PointInPolygon(u.data(), n, {5, 2}, nullptr));
  EXPECT_FALSE(PointInPolygon(u.data(), n, {5, 8}, nullptr));
  EXPECT_FALSE(PointInPolygon(u.data(), n, {12, 5}, nullptr));
  // With bounds the point must lie in them first.
  const LaneBounds elsewhere{20, 20, 30, 30};
  EXPECT_FALSE(PointInPolygon(u.data(), n, {2, 8}, &elsewhere));
  EXPECT_TRUE(PointInRect(LaneBounds{0, 0, 10, 10}, {10, 0}, 0.0));
  EXPECT_FALSE(PointInRect(LaneBounds{0, 0, 10, 10}, {11, 0}, 0.5));
  EXPECT_TRUE(PointInRect(LaneBounds{0, 0, 10, 10}, {11, 0}, 1.0));
}

TEST(LaneParserGeometryTest, BoundsUnionColourAndTriples) {
  LaneBounds box{0, 0, 10, 10};
  UnionBounds(&box, LaneBounds{-5, 2, 4, 20});
  EXPECT_EQ(-5.0, box.minX);
  EXPECT_EQ(0.0, box.minY);
  EXPECT_EQ(10.0, box.maxX);
  EXPECT_EQ(20.0, box.maxY);

  const LaneRgb orange = ColorFromRgb(0xFF8000u);
  EXPECT_FLOAT_EQ(0.9996f, orange.r);
  EXPECT_FLOAT_EQ(0.50176f, orange.g);
  EXPECT_FLOAT_EQ(0.0f, orange.b);

  const int32_t a[3] = {1, 2, 3};
  const int32_t same[3] = {1, 2, 3};
  const int32_t last[3] = {1, 2, 4};
  EXPECT_FALSE(AnyDiffers(a, same));
  EXPECT_TRUE(AnyDiffers(a, last));
}

TEST(LaneParserGeometryTest, TheRegistryKeepsTheFirstObjectOfAnId) {
  LaneIdRegistry registry;
  vitrel::SmartPtr<vitrel::RefCounted> first = vitrel::MakeSmart<vitrel::RefCounted>();
  vitrel::SmartPtr<vitrel::RefCounted> second = vitrel::MakeSmart<vitrel::RefCounted>();
  const int32_t alone = second->GetRefCount();
  EXPECT_TRUE(registry.RegisterById(7, first.Get()));
  EXPECT_FALSE(registry.RegisterById(7, second.Get()));
  EXPECT_FALSE(registry.RegisterById(8, nullptr));
  EXPECT_EQ(first.Get(), registry.Find(7).Get());
  EXPECT_EQ(alone, second->GetRefCount()) << "the refused object is not retained";
  EXPECT_GT(first->GetRefCount(), alone) << "the registered object is retained";
  EXPECT_EQ(1u, registry.Count());
  EXPECT_TRUE(registry.Remove(7));
  EXPECT_FALSE(registry.Remove(7));
  EXPECT_EQ(nullptr, registry.Find(7).Get());
  EXPECT_EQ(alone, first->GetRefCount());
}

// Two builds that name the same id (a tile's resource and the one that
// replaces it): the later one holds the id, the earlier one leaving does
// not take it, and the later one leaving does.
TEST(LaneParserGeometryTest, TheLatestBuildHoldsAnElementIdUntilItGoes) {
  vitrel::SmartPtr<LaneElementList> list = vitrel::MakeSmart<LaneElementList>();
  auto drawn = vitrel::MakeSmart<LaneElementRegistration>(list);
  auto update = vitrel::MakeSmart<LaneElementRegistration>(list);
  EXPECT_TRUE(drawn->Add(40, "Old Name"));
  EXPECT_FALSE(drawn->Add(41, "")) << "an unnamed element is not listed";
  vitrel::SmartPtr<LaneNamedElement> first =
      vitrel::SmartPtr<LaneNamedElement>(dynamic_cast<LaneNamedElement*>(list->Registry().Find(40).Get()));
  ASSERT_TRUE(first);
  EXPECT_TRUE(update->Add(40, "New Name"));
  std::string name;
  ASSERT_TRUE(list->FindName(40, &name));
  EXPECT_EQ(name, "New Name");
  drawn = nullptr;
  EXPECT_EQ(first->GetState(), kLaneElementGone);
  ASSERT_TRUE(list->FindName(40, &name));
  EXPECT_EQ(name, "New Name");
  update = nullptr;
  EXPECT_FALSE(list->FindName(40, &name));
  EXPECT_EQ(list->Registry().Count(), 0u);
}

}  // namespace
}  // namespace lane
