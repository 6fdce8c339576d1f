/*
 * Checks how an icon's name, id, atlas rectangle and size are read from the JSON text of a style
 * property. Each case is parsed into a reference prefilled with marker values, so the test sees
 * both what was set and what was left alone. The background flag decides whether the URL inside
 * "style" is read on top of "src".
 */
#include "OrvoCommon/style/icon_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo_common {
namespace {

// Outputs start at -1 so that "set nothing" shows.
IconReference Unset() {
  IconReference r;
  r.iconName = "-";
  r.iconId = r.scaleHeight = r.atlasX = r.atlasY = r.atlasW = r.atlasH = r.width = r.height = -1;
  return r;
}

IconReference Parse(const std::string& text, bool background) {
  IconReference r = Unset();
  // The parser writes into the caller's object and leaves unmatched fields as they were, which is
  // why the markers survive.
  parseIconReference(text.data(), text.size(), background, &r);
  return r;
}

// One expected row; -1 and "-" mean the field must stay untouched. The single height column is
// checked against both height and scaleHeight.
struct IconCase {
  const char* text;
  bool background;
  const char* name;
  int32_t id, x, y, w, h, width, height;
};

TEST(IconReferenceTest, PatternsSetWhatTheyMatch) {
  // The size pattern matches as a whole: without the semicolon after the width, the height is not
  // set either. The background URL needs its closing parenthesis in the same way. It overrides
  // field by field: with x=1&y=2 in "src" and x=5&h=8 in the background, the result is x 5, y 2, h
  // 8.
  const IconCase cases[] = {
      {R"j({"src":"local://localpath/123.0?iconName=shop_a&x=0&y=64&w=32&h=32"})j", false, "shop_a", 123, 0, 64, 32, 32,
       -1, -1},
      {R"j({"src":"local://localpath/123?iconName=shop_a&x=0&y=64&w=32&h=32"})j", false, "shop_a", 123, 0, 64, 32, 32,
       -1, -1},
      // Other characters between the number and the question mark: nothing.
      {R"j({"src":"local://localpath/123.5?iconName=shop_a&x=0"})j", false, "-", -1, -1, -1, -1, -1, -1, -1},
      // x= at the very start has no & or ? before it.
      {R"j({"src":"local://localpath/7?iconName=a_1","x":1})j", false, "a_1", 7, -1, -1, -1, -1, -1, -1},
      {R"j({"src":"x=5 local://localpath/7?iconName=b&w=3"})j", false, "b", 7, -1, -1, 3, -1, -1, -1},
      {R"j({"style":"height:48;width:40;"})j", false, "-", -1, -1, -1, -1, -1, 40, 48},
      {R"j({"style":"height:48;width:40"})j", false, "-", -1, -1, -1, -1, -1, -1, -1},
      // The background form's URL overrides "src"; the plain form ignores it.
      {R"j({"src":"local://localpath/1?iconName=fg&x=1&y=2","style":"background-image:url(local://localpath/9?iconName=bg&x=5&h=8);height:10;width:20;"})j",
       true, "bg", 9, 5, 2, -1, 8, 20, 10},
      {R"j({"src":"local://localpath/1?iconName=fg&x=1&y=2","style":"background-image:url(local://localpath/9?iconName=bg&x=5)"})j",
       false, "fg", 1, 1, 2, -1, -1, -1, -1},
      {R"j({"style":"background-image:url(local://localpath/9?iconName=bg&x=5"})j", true, "-", -1, -1, -1, -1, -1, -1,
       -1},
      // Numbers beyond 32 bits are ignored, the rest is kept.
      {R"j({"src":"local://localpath/4294967296?iconName=big&x=99999999999&y=3"})j", false, "big", -1, -1, 3, -1, -1,
       -1, -1},
      {R"j({"style":"height:2147483648;width:4;"})j", false, "-", -1, -1, -1, -1, -1, 4, -1},
      {"not json", true, "-", -1, -1, -1, -1, -1, -1, -1},
      {R"j({"other":"local://localpath/1?iconName=a"})j", true, "-", -1, -1, -1, -1, -1, -1, -1},
  };
  for (const IconCase& c : cases) {
    IconReference r = Parse(c.text, c.background);
    EXPECT_EQ(r.iconName, c.name) << c.text;
    EXPECT_EQ(r.iconId, c.id) << c.text;
    EXPECT_EQ(r.atlasX, c.x) << c.text;
    EXPECT_EQ(r.atlasY, c.y) << c.text;
    EXPECT_EQ(r.atlasW, c.w) << c.text;
    EXPECT_EQ(r.atlasH, c.h) << c.text;
    EXPECT_EQ(r.width, c.width) << c.text;
    EXPECT_EQ(r.height, c.height) << c.text;
    // The style's height sets two fields, and both stay at -1 when it is missing or too large.
    EXPECT_EQ(r.scaleHeight, c.height) << c.text;
  }
}

}  // namespace
}  // namespace orvo_common
