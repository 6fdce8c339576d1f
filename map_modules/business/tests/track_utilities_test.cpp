// The helpers of the tracking records: administrative codes, the screen
// rectangle, checked buffer reads, text states, short float texts and the
// encoding of ids.
#include "map_modules/business/track_utilities.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {
namespace {

// A code service that records the points it was asked for.
class TrackUtilAdcode : public TrackAdcodeSource {
 public:
  // Answers each request with the same three codes and notes the count it was handed, so a test
  // can see both what was asked and how many entries the caller offered.
  int32_t getAdmincodes(const AdcodePoint& point, AdcodeStatus* status) override {
    points.push_back(point);
    counts.push_back(status->count);
    status->entries[0] = AdcodeStatus::Entry{310000, 310100, 310115};
    return 0;
  }
  std::vector<AdcodePoint> points;
  std::vector<int32_t> counts;
};

class TrackUtilAdcodeTest : public ::testing::Test {
 protected:
  void SetUp() override { TrackAdcodeSource::Install(&m_service); }
  // Install is given a plain pointer to a member of the fixture, so it must be taken back before
  // the fixture is destroyed. Tests without the fixture also rely on no service being left
  // installed.
  void TearDown() override { TrackAdcodeSource::Install(nullptr); }
  TrackUtilAdcode m_service;
};

TEST(TrackUtilitiesTest, PixelPositionsConvertAtLevelZero) {
  // Starting at 1.0 makes sure the zeros expected at the centre were really written.
  double lon = 1.0, lat = 1.0;
  PixelToLonLat(0, 128.0, 128.0, lon, lat);
  EXPECT_NEAR(lon, 0.0, 1e-9);
  EXPECT_NEAR(lat, 0.0, 1e-9);
  // The world is 256 pixels wide at level 0, so 128 is its middle and pixel 0, 0 its north-west
  // corner. The latitude there is the limit of the Web Mercator projection.
  PixelToLonLat(0, 0.0, 0.0, lon, lat);
  EXPECT_NEAR(lon, -180.0, 1e-9);
  EXPECT_NEAR(lat, 85.0511287798, 1e-9);
}

TEST_F(TrackUtilAdcodeTest, OnlyPositivePositionsAreLookedUp) {
  struct Case {
    double x, y;
  };
  // Both coordinates must be above zero; zero itself counts as unplaced, and NaN fails such a
  // comparison as well. These points get the default codes without a request to the service.
  const Case unplaced[] = {{0.0, 100.0},  {100.0, 0.0}, {-5.0, 100.0},
                           {100.0, -1.0}, {0.0, 0.0},   {std::numeric_limits<double>::quiet_NaN(), 100.0}};
  for (const Case& c : unplaced) {
    const AdcodeStatus::Entry codes = AdminCodesOfWorldPoint(c.x, c.y);
    EXPECT_EQ(codes.country, 156) << c.x << ", " << c.y;
    EXPECT_EQ(codes.city, 0);
    EXPECT_EQ(codes.district, 0);
  }
  EXPECT_TRUE(m_service.points.empty());

  // A point a quarter world east and north of the centre is asked in
  // millionths of a degree, truncated.
  const double quarter = kWorldSizeP20 / 4.0;
  // The y axis runs south, so a smaller y lies further north. At x of three quarters the longitude
  // is 0.75 * 360 - 180 = 90.
  const AdcodeStatus::Entry codes = AdminCodesOfWorldPoint(2.0 * quarter + quarter, 2.0 * quarter - quarter);
  EXPECT_EQ(codes.country, 310000);
  EXPECT_EQ(codes.city, 310100);
  EXPECT_EQ(codes.district, 310115);
  ASSERT_EQ(m_service.points.size(), 1u);
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, 3.0 * quarter, quarter, lon, lat);
  EXPECT_NEAR(lon, 90.0, 1e-6);
  EXPECT_EQ(m_service.points[0].longitude, static_cast<int32_t>(lon * 1000000.0));
  EXPECT_EQ(m_service.points[0].latitude, static_cast<int32_t>(lat * 1000000.0));
  EXPECT_EQ(m_service.counts[0], kAdcodeStatusEntries);
}

TEST(TrackUtilitiesTest, WithoutAServicePositionsKeepTheDefaultCodes) {
  // The position is a valid one, so the defaults come from the absent service alone.
  const AdcodeStatus::Entry codes = AdminCodesOfWorldPoint(1000.0, 1000.0);
  EXPECT_EQ(codes.country, 156);
  EXPECT_EQ(codes.city, 0);
  EXPECT_EQ(codes.district, 0);
}

TEST(TrackUtilitiesTest, ScreenRectContainsItsEdges) {
  const ScreenRect rect{10.0f, 20.0f, 110.0f, 220.0f};
  struct Case {
    float x, y;
    bool inside;
  };
  const Case cases[] = {{10.0f, 20.0f, true},   {110.0f, 220.0f, true},  {60.0f, 100.0f, true},
                        {9.99f, 100.0f, false}, {60.0f, 220.01f, false}, {111.0f, 19.0f, false}};
  for (const Case& c : cases) EXPECT_EQ(ScreenRect::Contains(rect, c.x, c.y), c.inside) << c.x << ", " << c.y;
}

