/*
 * Exercises the property store through its setter, its two clearing calls and both getters, one
 * filling a caller's buffer and one returning a string. The buffer form returns the number of
 * characters copied, 0 for a missing name and -1 for bad arguments. The string form gives an empty
 * string where the other gives 0 or -1.
 */
#include "platform/properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The store is shared by the whole process, so it is emptied on both sides of each test: leftovers
// neither reach a test nor leave it.
class PropertiesTest : public testing::Test {
 protected:
  void SetUp() override { platform::ClearSystemProperties(); }
  void TearDown() override { platform::ClearSystemProperties(); }
};

TEST_F(PropertiesTest, SetGetOverwriteAndClear) {
  char value[platform::kPropValueMax];
  // Filled with non-zero bytes, so the empty string expected below can only come from a terminator
  // the getter wrote.
  memset(value, 'z', sizeof(value));
  EXPECT_EQ(platform::GetSystemProperty("ro.build.version.sdk", value, sizeof(value)), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(platform::GetSystemProperty("ro.build.version.sdk"), "");

  ASSERT_TRUE(platform::SetSystemProperty("ro.build.version.sdk", "30"));
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.model", "Pixel 4"));
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.manufacturer", "HONOR"));
  ASSERT_TRUE(platform::SetSystemProperty("ro.build.version.incremental", "V12.0.3"));
  EXPECT_EQ(platform::GetSystemProperty("ro.build.version.sdk", value, sizeof(value)), 2);
  EXPECT_STREQ(value, "30");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model"), "Pixel 4");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.manufacturer"), "HONOR");
  EXPECT_EQ(platform::GetSystemProperty("ro.build.version.incremental"), "V12.0.3");
  // Names are exact: a prefix or a longer name is another property.
  EXPECT_EQ(platform::GetSystemProperty("ro.product"), "");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model2"), "");

  // An empty value is accepted and reads just like a missing one. The name can be set again
  // afterwards, even though it starts with "ro.".
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.model", ""));
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model", value, sizeof(value)), 0);
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.model", "Mi 10"));
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model"), "Mi 10");

  // Clearing one name leaves the others alone, which the sdk value still being there shows.
  platform::ClearSystemProperty("ro.product.model");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model"), "");
  EXPECT_EQ(platform::GetSystemProperty("ro.build.version.sdk"), "30");
  platform::ClearSystemProperties();
  EXPECT_EQ(platform::GetSystemProperty("ro.build.version.sdk"), "");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.manufacturer"), "");
}

TEST_F(PropertiesTest, SmallBuffersGetACutTerminatedValueAndNothingPastTheirSize) {
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.model", "abcdef"));
  struct Case {
    size_t size;
    int result;
    const char* value;
  };
  // The size includes the terminator, so size 6 holds five characters, "abcde", and 7 is the first
  // to hold all six. The result is the copied length, not the stored one.
  const Case cases[] = {{1, 0, ""}, {2, 1, "a"}, {6, 5, "abcde"}, {7, 6, "abcdef"}, {92, 6, "abcdef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[100];
    memset(buffer, 0x7f, sizeof(buffer));
    EXPECT_EQ(platform::GetSystemProperty("ro.product.model", buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.value);
    // Bytes from c.size on must keep the 0x7f fill; even the largest case, 92, leaves 8 bytes of
    // the 100 to check.
    for (size_t i = c.size; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], 0x7f) << i;
  }
}

TEST_F(PropertiesTest, ValuesUpToTheLimitFitAndLongerOnesAreRefused) {
  // kPropValueMax counts the terminator, so the longest value is one character shorter.
  std::string longest(platform::kPropValueMax - 1, 'v');
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.model", longest.c_str()));
  char value[platform::kPropValueMax];
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model", value, sizeof(value)), static_cast<int>(longest.size()));
  EXPECT_EQ(std::string(value), longest);

  std::string too_long(platform::kPropValueMax, 'w');
  // Too long by exactly one character. It is refused, not cut, and the earlier value must survive,
  // as the last check confirms.
  EXPECT_FALSE(platform::SetSystemProperty("ro.product.model", too_long.c_str()));
  std::string huge(1 << 20, 'h');
  EXPECT_FALSE(platform::SetSystemProperty("ro.product.model", huge.c_str()));
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model"), longest);
}

TEST_F(PropertiesTest, BadArgumentsAreRefused) {
  ASSERT_TRUE(platform::SetSystemProperty("ro.product.model", "x"));
  // Has to be unchanged after the refused calls: an error does not even write a terminator.
  char value[8] = "keep";
  EXPECT_EQ(platform::GetSystemProperty(nullptr, value, sizeof(value)), -1);
  EXPECT_EQ(platform::GetSystemProperty("", value, sizeof(value)), -1);
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model", value, 0), -1);
  EXPECT_STREQ(value, "keep");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model", nullptr, 8), -1);
  EXPECT_EQ(platform::GetSystemProperty(nullptr), "");
  EXPECT_FALSE(platform::SetSystemProperty(nullptr, "v"));
  EXPECT_FALSE(platform::SetSystemProperty("", "v"));
  EXPECT_FALSE(platform::SetSystemProperty("ro.product.model", nullptr));
  // A null or empty name clears nothing, so the property set at the start is still there at the
  // end.
  platform::ClearSystemProperty(nullptr);
  platform::ClearSystemProperty("");
  EXPECT_EQ(platform::GetSystemProperty("ro.product.model"), "x");
}

}  // namespace
