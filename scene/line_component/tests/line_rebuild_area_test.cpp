#include "scene/line_component/line_rebuild_area.h"

#include <gtest/gtest.h>

#include "qtk/geo_converter.h"

namespace veld {
namespace {

TEST(LineRebuildArea, PansWithinAScreenAndSmallZoomsKeepTheGeometry) {
  LineRebuildArea area;
  const maco::Recti screen{1000, 2000, 1400, 2300};
  EXPECT_TRUE(area.needsRebuild(15.0f, screen)) << "the first frame builds";
  EXPECT_EQ(area.cachedArea().minX, 600);
  EXPECT_EQ(area.cachedArea().maxY, 2600);
  struct Case {
    int32_t dx, dy;
    float zoom;
    bool rebuild;
  };
  // Each case starts from a fresh rebuild at (screen, zoom 15).
  const Case cases[] = {
      {0, 0, 15.0f, false},  {399, 0, 15.0f, false}, {400, 0, 15.0f, false},  // the area's edge is inside
      {401, 0, 15.0f, true}, {0, -301, 15.0f, true}, {-400, 300, 15.0f, false},
      {0, 0, 15.3f, false},  {0, 0, 15.31f, true},   {0, 0, 14.69f, true},
  };
  for (const Case& c : cases) {
    LineRebuildArea a;
    ASSERT_TRUE(a.needsRebuild(15.0f, screen));
    const maco::Recti moved{screen.minX + c.dx, screen.minY + c.dy, screen.maxX + c.dx, screen.maxY + c.dy};
    EXPECT_EQ(a.needsRebuild(c.zoom, moved), c.rebuild) << c.dx << "," << c.dy << " zoom " << c.zoom;
  }
}

TEST(LineRebuildArea, TapsHitWithinTheThresholdOfASegment) {
  LineGeometryList geometry;
  const LinePointVector line = {{116.30, 39.90, 0}, {116.31, 39.90, 0}, {116.31, 39.91, 0}};
  geometry.addPolyline(line, false);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  LonLatToPixel(20, line[1].lon, line[1].lat, x1, y1);
  LonLatToPixel(20, line[2].lon, line[2].lat, x2, y2);
  // Between the 2nd and 3rd points, 25 pixels of 2 world units off the line.
  const double threshold = kLinePickPixels * 2.0;
  const double mx = (x1 + x2) * 0.5, my = (y1 + y2) * 0.5;
  EXPECT_TRUE(PickLineGeometry(geometry, mx + 49.0, my, threshold));
  EXPECT_FALSE(PickLineGeometry(geometry, mx + 51.0, my, threshold));
  LineGeometryList single;
  single.addPolyline({{116.30, 39.90, 0}}, false);
  EXPECT_FALSE(PickLineGeometry(single, x1, y1, threshold)) << "one point is no line";
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

TEST(LineRebuildArea, OnlyPolylinesOfTwoOrMorePointsAreVisible) {
  double x = 0, y = 0;
  LonLatToPixel(20, 116.3, 39.9, x, y);
  const maco::BoundsD around{x - 100, y - 100, x + 100, y + 100};
  LineGeometryList one;
  one.addPolyline({{116.3, 39.9, 0}}, false);
  EXPECT_FALSE(IsLineGeometryVisible(one, around));
  LineGeometryList two;
  two.addPolyline({{116.2, 39.9, 0}, {116.4, 39.9, 0}}, false);  // crosses the rectangle
  EXPECT_TRUE(IsLineGeometryVisible(two, around));
  // A ring around the rectangle meets it though no point lies inside.
  LineGeometryList ring;
  ring.addPolyline({{116.2, 39.8, 0}, {116.4, 39.8, 0}, {116.4, 40.0, 0}, {116.2, 40.0, 0}}, false);
  EXPECT_TRUE(IsLineGeometryVisible(ring, around));
  LineGeometryList far;
  far.addPolyline({{10.0, 10.0, 0}, {10.1, 10.0, 0}, {10.1, 10.1, 0}}, false);
  EXPECT_FALSE(IsLineGeometryVisible(far, around));
}

TEST(LineRebuildArea, FlowRestartsOnZoomJumpsAndRunsAgainstTheZoom) {
  LineFlowState s;
  UpdateLineFlow(&s, 15.0f, 2.0f);  // from zoom 3: a jump
  EXPECT_FLOAT_EQ(s.xOffset, -300.0f);
  EXPECT_FLOAT_EQ(s.phase, kLineFlowPhaseRestart);
  UpdateLineFlow(&s, 15.0f, 2.0f);  // steady: phase 2 from x 0, no move
  EXPECT_FLOAT_EQ(s.xOffset, 0.0f);
  EXPECT_FLOAT_EQ(s.phase, kLineFlowPhaseRunning);
  UpdateLineFlow(&s, 15.05f, 2.0f);  // zooming in moves back
  EXPECT_NEAR(s.xOffset, -((15.05f - 13.0f) * 0.005f + 0.02f), 1e-6f);
  UpdateLineFlow(&s, 15.0f, 2.0f);  // zooming out moves on
  EXPECT_NEAR(s.xOffset, -((15.05f - 13.0f) * 0.005f + 0.02f) + ((15.0f - 13.0f) * 0.005f + 0.02f), 1e-6f);
  UpdateLineFlow(&s, 12.0f, 1.0f);  // at or below 13: restart
  EXPECT_FLOAT_EQ(s.xOffset, -150.0f);
  EXPECT_FLOAT_EQ(s.zoom, 12.0f);
}

}  // namespace
}  // namespace veld
