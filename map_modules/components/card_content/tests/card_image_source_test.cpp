// Card image sources: keys, svg colour texts, sprite references and cells,
// the sprite scale by density and the readiness sets.
#include "map_modules/components/card_content/card_image_source.h"

#include <gtest/gtest.h>

#include <string>

#include "glyph/text/string_hash_key.h"

namespace veld {
namespace {

// Feeds fixed source texts, tints and sheets to the card image helpers and compares the keys,
// colour texts, scales, cells and ready states that come back. Sprites take two steps that share
// one request: ParseCardSpriteRequest fills it from the reference text, then ComputeCardSpriteCell
// combines it with a sheet into row, column and uv. Parsing accepts indexes and rectangles that no
// sheet holds, so the range checks show up only in the second step.
TEST(CardImageSourceTest, KeysHashTheSourceAndTheNamespace) {
  EXPECT_EQ(StringToHashKey("https://a/b.png"), MakeCardImageKey("https://a/b.png", ""));
  const uint64_t spaced = MakeCardImageKey("https://a/b.png", "ns");
  EXPECT_NE(MakeCardImageKey("https://a/b.png", ""), spaced);
  EXPECT_EQ(spaced, MakeCardImageKey("https://a/b.png", "ns"));
  EXPECT_NE(spaced, MakeCardImageKey("https://a/b.png", "nt"));
  // With the top bit clear, this key stays non-negative when it is held as int64_t.
  EXPECT_EQ(0u, spaced >> 63);
}

// A non-zero tint wins over the triple. Otherwise the first value picks the direction (1 left, 2
// right, 3 bottom, here 9 for top) and the other two are the colours; no triple, or two zero
// colours, gives an empty text.
TEST(CardImageSourceTest, SvgColourTextsFromTintOrGradient) {
  struct Case {
    uint32_t tint;
    int32_t triple[3];
    bool useTriple;
    const char* text;
  };
  const Case cases[] = {
      {0x11AAFF80u, {0, 0, 0}, false, "#11AAFF80"},
      {0x11AAFF80u, {2, 1, 2}, true, "#11AAFF80"},
      {0, {2, static_cast<int32_t>(0xFF0000FFu), 0x00FF00FF}, true, "linear-gradient(to right, #FF0000FF, #00FF00FF)"},
      {0, {1, 1, 0}, true, "linear-gradient(to left, #00000001, #00000000)"},
      {0, {3, 1, 0}, true, "linear-gradient(to bottom, #00000001, #00000000)"},
      {0, {9, 1, 0}, true, "linear-gradient(to top, #00000001, #00000000)"},
      {0, {2, 0, 0}, true, ""},
      {0, {0, 0, 0}, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, CardSvgColorText(c.tint, c.useTriple ? c.triple : nullptr));
}

// The result is the sprite's scale over the density, 3 / 2 = 1.5, but density 1.5 gives 0 rather
// than 2.
TEST(CardImageSourceTest, SpriteScaleNeedsADensityOfTwoOrMore) {
  EXPECT_EQ(0.0f, CardSpriteScale(3, 1.5f));
  EXPECT_EQ(1.5f, CardSpriteScale(3, 2.0f));
  EXPECT_EQ(1.0f, CardSpriteScale(3, 3.0f));
}

TEST(CardImageSourceTest, SpriteReferencesNeedAnIconNameAndCellsStayInsideTheSheet) {
  CardSpriteRequest request;
  EXPECT_FALSE(ParseCardSpriteRequest("local://sprites/6?x=1&y=2&w=3&h=4", &request));
  ASSERT_TRUE(ParseCardSpriteRequest("local://sprites/6?iconName=poi&scale=3", &request));
  EXPECT_EQ("poi", request.iconName);
  EXPECT_TRUE(request.gridMode);
  EXPECT_EQ(5, request.index);
  EXPECT_EQ(3, request.scale);
  CardSpriteSheet sheet;
  sheet.source = "sheet.png";
  sheet.sheetWidth = 128;
  sheet.sheetHeight = 64;
  sheet.cellWidth = 32;
  sheet.cellHeight = 32;
  CardSpriteCell cell;
  // The sheet holds 128 / 32 = 4 columns and 2 rows. Text index 6 is stored as 5, so row 5 / 4 = 1
  // and column 5 % 4 = 1; u runs from 32 / 128 to 64 / 128.
  ASSERT_TRUE(ComputeCardSpriteCell(sheet, request, &cell));
  EXPECT_EQ(1, cell.row);
  EXPECT_EQ(1, cell.column);
  EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.5f, 1.0f}), std::vector<float>(cell.uv, cell.uv + 4));
  ASSERT_TRUE(ParseCardSpriteRequest("local://sprites/1?iconName=poi", &request));
  ASSERT_TRUE(ComputeCardSpriteCell(sheet, request, &cell));
  EXPECT_EQ(0, cell.row);
  EXPECT_EQ(0, cell.column);

