/*
 * Checks the parsers that turn style text into numbers, colours, transforms, points, keywords and
 * name and value pairs. The value parsers return whether the text was usable and write through out
 * parameters, so tests seed these where a failure must leave them alone. Declarations are parsed
 * into a sorted table, which a helper prints as one string for comparison.
 */
#include "map_modules/components/card/style_values.h"

#include <gtest/gtest.h>

#include <string>

#include "map_modules/components/card/style_declarations.h"
#include "map_modules/components/card/style_keywords.h"

namespace {

using veld::card::KeywordTable;
using veld::card::StyleKeywords;
using veld::card::TextSlice;

// A length is an optional minus, digits and a suffix. Only a suffix of exactly "%" makes it a
// percentage, and whatever else follows the digits counts as points.
TEST(StyleValuesTest, Lengths) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
    int32_t unit;
  };
  // Results are held within -100000 and 100000. In "12.5%" the number stops at 12 and the suffix
  // is ".5%", hence points.
  const Case cases[] = {
      {"-5px", true, -5, veld::card::kUnitPoint},
      {"-", false, 0, 0},
      {"px", false, 0, 0},
      {"", false, 0, 0},
      {"007", true, 7, veld::card::kUnitPoint},
      {"50%", true, 50, veld::card::kUnitPercent},
      {"50 %", true, 50, veld::card::kUnitPoint},   // the suffix is " %"
      {"12.5%", true, 12, veld::card::kUnitPoint},  // the fraction ends the number
      {"10dp", true, 10, veld::card::kUnitPoint},
      {"-7%", true, -7, veld::card::kUnitPercent},
      // Integers are clamped, never overflowed.
      {"99999999999999", true, 100000, veld::card::kUnitPoint},
      {"-99999999999999", true, -100000, veld::card::kUnitPoint},
      // Digits beyond the fifteenth do not count; beyond 32 the text fails.
      {"1234567890123456789", true, 100000, veld::card::kUnitPoint},
      {"123456789012345678901234567890123", false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    int32_t unit = 0;
    EXPECT_EQ(c.ok, veld::card::parseLength(c.text, &value, &unit)) << c.text;
    // On failure only the return value is specified here; the outputs are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(c.value, value) << c.text;
    EXPECT_EQ(c.unit, unit) << c.text;
  }
}

// Colours come as # with six or eight hex digits, or as rgb() and rgba(); the result always has
// alpha in the top byte.
TEST(StyleValuesTest, Colours) {
  struct Case {
    const char* text;
    // Decides where eight digits carry alpha: first with 0, last with 1. So #FF000080 with format
    // 1 gives 0x80FF0000.
    int32_t format;
    bool ok;
    uint32_t argb;
  };
  // Six digits get full alpha. An alpha of 0.5 is 127.5 of 255 and is cut to 0x7F, and 257 keeps
  // its low byte, 1. The prefix may be all lower or all upper case, but not mixed.
  const Case cases[] = {
      {"#FF0000", 0, true, 0xFFFF0000u},
      {"#80FF0000", 0, true, 0x80FF0000u},
      {"#FF000080", 1, true, 0x80FF0000u},
      {"#ff000080", 0, true, 0xFF000080u},
      {"#F00", 0, false, 0},
      {"#GG0000", 0, false, 0},
      {"FF0000", 0, false, 0},
      {"#FF00000", 0, false, 0},
      {"rgba(255,0,0,0.5)", 0, true, 0x7FFF0000u},
      {"rgb(255, 128, 0)", 0, true, 0xFFFF8000u},
      {"RGB(1,2,3)", 0, true, 0xFF010203u},
      {"Rgb(1,2,3)", 0, false, 0},
      {"rgb(1,2)", 0, false, 0},
      {"rgb(1,2,3", 0, false, 0},
      {"rgb 1,2,3)", 0, false, 0},
      // Out-of-range parts keep their low byte; a wild alpha is clamped
      // before it is cast.
      {"rgb(257,0,0)", 0, true, 0xFF010000u},
      {"rgba(0,0,0,1e30)", 0, true, 0xA0000000u},
      {"rgba(0,0,0,nan)", 0, true, 0x00000000u},
  };
  for (const Case& c : cases) {
    // An arbitrary seed, so that the check below can tell an untouched output from one set to 0.
    uint32_t argb = 0x12345678u;
    EXPECT_EQ(c.ok, veld::card::parseColor(c.text, c.format, &argb)) << c.text;
    EXPECT_EQ(c.ok ? c.argb : 0x12345678u, argb) << c.text;
  }
}

