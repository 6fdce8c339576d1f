#include "jni/glyph/glyph_bridge.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"

namespace {

uint32_t IntAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
  return v;
}

glyph::GlyphDataRequest RequestOf(const std::u16string& text, const glyph::Font& font) {
  glyph::GlyphDataRequest request;
  request.units = reinterpret_cast<const uint16_t*>(text.data());
  request.count = static_cast<uint32_t>(text.size());
  request.font = font;
  request.stroke = font.getStroke();
  return request;
}

// The glyph request bytes the loader hands to Java: the character's UTF-8
// bytes (at most 31 units), then the font and request fields, 56 bytes
// plus the texts without glyph metrics.
TEST(GlyphBridgeRequestTest, GlyphRequestsCarryTheCharacterAndTheFont) {
  const glyph::Font sans(nullptr, "Sans", glyph::FontStyle(), 14.7f);
  struct Case {
    std::u16string text;
    std::vector<uint8_t> utf8;
  };
  const Case cases[] = {
      {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
      {std::u16string(40, u'x'), std::vector<uint8_t>(31, 'x')},
      {u"\u4E2D", {0xE4, 0xB8, 0xAD}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = orvo_jni::glyphRequestBytes(RequestOf(c.text, sans));
    const size_t n = c.utf8.size();
    ASSERT_EQ(bytes.size(), n + 4 + 56) << n;  // a four-byte name, no second name, no glyph metrics
    EXPECT_EQ(IntAt(bytes, 0), n);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + n), c.utf8);
    EXPECT_EQ(IntAt(bytes, 4 + n + 4), 14u);  // the size, truncated
    EXPECT_EQ(IntAt(bytes, 4 + n + 8), 4u);
    EXPECT_EQ(memcmp(&bytes[4 + n + 12], "Sans", 4), 0);
  }
}

TEST(GlyphBridgeRequestTest, FixedPointFieldsAreThousandths) {
  glyph::Font font(nullptr, "", glyph::FontStyle(), 20.0f, 1.5f);
  glyph::GlyphDataRequest request = RequestOf(u"a", font);
  glyph::GlyphMetrics metrics;
  metrics.w = 9.9f;
  metrics.h = 11.0f;
  metrics.l = 0.5f;
  metrics.t = 11.25f;
  metrics.ad = 10.0f;
  request.metrics = &metrics;
  const std::vector<uint8_t> bytes = orvo_jni::glyphRequestBytes(request);
  ASSERT_EQ(bytes.size(), 1u + 0 + 0 + 76);
  const size_t stroke = 4 + 1 + 4 + 4 + 4 + 16 + 4;
  EXPECT_EQ(IntAt(bytes, stroke), 1500u);
  EXPECT_EQ(IntAt(bytes, stroke + 16), 1u);  // has metrics
  EXPECT_EQ(IntAt(bytes, stroke + 20), 9u);
  EXPECT_EQ(IntAt(bytes, stroke + 28), 500u);
  EXPECT_EQ(IntAt(bytes, stroke + 32), 11250u);

  const glyph::FontStyle bold(700);
  glyph::FontMetricsRequest fontRequest;
  fontRequest.size = 12.5f;
  fontRequest.style = &bold;
  EXPECT_EQ(orvo_jni::fontMetricsRequestBytes(fontRequest).size(), 16u);
  fontRequest.name = "Sans";
  const std::vector<uint8_t> named = orvo_jni::fontMetricsRequestBytes(fontRequest);
  ASSERT_EQ(named.size(), 20u + 4);
  EXPECT_EQ(IntAt(named, 0), 12500u);
  EXPECT_EQ(IntAt(named, 4), 700u);
}

// Without a loaded library the bridge answers failure and makes iterators
// without breaks.
TEST(GlyphBridgeRequestTest, WithoutAVmEveryLoadFails) {
  orvo_jni::JavaFontLoader loader;
  const glyph::Font font(nullptr, 20.0f);
  glyph::GlyphMetrics metrics;
  EXPECT_FALSE(loader.loadGlyphMetrics(RequestOf(u"a", font), metrics));
  orvo_jni::JavaBreakIterator lines(1);
  const uint16_t text[] = {'a', ' ', 'b'};
  lines.setText(text, 3);
  EXPECT_EQ(lines.first(), 0);
  EXPECT_EQ(lines.next(), -1);
}

}  // namespace
