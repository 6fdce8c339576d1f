/*
 * Checks slices from construction to ordering, turning them into owned strings where contents
 * matter. The split tests run tables of input and expected pieces, through a helper for the plain
 * split and inline for the single split. The last test builds strings around kMaxLength to show
 * that an oversized length or position becomes 0 instead of being cut to the limit.
 */
#include "map_modules/components/card/text_slice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veld::card::TextSlice;

std::vector<std::string> Split(const char* text, char ch) {
  std::vector<TextSlice> pieces;
  // The temporary slice may end with this statement: the pieces point into the bytes of `text`,
  // which the caller keeps alive.
  TextSlice(text).split(ch, pieces);
  std::vector<std::string> out;
  for (const TextSlice& p : pieces) out.push_back(p.toString());
  return out;
}

TEST(TextSliceTest, SubTrimAndFind) {
  const TextSlice text("icon:url");
  EXPECT_EQ("icon", text.sub(0, 4).toString());
  EXPECT_EQ("url", text.sub(5, 3).toString());
  // Longer than the slice: empty, not clipped.
  EXPECT_TRUE(text.sub(5, 4).empty());
  EXPECT_TRUE(text.sub(9, 0).empty());
  EXPECT_EQ(4, text.indexOf(':'));
  EXPECT_EQ(-1, text.indexOf('#'));
  EXPECT_EQ(3, TextSlice("a.b.c").lastIndexOf('.'));
  EXPECT_EQ(-1, TextSlice("abc").lastIndexOf('.'));
  // Starting at 2 skips the dot at 1; the result 3 is still counted from the start of the slice,
  // not from 2.
  EXPECT_EQ(3, TextSlice("a.b.c").indexOf('.', 2));
  EXPECT_EQ(0, text.indexOf(""));
  EXPECT_EQ(5, text.indexOf("url"));
  // A match of four bytes could start no later than index 4 (8 - 4), and no 'u' occurs up to
  // there.
  EXPECT_EQ(-1, text.indexOf("urls"));

  // Trimming stops at the first byte outside the set on each side, so the space between x and y
  // stays.
  EXPECT_EQ("x y", TextSlice(" \t\"x y\"\r\n\f").trim().toString());
  EXPECT_TRUE(TextSlice("\" \"").trim().empty());
  // Vertical tab, single quote and high bytes stay.
  EXPECT_EQ("\v'x'\xC2", TextSlice(" \v'x'\xC2 ").trim().toString());
  EXPECT_TRUE(TextSlice(static_cast<const char*>(nullptr)).empty());
  EXPECT_TRUE(TextSlice(nullptr, 4).empty());
}

TEST(TextSliceTest, SplitKeepsInnerEmptyPiecesOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}},
  };
  // For ",a" the separator at 0 closes an empty first piece; for "a,b," the start ends up at 4,
  // the length, so nothing is appended after it.
  for (const Case& c : cases) EXPECT_EQ(c.pieces, Split(c.text, ',')) << c.text;
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), Split("a  b", ' '));
}

TEST(TextSliceTest, SplitOnceGivesNoneOrTwoPieces) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // Unlike split, an empty part after the separator is kept: "a:" gives "a" and an empty piece.
  const Case cases[] = {{"a:b:c", {"a", "b:c"}}, {":", {"", ""}}, {"ab", {}}, {"a:", {"a", ""}}};
  for (const Case& c : cases) {
    std::vector<TextSlice> pieces;
    TextSlice(c.text).splitOnce(':', pieces);
    std::vector<std::string> got;
    for (const TextSlice& p : pieces) got.push_back(p.toString());
    EXPECT_EQ(c.pieces, got) << c.text;
  }
}

TEST(TextSliceTest, NamesEqualIgnoresCaseOverTheWholeName) {
  EXPECT_TRUE(veld::card::namesEqual("Background", "background"));
  // Both lengths count: a prefix is not equal.
  EXPECT_FALSE(veld::card::namesEqual("back", "BACKGROUND"));
  EXPECT_FALSE(veld::card::namesEqual("backgrounds", "background"));
  EXPECT_FALSE(veld::card::namesEqual("icon", "image"));
  EXPECT_TRUE(TextSlice("ab") == TextSlice("ab"));
  EXPECT_FALSE(TextSlice("Ab") == TextSlice("ab"));
}

TEST(TextSliceTest, LessOrdersUnsignedBytesAndShorterPrefixFirst) {
  EXPECT_TRUE(TextSlice("ab").less("abc"));
  EXPECT_FALSE(TextSlice("abc").less("ab"));
  // As a signed char 0xE4 would be negative and order before 'a' (0x61).
  EXPECT_TRUE(TextSlice("a").less("\xE4"));  // unsigned: 0xE4 after 'a'
  EXPECT_FALSE(TextSlice("ab").less("ab"));
  EXPECT_TRUE(TextSlice("").less("a"));
}

TEST(TextSliceTest, LengthsOfThirtyTwoKibibytesCountAsZero) {
  const std::string longest(TextSlice::kMaxLength, 'a');
  const std::string tooLong(TextSlice::kMaxLength + 1, 'a');
  EXPECT_EQ(TextSlice::kMaxLength, TextSlice(longest).length());
  EXPECT_EQ(0, TextSlice(tooLong).length());
  // Both text constructors apply the limit, one after strlen and one on the string's size.
  EXPECT_EQ(0, TextSlice(tooLong.c_str()).length());
  // A position beyond the limit counts as 0 too.
  EXPECT_EQ("ab", TextSlice("abc").sub(40000, 2).toString());
}

}  // namespace