// The range check must not be a 32-bit sum: an offset near 2^32 plus a
// small length wraps to a small number.
TEST(TrackUtilitiesTest, BufferReadAtRefusesRangesOutsideTheBuffer) {
  // Each byte equals its index, so a copy from the wrong offset is noticed.
  const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const ByteBufferRef buffer{bytes, sizeof bytes};
  struct Case {
    uint32_t offset, length;
    bool ok;
  };
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 16, which would pass as the end of this buffer. An empty
  // read is allowed at offset 16, the very end, but not at 17.
  const Case cases[] = {
      {0, 16, true},
      {12, 4, true},
      {16, 0, true},
      {13, 4, false},
      {17, 0, false},
      {0, 17, false},
      {0xFFFFFFF0u, 0x20, false},
      {4, 0xFFFFFFFEu, false},
      {0xFFFFFFFFu, 1, false},
  };
  for (const Case& c : cases) {
    uint8_t out[32];
    // The fill value 0xEE does not occur in the source, so a refused read that still copied
    // something would show.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(BufferReadAt(buffer, c.offset, out, c.length), c.ok) << c.offset << " + " << c.length;
    if (c.ok) {
      for (uint32_t i = 0; i < c.length; ++i) EXPECT_EQ(out[i], bytes[c.offset + i]);
    } else {
      EXPECT_EQ(out[0], 0xEE) << "nothing is copied";
    }
  }
  uint8_t out[4];
  // A null source or target is refused even though the range itself fits.
  EXPECT_FALSE(BufferReadAt(ByteBufferRef{nullptr, 16}, 0, out, 4));
  EXPECT_FALSE(BufferReadAt(buffer, 0, nullptr, 4));
}

TEST(TrackUtilitiesTest, TextStatesAreReadInlineAndThroughThePointer) {
  vitrel::StateMachine states;
  states.SetupEntries();
  const int32_t id = 31;
  std::string out = "untouched";

  // A value that is not a text leaves the output alone.
  vitrel::Value number;
  number.SetInt32(7);
  states.SetupValue(id, number);
  EXPECT_FALSE(ReadTextState(states, id, &out));
  EXPECT_EQ(out, "untouched");
  EXPECT_FALSE(ReadTextState(states, 100000, &out));  // the empty entry
  EXPECT_EQ(out, "untouched");

  // The lengths are 0, 8, 9 and 300. An empty text is still a text: the read succeeds and clears
  // the output, unlike the entry that holds a number.
  for (const std::string& text :
       {std::string(), std::string("P0001234"), std::string("P00012345"), std::string(300, 'x')}) {
    vitrel::Value value;
    ASSERT_TRUE(value.SetString(text));
    states.SetupValue(id, value);
    EXPECT_TRUE(ReadTextState(states, id, &out));
    EXPECT_EQ(out, text);
  }
}

TEST(TrackUtilitiesTest, ShortFloatTextsAreCutToTheirWidth) {
  struct Case {
    double value;
    size_t chars;
    const char* text;
  };
  // The value is written with one decimal and then cut, not rounded, to the width. 1000000.0 thus
  // loses its last digits and reads as 100000, and -123.45 ends in a bare point. 16.25 is an exact
  // tie and goes to the even digit, 16.2.
  const Case cases[] = {
      {16.25, kBehaviourFloatChars, "16.2"},       {16.26, kBehaviourFloatChars, "16.3"},
      {1000000.0, kBehaviourFloatChars, "100000"}, {1000000.0, kExposureFloatChars, "10000"},
      {-12.5, kExposureFloatChars, "-12.5"},       {-123.45, kExposureFloatChars, "-123."},
      {0.0, kExposureFloatChars, "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortFloatText(c.value, c.chars), c.text) << c.value;
}

TEST(TrackUtilitiesTest, IdsArePercentEncodedExceptTheUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("B0FF A/b"), "B0FF%20A%2Fb");
  EXPECT_EQ(PercentEncode("az09AZ!()*-._~"), "az09AZ!()*-._~");
  // Encoding works byte by byte with upper-case hex, so one character of three UTF-8 bytes gives
  // three escapes.
  EXPECT_EQ(PercentEncode("a+b&c=\xE4\xB8\xAD"), "a%2Bb%26c%3D%E4%B8%AD");
  EXPECT_EQ(PercentEncode(""), "");
}

TEST(TrackUtilitiesTest, AnEmptyFunctionCodeBecomesTheDefaultAndStays) {
  // The default is both returned and stored in the string, while a code already set is left as it
  // is.
  std::string code;
  EXPECT_EQ(EnsureFunctionCode(&code), "QXT100000");
  EXPECT_EQ(code, "QXT100000");
  code = "QXT100100";
  EXPECT_EQ(EnsureFunctionCode(&code), "QXT100100");
}

}  // namespace
}  // namespace veld
