// The geometry of the line and area hand-over without a VM: the world
// points of plain and geodesic lines, the arc through three points, runs of
// equal values, ground rectangles and what the hand-overs give the native
// options and overlays for records without bitmaps.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <vector>

#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/readers/ground_overlay_options_reader.h"
#include "jni/overlay/readers/level20_world.h"
#include "jni/overlay/readers/line_area_handover.h"
#include "jni/overlay/readers/polyline_options_reader.h"
#include "jni/overlay/readers/shape_options_readers.h"

namespace orvo_jni {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

WorldIntPoint IntWorld(double latitude, double longitude) {
  WorldIntPoint p;
  EXPECT_TRUE(WorldIntPointOf(LatLngValue{latitude, longitude}, &p.x, &p.y));
  return p;
}

TEST(Level20WorldTest, ConversionDropsNonFiniteAndClampsTheRest) {
  // Clamped latitudes land where the limit does; truncation toward zero.
  EXPECT_EQ(IntWorld(89.0, 10.0), IntWorld(85.0511287798, 10.0));
  EXPECT_EQ(IntWorld(-89.0, 10.0), IntWorld(-85.0511287798, 10.0));
  EXPECT_EQ(IntWorld(0.0, 400.0), IntWorld(0.0, 360.0));
  const WorldIntPoint origin = IntWorld(0.0, 0.0);
  EXPECT_EQ(origin.x, static_cast<int32_t>(20037508.0 / 0.14929106831550598));
  EXPECT_EQ(origin.y, origin.x);
  for (const LatLngValue& bad :
       {LatLngValue{kNaN, 0.0}, LatLngValue{0.0, kNaN}, LatLngValue{kInf, 0.0}, LatLngValue{0.0, -kInf}}) {
    int32_t x = 7, y = 8;
    EXPECT_FALSE(WorldIntPointOf(bad, &x, &y)) << bad.latitude << "," << bad.longitude;
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
  }
  // Back from the world within a micro-degree.
  double wx = 0.0, wy = 0.0;
  ASSERT_TRUE(WorldPointOf(LatLngValue{31.2, 121.5}, &wx, &wy));
  const LatLngValue back = LatLngOfWorldPoint(wx, wy);
  EXPECT_NEAR(back.latitude, 31.2, 1e-6);
  EXPECT_NEAR(back.longitude, 121.5, 1e-6);
  // Far outside the world the inverse stays a number.
  EXPECT_TRUE(std::isfinite(LatLngOfWorldPoint(0.0, -1e12).latitude));
}

TEST(PolylineWorldPointsTest, PlainAndGeodesicCounts) {
  struct Case {
    const char* name;
    std::vector<LatLngValue> points;
    bool geodesic;
    size_t expected;
  };
  const Case cases[] = {
      {"plain keeps every point", {{0, 0}, {1, 1}, {2, 2}}, false, 3},
      {"plain drops non-finite points", {{0, 0}, {kNaN, 1}, {2, kInf}}, false, 1},
      {"geodesic of one point", {{10, 20}}, true, 0},
      {"geodesic over 0.01 degrees bends", {{10, 20}, {10.5, 20.02}}, true, 11},
      {"geodesic under 0.01 degrees is straight", {{10, 20}, {10.5, 20.005}}, true, 2},
      {"two segments share their end point", {{10, 20}, {11, 25}, {12, 30}}, true, 22},
      {"half a turn of longitude is straight", {{10, -90}, {10, 90}}, true, 2},
      {"more than half a turn is straight", {{10, -100}, {10, 100}}, true, 2},
      {"just under half a turn bends", {{10, -89.9}, {10, 90}}, true, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PolylineWorldPoints(c.points, c.geodesic).size(), c.expected) << c.name;
  }
}

TEST(PolylineWorldPointsTest, GeodesicEndsOnItsPointsAndBendsPoleward) {
  const std::vector<LatLngValue> northern{{40, 10}, {40, 60}};
  const std::vector<WorldIntPoint> curve = PolylineWorldPoints(northern, true);
  ASSERT_EQ(curve.size(), 11u);
  EXPECT_EQ(curve.front(), IntWorld(40, 10));
  EXPECT_EQ(curve.back(), IntWorld(40, 60));
  // North is up (smaller y): the middle of a northern great circle lies
  // north of the straight line.
  EXPECT_LT(curve[5].y, IntWorld(40, 35).y);
  const std::vector<WorldIntPoint> southern = PolylineWorldPoints({{-40, 10}, {-40, 60}}, true);
  ASSERT_EQ(southern.size(), 11u);
  EXPECT_GT(southern[5].y, IntWorld(-40, 35).y);
  for (const WorldIntPoint& p : curve) {
    EXPECT_GE(p.x, IntWorld(40, 10).x - 1);
    EXPECT_LE(p.x, IntWorld(40, 60).x + 1);
  }
}

TEST(PolylineWorldPointsTest, LongitudesWestOfTheWorldShiftTheWholeLine) {
  const std::vector<WorldIntPoint> plain = PolylineWorldPoints({{0, 170}, {0, -170}}, false);
  const std::vector<WorldIntPoint> shifted = PolylineWorldPoints({{0, 170}, {0, -190}}, false);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[0].x, plain[0].x + 268435456);
  EXPECT_EQ(shifted[1].x, IntWorld(0, -190).x + 268435456);
  EXPECT_EQ(shifted[0].y, plain[0].y);
  // The not-set marker is no longitude.
  EXPECT_EQ(PolylineWorldPoints({{kNotSetDegrees, kNotSetDegrees}, {0, 10}}, false)[1].x, IntWorld(0, 10).x);
}

