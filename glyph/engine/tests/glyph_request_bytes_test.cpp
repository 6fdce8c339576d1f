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

// A request that carries its character's run ends with the run window in
// UTF-8, the character's place in it (UTF-16 units) and the direction; a
// window the character does not lie in, one with a lone surrogate or one
// too long goes without (the request is then as without a run).
TEST(GlyphRequestBytesTest, TheRunOfACharacterInContextFollowsTheMetrics) {
  const uint16_t own[] = {0x200D, 0x0628, 0x200D};  // beh in its medial form
  const std::u16string run = u"\u0634\u0628\u0643 \U0001F600";
  glyph::GlyphDataRequest request;
  request.units = own;
  request.count = 3;
  std::vector<uint8_t> plain;
  glyph::SerializeGlyphDataRequest(request, &plain);
  request.context = reinterpret_cast<const uint16_t*>(run.data());
  request.contextCount = static_cast<uint32_t>(run.size());
  request.contextStart = 1;
  request.contextLength = 1;
  request.rightToLeft = 1;
  std::vector<uint8_t> out;
  glyph::SerializeGlyphDataRequest(request, &out);
  EXPECT_EQ(out, Bytes{plain}.Int(1).Text("\xD8\xB4\xD8\xA8\xD9\x83 \xF0\x9F\x98\x80").Int(1).Int(1).Int(1).bytes);

  const std::u16string lone = u"\u0634\u0628" + std::u16string(1, static_cast<char16_t>(0xD800));
  const std::u16string tooLong(glyph::kRequestMaxContextUnits + 1, u'\u0628');
  const struct {
    const char* name;
    const std::u16string* window;
    uint32_t start;
    uint32_t length;
  } refused[] = {{"past the window", &run, 5, 2},
                 {"empty character", &run, 1, 0},
                 {"lone surrogate", &lone, 0, 1},
                 {"too long", &tooLong, 0, 1}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    request.context = reinterpret_cast<const uint16_t*>(c.window->data());
    request.contextCount = static_cast<uint32_t>(c.window->size());
    request.contextStart = c.start;
    request.contextLength = c.length;
    out.clear();
    glyph::SerializeGlyphDataRequest(request, &out);
    EXPECT_EQ(out, plain);
  }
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
