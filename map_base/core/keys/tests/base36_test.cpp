/*
 * Checks base-36 encoding against fixed texts, decodes the shorter ones back, and pins down that
 * zero writes nothing.
 */
#include "map_base/core/keys/base36.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

TEST(Base36EncodeTest, WritesUpperCaseDigitsThatDecodeBack) {
  const struct {
    uint64_t value;
    const char* text;
  } cases[] = {{1, "1"},
               {35, "Z"},
               {36, "10"},
               {1295, "ZZ"},
               {3656158440062975ull, "ZZZZZZZZZZ"},
               {UINT64_MAX, "3W5E11264SGSF"}};
  for (const auto& c : cases) {
    char out[maco::kBase36BufferSize];
    // The non-zero fill gives the check of the cleared tail its meaning; a zeroed buffer would
    // pass it untouched.
    memset(out, 'x', sizeof out);
    maco::EncodeBase36(c.value, out);
    EXPECT_STREQ(out, c.text) << c.value;
    // The whole buffer behind the digits is cleared.
    for (size_t i = strlen(c.text); i < sizeof out; ++i) EXPECT_EQ(out[i], '\0');
    // Texts longer than the decoder's digit limit are compared as text only.
    if (strlen(c.text) <= static_cast<size_t>(maco::kMaxBase36Digits)) {
      EXPECT_EQ(maco::DecodeBase36(out), c.value);
    }
  }
}

TEST(Base36EncodeTest, ZeroLeavesTheBufferAsItWas) {
  char out[maco::kBase36BufferSize] = "keep";
  maco::EncodeBase36(0, out);
  EXPECT_STREQ(out, "keep");
}

}  // namespace
