/*
 * Checks the text helpers and the Web Mercator conversions against fixed inputs with known
 * results. The cases sit at the edges: the ends of the ideograph ranges, limits that cut a
 * surrogate pair, empty and null text, and coordinates beyond the world. Conversion results own
 * their buffers, so the tests read them through get() while the owner lives. RemoveCarets edits
 * its argument in place, which is why it gets writable arrays rather than literals.
 */
#include "map_base/core/util/text_utils.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/core/util/web_mercator.h"

namespace {

TEST(TextUtilsTest, CjkIdeographRanges) {
  // The first and last unit of each of the three ranges lie inside; 0x4DFF, 0x9FC0, 0x33FF and
  // 0xFB00, each one step past an end, lie outside.
  const struct {
    uint16_t unit;
    bool cjk;
  } cases[] = {{0x4E00, true},  {0x9FBF, true}, {0x9FC0, false}, {0x4DFF, false}, {0x3400, true}, {0x4DBF, true},
               {0x33FF, false}, {0xF900, true}, {0xFAFF, true},  {0xFB00, false}, {'A', false}};
  for (const auto& c : cases) EXPECT_EQ(maco::IsCJKIdeograph(c.unit), c.cjk) << std::hex << c.unit;
}

TEST(TextUtilsTest, Utf16ToUtf8CopyStopsAtTheLimitWithoutSplittingAPair) {
  const char16_t text[] = u"a\u00e9\u4e2d\U0001F600z";  // 1 + 1 + 1 + 2 + 1 units
  EXPECT_STREQ(maco::Utf16ToUtf8Copy(text, 100).get(), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
  EXPECT_STREQ(maco::Utf16ToUtf8Copy(text, 3).get(), "a\xc3\xa9\xe4\xb8\xad");
  // The limit falls between the two units of the pair: the pair is left out.
  EXPECT_STREQ(maco::Utf16ToUtf8Copy(text, 4).get(), "a\xc3\xa9\xe4\xb8\xad");
  // Five units end just after the low half of the pair, so nothing is dropped.
  EXPECT_STREQ(maco::Utf16ToUtf8Copy(text, 5).get(), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_STREQ(maco::Utf16ToUtf8Copy(text, 0).get(), "");
  // Null text still gives a terminated empty buffer, not a null pointer, so the string comparison
  // is valid.
  EXPECT_STREQ(maco::Utf16ToUtf8Copy(nullptr, 5).get(), "");
}

TEST(TextUtilsTest, Utf8ToUtf16CopyKeepsAtMostTheLimit) {
  // Starts at a value no call stores, so a count left unwritten would show.
  int32_t count = -1;
  // Eight bytes (1 + 3 + 4) become four units (1 + 1 + 2).
  auto all = maco::Utf8ToUtf16Copy("a\xe4\xb8\xad\xf0\x9f\x98\x80", 100, &count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::u16string(all.get()), u"a\u4e2d\U0001F600");
  auto cut = maco::Utf8ToUtf16Copy("a\xe4\xb8\xad\xf0\x9f\x98\x80", 3, &count);
  EXPECT_EQ(count, 2);  // half a pair is not kept
  EXPECT_EQ(std::u16string(cut.get()), u"a\u4e2d");
  auto none = maco::Utf8ToUtf16Copy(nullptr, 3, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none[0], 0);
}

TEST(TextUtilsTest, SplitStringKeepsEmptyPieces) {
  const struct {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a,,b", ",", {"a", "", "b"}},
      {",a,", ",", {"", "a", ""}},
      {"", ",", {""}},
      {nullptr, ",", {""}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    // A piece already present shows that SplitString appends and does not clear the vector.
    std::vector<std::string> pieces = {"kept"};
    maco::SplitString(&pieces, c.text, c.delimiter);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected) << (c.text ? c.text : "null");
  }
}

TEST(TextUtilsTest, RemoveCaretsShortensTheText) {
  char16_t text[] = u"^ab^^c^";
  // Seven units, four of them carets, leave three.
  int32_t length = 7;
  EXPECT_EQ(maco::RemoveCarets(text, &length), 3);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::u16string(text), u"abc");

  // Only the given units are cleaned; the rest moves down behind them.
  char16_t partial[] = u"a^b^c";
  // The first three units "a^b" shrink to "ab"; the tail "^c" moves down one place and keeps its
  // caret.
  length = 3;
  EXPECT_EQ(maco::RemoveCarets(partial, &length), 2);
  EXPECT_EQ(std::u16string(partial), u"ab^c");
  EXPECT_EQ(maco::RemoveCarets(nullptr, &length), 0);
}

TEST(TextUtilsTest, FindLastChar) {
  const char* path = "a/b/c";
  EXPECT_EQ(maco::FindLastChar(path, '/'), path + 3);
  EXPECT_EQ(maco::FindLastChar(path, 'x'), nullptr);
  EXPECT_EQ(maco::FindLastChar(nullptr, '/'), nullptr);
}

TEST(WebMercatorTest, PixelsAndMetres) {
  double lat = 0.0;
  double lon = 0.0;
  // The centre of the level-0 world, its north-west corner, and a
  // quarter-turn east at level 1.
  maco::PixelToLonLat(128, 128, 0, &lat, &lon);
  EXPECT_NEAR(lat, 0.0, 1e-9);
  EXPECT_NEAR(lon, 0.0, 1e-9);
  maco::PixelToLonLat(0, 0, 0, &lat, &lon);
  EXPECT_NEAR(lat, 85.0511287798, 1e-6);
  EXPECT_NEAR(lon, -180.0, 1e-9);
  // The world is 512 pixels wide at level 1, so x = 384 is three quarters across: 270 degrees from
  // the west edge, or 90 east.
  maco::PixelToLonLat(384, 256, 1, &lat, &lon);
  EXPECT_NEAR(lon, 90.0, 1e-9);

  double x = 0.0;
  double y = 0.0;
  maco::LonLatToMercator(&x, &y, 0.0, 180.0);
  EXPECT_NEAR(x, 20037508.342789285, 1e-6);
  EXPECT_NEAR(y, 0.0, 1e-6);
  // Clamped: beyond the limits the edges of the square world.
  maco::LonLatToMercator(&x, &y, 89.0, -200.0);
  EXPECT_NEAR(x, -20037508.342789285, 1e-6);
  // The wider tolerance leaves room for y being computed with log and tan from a rounded latitude
  // limit; x is plain scaling.
  EXPECT_NEAR(y, 20037508.342789285, 1.0);
}

}  // namespace
