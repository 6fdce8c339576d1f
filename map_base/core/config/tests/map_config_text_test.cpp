// Numbers and id lists of the configuration texts: C-library reading,
// saturated instead of undefined out of range, empty list pieces passed over.
#include "map_base/core/config/map_config_text.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace maco {
namespace {

// Numeric parsing takes the longest valid prefix and yields 0 when there is none, so null, empty
// and "abc" are indistinguishable from a real zero for the caller.
TEST(MapConfigTextTest, IntegersReadLikeTheCLibraryAndSaturate) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // "3.9" stops at the point and gives 3 without rounding. 99999999999 overflows 32 bits but fits
  // in 64, while the last literal overflows 64 as well, so both widths must clamp to the same
  // limit.
  const Case cases[] = {{nullptr, 0},
                        {"", 0},
                        {"abc", 0},
                        {"  42", 42},
                        {"12abc", 12},
                        {"-7", -7},
                        {"+3", 3},
                        {"3.9", 3},
                        {"2147483647", INT32_MAX},
                        {"99999999999", INT32_MAX},
                        {"-99999999999", INT32_MIN},
                        {"99999999999999999999999", INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "null");
    EXPECT_EQ(c.value, ConfigTextToInt(c.text));
  }
  EXPECT_DOUBLE_EQ(0.0, ConfigTextToDouble(nullptr));
  EXPECT_DOUBLE_EQ(0.0, ConfigTextToDouble("x1"));
  // The leading space is skipped and the trailing "f" ends the number, leaving 182.5.
  EXPECT_DOUBLE_EQ(182.5, ConfigTextToDouble(" 182.5f"));
}

TEST(MapConfigTextTest, ListsSplitAtCommasAndPassOverEmptyPieces) {
  struct Case {
    const char* text;
    std::vector<int32_t> values;
  };
  // "15,,17," gives two values because neither the gap nor the trailing comma counts. "x" is a
  // piece with text, so it is kept as 0 and the entries after it keep their positions.
  const Case cases[] = {{nullptr, {}},
                        {"", {}},
                        {",,", {}},
                        {"4,5,3", {4, 5, 3}},
                        {"15,,17,", {15, 17}},
                        {"1,x,99999999999", {1, 0, INT32_MAX}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "null");
    std::vector<int32_t> values;
    ForEachConfigListInt(c.text, [&values](int32_t value) { values.push_back(value); });
    EXPECT_EQ(c.values, values);
  }
  EXPECT_TRUE(ConfigTextEquals("true", "true"));
  // Null compares unequal rather than being read, and case matters.
  EXPECT_FALSE(ConfigTextEquals(nullptr, "true"));
  EXPECT_FALSE(ConfigTextEquals("True", "true"));
}

}  // namespace
}  // namespace maco
