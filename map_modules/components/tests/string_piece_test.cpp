/*
 * Checks how a StringPiece view cuts, trims, searches, splits and compares text, including at its
 * length limit. Split turns the pieces into owned strings so that the split cases can be compared
 * as plain vectors; the other tests call the view directly.
 */
#include "map_modules/components/string_piece.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veld::card::StringPiece;

std::vector<std::string> Split(const char* text, char ch) {
  std::vector<StringPiece> pieces;
  StringPiece(text).split(ch, pieces);
  std::vector<std::string> out;
  for (const StringPiece& p : pieces) out.push_back(p.toString());
  return out;
}

TEST(StringPieceTest, SubstrTrimAndFind) {
  const StringPiece text("icon:url");
  EXPECT_EQ("icon", text.substr(0, 4).toString());
  EXPECT_EQ("url", text.substr(5, 3).toString());
  // Longer than the view: empty, not clipped.
  EXPECT_TRUE(text.substr(5, 4).empty());
  // Offset 9 lies past the end of this eight-character text, so even a zero-length request gives
  // an empty piece.
  EXPECT_TRUE(text.substr(9, 0).empty());
  EXPECT_EQ(4, text.find(':'));
  EXPECT_EQ(-1, text.find('#'));
  EXPECT_EQ(3, StringPiece("a.b.c").rfind('.'));
  EXPECT_EQ(-1, StringPiece("abc").rfind('.'));

  // Quotes are trimmed along with blanks, tabs, line ends and form feeds, but the space inside
  // stays.
  EXPECT_EQ("x y", StringPiece(" \t\"x y\"\r\n\f").trim().toString());
  EXPECT_TRUE(StringPiece("\" \"").trim().empty());
  EXPECT_TRUE(StringPiece(static_cast<const char*>(nullptr)).empty());
}

TEST(StringPieceTest, SplitKeepsInnerEmptyPiecesOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // A separator at the end adds no piece while one at the start does, so "," gives a single empty
  // piece.
  const Case cases[] = {
      {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pieces, Split(c.text, ',')) << c.text;
}

TEST(StringPieceTest, CompareNoCaseOverTheViewsLength) {
  EXPECT_EQ(0, StringPiece("Background").compareNoCase("background"));
  // Only the view's own bytes are compared.
  EXPECT_EQ(0, StringPiece("back").compareNoCase("BACKGROUND"));
  // The view is the longer side here, so its extra letter must count as a difference.
  EXPECT_NE(0, StringPiece("backgrounds").compareNoCase("background"));
  EXPECT_NE(0, StringPiece("icon").compareNoCase("image"));
}

TEST(StringPieceTest, LengthsOfThirtyTwoKibibytesCountAsZero) {
  // The two strings differ by one byte: the first keeps its length, the second drops to 0 instead
  // of being clipped.
  const std::string longest(StringPiece::kMaxLength, 'a');
  const std::string tooLong(StringPiece::kMaxLength + 1, 'a');
  EXPECT_EQ(StringPiece::kMaxLength, StringPiece(longest).length());
  EXPECT_EQ(0, StringPiece(tooLong).length());
  EXPECT_EQ(0, StringPiece(tooLong.c_str()).length());
  // An offset beyond the limit counts as 0 too.
  EXPECT_EQ("ab", StringPiece("abc").substr(40000, 2).toString());
}

}  // namespace