TEST(RunLengthEncodeTest, RunsAndStarts) {
  struct Case {
    std::vector<int> values;
    std::vector<int> runs;
    std::vector<int32_t> starts;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{4}, {4}, {0}},
      {{1, 1, 2, 2, 1}, {1, 2, 1}, {0, 2, 4}},
      {{3, 3, 3}, {3}, {0}},
      {{1, 2, 3}, {1, 2, 3}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<int> runs{9};
    std::vector<int32_t> starts{9};
    RunLengthEncode(c.values, &runs, &starts);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(starts, c.starts);
  }
}

LatLngValue OnCircle(const std::vector<LatLngValue>& arc, size_t i) { return arc.at(i); }

TEST(ArcPointsTest, OneVertexPerDegreeEndingOnTheEndPoint) {
  // A chord of two degrees along the equator with the passed point a degree
  // north of its middle: on the Mercator plane the passed point lies a
  // little beyond the half circle, so the sweep is just over 180 degrees.
  const LatLngValue start{0, 0}, passed{1, 1}, end{0, 2};
  const std::vector<LatLngValue> arc = ArcPoints(start, passed, end);
  ASSERT_EQ(arc.size(), 181u);
  EXPECT_NEAR(arc.front().latitude, 0.0, 1e-9);
  EXPECT_NEAR(arc.front().longitude, 0.0, 1e-9);
  EXPECT_EQ(arc.back(), end);
  // Halfway round it is near the passed point.
  EXPECT_NEAR(OnCircle(arc, 90).latitude, 1.0, 0.01);
  EXPECT_NEAR(OnCircle(arc, 90).longitude, 1.0, 0.01);
  // The chord along a meridian with the passed point east of its middle
  // bends the other way: just under half a turn.
  EXPECT_EQ(ArcPoints({0, 0}, {1, 1}, {2, 0}).size(), 180u);
  // The same three points the other way round sweep the same circle.
  EXPECT_EQ(ArcPoints(end, passed, start).size(), 181u);
}

