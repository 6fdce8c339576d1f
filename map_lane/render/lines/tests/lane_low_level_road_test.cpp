// The ribbons of low-level navigation roads and the refresh of the
// builder's road width table.
#include "map_lane/render/lines/lane_low_level_road.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_lane/render/lines/tests/lane_line_fixture.h"
#include "qtk/tests/host_log_capture.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneLowLevelRoad;

class LaneLowLevelRoadTest : public AreaFixture {};

// Each end gains one centre point 1.5 beyond it, so two input points become four. Every centre
// point gives a left and a right vertex, 4 × 2 = 8, and the three quads between neighbours take 3
// × 6 = 18 indexes.
TEST_F(LaneLowLevelRoadTest, ATwoPointRoadIsExtendedAtBothEnds) {
  std::vector<LaneVec3d> points{{0.0, 0.0, 1.0}, {2.0, 0.0, 1.0}};
  Run(
      [&](LRHDCreator& b) {
        LRHDLowLevelRoadDrawer drawer(b, kLaneRibbonElementType);
        LaneRibbonParams params;
        params.lastIndex = 1;
        params.roadId = 42;
        params.pointCount = 2;
        params.points = points.data();
        EXPECT_TRUE(drawer.Draw(params));
      },
      kLaneGridTypeMain, kLaneRenderModeLowLevel);
  ASSERT_EQ(elements.size(), 1u);
  const BuiltElement& ribbon = elements[0];
  EXPECT_EQ(ribbon.mainKey, kLaneRibbonMainKey);
  EXPECT_EQ(ribbon.subKey, kLaneRibbonSubKey);
  EXPECT_EQ(ribbon.elementType, kLaneRibbonElementType);
  const Appended& a = ribbon.appended;
  ASSERT_EQ(a.positions.size(), 8u);
  EXPECT_EQ(a.indexes.size(), 18u);
  EXPECT_EQ(a.indexes[0], 0u);
  EXPECT_EQ(a.indexes[1], 2u);
  EXPECT_EQ(a.indexes[2], 1u);
  // The order changes on odd i to keep the winding: (0, 2, 1) and (2, 3, 1) turn the same way
  // although the strip alternates sides.
  EXPECT_EQ(a.indexes[3], 2u);  // (i - 1, i, i - 2) for odd i = 3
  EXPECT_EQ(a.indexes[4], 3u);
  EXPECT_EQ(a.indexes[5], 1u);
  // Centre points at -1.5, 0, 2 and 3.5; the extensions 0.1 lower; 3 wide.
  const float xs[] = {-1.5f, 0.0f, 2.0f, 3.5f};
  const float zs[] = {0.9f, 1.0f, 1.0f, 0.9f};
  const float weights[] = {1.0f, 0.5f, 0.5f, 0.0f};
  for (size_t i = 0; i < 4; ++i) {
    const LaneFloat3& left = a.positions[2 * i];
    const LaneFloat3& right = a.positions[2 * i + 1];
    EXPECT_NEAR((left.x + right.x) / 2.0f, xs[i], 1e-4f) << i;
    EXPECT_NEAR(left.z, zs[i], 1e-4f) << i;
    // The absolute value leaves open which side has the greater y; only the full width matters
    // here.
    EXPECT_NEAR(fabsf(left.y - right.y), 3.0f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(a.textures[2 * i].u, 0.0f);
    EXPECT_FLOAT_EQ(a.textures[2 * i + 1].u, 1.0f);
    EXPECT_FLOAT_EQ(a.textures[2 * i].v, weights[i]) << i;
  }
  // The running lengths along each side travel with the vertices.
  EXPECT_NE(ribbon.record.flags & kLaneElemVertexValues, 0u);
}

TEST_F(LaneLowLevelRoadTest, RecordsOutsideTheirPointsAreRefused) {
  std::vector<LaneVec3d> points{{0.0, 0.0, 0.0}, {5.0, 0.0, 0.0}, {10.0, 0.0, 0.0}};
  std::vector<LaneVec3d> same{{1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}};
  struct Case {
    int32_t first, last;
    uint16_t count;
    const LaneVec3d* points;
    bool accepted;
  };
  // Both indexes are inclusive and must satisfy 0 <= first < last < count, so with three points
  // last may be 2 but not 3. A zero count and null points are refused as well.
  const Case cases[] = {
      {0, 2, 3, points.data(), true},
      {-1, 2, 3, points.data(), false},
      {1, 1, 3, points.data(), false},
      {0, 3, 3, points.data(), false},
      {0, 1, 0, points.data(), false},
      {0, 1, 2, nullptr, false},
      // Coincident points: accepted, too short to draw.
      {0, 1, 2, same.data(), true},
  };
  for (const Case& c : cases) {
    Run(
        [&](LRHDCreator& b) {
          LRHDLowLevelRoadDrawer drawer(b, kLaneRibbonElementType);
          LaneRibbonParams params;
          params.firstIndex = c.first;
          params.lastIndex = c.last;
          params.pointCount = c.count;
          params.points = c.points;
          EXPECT_EQ(drawer.Draw(params), c.accepted) << c.first << ".." << c.last;
        },
        kLaneGridTypeMain, kLaneRenderModeLowLevel);
    // Acceptance and drawing are checked apart: the coincident points return true yet leave no
    // element, so the pointer comparison limits the expected ribbon to the accepted case with real
    // length. The count covers the latest Run alone.
    EXPECT_EQ(elements.size(), c.accepted && c.points == points.data() ? 1u : 0u) << c.first << ".." << c.last;
  }
}

TEST_F(LaneLowLevelRoadTest, OnlyRoadsOfLevelOneAreDrawnAndEveryTileLogsItsWidthTable) {
  // The roads are read in degrees near the grid's centre.
  std::vector<LaneVec3d> geo{{116.4, 39.9, 0.0}, {116.4002, 39.9, 0.0}};
  std::vector<LaneLowLevelRoad> roads(2);
  roads[0].level = 2;
  roads[1].level = 1;
  // Both roads borrow the same two points, so their geometry cannot explain why one is drawn and
  // the other is not. The vector has to outlive the Run that reads it.
  for (LaneLowLevelRoad& road : roads) road.geometry = {2, geo.data()};
  roads[1].roadId = 77;
  qtk_test::HostLogCapture log;
  LndsTile tile;
  Run(
      [&](LRHDCreator& b) {
        LRHDLowLevelRoadLineCreator ribbons(b);
        EXPECT_TRUE(ribbons.Create(roads));
        LRHDLowLevelNaviRoadCreator navi(b);
        EXPECT_FALSE(navi.Create(&tile));
        EXPECT_FALSE(navi.Create(nullptr));
        EXPECT_TRUE(b.LowLevelWidths().empty());
      },
      kLaneGridTypeMain, kLaneRenderModeLowLevel);
  ASSERT_EQ(elements.size(), 1u);
  // Id 77 was given to the level 1 road, so the single ribbon cannot have come from the level 2
  // road.
  EXPECT_EQ(elements[0].record.elementId, 77u);
  // 0.0002 degrees of longitude, about 17 m, lengthened by 3.
  float lo = 1e9f;
  float hi = -1e9f;
  for (const LaneFloat3& p : elements[0].appended.positions) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  // The span is measured in Mercator metres: 0.0002 × 111319.5 = 22.26, which the cosine of 39.9
  // degrees shrinks to the 17 m on the ground. The two end extensions of 1.5 add the 3. The road
  // runs along x, so its width does not enter the span.
  EXPECT_NEAR(hi - lo, 22.26 + 3.0, 0.5);
  size_t lines = 0;
  for (const auto& line : log.lines()) {
    if (line.tag == kLaneLowLevelRoadTag) {
      ++lines;
      EXPECT_NE(line.text.find("_lowLevelWidth.size = 0"), std::string::npos) << line.text;
    }
  }
  // The two navi.Create calls leave one line between them: the empty tile logs its table size, the
  // null tile adds nothing.
  EXPECT_EQ(lines, 1u);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
