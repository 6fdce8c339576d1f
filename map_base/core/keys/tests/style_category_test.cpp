#include "map_base/core/keys/style_category.h"

#include <gtest/gtest.h>

namespace maco {
namespace {

TEST(StyleCategoryTest, CategoryCodesOfSevenAndEightCharacterNames) {
  struct Case {
    const char* name;
    uint32_t code;
  };
  const Case cases[] = {
      {"A100203", 100203u | (65u << 20) | (1u << 28)},
      {"z000001", 1u | (122u << 20) | (1u << 28)},
      {"AB100203", 100203u | (1u << 28)},
      {"12999999", 999999u | (1u << 28)},
      {"100203", 0u},     // too short
      {"AB1002030", 0u},  // too long
      {"", 0u},
      {"A10x203", 0u},  // the number is not all digits
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, StyleCategoryCode(c.name)) << c.name;
}

TEST(StyleCategoryTest, SubNamesAreBase36InBothCases) {
  struct Case {
    const char* name;
    uint32_t value;
  };
  const Case cases[] = {
      {"", 0u},
      {"7", 7u},
      {"a", 10u},
      {"A", 10u},
      {"z", 35u},
      {"1Z", 71u},
      {"1z", 71u},
      // Another character counts 0 but keeps its place.
      {"1-", 36u},
      {"-1", 1u},
      // Past 32 bits the value wraps.
      {"zzzzzzz", 78364164095u & 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, StyleSubNameValue(c.name)) << c.name;
}

}  // namespace
}  // namespace maco
