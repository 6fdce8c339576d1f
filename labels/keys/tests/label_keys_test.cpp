/*
 * Checks keys and id strings against values worked out apart from the functions. Key tests format
 * the expected string themselves and hash it with StringToHashKey, so a change in field order,
 * width or letter case shows up as a different key. Id string tests compare the written units and
 * use small capacities to pin down where text and tail are cut.
 */
#include "labels/keys/label_keys.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "glyph/text/string_hash_key.h"

namespace {

// Narrows each unit to one char, so it suits results that hold ASCII alone.
std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string IdString(int32_t capacityBytes, int32_t type, int32_t x, int32_t y, int32_t z, uint64_t featureId,
                     int32_t g, const char16_t* text, size_t* units = nullptr) {
  char16_t out[128];
  // The filler makes a missing terminator visible: without a written zero, *end would still be
  // '#'.
  for (char16_t& u : out) u = u'#';
  const char16_t* end = veld::MakeIdString(out, capacityBytes, type, x, y, z, featureId, g, text);
  if (units != nullptr) *units = static_cast<size_t>(end - out);
  // Below one unit nothing is written, not even a terminator, so this must return before *end is
  // checked. A capacity of 2 bytes passes on and must yield an empty, terminated string.
  if (end == out && capacityBytes / 2 < 1) return "<nothing>";
  EXPECT_EQ(0, *end);
  return Ascii(std::u16string(static_cast<const char16_t*>(out), end));
}

TEST(LabelKeysTest, KeysHashTheirFormattedStrings) {
  char text[512];
  snprintf(text, sizeof(text), "%.8X%.8X%.8X%.8X%.8X%.16lx %s", 12u, 0u, 0u, 7u, 3001u, 0ul, "Cafe");
  EXPECT_EQ(veld::StringToHashKey(text), veld::MakePoiKey(12, 7, 3001, "Cafe"));
  // Changing one input at a time shows that the style index and the name each take part in the
  // key.
  EXPECT_NE(veld::MakePoiKey(12, 7, 3001, "Cafe"), veld::MakePoiKey(13, 7, 3001, "Cafe"));
  EXPECT_NE(veld::MakePoiKey(12, 7, 3001, "Cafe"), veld::MakePoiKey(12, 7, 3001, "Bar"));

  snprintf(text, sizeof(text), "%.8X%.8X%.8X%.16lX%s", 100u, 200u, 7u, 0ul, "Park");
  EXPECT_EQ(veld::StringToHashKey(text), veld::MakeTextKey(100, 200, 7, 0, u"Park"));
  EXPECT_NE(veld::MakeTextKey(100, 200, 7, 0, u"Park"), veld::MakeTextKey(101, 200, 7, 0, u"Park"));
  // Negative anchors format as their 32-bit pattern.
  snprintf(text, sizeof(text), "%.8X%.8X%.8X%.16lX%s", 0xFFFFFFFFu, 0u, 7u, 0ul, "");
  EXPECT_EQ(veld::StringToHashKey(text), veld::MakeTextKey(-1, 0, 7, 0, nullptr));

  // With a feature id neither text nor position nor type counts.
  snprintf(text, sizeof(text), "%.8X%.8X%.8X%.16lX%s", 0u, 0u, 0u, 0xABCul, "");
  EXPECT_EQ(veld::StringToHashKey(text), veld::MakeTextKey(100, 200, 7, 0xABC, u"Park"));
  // The shared id must outweigh a different anchor, type and text, all changed here together.
  EXPECT_EQ(veld::MakeTextKey(100, 200, 7, 0xABC, u"Park"), veld::MakeTextKey(5, 6, 9, 0xABC, u"Other"));

  // The two ideographs take three bytes each, which shows that the key is built from the UTF-8
  // form and not from UTF-16 units.
  snprintf(text, sizeof(text), "%.8X%s", 7u, "Park \xE5\x85\xAC\xE5\x9B\xAD");
  EXPECT_EQ(veld::StringToHashKey(text), veld::MakeCollisionKey(7, u"Park \u516C\u56ED"));
}

TEST(LabelKeysTest, IdStrings) {
  struct Case {
    int32_t capacityBytes;
    int32_t type;
    uint64_t featureId;
    int32_t g;
    const char16_t* text;
    std::string expected;
  };
  // Id 35 is the single digit Z, and 36 * 36 + 1 is "101", whose middle zero must survive. The g
  // of -2 brings its own sign after the separator, hence two dashes. UINT64_MAX gives the longest
  // id, 13 digits.
  const Case cases[] = {
      {128, 1, 0, 0, u"T", "T,0,100,200,0"},
      {128, 1, 0, 4, nullptr, "4,100,200,0"},
      {128, 1, 35, 9, u"T", "TZ-9"},
      {128, 1, 36 * 36 + 1, -2, u"", "101--2"},
      {128, 10004, 10, 9, u"T", "TA-2714"},
      {128, 1, UINT64_MAX, 0, u"", "3W5E11264SGSF-0"},
      // Capacity 4 units: at most 3 before the terminator, no tail after a
      // text that filled them, a cut tail after a shorter one.
      {8, 1, 0, 0, u"ABC", "ABC"},
      {8, 1, 0, 0, u"ABCDEF", "ABC"},
      {8, 1, 0, 0, u"A", "A,0"},
      {8, 1, 35, 0, u"A", "AZ-"},
      {9, 1, 0, 0, u"ABCDEF", "ABC"},
      {2, 1, 0, 0, u"ABC", ""},
      {1, 1, 0, 0, u"ABC", "<nothing>"},
      {0, 1, 35, 0, u"ABC", "<nothing>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, IdString(c.capacityBytes, c.type, 100, 200, 0, c.featureId, c.g, c.text))
        << c.capacityBytes << " " << c.featureId;
  }
  // Non-ASCII text units are copied as they are.
  char16_t out[16];
  // sizeof(out) is the capacity in bytes, as the function expects, and not the 16 units.
  const char16_t* end = veld::MakeIdString(out, sizeof(out), 1, 1, 2, 3, 0, 0, u"\u516C");
  EXPECT_EQ(std::u16string(u"\u516C,0,1,2,3"), std::u16string(static_cast<const char16_t*>(out), end));
}

TEST(LabelKeysTest, IdStringsWithValues) {
  const int32_t values[] = {1, -20, 300};
  char16_t out[64];
  const char16_t* end = veld::MakeIdStringWithValues(out, sizeof(out), u"poi", values, 3);
  EXPECT_EQ("poi,1,-20,300", Ascii(std::u16string(static_cast<const char16_t*>(out), end)));
  end = veld::MakeIdStringWithValues(out, sizeof(out), u"poi", values, -1);
  EXPECT_EQ("poi", Ascii(std::u16string(static_cast<const char16_t*>(out), end)));
  // 12 bytes are 6 units: five for "poi,1" and one for the terminator.
  end = veld::MakeIdStringWithValues(out, 12, u"poi", values, 3);
  EXPECT_EQ("poi,1", Ascii(std::u16string(static_cast<const char16_t*>(out), end)));
  // One byte holds no unit, so the start of the buffer comes back.
  EXPECT_EQ(out, veld::MakeIdStringWithValues(out, 1, u"poi", values, 3));

  // The values' tail stops before the piece that would not fit its 256 bytes.
  std::vector<int32_t> many(100, -1000000000);
  char16_t wide[400];
  end = veld::MakeIdStringWithValues(wide, sizeof(wide), u"", many.data(), static_cast<int32_t>(many.size()));
  // Each piece, a comma and "-1000000000", takes 12 bytes. After 21 pieces 252 bytes are used, and
  // the 4 left cannot take another. The 400 units of `wide` are enough, so the tail's own limit is
  // the one tested.
  EXPECT_EQ(21u * 12u, static_cast<size_t>(end - wide));
}

TEST(LabelKeysTest, TemplateKeys) {
  EXPECT_TRUE(veld::IsTemplateKey("${a}"));
  EXPECT_TRUE(veld::IsTemplateKey("${poiName$3_12}"));
  // Three bytes are too short, even though both ends match.
  EXPECT_FALSE(veld::IsTemplateKey("${}"));
  EXPECT_FALSE(veld::IsTemplateKey("$(a}"));
  EXPECT_FALSE(veld::IsTemplateKey("${a"));
  EXPECT_FALSE(veld::IsTemplateKey(""));
}

}  // namespace
