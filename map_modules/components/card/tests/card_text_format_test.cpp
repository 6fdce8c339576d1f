/*
 * Runs tables of formats, number expressions and string values through the card text formatter,
 * where the expression is applied to the value first and its result then fills the format's one
 * conversion.
 */
#include "map_modules/components/card/card_text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CardTextFormatTest, FormatsAndRefusals) {
  struct Case {
    const char* format;
    const char* expression;
    const char* value;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"%.1f km", "/1000", "1234", true, "1.2 km"},
      {"%d%%", "", "45", true, "45%"},
      {"%s min", "", "12", true, "12 min"},
      {"%05d", "*2+1", "3", true, "00007"},
      {"%d", "", "99999999999", true, "2147483647"},  // clamped before the cast
      {"%d", "*100000*100000", "5", true, "2147483647"},
      {"%.2f", "/0", "3", true, "3.00"},  // division by 0 is skipped
      // Unsafe or unknown formats leave the text as it was.
      {"%d %d", "", "1", false, ""},
      {"%n", "", "1", false, ""},
      {"%x", "", "1", false, ""},
      {"%ld", "", "1", false, ""},
      {"%s%s", "", "a", false, ""},
      {"%33d", "", "1", false, ""},
      {"%.11f", "", "1", false, ""},
      {"%*d", "", "1", false, ""},
      {"no conversion", "", "1", false, ""},
      {"%", "", "1", false, ""},
  };
  for (const Case& c : cases) {
    // The seed text shows whether a refusal touched the output: it must still read "kept".
    std::string out = "kept";
    EXPECT_EQ(c.ok, veld::card::formatCardText(c.format, c.expression, c.value, out)) << c.format;
    EXPECT_EQ(c.ok ? std::string(c.text) : std::string("kept"), out) << c.format;
  }
  // The widest allowed conversion fits the computed buffer.
  std::string out;
  ASSERT_TRUE(veld::card::formatCardText("%32.10f|%%", "", "1e300", out));
  // 1e300 has 301 digits before the point, so with the point and 10 decimals the number alone
  // takes 312 characters; a cut text would not have the bar second to last.
  EXPECT_EQ('|', out[out.size() - 2]);
}

TEST(CardTextFormatTest, NumberExpressions) {
  struct Case {
    const char* expression;
    double x;
    double result;
  };
  // Operators apply from left to right without precedence: "-1/2" on 5 is (5 - 1) / 2 = 2. Text
  // that is no operator is skipped, so "x5+1" on 1 gives 2.
  const Case cases[] = {{"*2+1", 3, 7}, {"abc", 3, 3},  {"*0.5", 3, 0}, {"", 4, 4},
                        {"-1/2", 5, 2}, {"x5+1", 1, 2}, {"/0", 8, 8}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(c.result, veld::card::applyNumberExpression(c.expression, c.x)) << c.expression;
}

}  // namespace
