/*
 * Feeds JSON texts to the route parser and checks what it reads, what it refuses and which reason
 * it logs. `Doc` writes a sound document with room for extra members, `Parse` hands over its bytes
 * with their exact size, and the parser's getters show the result. Where a message matters, the
 * log capture is opened before the parse. A refused document must leave the parser without points,
 * even after an earlier success. The helpers for band lookup, speed smoothing and colour blending
 * are also called directly, without a document.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "overlay/route/map_route_overlay_json_parser.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/tests/route_log_capture.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

using routetest::RouteLogCapture;

bool Parse(CMapRouteOverLayJsonParser& parser, const std::string& text, float start = 0.0f) {
  // Not NUL-terminated: the size counts the text bytes only.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The extra brace lies just behind the stated size. A parser that read past the end would meet
  // it instead of a NUL, and a sound document would then fail for the byte after its value.
  bytes.push_back('}');
  return parser.ParseRoute(bytes.data(), static_cast<uint32_t>(text.size()), start, 0.0f);
}

// A document of `points` p20 points 10 units apart along x, plus `extra`
// members of "data".
std::string Doc(int points, const std::string& extra = "", const std::string& top = "") {
  // `top` goes in front of "data" and has to bring its own trailing comma, while `extra` gets its
  // comma here. Doc(2) gives
  // {"data":{"coordinateTypes":"p20","point2ds":["1000,2000","1010,2000"]}}.
  std::string s = "{" + top + "\"data\":{\"coordinateTypes\":\"p20\",\"point2ds\":[";
  for (int i = 0; i < points; ++i) s += (i ? ",\"" : "\"") + std::to_string(1000 + 10 * i) + ",2000\"";
  s += "]";
  if (!extra.empty()) s += "," + extra;
  return s + "}}";
}

// Returns one ARGB value per point, or an empty vector if the parser holds no colours, so that a
// single comparison covers both count and values. The cast makes the values comparable with
// unsigned literals such as 0xFF0999E0.
std::vector<uint32_t> Colors(const CMapRouteOverLayJsonParser& parser) {
  std::vector<uint32_t> out;
  if (!parser.Has2DColors()) return out;
  for (int i = 0; i < parser.GetPt2DNum(); ++i) out.push_back(static_cast<uint32_t>(parser.GetPt2DColors()[i]));
  return out;
}

TEST(RouteJsonParser, DocumentLevelFailures) {
  // A missing "data" and one of the wrong type share a message, and so does "Data", since keys are
  // matched by case. An empty point list has a message of its own, apart from a list of the wrong
  // type.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"data\":", "error Json Data Parse Failure."},
      {"{\"data\":[1]}", "error The Field of [data] is no exist or type error."},
      {"{\"Data\":{\"point2ds\":[\"1,2\"]}}", "error The Field of [data] is no exist or type error."},
      {"{\"data\":{\"point2ds\":\"1,2\"}}", "error The Field of [data/point2ds] is no exist or type error."},
      {"{\"data\":{\"point2ds\":[]}}", "error The Field of [data/point2ds] count is < 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RouteLogCapture log;
    CMapRouteOverLayJsonParser parser;
    EXPECT_FALSE(Parse(parser, c.text));
    EXPECT_TRUE(log.Contains(c.message));
  }
}

TEST(RouteJsonParser, PointsByCoordinateType) {
  double x = 0.0, y = 0.0;
  // The expected pixels come from the converter itself and are truncated to integers in the table.
  // 116.5 and 39.75 are exact in binary, so the text and these literals give the same doubles.
  LonLatToPixel20(116.5, 39.75, x, y);
  // Only the exact text "p20" takes the numbers as they stand. "P20", "lonlat" and a missing key
  // all mean degrees, which go through the conversion.
  struct Case {
    const char* coordinates;  // null: no key
    const char* first;        // the first point's text
    int32_t x, y;
  } cases[] = {
      {"p20", "116, 39", 116, 39},
      {"P20", "116.5, 39.75", static_cast<int32_t>(x), static_cast<int32_t>(y)},
      {"lonlat", "116.5, 39.75", static_cast<int32_t>(x), static_cast<int32_t>(y)},
      {nullptr, "116.5, 39.75", static_cast<int32_t>(x), static_cast<int32_t>(y)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordinates ? c.coordinates : "none");
    std::string text = "{\"data\":{";
    if (c.coordinates) text += std::string("\"coordinateTypes\":\"") + c.coordinates + "\",";
    text += std::string("\"point2ds\":[\"") + c.first + "\",\"117,40\"]}}";
    CMapRouteOverLayJsonParser parser;
    ASSERT_TRUE(Parse(parser, text));
    ASSERT_EQ(parser.GetPt2DNum(), 2);
    EXPECT_EQ(parser.GetPt2DXs()[0], c.x);
    EXPECT_EQ(parser.GetPt2DYs()[0], c.y);
    // The document names no flags, yet there is one for each point, with a fixed value.
    ASSERT_EQ(parser.GetPt2DFlagNum(), 2);
    EXPECT_EQ(parser.GetPt2DFlags()[0], route_data::kJsonPointFlag);
  }
}

// A coordinate field is a whole number (blanks around it allowed) inside
// the world; anything else refuses the route instead of becoming a point
// somewhere else.
TEST(RouteJsonParser, PointFieldsAreWholeNumbersInsideTheWorld) {
  double x = 0.0, y = 0.0;
  // The expected pixel for both accepted degree spellings, "1e1, 2E1" and "+10.,20.0", which are
  // 10 and 20 degrees.
  LonLatToPixel20(10.0, 20.0, x, y);
  // The p20 world ends below 2^28: 268435455 is taken and 268435456 refused. A number too large
  // for its type, such as 99999999999 or 1e999, is still a number and so counts as outside the
  // world, not as malformed. The \\t in the table reaches the parser as the JSON escape \t and
  // becomes a blank tab; a raw tab would already break the document.
  struct Case {
    const char* coordinates;
    const char* point;
    const char* reason;  // null: accepted
    int32_t x = 0, y = 0;
  } cases[] = {
      {"p20", " 12 ,\\t7 ", nullptr, 12, 7},
      {"p20", "+5,268435455", nullptr, 5, 268435455},
      {"p20", " 12abc,\\t7", "point 0 is not two integers"},
      {"p20", "+5,x", "point 0 is not two integers"},
      {"p20", ",3", "point 0 is not two integers"},
      {"p20", "0x10,0x20", "point 0 is not two integers"},
      {"p20", "1.5,2", "point 0 is not two integers"},
      {"p20", "12,-7", "point 0 outside the world"},
      {"p20", "99999999999,-99999999999", "point 0 outside the world"},
      {"p20", "268435456,1", "point 0 outside the world"},
      {"lonlat", "1e1, 2E1", nullptr, static_cast<int32_t>(x), static_cast<int32_t>(y)},
      {"lonlat", "+10.,20.0", nullptr, static_cast<int32_t>(x), static_cast<int32_t>(y)},
      {"lonlat", "nan,nan", "point 0 is not two decimal numbers"},
      {"lonlat", "inf,-inf", "point 0 is not two decimal numbers"},
      {"lonlat", "abc,def", "point 0 is not two decimal numbers"},
      {"lonlat", "0x10,0x20", "point 0 is not two decimal numbers"},
      {"lonlat", "10,", "point 0 is not two decimal numbers"},
      {"lonlat", "10 20,30", "point 0 is not two decimal numbers"},
      {"lonlat", ".,1", "point 0 is not two decimal numbers"},
      {"lonlat", "1e999,1e999", "point 0 outside the world"},
      {"lonlat", "596.5,10", "point 0 outside the world"},
      {"lonlat", "200,0", "point 0 outside the world"},
      {"lonlat", "10,95", "point 0 outside the world"},
      {"lonlat", "10,-86", "point 0 outside the world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coordinates) + " " + c.point);
    // The second point is sound in its own coordinate type, as p20 needs integers, so any refusal
    // comes from point 0.
    const std::string second = std::string(c.coordinates) == "p20" ? "1000,2000" : "11,21";
    const std::string text = std::string("{\"data\":{\"coordinateTypes\":\"") + c.coordinates + "\",\"point2ds\":[\"" +
                             c.point + "\",\"" + second + "\"]}}";
    RouteLogCapture log;
    CMapRouteOverLayJsonParser parser;
    if (c.reason == nullptr) {
      ASSERT_TRUE(Parse(parser, text));
      ASSERT_EQ(parser.GetPt2DNum(), 2);
      EXPECT_EQ(parser.GetPt2DXs()[0], c.x);
      // Both coordinates are compared exactly: a p20 value must arrive unchanged, and a converted
      // one must be truncated just as the expected value was.
      EXPECT_EQ(parser.GetPt2DYs()[0], c.y);
      continue;
    }
    EXPECT_FALSE(Parse(parser, text));
    EXPECT_TRUE(log.Contains(std::string("route refused: ") + c.reason));
    EXPECT_EQ(log.LevelOf("route refused: "), route_data::kLogError);
    // The sound second point must not survive the refusal of the first.
    EXPECT_EQ(parser.GetPt2DNum(), 0);
    EXPECT_EQ(parser.GetPt2DFlagNum(), 0);
  }
}

TEST(RouteJsonParser, DistancesStartAtTheStartDistanceOnlyForUpdateTypeOne) {
  struct Case {
    const char* top;
    float first;
  } cases[] = {{"\"updateType\":1,", 250.0f}, {"\"updateType\":2,", 0.0f}, {"", 0.0f}, {"\"updateType\":0,", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    CMapRouteOverLayJsonParser parser;
    // The same start distance of 250 is given in every case, so the update type alone decides
    // whether it is used.
    ASSERT_TRUE(Parse(parser, Doc(3, "", c.top), 250.0f));
    EXPECT_FLOAT_EQ(parser.GetPt2DDists()[0], c.first);
    // The points lie 10 units apart along x, so the third is 20 further on: 270 for update type 1
    // and 20 for the others.
    EXPECT_FLOAT_EQ(parser.GetPt2DDists()[2], c.first + 20.0f);
  }
}

TEST(RouteJsonParser, TrafficStatusRecords) {
  // Records past the points or out of point order refuse the route (-1:
  // refused), as in the other forms; a missing or empty list leaves it
  // without records.
  struct Case {
    // The route has 10 points, so first points run from 0 to 9. Two records may share a point
    // ("2,5" then "3,5"), but none may go back ("3,4" after "2,5"). Hexadecimal is not read, and
    // 3000000000, being past int32, counts as no integer at all.
    const char* statuses;
    int32_t count;
    const char* message;
  } cases[] = {
      {"[\"1,0\",\"2,5\",\"3,5\"]", 3, nullptr},
      {"[\"1,0\",\"2,5\",\"3,4\"]", -1, "curIndex = 5, nextIndex = 4, point2DSize = 10."},
      {"[\"1,0\",\"2,10\"]", -1, "curIndex = 0, nextIndex = 10, point2DSize = 10."},
      {"[\"1,-1\"]", -1, "curIndex = -1, point2DSize = 10."},
      {"[\"-1,0\"]", -1, "route refused: status record 0: status -1 outside 0 to 511"},
      {"[\"1,0\",\"2,3,7,8\",\"4,4\"]", 3, nullptr},
      {"[\"99,0\"]", -1, "route refused: status record 0: status 99 carries the flags of more than one route scene"},
      {"[\"0x23,0\"]", -1, "route refused: status record 0 is not a string of 2 to 4 integers"},
      {"[\"1\",\"2,3\"]", -1, "route refused: status record 0 is not a string of 2 to 4 integers"},
      {"[\"1,0,0,0,0\"]", -1, "route refused: status record 0 is not a string of 2 to 4 integers"},
      {"[\"1,0\",\"2,3x\"]", -1, "route refused: status record 1 is not a string of 2 to 4 integers"},
      {"[\"1,0\",5,\"2,3\"]", -1, "route refused: status record 1 is not a string of 2 to 4 integers"},
      {"[\"3000000000,0\"]", -1, "route refused: status record 0 is not a string of 2 to 4 integers"},
      {"[]", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statuses);
    RouteLogCapture log;
    CMapRouteOverLayJsonParser parser;
    const bool parsed = Parse(parser, Doc(10, std::string("\"trafficStatus\":") + c.statuses));
    if (c.message != nullptr) {
      EXPECT_TRUE(log.Contains(c.message));
    }
    // A count of -1 marks a refusal. One bad record takes the whole route with it, so the points
    // are gone as well, not only the status records.
    if (c.count < 0) {
      EXPECT_FALSE(parsed);
      EXPECT_TRUE(log.Contains("route refused: status record")) << log.Text();
      EXPECT_EQ(parser.GetPt2DNum(), 0);
      EXPECT_EQ(parser.GetLineStates(), nullptr);
      continue;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parser.GetLineStateNum(), c.count);
    // An empty list gives a null pointer rather than an empty array, so callers must go by the
    // count.
    EXPECT_EQ(parser.GetLineStates() != nullptr, c.count > 0);
    EXPECT_FALSE(parser.Has3DIndex());
  }
  CMapRouteOverLayJsonParser parser;
  ASSERT_TRUE(Parse(parser, Doc(10, "\"trafficStatus\":[\"1,0\",\"2,3,7,8\",\"4,4\"]")));
  // Each record is reduced to its status and first point. The optional third and fourth fields, 7
  // and 8 here, are accepted but do not appear, which is also why no 3D index is reported above.
  const int32_t expected[] = {1, 0, 2, 3, 4, 4};
  ASSERT_EQ(parser.GetLineStateNum(), 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(parser.GetLineStates()[i], expected[i]);
}

TEST(RouteJsonParser, RoadsAreOneNameAndFourIntegers) {
  CMapRouteOverLayJsonParser parser;
  ASSERT_TRUE(Parse(parser, Doc(4, "\"roadNames\":[[\"Ab\",0,4,300,2],[\"Abc\",1,2,30,7]]")));
  ASSERT_EQ(parser.GetRoadNameNum(), 2);
  // "Ab": length 4, then 4 ints; "Abc": length 8 (odd, one zero unit).
  const std::vector<uint8_t> blob(parser.GetRoadNames(), parser.GetRoadNames() + parser.GetRoadNamesSize());
  // An entry is a 4-byte name length in bytes, the name in 2-byte units and four 4-byte integers.
  // "Ab" takes 4 + 4 + 16 = 24 bytes; "Abc" would need 6 bytes of name and is padded to 8, so its
  // entry takes 28.
  ASSERT_EQ(blob.size(), (4u + 4 + 16) + (4 + 8 + 16));
  EXPECT_EQ(blob[0], 4);
  EXPECT_EQ(blob[4], 'A');
  EXPECT_EQ(blob[6], 'b');
  // The integers of "Ab" start at byte 8, so the third, its length of 300, is at 16. The low byte
  // comes first: 300 is 0x012C, so 0x2C is expected.
  EXPECT_EQ(blob[16], 300 & 0xFF);
  // The second entry starts at byte 24 with its padded length. Its name fills bytes 28 to 35, the
  // zero unit being the last two, and its integers follow from 36, the fourth at 48.
  EXPECT_EQ(blob[24], 8);
  EXPECT_EQ(blob[32], 'c');
  EXPECT_EQ(blob[34], 0);
  EXPECT_EQ(blob[36], 1);
  EXPECT_EQ(blob[48], 7);
  // Any other road refuses the route: it is never skipped.
  for (const char* road : {"[\"Cd\",0,4,300]", "[\"Ef\",0,4,300,2,9]", "[0,\"Gh\",4,300,2]", "[\"Ij\",0,\"4\",300,2]",
                           "[\"Kl\",0,4,300.5,2]", "[\"Mn\",0,4,1e10,2]", "\"Op\""}) {
    SCOPED_TRACE(road);
    RouteLogCapture log;
    // The bad road stands behind a sound one, so the message must name index 1, and the sound road
    // must not save the route. The cases cover a wrong count, a misplaced name, a number given as
    // text, a fraction, a value past int32 and a road that is no array.
    EXPECT_FALSE(Parse(parser, Doc(4, std::string("\"roadNames\":[[\"Ab\",0,4,300,2],") + road + "]")));
    EXPECT_TRUE(log.Contains("route refused: road 1 is not a name and 4 integers")) << log.Text();
  }
}

TEST(RouteJsonParser, SpeedsColourThePointsThroughBandsAndBlends) {
  // In the first case the colour changes at point 2, which gets the mean of both bands, each byte
  // rounded down: 0xFF and 0x6C give 0xB5, 0x66 and 0xB3 give 0x8C. Five speeds are too few to be
  // smoothed. A short colour text fills the low digits, so "7" is 0x00000007 with alpha 0.
  struct Case {
    const char* name;
    std::string extra;
    std::vector<uint32_t> colors;
  } cases[] = {
      {"default bands, one blend",
       "\"pointSpeeds\":[10,10,100,100,100]",
       {0xFFFF661A, 0xFFFF661A, 0xFFB58C11, 0xFF6CB309, 0xFF6CB309}},
      {"negative speeds count as 0",
       "\"pointSpeeds\":[-5,0,1,2,3]",
       {0xFFFF661A, 0xFFFF661A, 0xFFFF661A, 0xFFFF661A, 0xFFFF661A}},
      {"count mismatch", "\"pointSpeeds\":[10,10,100,100]", std::vector<uint32_t>(5, 0xFF0999E0)},
      {"speeds replace explicit colours",
       "\"point2dColors\":[\"0xFF000001\",\"FF000002\",\"FF000003\",\"FF000004\",\"FF000005\"],"
       "\"pointSpeeds\":[1,1,1,1,1]",
       std::vector<uint32_t>(5, 0xFFFF661A)},
      {"explicit colours",
       "\"point2dColors\":[\"0xFF000001\",\"FF000002\",\"FF000003\",\"7\",\"FF000005\"]",
       {0xFF000001, 0xFF000002, 0xFF000003, 0x00000007, 0xFF000005}},
      {"explicit colour count mismatch", "\"point2dColors\":[\"FF000001\"]", std::vector<uint32_t>(5, 0xFF0999E0)},
      {"no colours", "\"pointSpeeds\":[]", std::vector<uint32_t>(5, 0xFF0999E0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMapRouteOverLayJsonParser parser;
    // A list whose count differs from the points does not refuse the route, unlike an element of
    // the wrong type: each point then gets the fallback colour 0xFF0999E0. The empty speed list
    // does the same.
    ASSERT_TRUE(Parse(parser, Doc(5, c.extra)));
    EXPECT_EQ(Colors(parser), c.colors);
  }
}

TEST(RouteJsonParser, DriverBands) {
  // Speed 40 belongs to the second band, so a band includes its start and not its end. The second
  // band's own end of 40 does not limit it: as the last band it still colours 9999, and only 10000
  // gets the fallback.
  const std::string bands = "\"driver\":[[0,40,\"FF00FF00\"],[40,40,\"0xFFFF0000\"]],";
  struct Case {
    const char* speeds;
    std::vector<uint32_t> colors;
  } cases[] = {
      {"[10,40,9999]", {0xFF00FF00, 0xFFFF0000, 0xFFFF0000}},
      {"[40,9999,10000]", {0xFFFF0000, 0xFFFF0000, 0xFF0999E0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speeds);
    CMapRouteOverLayJsonParser parser;
    // With three points, neither case leaves a point inside the blend, so the band colours show
    // unmixed.
    ASSERT_TRUE(Parse(parser, Doc(3, bands + "\"pointSpeeds\":" + c.speeds)));
    EXPECT_EQ(Colors(parser), c.colors);
  }
  // Without bands the default bands apply.
  CMapRouteOverLayJsonParser parser;
  // An empty "driver" list counts as no bands, not as bands that match nothing, which would give
  // the fallback colour.
  ASSERT_TRUE(Parse(parser, Doc(3, "\"driver\":[],\"pointSpeeds\":[200,200,200]")));
  EXPECT_EQ(Colors(parser), std::vector<uint32_t>(3, 0xFF00997F));
}

TEST(RouteJsonParser, BandLookupTruncatesTheSmoothedSpeed) {
  const std::vector<speedColorParam> bands(std::begin(route_data::kDefaultSpeedBands),
                                           std::end(route_data::kDefaultSpeedBands));
  // The fraction is dropped before the lookup, so 49.99 counts as 49 and 9999.9 as 9999, both
  // still in the lower band. -1 matches no band and gets the fallback; in a document this does not
  // arise, since negative speeds count as 0 before the lookup.
  struct Case {
    double speed;
    uint32_t color;
  } cases[] = {{0.0, 0xFFFF661A},   {49.99, 0xFFFF661A},  {50.0, 0xFFB6CC10},    {149.9, 0xFF6CB309},
               {150.0, 0xFF00997F}, {9999.9, 0xFF00997F}, {10000.0, 0xFF0999E0}, {-1.0, 0xFF0999E0}};
  for (const Case& c : cases) EXPECT_EQ(speedBandColor(bands, c.speed), c.color) << c.speed;
}

TEST(RouteJsonParser, GaussianWindowGrowsWithTheSpeedCount) {
  // A step from 0 to 100 in the middle: a window of 1 keeps it, wider
  // windows smooth it over w / 2 points either side; ends repeat.
  struct Case {
    // `half` is how many points the window reaches to either side: none at 99 speeds, 2 from 100,
    // 5 at 500 and 25 at 1000.
    size_t count;
    int half;
  } cases[] = {{99, 0}, {100, 2}, {500, 5}, {1000, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<int32_t> speeds(c.count, 0);
    for (size_t i = c.count / 2; i < c.count; ++i) speeds[i] = 100;
    const std::vector<double> out = gaussianFilter(speeds);
    ASSERT_EQ(out.size(), c.count);
    const size_t step = c.count / 2;
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_NEAR(out[c.count - 1], 100.0, 1e-9);
    // The last point whose window sees only zeros. With 100 speeds the step is at 50, and point 47
    // averages points 45 to 49.
    EXPECT_NEAR(out[step - c.half - 1], 0.0, 1e-9);
    // The first point whose window lies wholly on the far side: point 52 averages 50 to 54. The
    // tolerance allows for rounding in the sum of the weights.
    EXPECT_NEAR(out[step + c.half], 100.0, 1e-9);
    // With a window of 1 the points beside the step keep exactly 0 and 100, so the strict
    // comparisons would fail.
    if (c.half > 0) {
      EXPECT_GT(out[step - 1], 0.0);
      EXPECT_LT(out[step], 100.0);
    }
  }
}

TEST(RouteJsonParser, ColourGradientBlendsBetweenChangeMidpoints) {
  std::vector<uint32_t> one{0xFF000000};
  // A single colour has nothing to blend with and is reported as false. The flat list below
  // returns true though nothing changes, so the result does not tell whether a colour was altered.
  EXPECT_FALSE(colorGradient(one));
  std::vector<uint32_t> flat(6, 0x80102030);
  EXPECT_TRUE(colorGradient(flat));
  EXPECT_EQ(flat, std::vector<uint32_t>(6, 0x80102030));
  // Changes at 3 and 6 over 9 points: blends 1..4 and 4..7 meet at 4; the
  // alpha byte blends too.
  std::vector<uint32_t> colors{0x00000000, 0x00000000, 0x00000000, 0xC0C0C0C0, 0xC0C0C0C0,
                               0xC0C0C0C0, 0x00000000, 0x00000000, 0x00000000};
  ASSERT_TRUE(colorGradient(colors));
  // From point 1 to point 4 the bytes rise from 0 to 0xC0 in three steps of 0x40, then fall the
  // same way to point 7. Only point 4 keeps the full 0xC0, although points 3 to 5 had it before.
  const std::vector<uint32_t> expected{0x00000000, 0x00000000, 0x40404040, 0x80808080, 0xC0C0C0C0,
                                       0x80808080, 0x40404040, 0x00000000, 0x00000000};
  EXPECT_EQ(colors, expected);
}

// A document is taken only as it stands and with every value it names of
// its type and in its range; each refusal says why.
TEST(RouteJsonParser, ValuesOfTheWrongTypeOrRangeAndDamagedDocumentsAreRefused) {
  // Wrong types and ranges are refused with the key or index they concern, while broken syntax is
  // reported by offset. A key given twice is refused rather than one value being picked. The
  // length in std::string("\0{}", 3) is needed, as the text would otherwise end at its NUL.
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"trailing garbage", Doc(3) + "garbage", "no JSON document (offset "},
      {"a second document", Doc(3) + Doc(3), "bytes after the value"},
      {"bytes after a NUL", Doc(3) + std::string("\0{}", 3), "bytes after the value"},
      {"a raw tab in a string", "{\"data\":{\"point2ds\":[\"1,\t2\",\"3,4\"]}}", "no JSON document (offset "},
      {"a duplicate key", Doc(3, "\"trafficStatus\":[\"1,0\"],\"trafficStatus\":[\"2,0\"]"),
       "the key \"trafficStatus\" is given twice"},
      {"a duplicate top-level key", Doc(3, "", "\"updateType\":0,\"updateType\":1,"),
       "the key \"updateType\" is given twice"},
      {"updateType 1e30", Doc(3, "", "\"updateType\":1e30,"), "\"updateType\" 1e+30 is not a whole number from 0 to 2"},
      {"updateType 3", Doc(3, "", "\"updateType\":3,"), "\"updateType\" 3 is not a whole number from 0 to 2"},
      {"updateType -1", Doc(3, "", "\"updateType\":-1,"), "\"updateType\" -1 is not a whole number from 0 to 2"},
      {"updateType 0.5", Doc(3, "", "\"updateType\":0.5,"), "\"updateType\" 0.5 is not a whole number from 0 to 2"},
      {"updateType as text", Doc(3, "", "\"updateType\":\"1\","), "\"updateType\" is not a number"},
      {"versionCode as text", Doc(3, "", "\"versionCode\":\"x\","), "\"versionCode\" is not a number"},
      {"versionCode 1.5", Doc(3, "", "\"versionCode\":1.5,"), "\"versionCode\" 1.5 is not a whole number"},
      {"versionCode -2", Doc(3, "", "\"versionCode\":-2,"), "\"versionCode\" -2 is not a whole number"},
      {"coordinateTypes as a number", "{\"data\":{\"coordinateTypes\":5,\"point2ds\":[\"1,2\",\"3,4\"]}}",
       "\"coordinateTypes\" is not a string"},
      {"a point that is no string", "{\"data\":{\"point2ds\":[\"1,2\",7,\"3,4\"]}}", "point 1 is not a string"},
      {"a point of three fields", "{\"data\":{\"point2ds\":[\"1,2\",\"1,2,3\"]}}", "point 1 has 3 fields, not 2"},
      {"a point of one field", "{\"data\":{\"point2ds\":[\"7\",\"1,2\"]}}", "point 0 has 1 fields, not 2"},
      {"trafficStatus as text", Doc(3, "\"trafficStatus\":\"1,0\""), "\"trafficStatus\" is not an array"},
      {"roadNames as an object", Doc(3, "\"roadNames\":{}"), "\"roadNames\" is not an array"},
      {"point2dColors as text", Doc(3, "\"point2dColors\":\"FF000000\""), "\"point2dColors\" is not an array"},
      {"a colour that is no text", Doc(3, "\"point2dColors\":[\"FF000000\",7,\"FF000000\"]"),
       "colour 1 is not a hexadecimal ARGB text"},
      {"a colour of nine digits", Doc(3, "\"point2dColors\":[\"FF000000\",\"1FF000000\",\"FF000000\"]"),
       "colour 1 is not a hexadecimal ARGB text"},
      {"a colour with letters after it", Doc(3, "\"point2dColors\":[\"FF00zz00\",\"FF000000\",\"FF000000\"]"),
       "colour 0 is not a hexadecimal ARGB text"},
      {"pointSpeeds as an object", Doc(3, "\"pointSpeeds\":{}"), "\"pointSpeeds\" is not an array"},
      {"a speed that is no number", Doc(3, "\"pointSpeeds\":[10,\"100\",10]"), "speed 1 is not a number"},
      {"a speed past int32", Doc(3, "\"pointSpeeds\":[10,1e12,10]"), "speed 1 is not a number in the int32 range"},
      {"driver as text", Doc(3, "\"driver\":\"x\""), "\"driver\" is not an array"},
      {"a driver band that is no array", Doc(3, "\"driver\":[[0,40,\"FF00FF00\"],7]"),
       "driver band 1 is not two numbers and a colour"},
      {"a short driver band", Doc(3, "\"driver\":[[0,40]]"), "driver band 0 is not two numbers and a colour"},
      {"a driver band with a bad colour", Doc(3, "\"driver\":[[0,40,\"green\"]]"),
       "driver band 0 is not two numbers and a colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RouteLogCapture log;
    CMapRouteOverLayJsonParser parser;
    EXPECT_FALSE(Parse(parser, c.text));
    // The prefix and the reason are looked for apart, because some reasons are only the tail or
    // the middle of the message.
    EXPECT_TRUE(log.Contains("route refused: ") && log.Contains(c.reason)) << log.Text();
    EXPECT_EQ(log.LevelOf("route refused: "), route_data::kLogError);
    EXPECT_EQ(parser.GetPt2DNum(), 0);
  }
  // A C text handed over with its terminating NUL is whole.
  const std::string terminated = Doc(3) + std::string(1, '\0');
  CMapRouteOverLayJsonParser parser;
  EXPECT_TRUE(Parse(parser, terminated));
  EXPECT_EQ(parser.GetPt2DNum(), 3);
  // Unknown keys are passed over whatever their value, nested ones included, and a whole,
  // non-negative "versionCode" is accepted.
  EXPECT_TRUE(Parse(parser, Doc(3, "\"unknown\":[1,{\"a\":true}]", "\"versionCode\":7,")));
}

TEST(RouteJsonParser, ASecondParseStartsAfresh) {
  CMapRouteOverLayJsonParser parser;
  ASSERT_TRUE(
      Parse(parser, Doc(5, "\"trafficStatus\":[\"1,0\"],\"pointSpeeds\":[1,2,3,4,5],\"roadNames\":[[\"A\",0,5,1,1]]")));
  // The second document has fewer points and no statuses, speeds or roads, so anything the getters
  // still report beyond two points and their flags is left over from the first.
  ASSERT_TRUE(Parse(parser, Doc(2)));
  EXPECT_EQ(parser.GetPt2DNum(), 2);
  EXPECT_EQ(parser.GetPt2DFlagNum(), 2);
  EXPECT_EQ(parser.GetLineStateNum(), 0);
  EXPECT_EQ(parser.GetRoadNameNum(), 0);
  EXPECT_FALSE(parser.Has2DColors());
  // A refused parse clears the parser too: the two points of the previous document must not remain
  // readable.
  EXPECT_FALSE(Parse(parser, "{}"));
  EXPECT_EQ(parser.GetPt2DNum(), 0);
}

}  // namespace
}  // namespace veld