// Transforms collect in a table with one entry per kind of function, while points are a simple
// pair of integers.
TEST(StyleValuesTest, TransformsAndPoints) {
  veld::card::TransformTable table;
  EXPECT_TRUE(veld::card::parseTransform("rotate(0,0,45) scale(2,2)", table));
  ASSERT_EQ(2u, table.size());
  EXPECT_FLOAT_EQ(45.0f, table[veld::card::kTransformRotate].z);
  EXPECT_FLOAT_EQ(2.0f, table[veld::card::kTransformScale].y);
  // scale() was given two arguments, and the missing third reads as 0, not 1.
  EXPECT_FLOAT_EQ(0.0f, table[veld::card::kTransformScale].z);
  // A later function of the same kind replaces the entry.
  EXPECT_TRUE(veld::card::parseTransform("scale(3,4)", table));
  EXPECT_FLOAT_EQ(3.0f, table[veld::card::kTransformScale].x);

  for (const char* nothing : {"rotate(45)", "translate(10, 20)", "skew(1,2)", "rotate", ""}) {
    // A fresh table for each text, so no entry from an earlier one can affect the result.
    veld::card::TransformTable empty;
    EXPECT_FALSE(veld::card::parseTransform(nothing, empty)) << nothing;
  }

  struct Case {
    const char* text;
    bool ok;
    int32_t x;
    int32_t y;
  };
  // Parentheses are required and at least two numbers must be inside. A third is ignored, as are
  // units and outer spaces, and large numbers are clamped as for lengths: 99999999999 becomes
  // 100000.
  const Case points[] = {{"(3,4)", true, 3, 4}, {" (1,2,3) ", true, 1, 2},   {"(5)", false, 0, 0},
                         {"3,4", false, 0, 0},  {"( 7px, -8)", true, 7, -8}, {"(99999999999,0)", true, 100000, 0}};
  for (const Case& c : points) {
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(c.ok, veld::card::parsePoint(c.text, &x, &y)) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(c.x, x) << c.text;
    EXPECT_EQ(c.y, y) << c.text;
  }
}

// A lookup reports absence through its return value and leaves the output alone, because any
// integer, including 0 or a negative one, may be a real entry.
TEST(StyleValuesTest, KeywordTablesAreCaseSensitiveAndTellAbsence) {
  const StyleKeywords& keywords = StyleKeywords::instance();
  int32_t value = -1;
  EXPECT_TRUE(keywords.lookup(KeywordTable::kFlexDirection, "row", &value));
  EXPECT_EQ(veld::card::kFlexDirectionRow, value);
  value = -1;
  EXPECT_FALSE(keywords.lookup(KeywordTable::kFlexDirection, "Row", &value));
  EXPECT_EQ(-1, value);
  EXPECT_TRUE(keywords.lookup(KeywordTable::kColorName, "purple", &value));
  // Colours share the signed integer output. With alpha 0xFF the value is negative as an int32_t,
  // so the expected constant is cast the same way.
  EXPECT_EQ(static_cast<int32_t>(0xFFA020F0u), value);
  EXPECT_TRUE(keywords.lookup(KeywordTable::kFontWeight, "bolder", &value));
  EXPECT_EQ(800, value);
  EXPECT_TRUE(keywords.lookup(KeywordTable::kPaddingName, "padding-end", &value));
  EXPECT_EQ(veld::card::kEdgeEnd, value);
  EXPECT_FALSE(keywords.lookup(KeywordTable::kPaddingName, "Padding-Left", &value));
  // Space-evenly has no keyword.
  EXPECT_FALSE(keywords.lookup(KeywordTable::kJustify, "space-evenly", &value));
  EXPECT_TRUE(keywords.lookup(KeywordTable::kGradientDirection, "to right", &value));
  EXPECT_EQ(2, value);
}