  struct Bad {
    const char* source;
  };
  // Past the last cell, index 0 - 1, a rectangle past the sheet, a huge
  // number.
  for (const char* source :
       {"local://s/9?iconName=a", "local://s/0?iconName=a", "local://s/x?iconName=a",
        "local://s/1?iconName=a&v=2&x=100&y=0&w=40&h=10", "local://s/1?iconName=a&v=2&x=0&y=0&w=0&h=10",
        "local://s/99999999999999999999?iconName=a", "local://s/-99999999999999999999?iconName=a"}) {
    CardSpriteRequest r;
    // Parsing still succeeds here. Index 9 becomes 8, past the last cell 7, and x 100 + w 40 = 140
    // exceeds the width 128.
    ASSERT_TRUE(ParseCardSpriteRequest(source, &r)) << source;
    EXPECT_FALSE(ComputeCardSpriteCell(sheet, r, &cell)) << source;
  }
  ASSERT_TRUE(ParseCardSpriteRequest("local://s/1?iconName=a&v=2&x=32&y=16&w=64&h=32", &request));
  EXPECT_FALSE(request.gridMode);
  ASSERT_TRUE(ComputeCardSpriteCell(sheet, request, &cell));
  EXPECT_EQ(64, cell.width);
  // u is 32 / 128 to 96 / 128, v is 16 / 64 to 48 / 64.
  EXPECT_EQ((std::vector<float>{0.25f, 0.75f, 0.25f, 0.75f}), std::vector<float>(cell.uv, cell.uv + 4));
  CardSpriteSheet empty;
  EXPECT_FALSE(ComputeCardSpriteCell(empty, request, &cell));
}

TEST(CardImageSourceTest, NinePatchPartsAreCutOff) {
  bool had = false;
  EXPECT_EQ("https://a/b.png", CardStripNinePatch("https://a/b.png#ninepatch=1,2", &had));
  EXPECT_TRUE(had);
  // The flag is still true from the call before, so it must be written on a miss too.
  EXPECT_EQ("https://a/b.png", CardStripNinePatch("https://a/b.png", &had));
  EXPECT_FALSE(had);
}

TEST(MapCardReadySetTest, AnEmptySetIsReadyAndReadinessFollowsItsEntries) {
  MapCardReadySet set;
  EXPECT_TRUE(set.isAllReady());
  set.add("");
  EXPECT_TRUE(set.isAllReady());
  set.add("a");
  set.add("b");
  EXPECT_FALSE(set.isAllReady());
  set.markReady("a");
  EXPECT_FALSE(set.isAllReady());
  set.markReady("b");
  EXPECT_TRUE(set.isAllReady());
  set.add("c");
  EXPECT_FALSE(set.isAllReady());
  set.remove("c");
  EXPECT_TRUE(set.isAllReady());
  set.clear();
  EXPECT_EQ(0u, set.size());
  EXPECT_TRUE(set.isAllReady());
}

}  // namespace
}  // namespace veld