TEST(ArcPointsTest, DegenerateArcsAreTheirThreePoints) {
  struct Case {
    const char* name;
    LatLngValue start, passed, end;
  };
  const Case cases[] = {
      {"collinear", {0, 0}, {1, 1}, {2, 2}},
      {"identical", {5, 5}, {5, 5}, {5, 5}},
      {"sweep below one degree", {0, 0}, {0.001, 1}, {0, 2}},
      {"not finite", {0, 0}, {kNaN, 1}, {0, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<LatLngValue> arc = ArcPoints(c.start, c.passed, c.end);
    ASSERT_EQ(arc.size(), 3u) << c.name;
    EXPECT_EQ(arc[0], c.start) << c.name;
    EXPECT_EQ(arc[2], c.end) << c.name;
  }
}

TEST(GroundRectangleTest, AnchorPlacesThePoint) {
  const double dLat = 500.0 / kGroundMetresPerDegree;
  const double dLng = 1000.0 / (cos(10.0 * kGeoPi / 180.0) * kGroundMetresPerDegree);
  struct Case {
    float u, v;
    LatLngValue southWest, northEast;
  };
  const Case cases[] = {
      {0.5f, 0.5f, {10 - dLat / 2, 20 - dLng / 2}, {10 + dLat / 2, 20 + dLng / 2}},
      {0.0f, 0.0f, {10 - dLat, 20}, {10, 20 + dLng}},  // the point is the north-west corner
      {1.0f, 1.0f, {10, 20 - dLng}, {10 + dLat, 20}},  // the south-east one
  };
  for (const Case& c : cases) {
    LatLngValue sw, ne;
    GroundRectangle(LatLngValue{10, 20}, 1000.0f, 500.0f, c.u, c.v, &sw, &ne);
    EXPECT_NEAR(sw.latitude, c.southWest.latitude, 1e-9) << c.u;
    EXPECT_NEAR(sw.longitude, c.southWest.longitude, 1e-9) << c.u;
    EXPECT_NEAR(ne.latitude, c.northEast.latitude, 1e-9) << c.u;
    EXPECT_NEAR(ne.longitude, c.northEast.longitude, 1e-9) << c.u;
  }
  LatLngValue sw, ne;
  GroundRectangle(LatLngValue{10, 20}, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.5f, 0.5f, &sw, &ne);
  EXPECT_EQ(sw.longitude, std::numeric_limits<double>::max());
  EXPECT_EQ(ne.longitude, -std::numeric_limits<double>::max());
  EXPECT_EQ(sw.latitude, 10.0);  // zero height: no extent
  EXPECT_EQ(ne.latitude, 10.0);
}

// The hand-over of a polyline record with a reader of its own (the base is
// abstract in nothing but Read).
class TestLineReader : public LineOptionsReaderBase {
 public:
  TestLineReader() : LineOptionsReaderBase(orvo_common::kTypePolyline) {}
  void Read(jobject*, GLOverlayOptions*, GLOverlay*) override {}
};

TEST(PolylineHandOverTest, DashJoinAndCapKinds) {
  struct Case {
    bool dotted;
    int32_t dottedType, join, cap;
    int32_t dash, joinOut, capOut;
  };
  const Case cases[] = {
      {false, 1, 0, 3, kDashNone, 0, 3}, {true, 1, 1, 1, kDashRound, 1, 1},  {true, 0, 2, 2, kDashSquare, 2, 2},
      {true, 7, 3, 4, kDashNone, 0, 0},  {true, -1, -1, 0, kDashNone, 0, 0},
  };
  TestLineReader reader;
  for (const Case& c : cases) {
    PolylineRecord record;
    record.dottedLine = c.dotted;
    record.dottedLineType = c.dottedType;
    record.lineJoinType = c.join;
    record.lineCapType = c.cap;
    GLPolylineOptions options(orvo_common::kTypePolyline);
    GLPolylineOverlay overlay;
    reader.ApplyPolylineRecord(record, &options, &overlay);
    EXPECT_EQ(overlay.GetDashType(), c.dash) << c.dottedType;
    EXPECT_EQ(overlay.GetLineJoin(), c.joinOut) << c.join;
    EXPECT_EQ(overlay.GetLineCap(), c.capOut) << c.cap;
  }
  // Nothing without options or overlay.
  GLPolylineOverlay overlay;
  reader.ApplyPolylineRecord(PolylineRecord{}, nullptr, &overlay);
  EXPECT_TRUE(overlay.Calls().empty());
}

TEST(PolylineHandOverTest, ColourRunsAndSingleColour) {
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGrey = 0x80808080u;
  TestLineReader reader;
  {
    PolylineRecord record;
    record.color = kGrey;
    record.colorValues = {kRed, kRed, kBlue, kBlue, kRed};
    GLPolylineOptions options(orvo_common::kTypePolyline);
    GLPolylineOverlay overlay;
    reader.ApplyPolylineRecord(record, &options, &overlay);
    ASSERT_EQ(overlay.ColorList().size(), 3u);
    EXPECT_EQ(overlay.ColorList()[0], (orvo_common::ColorF{1, 0, 0, 1}));
    EXPECT_EQ(overlay.ColorList()[1], (orvo_common::ColorF{0, 0, 1, 1}));
    EXPECT_EQ(overlay.ColorList()[2], (orvo_common::ColorF{1, 0, 0, 1}));
    EXPECT_EQ(options.SegmentIndexes(), (std::vector<int32_t>{0, 2, 4}));
  }
  {
    // One entry: the line's own colour, no list.
    PolylineRecord record;
    record.color = kGrey;
    record.colorValues = {kRed};
    GLPolylineOptions options(orvo_common::kTypePolyline);
    GLPolylineOverlay overlay;
    reader.ApplyPolylineRecord(record, &options, &overlay);
    EXPECT_EQ(overlay.CountOf("SetColorList"), 0u);
    EXPECT_NE(overlay.ShapeDirtyBits() & orvo_common::kShapeDirtyColor, 0u);
    EXPECT_FLOAT_EQ(overlay.GetColor().a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(overlay.GetColor().r, 128.0f / 255.0f);
  }
  {
    // A list not marked changed is not taken.
    PolylineRecord record;
    record.colorValues = {kRed, kBlue};
    record.colorValuesUpdated = false;
    GLPolylineOptions options(orvo_common::kTypePolyline);
    GLPolylineOverlay overlay;
    reader.ApplyPolylineRecord(record, &options, &overlay);
    EXPECT_EQ(overlay.CountOf("SetColorList"), 0u);
    EXPECT_EQ(options.CountOf("SetSegmentIndexes"), 0u);
  }
}

TEST(PolygonHandOverTest, KindsOfPolygonAndCircle) {
  struct Case {
    bool isPolygon;
    int32_t dottedType;
    int32_t dash;
  };
  for (const Case& c : {Case{true, -1, kDashNone}, Case{true, 1, kDashRound}, Case{true, 7, kDashSquare},
                        Case{false, 0, kDashSquare}}) {
    PolygonRecord record;
    record.dottedLineType = c.dottedType;
    record.points = {{0, 0}, {0, 1}, {1, 1}, {kNaN, 2}};
    record.holes = {HoleRing{{{0.2, 0.2}, {0.2, 0.4}, {0.4, 0.4}}, true}, HoleRing{{}, false}};
    record.fillColor = 0xFF00FF00u;
    GLPolygonOptions options(c.isPolygon ? orvo_common::kTypePolygon : orvo_common::kTypeCircle);
    GLPolygonOverlay overlay;
    ApplyPolygonRecord(record, &options, &overlay, c.isPolygon);
    EXPECT_EQ(overlay.GetDashType(), c.dash) << c.dottedType;
    EXPECT_EQ(overlay.IsReducePoints(), c.isPolygon);
    EXPECT_EQ(options.PointCount(), 3);  // the point that is not finite is dropped
    ASSERT_EQ(options.Holes().size(), 2u);
    EXPECT_EQ(options.Holes()[0].PointCount(), 3);
    EXPECT_TRUE(options.Holes()[0].polygonHole);
    EXPECT_EQ(options.Holes()[1].PointCount(), 0);
    EXPECT_EQ(overlay.FillColor(), (orvo_common::ColorF{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(static_cast<float>(overlay.GetWidth()), kAreaDefaultStrokeWidth);
  }
  // Outline and holes not marked changed stay as they were.
  GLPolygonOptions options(orvo_common::kTypePolygon);
  GLPolygonOverlay overlay;
  PolygonRecord first;
  first.points = {{0, 0}, {0, 1}, {1, 1}};
  ApplyPolygonRecord(first, &options, &overlay, true);
  PolygonRecord second;
  second.pointsUpdated = false;
  second.holesUpdated = false;
  ApplyPolygonRecord(second, &options, &overlay, true);
  EXPECT_EQ(options.PointCount(), 3);
  EXPECT_EQ(options.CountOf("SetHoles"), 1u);
}

}  // namespace
}  // namespace orvo_jni
