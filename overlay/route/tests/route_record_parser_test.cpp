/*
 * Feeds hand-built route records to the custom route parser and checks what its getters then
 * return. Two builders make records that parse, one for traffic routes and one for colour-index
 * routes; the tests bend fields of these, call ParseRecord and read back points, distances,
 * states, colours, ranges and road names. Refusals are checked twice: by the text in a
 * RouteLogCapture, which has to be alive before ParseRecord runs, and by the parser being left
 * empty. The last test stands apart and compares the coordinate conversion bit for bit with the
 * engine's.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "overlay/route/map_route_overlay_custom_parser.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "overlay/route/tests/route_log_capture.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

using routetest::RouteLogCapture;

// Longitude grows by a fixed step at one latitude, so distances along the line must rise. Each
// flag equals its point's index, which shows up any shift, and the two states sit on the first and
// last points.
MapRouteOverlayData TrafficRoute(int points) {
  MapRouteOverlayData data;
  for (int i = 0; i < points; ++i) {
    data.point2DVector.push_back({419000000 + 3600 * i, 143000000});
    data.point2DFlagVector.push_back(static_cast<uint8_t>(i));
  }
  data.trafficStateVector = {{1, 0, 0, 0}, {2, points - 1, 0, 0}};
  return data;
}

// Colour entries read {colour, 2D index, first 3D point, 3D count}. The first entry covers all 3D
// points; the second has count 0 and 2D index 5, one past the last of the five 2D points, and
// closes the line. The parser wants last minus first 2D index to equal the 2D point count (5 - 0 =
// 5) and the 3D counts to add up to the 3D points.
MapRouteOverlayData ColorRoute(int points3D) {
  MapRouteOverlayData data;
  data.routeType = route_data::kRouteTypeColorIndex;
  for (int i = 0; i < points3D; ++i) {
    data.point3DVector.push_back({419000000 + 3600 * i, 143000000, 1000 * i});
    data.point3DFlagVector.push_back(5);
  }
  data.point2DVector.resize(5);
  data.colorIndexVector = {{0x11, 0, 0, points3D}, {0x22, 5, points3D, 0}};
  return data;
}

// Only update type 1 starts at the first distance argument. The second argument is a different
// number, 99, so a mix-up of the two would show.
TEST(RouteRecordParser, TrafficRouteStartDistanceByUpdateType) {
  struct Case {
    int32_t updateType;
    float first;
  } cases[] = {{1, 250.0f}, {2, 0.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updateType);
    MapRouteOverlayData data = TrafficRoute(3);
    data.updateType = c.updateType;
    CMapRouteOverLayCustomParser parser;
    ASSERT_TRUE(parser.ParseRecord(data, 250.0f, 99.0f));
    EXPECT_EQ(parser.GetUpdateType(), c.updateType);
    EXPECT_FLOAT_EQ(parser.GetPt2DDists()[0], c.first);
    EXPECT_GT(parser.GetPt2DDists()[1], c.first);
    EXPECT_EQ(parser.GetPt2DNum(), 3);
    EXPECT_EQ(parser.GetPt3DNum(), 0);
    ASSERT_EQ(parser.GetLineStateNum(), 2);
    // Two values per state: elements 2 and 3 belong to the second entry, state 2 at point 3 - 1 =
    // 2.
    EXPECT_EQ(parser.GetLineStates()[2], 2);
    EXPECT_EQ(parser.GetLineStates()[3], 2);
    ASSERT_EQ(parser.GetPt2DFlagNum(), 3);
    EXPECT_EQ(parser.GetPt2DFlags()[2], 2);
    EXPECT_FALSE(parser.Has3DIndex());
  }
}

TEST(RouteRecordParser, RejectedRecordsLeaveTheParserEmpty) {
  struct Case {
    const char* name;
    void (*breakIt)(MapRouteOverlayData&);
    const char* message;
  } cases[] = {
      {"check flag", [](MapRouteOverlayData& d) { d.checkFlag = 0xFEFEFEFF; }, "RouteData Struct Type Check Failure."},
      {"route type", [](MapRouteOverlayData& d) { d.routeType = 2; }, "Undefined RouteType[2]"},
      {"no points", [](MapRouteOverlayData& d) { d.point2DVector.clear(); },
       "RouteData 2D Point Info Error. pointNum = 0, pointFlagNum = 4."},
      {"flag count", [](MapRouteOverlayData& d) { d.point2DFlagVector.pop_back(); },
       "RouteData 2D Point Info Error. pointNum = 4, pointFlagNum = 3."},
      {"no states", [](MapRouteOverlayData& d) { d.trafficStateVector.clear(); },
       "Route State Info Error. stateNum = 0."},
      {"state index -1", [](MapRouteOverlayData& d) { d.trafficStateVector[0].point2DIndex = -1; },
       "Route State 2DIndex Info Error. Line = 0, 2DIndex = -1, pt2DNum = 4."},
      {"state index past the points", [](MapRouteOverlayData& d) { d.trafficStateVector[1].point2DIndex = 4; },
       "Route State 2DIndex Info Error. Line = 1, 2DIndex = 4, pt2DNum = 4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRouteOverlayData data = TrafficRoute(4);
    // A valid road name, so that an empty road name result below proves the refusal dropped it.
    data.roadNameVector = {{"Main", 0, 4, 0, 0, 100, 1}};
    c.breakIt(data);
    // A fresh capture per case keeps a message from an earlier case from satisfying Contains.
    RouteLogCapture log;
    CMapRouteOverLayCustomParser parser;
    EXPECT_FALSE(parser.ParseRecord(data, 0.0f, 0.0f));
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_EQ(parser.GetPt2DNum(), 0);
    EXPECT_EQ(parser.GetPt2DXs(), nullptr);
    EXPECT_EQ(parser.GetPt2DFlagNum(), 0);
    EXPECT_EQ(parser.GetLineStateNum(), 0);
    EXPECT_EQ(parser.GetLineStates(), nullptr);
    EXPECT_EQ(parser.GetRoadNameNum(), 0);
    EXPECT_EQ(parser.GetRoadNames(), nullptr);
  }
}

// A name of unfit length is logged and skipped without failing the record, so two of the four
// remain. Length counts bytes, not characters: the last name is one character but three bytes.
TEST(RouteRecordParser, RoadNamesOfOneTo255Bytes) {
  MapRouteOverlayData data = TrafficRoute(4);
  data.roadNameVector = {{std::string(255, 'a'), 0, 2, 7, 7, 100, 1},
                         {std::string(256, 'b'), 0, 2, 7, 7, 100, 1},
                         {"", 0, 2, 7, 7, 100, 1},
                         {"\xE5\xA4\xA7", 2, 2, 7, 7, 50, 3}};
  RouteLogCapture log;
  CMapRouteOverLayCustomParser parser;
  ASSERT_TRUE(parser.ParseRecord(data, 0.0f, 0.0f));
  EXPECT_EQ(log.LevelOf("roadname size[256] error."), route_data::kLogError);
  EXPECT_TRUE(log.Contains("roadname size[0] error."));
  ASSERT_EQ(parser.GetRoadNameNum(), 2);
  const std::vector<uint8_t> blob(parser.GetRoadNames(), parser.GetRoadNames() + parser.GetRoadNamesSize());
  // 255 bytes: 256 units of 2 bytes; the narrow entry has no 3D fields.
  ASSERT_EQ(blob.size(), (4u + 512 + 16) + (4 + 8 + 16));
  // The entry opens with the byte size of its text field, low byte first: (255 + 1) * 2 = 512.
  // Text starts at offset 4.
  EXPECT_EQ(blob[0] | (blob[1] << 8), 512);
  EXPECT_EQ(blob[4 + 2 * 254], 'a');
  EXPECT_EQ(blob[4 + 2 * 255], 0);
  // Four 4-byte numbers follow the text. The two 7s are left out, so 100 comes third, at offset 8.
  EXPECT_EQ(blob[4 + 512 + 8], 100);
  // U+5927 in a field of 3 units plus one zero unit.
  const size_t second = 4 + 512 + 16;
  EXPECT_EQ(blob[second], 8);
  EXPECT_EQ(blob[second + 4], 0x27);
  EXPECT_EQ(blob[second + 5], 0x59);
  for (size_t i = second + 6; i < second + 12; ++i) EXPECT_EQ(blob[i], 0) << i;
  // The numbers start after the whole 8-byte field, not after the decoded character: 4 + 8 = 12.
  EXPECT_EQ(blob[second + 12], 2);
  EXPECT_EQ(blob[second + 20], 50);
}

TEST(RouteRecordParser, ColorRouteHeightsFlagsAndRanges) {
  MapRouteOverlayData data = ColorRoute(12);
  data.point3DRangeVector = {{5, 9}, {2, 4}, {3, 6}, {9, 20}, {-1, 3}, {11, 11}};
  CMapRouteOverLayCustomParser parser;
  ASSERT_TRUE(parser.ParseRecord(data, 250.0f, 250.0f));
  EXPECT_TRUE(parser.Has3DIndex());
  // The record holds five 2D points, yet a colour route reports only its 3D ones.
  EXPECT_EQ(parser.GetPt2DNum(), 0);
  ASSERT_EQ(parser.GetPt3DNum(), 12);
  // Centimetres to world units, truncated: 1000 gives 66.
  EXPECT_EQ(parser.GetPt3DZs()[0], 0);
  EXPECT_EQ(parser.GetPt3DZs()[1], 66);
  // 3000 gives exactly 200, not 3 * 66 = 198: truncation comes after scaling, not per step.
  EXPECT_EQ(parser.GetPt3DZs()[3], 200);
  EXPECT_EQ(parser.GetPt3DDists()[0], 0.0f);
  EXPECT_GT(parser.GetPt3DDists()[11], parser.GetPt3DDists()[10]);
  EXPECT_EQ(parser.GetPt3DFlagNum(), 12);
  std::vector<std::pair<int32_t, int32_t>> ranges{{0, 0}};
  ASSERT_TRUE(parser.GetPt3DRanges(ranges));
  // The result is in ascending order and replaces the {0, 0} put in before. {3, 6} overlaps {2,
  // 4}, {9, 20} runs past point 11, {-1, 3} starts before point 0 and {11, 11} has no length, so
  // these four are dropped.
  EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {5, 9}}));

  data.point3DRangeVector = {{4, 2}, {0, 12}};
  CMapRouteOverLayCustomParser none;
  ASSERT_TRUE(none.ParseRecord(data, 0.0f, 0.0f));
  // Range ends are point indexes, so 12 is already outside 12 points, and {4, 2} runs backwards.
  // With no range left the call returns false and leaves the caller's vector as it was.
  EXPECT_FALSE(none.GetPt3DRanges(ranges));
  EXPECT_EQ(ranges.size(), 2u);
}

TEST(RouteRecordParser, ColorEntriesColourTwoAndThreeDimensionalPoints) {
  MapRouteOverlayData data = ColorRoute(6);
  data.colorIndexVector = {{0x11, 0, 0, 2}, {0x22, -1, 2, 1}, {0x33, 3, 3, 3}, {0x44, 5, 6, 0}};
  CMapRouteOverLayCustomParser parser;
  ASSERT_TRUE(parser.ParseRecord(data, 0.0f, 0.0f));
  ASSERT_TRUE(parser.Has2DColors());
  const std::vector<int32_t> colors2D(parser.GetPt2DColors(), parser.GetPt2DColors() + 5);
  // A colour holds from its 2D index up to the next entry's. The entry with index -1 colours no 2D
  // point, so 0x11 runs on to point 2 and 0x33 begins at point 3.
  EXPECT_EQ(colors2D, (std::vector<int32_t>{0x11, 0x11, 0x11, 0x33, 0x33}));
  ASSERT_TRUE(parser.Has3DColors());
  const std::vector<int32_t> colors3D(parser.GetPt3DColors(), parser.GetPt3DColors() + 6);
  EXPECT_EQ(colors3D, (std::vector<int32_t>{0x11, 0x11, 0x22, 0x33, 0x33, 0x33}));

  // An entry whose range lies behind the point is passed over; points no
  // later entry covers stay 0.
  data.colorIndexVector = {{0x11, 0, 0, 2}, {0x22, 5, 0, 4}};
  // The counts 2 + 4 match the six points, so the record is accepted although both ranges start at
  // 0. Points 0 and 1 keep the first entry's colour, and the second reaches only to point 3.
  CMapRouteOverLayCustomParser gaps;
  ASSERT_TRUE(gaps.ParseRecord(data, 0.0f, 0.0f));
  const std::vector<int32_t> gaps3D(gaps.GetPt3DColors(), gaps.GetPt3DColors() + 6);
  EXPECT_EQ(gaps3D, (std::vector<int32_t>{0x11, 0x11, 0x22, 0x22, 0, 0}));
}

// These entries fail on their totals. In "2D span short" the indexes run from 0 to 4, a span of 4
// against five points; in "3D sum short" the counts give 3 + 0 against four.
TEST(RouteRecordParser, ColorEntryChecks) {
  struct Case {
    const char* name;
    std::vector<MapRouteOverlayColorIndex> entries;
    int points3D;
    const char* message;
  } cases[] = {
      {"no entries", {}, 4, "Route Color Index Vector Error. indexNum = 0."},
      {"2D span short", {{1, 0, 0, 4}, {2, 4, 4, 0}}, 4, "Route 2DPointCount[5] is not equal 2DColorCount[4]."},
      {"3D sum short", {{1, 0, 0, 3}, {2, 5, 3, 0}}, 4, "Route 3DPointCount[4] is not equal 3DColorCount[3]."},
      // In 32 bits these counts would wrap to 2.
      {"3D sum in 64 bits",
       {{1, 0, 0, INT32_MAX}, {2, 5, 0, INT32_MAX}, {3, -1, 0, 4}},
       2,
       "Route 3DPointCount[2] is not equal 3DColorCount[4294967298]."},
      {"no 3D points", {{1, 0, 0, 0}, {2, 5, 0, 0}}, 0, "RouteData 3D PointNum is 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRouteOverlayData data = ColorRoute(c.points3D);
    data.colorIndexVector = c.entries;
    data.point3DRangeVector = {{0, 1}};
    RouteLogCapture log;
    CMapRouteOverLayCustomParser parser;
    EXPECT_FALSE(parser.ParseRecord(data, 0.0f, 0.0f));
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_TRUE(log.Contains("ColorIndex RouteData Parse Failure."));
    EXPECT_EQ(parser.GetPt3DNum(), 0);
    EXPECT_FALSE(parser.Has3DIndex());
    EXPECT_FALSE(parser.Has2DColors());
    EXPECT_FALSE(parser.Has3DColors());
    std::vector<std::pair<int32_t, int32_t>> ranges;
    EXPECT_FALSE(parser.GetPt3DRanges(ranges));
  }
}

// Entries whose totals agree but whose own ranges leave the points refuse
// the route with the reason; the parser is left empty.
TEST(RouteRecordParser, ColorEntriesStayInsideThePoints) {
  // The totals agree in each case, so only the check of single entries can refuse them: 5 + -1 is
  // still 4 points, and indexes from -2 to 3 still span 5. An index of -1 means no 2D point and is
  // allowed; -2 is not.
  struct Case {
    const char* name;
    std::vector<MapRouteOverlayColorIndex> entries;
    const char* reason;
  } cases[] = {
      {"3D range before the points",
       {{1, 0, -1, 4}, {2, 5, 3, 0}},
       "colour entry 0: 3D points -1 + 4 outside the route's 4 points"},
      {"3D range past the points",
       {{1, 0, 2, 4}, {2, 5, 4, 0}},
       "colour entry 0: 3D points 2 + 4 outside the route's 4 points"},
      {"negative 3D count",
       {{1, 0, 0, 5}, {2, 5, 4, -1}},
       "colour entry 0: 3D points 0 + 5 outside the route's 4 points"},
      {"2D index below none",
       {{1, -2, 0, 4}, {2, 3, 4, 0}},
       "colour entry 0: 2D point -2 outside the route's 5 points"},
      {"2D indexes out of order",
       {{1, 0, 0, 2}, {2, 4, 2, 2}, {3, 3, 4, 0}, {4, 5, 4, 0}},
       "colour entry 2: 2D point 3 before the previous entry's point 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapRouteOverlayData data = ColorRoute(4);
    data.colorIndexVector = c.entries;
    RouteLogCapture log;
    CMapRouteOverLayCustomParser parser;
    EXPECT_FALSE(parser.ParseRecord(data, 0.0f, 0.0f));
    EXPECT_TRUE(log.Contains(std::string("route refused: ") + c.reason));
    EXPECT_EQ(parser.GetPt3DNum(), 0);
    EXPECT_FALSE(parser.Has2DColors());
    EXPECT_FALSE(parser.Has3DColors());
  }
  // The same route with sound entries reads.
  MapRouteOverlayData data = ColorRoute(4);
  CMapRouteOverLayCustomParser parser;
  EXPECT_TRUE(parser.ParseRecord(data, 0.0f, 0.0f));
  EXPECT_EQ(parser.GetPt3DNum(), 4);
}

// A refused record still hands back a parser, an empty one in place of the earlier three-point
// one. Callers must therefore go by the return value, not by the pointer.
TEST(RouteRecordParser, TypedFactoryEntry) {
  std::unique_ptr<CMapRouteOverLayParser> parser;
  EXPECT_TRUE(createRouteParser(parser, TrafficRoute(3), 0.0f, 0.0f));
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(parser->GetPt2DNum(), 3);
  MapRouteOverlayData bad = TrafficRoute(3);
  bad.routeType = 7;
  EXPECT_FALSE(createRouteParser(parser, bad, 0.0f, 0.0f));
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(parser->GetPt2DNum(), 0);
}

// The parsers' conversion of geographic integers gives the same bits as
// the engine's level-20 conversion of the degrees, clamped, over the world
// and past its edges.
TEST(RouteGeoToWorld, SameBitsAsTheLevel20ConversionOfTheDegrees) {
  std::vector<int32_t> lons = {INT32_MIN, -648000001, -648000000, -647999999, -1,       0,
                               1,         647999999,  648000000,  648000001,  INT32_MAX};
  std::vector<int32_t> lats = {INT32_MIN, -306184064, -306184063, -306184062, -1,       0,
                               1,         306184062,  306184063,  306184064,  INT32_MAX};
  constexpr int kSteps = 700;
  for (int i = 0; i <= kSteps; ++i) {
    // The product reaches 1300000000 * 700, far beyond 32 bits, hence int64_t. The small i * 7 and
    // i * 13 offsets make the sample spacing uneven.
    lons.push_back(static_cast<int32_t>(-650000000 + int64_t{1300000000} * i / kSteps + i * 7));
    lats.push_back(static_cast<int32_t>(-310000000 + int64_t{620000000} * i / kSteps + i * 13));
  }
  int differing = 0;
  for (const int32_t lon : lons) {
    for (const int32_t lat : lats) {
      double x = 0.0;
      double y = 0.0;
      route_data::GeoToWorld(lon, lat, x, y);
      double rx = 0.0;
      double ry = 0.0;
      LonLatToPixel20(lon / route_data::kGeoUnitsPerDegree, lat / route_data::kGeoUnitsPerDegree, rx, ry);
      rx = route_data::ClampCoordinate(rx);
      ry = route_data::ClampCoordinate(ry);
      // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 as the same.
      if (memcmp(&x, &rx, sizeof x) != 0 || memcmp(&y, &ry, sizeof y) != 0) {
        // Prints the first five differences only, since 712 * 712 pairs are tried; the counter
        // still takes in the rest.
        if (++differing <= 5)
          ADD_FAILURE() << "lon " << lon << " lat " << lat << ": " << x << "," << y << " vs " << rx << "," << ry;
      }
    }
  }
  EXPECT_EQ(0, differing);
}

}  // namespace
}  // namespace veld
