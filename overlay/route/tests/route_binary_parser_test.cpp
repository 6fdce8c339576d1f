/*
 * Tests the binary route parser on buffers built in memory, both sound and damaged. A builder lays
 * out the sections, writes their offsets into the header and seals the result with a CRC-32; the
 * tests then parse it as it is, or patch some bytes first. A patch to checksummed bytes has to be
 * followed by a new seal if the parser is to get past the checksum to the check under test.
 * Refusals are told apart by the captured log text, and a refused parse must leave no points
 * behind.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "overlay/route/map_route_overlay_binary_parser.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/tests/route_log_capture.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

using routetest::RouteLogCapture;

// Writes `v` little-endian and grows the buffer with zero bytes when the word doesn't fit, so the
// same call patches a header word or appends one. 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Add32(std::vector<uint8_t>& b, uint32_t v) { Put32(b, b.size(), v); }

// One road entry. The length word written before the name counts bytes, not characters: "AB" in
// UTF-16LE is 4. The tail is 4 words in the short record form and 6 in the extended one.
struct Road {
  std::vector<uint8_t> nameUnits;  // name field bytes
  std::vector<int32_t> tail;
};

// A binary route: header of `pointOffset` bytes (checksum at its end), then
// the point, status, flag and road sections in that order.
struct BinaryRoute {
  // Also fixes where the checksum word lies: the last 4 header bytes, 32 to 35 for an offset of
  // 36.
  int32_t pointOffset = 36;
  // Longitude and latitude in units of 1/3600000 degree, so a step of 3600 is 0.001 degree.
  std::vector<std::pair<int32_t, int32_t>> points{
      {419000000, 143000000}, {419003600, 143000000}, {419007200, 143003600}};
  // Two words a record in the short form, where the second is the index of a point; four words
  // once the point offset reaches 44.
  std::vector<std::vector<int32_t>> states{{1, 0}, {2, 2}};
  std::vector<uint8_t> flags{5, 2, 5};
  // Any value of 0 or more is written as it stands, so a test can make the count disagree with the
  // flag bytes that follow.
  int32_t flagCount = -1;  // -1: the number of flags
  std::vector<Road> roads;
  // The header's tag word asks for a checksum over the header as well.
  bool headerChecksum = false;

  // Set by Build, for tests that patch a section afterwards; they hold 0 until then.
  size_t statusAt = 0, flagAt = 0, roadAt = 0;

  // Sections go in first, since their offsets are known only once they are laid out; the header
  // words are patched in next, and the seal comes last because it covers what was written. With
  // the defaults the points start at 36, the statuses at 36 + 4 + 24 = 64, the flags at 64 + 4 +
  // 16 = 84 and the roads at 84 + 4 + 3 = 91, for 95 bytes in all.
  std::vector<uint8_t> Build() {
    std::vector<uint8_t> b(static_cast<size_t>(pointOffset), 0);
    Add32(b, static_cast<uint32_t>(points.size()));
    for (const auto& p : points) {
      Add32(b, static_cast<uint32_t>(p.first));
      Add32(b, static_cast<uint32_t>(p.second));
    }
    // Taken before the count word is added, so the offset leads to the count and not to the first
    // record.
    statusAt = b.size();
    Add32(b, static_cast<uint32_t>(states.size()));
    for (const auto& s : states) {
      for (int32_t v : s) Add32(b, static_cast<uint32_t>(v));
    }
    flagAt = b.size();
    Add32(b, static_cast<uint32_t>(flagCount < 0 ? static_cast<int32_t>(flags.size()) : flagCount));
    b.insert(b.end(), flags.begin(), flags.end());
    roadAt = b.size();
    Add32(b, static_cast<uint32_t>(roads.size()));
    for (const Road& r : roads) {
      Add32(b, static_cast<uint32_t>(r.nameUnits.size()));
      b.insert(b.end(), r.nameUnits.begin(), r.nameUnits.end());
      for (int32_t v : r.tail) Add32(b, static_cast<uint32_t>(v));
    }
    Put32(b, route_data::kHeaderPointOffsetAt, static_cast<uint32_t>(pointOffset));
    Put32(b, route_data::kHeaderStatusOffsetAt, static_cast<uint32_t>(statusAt));
    Put32(b, route_data::kHeaderRoadOffsetAt, static_cast<uint32_t>(roadAt));
    Put32(b, route_data::kHeaderFlagOffsetAt, static_cast<uint32_t>(flagAt));
    Seal(b);
    return b;
  }
  // Works from the builder's own point offset, not the one in the buffer, so a buffer with a
  // patched header word is still sealed in the same place. The buffer must reach at least that
  // offset, or the unsigned length would wrap.
  void Seal(std::vector<uint8_t>& b) const {
    const uint32_t p = static_cast<uint32_t>(pointOffset);
    uLong crc = 0;
    if (headerChecksum) {
      // The tag goes in before the header is summed, as it is covered too.
      Put32(b, route_data::kHeaderChecksumTagAt, route_data::kHeaderChecksumTag);
      // This value seeds the second crc32 call, which makes one checksum over both ranges with
      // only the checksum word left out.
      crc = crc32(0, b.data(), static_cast<uInt>(p - 4));
    }
    Put32(b, p - 4, static_cast<uint32_t>(crc32(crc, b.data() + p, static_cast<uInt>(b.size() - p))));
  }
};

// Flags and road names are read from `b` itself, so after a call that passes a temporary only
// results that don't point into it may be read.
bool Parse(CMapRouteOverLayBinaryParser& parser, const std::vector<uint8_t>& b, float start = 0.0f) {
  return parser.ParseRoute(b.data(), static_cast<uint32_t>(b.size()), start, 0.0f);
}

TEST(RouteBinaryParser, PointOffsetChoosesRecordWidth) {
  struct Case {
    int32_t pointOffset;
    bool extended;
  } cases[] = {{36, false}, {43, false}, {44, true}, {48, true}};
  // 43 and 44 are the two sides of the limit: 44 is the smallest offset that selects the extended
  // records.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointOffset);
    BinaryRoute route;
    route.pointOffset = c.pointOffset;
    if (c.extended) route.states = {{1, 0, 0, 2}, {2, 2, 2, 1}};
    Road road{{'A', 0, 'B', 0},
              c.extended ? std::vector<int32_t>{0, 3, 0, 3, 120, 4} : std::vector<int32_t>{0, 3, 120, 4}};
    route.roads = {road, road};
    // The flags and the road names are read in place: the bytes outlive
    // the reads.
    const std::vector<uint8_t> bytes = route.Build();
    CMapRouteOverLayBinaryParser parser;
    ASSERT_TRUE(Parse(parser, bytes));
    EXPECT_EQ(parser.Has3DIndex(), c.extended);
    ASSERT_EQ(parser.GetLineStateNum(), 2);
    // Skips the first record, so the two checks below read the second one. A wrong width would
    // land on other words.
    const int width = c.extended ? 4 : 2;
    EXPECT_EQ(parser.GetLineStates()[width + 0], 2);
    EXPECT_EQ(parser.GetLineStates()[width + 1], 2);
    EXPECT_EQ(parser.GetRoadNameNum(), 2);
    // Each entry is 4 bytes of length, 4 of name and its tail: 24 bytes short or 32 extended, so
    // 48 or 64 for the two.
    EXPECT_EQ(parser.GetRoadNamesSize(), 2u * (4 + 4 + (c.extended ? 24 : 16)));
    // The first name byte comes right after the 4-byte length word.
    EXPECT_EQ(parser.GetRoadNames()[4], 'A');
  }
}

TEST(RouteBinaryParser, ConvertsPointsAndIgnoresStartDistance) {
  BinaryRoute route;
  const std::vector<uint8_t> bytes = route.Build();
  CMapRouteOverLayBinaryParser parser;
  ASSERT_TRUE(Parse(parser, bytes, 250.0f));
  ASSERT_EQ(parser.GetPt2DNum(), 3);
  EXPECT_EQ(parser.GetPt3DNum(), 0);
  // The distances start at 0 although 250 was passed as the start.
  EXPECT_EQ(parser.GetPt2DDists()[0], 0.0f);
  double x0, y0, x1, y1;
  LonLatToPixel20(419000000 / 3600000.0, 143000000 / 3600000.0, x0, y0);
  LonLatToPixel20(419003600 / 3600000.0, 143000000 / 3600000.0, x1, y1);
  EXPECT_EQ(parser.GetPt2DXs()[0], static_cast<int32_t>(x0));
  EXPECT_EQ(parser.GetPt2DYs()[0], static_cast<int32_t>(y0));
  EXPECT_EQ(parser.GetPt2DXs()[1], static_cast<int32_t>(x1));
  // Measured from the truncated first point to the second one before truncation, so using the
  // stored integers for both ends could give a slightly different length.
  const double expected = hypot(x1 - static_cast<int32_t>(x0), y1 - static_cast<int32_t>(y0));
  EXPECT_FLOAT_EQ(parser.GetPt2DDists()[1], static_cast<float>(expected));
  EXPECT_GT(parser.GetPt2DDists()[2], parser.GetPt2DDists()[1]);
  ASSERT_EQ(parser.GetPt2DFlagNum(), 3);
  EXPECT_EQ(parser.GetPt2DFlags()[1], 2);
  EXPECT_EQ(parser.GetUpdateType(), 0);
  EXPECT_FALSE(parser.Has2DColors());
}

TEST(RouteBinaryParser, FlagCountMustEqualPointCount) {
  for (int32_t delta : {-1, 1}) {
    SCOPED_TRACE(delta);
    BinaryRoute route;
    // Counts of 2 and 4 against 3 points, with 3 flag bytes present both times. A count of 4 would
    // also reach into the road section, yet the count mismatch is what must be logged.
    route.flagCount = static_cast<int32_t>(route.flags.size()) + delta;
    RouteLogCapture log;
    CMapRouteOverLayBinaryParser parser;
    EXPECT_FALSE(Parse(parser, route.Build()));
    EXPECT_TRUE(log.Contains("nPntNum = 3, nLineNum = 2."));
    EXPECT_EQ(parser.GetPt2DNum(), 0);
  }
}

TEST(RouteBinaryParser, LastStatusRecordMustNameAPoint) {
  {
    BinaryRoute route;
    // Three points have indices 0 to 2, so 3 is the first one out of range; the second half of the
    // test accepts 2.
    route.states = {{1, 0}, {2, 3}};
    RouteLogCapture log;
    CMapRouteOverLayBinaryParser parser;
    EXPECT_FALSE(Parse(parser, route.Build()));
    EXPECT_TRUE(log.Contains("Route State 2DIndex Info Error. Line = 1, 2DIndex = 3, pt2DNum = 3."));
    EXPECT_EQ(log.LevelOf("Check Data DrawValid Failure!!!"), route_data::kLogWarn);
    EXPECT_EQ(parser.GetPt2DNum(), 0);
    EXPECT_EQ(parser.GetLineStateNum(), 0);
    EXPECT_EQ(parser.GetLineStates(), nullptr);
  }
  BinaryRoute route;
  route.states = {{1, 0}, {2, 2}};
  CMapRouteOverLayBinaryParser parser;
  EXPECT_TRUE(Parse(parser, route.Build()));
}

TEST(RouteBinaryParser, ChecksumCoversThePointSectionOnward) {
  BinaryRoute route;
  route.pointOffset = 44;
  route.states = {{1, 0, 0, 0}};
  const std::vector<uint8_t> good = route.Build();
  // A CRC-32 detects any single flipped bit, so each byte from the point section to the end must
  // cause a refusal.
  for (size_t at = 44; at < good.size(); ++at) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x40;
    RouteLogCapture log;
    CMapRouteOverLayBinaryParser parser;
    EXPECT_FALSE(Parse(parser, bad));
    EXPECT_TRUE(log.Contains("CRC32 error !"));
  }
  // Bytes 28 to 39 lie between the section offsets and the checksum word at 40. Without the tag
  // nothing covers them, so a change there must not matter.
  for (size_t at = 28; at <= 44 - 5; ++at) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> other = good;
    other[at] ^= 0x40;
    CMapRouteOverLayBinaryParser parser;
    EXPECT_TRUE(Parse(parser, other));
  }
}

// With the tag word the stored CRC-32 covers every byte but its own: a
// changed header offset, reserved word or the tag itself is refused as a
// changed point is. Buffers without the tag keep the older checksum, so
// that the buffers hosts already write stay readable.
TEST(RouteBinaryParser, TaggedChecksumCoversTheHeader) {
  BinaryRoute route;
  route.pointOffset = 44;
  route.states = {{1, 0, 0, 0}};
  route.headerChecksum = true;
  const std::vector<uint8_t> good = route.Build();
  {
    CMapRouteOverLayBinaryParser parser;
    ASSERT_TRUE(Parse(parser, good));
    EXPECT_EQ(parser.GetPt2DNum(), 3);
  }
  for (size_t at = 0; at < good.size(); ++at) {
    if (at >= 40 && at < 44) continue;  // the checksum word itself
    SCOPED_TRACE(at);
    // The lowest and the highest bit of each byte.
    for (uint8_t bit : {0x01, 0x80}) {
      std::vector<uint8_t> bad = good;
      bad[at] ^= bit;
      RouteLogCapture log;
      CMapRouteOverLayBinaryParser parser;
      EXPECT_FALSE(Parse(parser, bad));
      // A changed point offset may already fail its own bounds.
      if (at >= 4) {
        EXPECT_TRUE(log.Contains("CRC32 error !"));
      }
      EXPECT_EQ(parser.GetPt2DNum(), 0);
    }
  }
  // The same buffer without the tag, sealed the older way, still reads.
  route.headerChecksum = false;
  // Build starts from a zeroed header, so no tag is carried over from the first buffer.
  std::vector<uint8_t> older = route.Build();
  CMapRouteOverLayBinaryParser parser;
  EXPECT_TRUE(Parse(parser, older));
  // A tag written into an older buffer does not pass for the new checksum.
  Put32(older, route_data::kHeaderChecksumTagAt, route_data::kHeaderChecksumTag);
  RouteLogCapture log;
  // The tag makes the parser sum the header as well, while the stored value covers only the bytes
  // from the point section on.
  EXPECT_FALSE(Parse(parser, older));
  EXPECT_TRUE(log.Contains("CRC32 error !"));
}

// Without the tag the header offsets lie outside the checksum: an offset
// damaged to another place inside the buffer is refused when its section
// would lie in the header or share bytes with another section.
TEST(RouteBinaryParser, SectionsLieAfterTheHeaderAndApart) {
  // Points (1, 0), (2, 0), (3, 0) from offset 36: the damaged offsets land
  // on count words that read as sound counts.
  struct Case {
    const char* name;
    // Runs on the finished buffer and gets the route for its section positions.
    void (*damage)(const BinaryRoute&, std::vector<uint8_t>&);
  } cases[] = {
      {"status section in the header",
       [](const BinaryRoute&, std::vector<uint8_t>& b) {
         // The planted count of 1 claims bytes 28 to 39, which start in the header and run into
         // the points at 36.
         Put32(b, 28, 1);
         Put32(b, route_data::kHeaderStatusOffsetAt, 28);
       }},
      {"status section on the points",
       [](const BinaryRoute& r, std::vector<uint8_t>& b) {
         // Offset 40 holds the first point's x, 1. Read as one status it gives the record (0, 2),
         // whose index is valid, so only the overlap is wrong.
         Put32(b, route_data::kHeaderStatusOffsetAt, static_cast<uint32_t>(r.pointOffset + 4));
       }},
      {"flag section on the points",
       [](const BinaryRoute& r, std::vector<uint8_t>& b) {
         // Offset 56 holds the third point's x, 3, which equals the point count and so passes as a
         // flag count.
         Put32(b, route_data::kHeaderFlagOffsetAt, static_cast<uint32_t>(r.pointOffset + 20));
       }},
      {"road section on the statuses",
       [](const BinaryRoute& r, std::vector<uint8_t>& b) {
         // The second word of the first status is 0, which reads as an empty road section.
         Put32(b, route_data::kHeaderRoadOffsetAt, static_cast<uint32_t>(r.statusAt + 8));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRoute route;
    route.points = {{1, 0}, {2, 0}, {3, 0}};
    std::vector<uint8_t> b = route.Build();
    {
      CMapRouteOverLayBinaryParser parser;
      // The undamaged buffer has to parse, so that the refusal below can only come from the
      // damage.
      ASSERT_TRUE(Parse(parser, b));
    }
    c.damage(route, b);
    route.Seal(b);
    RouteLogCapture log;
    CMapRouteOverLayBinaryParser parser;
    EXPECT_FALSE(Parse(parser, b));
    EXPECT_TRUE(log.Contains("overlap or lie in the header"));
    EXPECT_EQ(parser.GetPt2DNum(), 0);
  }
}

// Buffers whose header or counts point outside the buffer are refused
// before anything outside it is read (each resealed so that the checksum
// holds wherever it can be read).
TEST(RouteBinaryParser, RefusesSectionsOutsideTheBuffer) {
  struct Case {
    const char* name;
    void (*breakIt)(BinaryRoute&, std::vector<uint8_t>&);
    // Text of the check expected to refuse the buffer, so a refusal for another reason fails the
    // case.
    const char* message;
  } cases[] = {
      {"shorter than the header", [](BinaryRoute&, std::vector<uint8_t>& b) { b.resize(31); }, "Param Invalid."},
      {"point offset past the size",
       [](BinaryRoute&, std::vector<uint8_t>& b) { Put32(b, 0, static_cast<uint32_t>(b.size() + 1)); },
       "Param Invalid."},
      {"point offset negative", [](BinaryRoute&, std::vector<uint8_t>& b) { Put32(b, 0, 0xFFFFFFF0u); },
       "Param Invalid."},
      {"point offset inside the offsets", [](BinaryRoute&, std::vector<uint8_t>& b) { Put32(b, 0, 20); },
       "error nPointDataOffset = 20"},
      {"point offset at the end",
       [](BinaryRoute&, std::vector<uint8_t>& b) { Put32(b, 0, static_cast<uint32_t>(b.size())); },
       "error nPointDataOffset ="},
      {"status offset zero",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         Put32(b, 8, 0);
         r.Seal(b);
       },
       "error nStatusDataOffset = 0"},
      {"road count word past the end",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         // Only 2 of the count word's 4 bytes would lie inside the buffer.
         Put32(b, 16, static_cast<uint32_t>(b.size() - 2));
         r.Seal(b);
       },
       "error nRoadDataOffset ="},
      {"flag offset negative",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         Put32(b, 24, 0x80000000u);
         r.Seal(b);
       },
       "error nFlagDataOffset = -2147483648"},
      {"point count past the end (wraps in 32 bits)",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         // At 8 bytes a point, 0x20000001 points take 0x100000008 bytes, which is just 8 in 32-bit
         // arithmetic. The flag count is set to the same value so that the two counts still agree.
         Put32(b, 36, 0x20000001u);
         Put32(b, r.flagAt, 0x20000001u);
         r.Seal(b);
       },
       "section past the buffer"},
      {"status count past the end",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         Put32(b, r.statusAt, 1000);
         r.Seal(b);
       },
       "section past the buffer"},
      {"road name longer than the buffer",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         // The word after the road count is the first entry's name length. As a signed number this
         // one is -16, which must not pass as a short name.
         Put32(b, r.roadAt + 4, 0xFFFFFFF0u);
         r.Seal(b);
       },
       "section past the buffer"},
      {"negative road count",
       [](BinaryRoute& r, std::vector<uint8_t>& b) {
         Put32(b, r.roadAt, 0xFFFFFFFFu);
         r.Seal(b);
       },
       "section past the buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRoute route;
    // One road is needed so that there is a name length to damage.
    route.roads = {Road{{'A', 0, 'B', 0}, {0, 3, 10, 1}}};
    std::vector<uint8_t> b = route.Build();
    c.breakIt(route, b);
    RouteLogCapture log;
    CMapRouteOverLayBinaryParser parser;
    EXPECT_FALSE(Parse(parser, b));
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_EQ(parser.GetPt2DNum(), 0);
    EXPECT_EQ(parser.GetRoadNames(), nullptr);
  }
}

TEST(RouteBinaryParser, NullBufferAndUnalignedSections) {
  RouteLogCapture log;
  CMapRouteOverLayBinaryParser parser;
  EXPECT_FALSE(parser.ParseRoute(nullptr, 100, 0.0f, 0.0f));
  EXPECT_TRUE(log.Contains("pBufData Invalid."));
  // Sections at odd offsets read the same as aligned ones.
  BinaryRoute route;
  // Moves the point, status and flag sections to 37, 65 and 85. The parser is the one that has
  // just refused a null buffer, so it must also be usable after a failure.
  route.pointOffset = 37;
  std::vector<uint8_t> b = route.Build();
  ASSERT_TRUE(Parse(parser, b));
  EXPECT_EQ(parser.GetLineStates()[3], 2);
}

TEST(RouteParserFactory, PicksTheParserOfTheBufferType) {
  BinaryRoute route;
  const std::vector<uint8_t> b = route.Build();
  // These three types all take the binary parser.
  for (uint8_t type : {0, 3, 255}) {
    std::unique_ptr<CMapRouteOverLayParser> parser;
    EXPECT_TRUE(createRouteParser(parser, b.data(), static_cast<uint32_t>(b.size()), type, 0.0f, 0.0f));
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->GetPt2DNum(), 3);
  }
  // The record form is never taken from bytes, whatever they hold.
  RouteLogCapture log;
  std::unique_ptr<CMapRouteOverLayParser> parser;
  EXPECT_FALSE(
      createRouteParser(parser, b.data(), static_cast<uint32_t>(b.size()), route_data::kBufTypeRecord, 0.0f, 0.0f));
  // A refused type still yields a parser object, with no points in it, so the return value is what
  // tells failure.
  ASSERT_NE(parser, nullptr);
  EXPECT_TRUE(log.Contains("Input RouteData Error."));
  EXPECT_EQ(parser->GetPt2DNum(), 0);
}

}  // namespace
}  // namespace veld
