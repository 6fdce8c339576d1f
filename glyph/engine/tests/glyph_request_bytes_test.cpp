#include "glyph/engine/glyph_request_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Bytes {
 public:
  Bytes& Int(int32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return *this;
  }
  Bytes& Text(const std::string& text) {
    Int(static_cast<int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  std::vector<uint8_t> bytes;
};

TEST(GlyphRequestBytesTest, FontMetricsRequests) {
  const glyph::FontStyle style(700);
  glyph::FontMetricsRequest request;
  request.size = 20.5f;
  request.style = &style;
  request.name = "Sans";
  std::vector<uint8_t> out;
  glyph::SerializeFontMetricsRequest(request, &out);
  EXPECT_EQ(out, Bytes().Int(20500).Int(700).Int(1).Text("Sans").Text("").bytes);

  request.name = nullptr;
  out.clear();
  glyph::SerializeFontMetricsRequest(request, &out);
  EXPECT_EQ(out, Bytes().Int(20500).Int(700).Int(0).Text("").bytes);
}

TEST(GlyphRequestBytesTest, GlyphRequests) {
  const uint16_t unit = 0x00E9;  // two UTF-8 bytes
  glyph::GlyphDataRequest request;
  request.units = &unit;
  request.count = 1;
  request.font = glyph::Font(nullptr, "Sans", glyph::FontStyle(), 20.7f);  // no engine: zero font metrics
  request.drawingMode = 1;
  request.stroke = 1.5f;
  request.distanceField = 1;
  std::vector<uint8_t> out;
  glyph::SerializeGlyphDataRequest(request, &out);
  Bytes head;
  head.Text("\xC3\xA9").Int(328080).Int(20).Text("Sans").Int(0).Int(0).Int(0).Int(0).Int(1).Int(1500).Text("");
  EXPECT_EQ(out, Bytes(head).Int(0).Int(1).Int(0).bytes);

  glyph::GlyphMetrics metrics;
  metrics.w = 10.9f;
  metrics.h = 12.0f;
  metrics.l = 1.25f;
  metrics.t = -2.5f;
  metrics.ad = 11.0f;
  request.metrics = &metrics;
  request.emoji = 1;
  out.clear();
  glyph::SerializeGlyphDataRequest(request, &out);
  EXPECT_EQ(out, Bytes(head).Int(1).Int(1).Int(1).Int(10).Int(12).Int(1250).Int(-2500).Int(11000).bytes);
}

// At most 63 bytes of the character, whole code points only.
TEST(GlyphRequestBytesTest, LongCharactersAreCutBeforeTheFirstCodePointThatDoesNotFit) {
  std::vector<uint16_t> units(40, 0x00E9);
  units[0] = 0xD83D;  // a pair first: four bytes
  units[1] = 0xDE00;
  glyph::GlyphDataRequest request;
  request.units = units.data();
  request.count = static_cast<uint32_t>(units.size());
  std::vector<uint8_t> out;
  glyph::SerializeGlyphDataRequest(request, &out);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], 4 + 29 * 2);  // 4 + 2 x 29 = 62; a 30th would make 64
  EXPECT_EQ(out[4], 0xF0);
}

// Only the first 31 units are converted, and a 0 unit ends the text.
TEST(GlyphRequestBytesTest, AtMostThirtyOneUnitsUpToANulAreSent) {
  struct Case {
    std::u16string units;
    uint8_t expectedBytes;
  };
  const Case cases[] = {
      {std::u16string(40, u'a'), 31},
      {std::u16string(31, u'a'), 31},
      {u"ab" + std::u16string(1, u'\0') + u"cd", 2},
      {u"\U0001F600", 4},
  };
  for (const Case& c : cases) {
    glyph::GlyphDataRequest request;
    request.units = reinterpret_cast<const uint16_t*>(c.units.data());
    request.count = static_cast<uint32_t>(c.units.size());
    std::vector<uint8_t> out;
    glyph::SerializeGlyphDataRequest(request, &out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], c.expectedBytes) << c.units.size() << " units";
  }
}

}  // namespace