// Writes the table as name=value; in iteration order, so one string comparison checks content,
// order and the absence of further entries.
std::string Declarations(const char* text) {
  veld::card::DeclarationTable table;
  veld::card::parseDeclarations(text, table);
  std::string out;
  for (const auto& entry : table) out += entry.first.toString() + "=" + entry.second.toString() + ";";
  return out;
}

// Expected tables are sorted by name, not in the order written: "a" comes before "foo" in the
// fourth row.
TEST(StyleDeclarationsTest, GeneralPassAndSpecialForms) {
  struct Case {
    const char* text;
    const char* table;
  };
  // That fourth row also shows the clean-up: spaces and quotes around a value go, and pieces
  // without a name or without a colon are dropped. A gradient with exactly three parts is spread
  // over three entries of its own, and the property that held it stays with an empty value.
  const Case cases[] = {
      // The first non-empty value wins; an empty value leaves the name.
      {"width:10px;width:20px", "width=10px;"},
      {"width:;width:20px", "width=20px;"},
      {"foo:", "foo=;"},
      {"foo:bar; :x;nocolon;a : \"b\" ", "a=b;foo=bar;"},
      // The URL is read before the split at ";".
      {"background-image:url(a;b);width:1px", "background-image=a;b;width=1px;"},
      {"fillcolor:linear-gradient(to right, #ff0000, #0000ff)",
       "fillcolor=;linear-gradient-direction=to right;linear-gradient-from-color=#ff0000;"
       "linear-gradient-to-color=#0000ff;"},
      // rgb() colours hold commas: no three parts, the fill keeps its text.
      {"fillcolor:linear-gradient(to right, rgb(1,2,3), #0000ff)",
       "fillcolor=linear-gradient(to right, rgb(1,2,3), #0000ff);"},
      {"background-image:linear-gradient(to top,#000000,#ffffff)",
       "background-image=;linear-gradient-direction=to top;linear-gradient-from-color=#000000;"
       "linear-gradient-to-color=#ffffff;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table, Declarations(c.text)) << c.text;
}

TEST(StyleDeclarationsTest, LongStylesKeepOrderAndFirstValues) {
  // More declarations than the table holds in place, written backwards
  // and each twice: sorted by name, the first value of each.
  std::string text;
  std::string expected;
  // Five past the in-place capacity forces the table to grow, so order and first values are
  // checked for the larger storage too.
  const int count = static_cast<int>(veld::card::DeclarationTable::kInlineEntries) + 5;
  for (int i = count - 1; i >= 0; --i) {
    // Adding 100 gives every name three digits, which makes sorting by text agree with sorting by
    // number.
    const std::string name = "n" + std::to_string(100 + i);
    text += name + ":" + std::to_string(i) + ";";
  }
  // Repeats every name with the value x. If a later value won, the expected string would show x in
  // place of the numbers.
  for (int i = count - 1; i >= 0; --i) text += "n" + std::to_string(100 + i) + ":x;";
  for (int i = 0; i < count; ++i) expected += "n" + std::to_string(100 + i) + "=" + std::to_string(i) + ";";
  EXPECT_EQ(expected, Declarations(text.c_str()));

  veld::card::DeclarationTable table;
  veld::card::parseDeclarations(text, table);
  ASSERT_EQ(static_cast<size_t>(count), table.size());
  // n103 was written with i = 3, so its value is "3".
  const auto found = table.find(veld::card::TextSlice("n103"));
  ASSERT_NE(table.end(), found);
  EXPECT_EQ("3", found->second.toString());
  // As text, n99 sorts after names such as n100, so this search runs off the end of the table and
  // has to return end().
  EXPECT_EQ(table.end(), table.find(veld::card::TextSlice("n99")));
}

// The limit is exclusive: a text of exactly the maximum length gives an empty table, while one
// byte less is parsed in full.
TEST(StyleDeclarationsTest, TextsOfThirtyTwoKibibytesGiveNothing) {
  std::string text = "width:1px;";
  // Padding with spaces changes the length but not the content, since a blank piece has no colon
  // and adds no entry.
  text.resize(veld::card::kMaxStyleTextBytes, ' ');
  EXPECT_EQ("", Declarations(text.c_str()));
  text.resize(veld::card::kMaxStyleTextBytes - 1);
  EXPECT_EQ("width=1px;", Declarations(text.c_str()));
}

}  // namespace
