/*
 * Pins the string hashes to fixed numbers: first the two 32-bit hashes alone, then the state that
 * carries them, then the 64-bit key made from that state.
 */
#include "glyph/text/string_hash_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringHashKeyTest, HashesOfKnownTexts) {
  EXPECT_EQ(0u, veld::BkdrHash(nullptr, 4));
  EXPECT_EQ(0u, veld::BkdrHash("ab", 0));
  EXPECT_EQ(97u, veld::BkdrHash("a", 1));
  // Each step multiplies by 131 and adds the byte: 97 * 131 + 98 = 12805.
  EXPECT_EQ(12805u, veld::BkdrHash("ab", 2));
  // Bytes count unsigned: 0xFF adds 255, not -1.
  EXPECT_EQ(255u, veld::BkdrHash("\xff", 1));

  EXPECT_EQ(77u, veld::ApHash(nullptr, 3, 77));
  EXPECT_EQ(77u, veld::ApHash("ab", 0, 77));
  EXPECT_EQ(98u, veld::ApHash("b", 1, 0));
  // The odd step flips the bits of h >> 5.
  EXPECT_EQ(0xFFFCF7FFu, veld::ApHash("ab", 2, 0));
}

TEST(StringHashKeyTest, StateCarriesTheSecondWordOnly) {
  veld::HashState state;
  veld::HashString64("ab", 2, &state);
  EXPECT_EQ(12805u, state.h1);
  EXPECT_EQ(0xFFFCF7FFu, state.h2);
  // The high half is h2 without its top bit (0xFFFCF7FF gives 0x7FFCF7FF), the low half h1,
  // 0x3205.
  EXPECT_EQ(0x7FFCF7FF00003205ull, veld::MakeLabelKey(state));

  // h1 starts again, h2 continues from its previous value.
  veld::HashString64("cd", 2, &state);
  EXPECT_EQ(veld::BkdrHash("cd", 2), state.h1);
  EXPECT_EQ(0x25C3B5CFu, state.h2);
}

TEST(StringHashKeyTest, TextKeyIsTheKeyOfAFreshState) {
  for (const std::string& text :
       std::vector<std::string>{"", "a", "ab", "poi-17", "icons_1234567890.data", std::string(300, 'x')}) {
    veld::HashState state;
    veld::HashString64(text.data(), static_cast<int32_t>(text.size()), &state);
    const uint64_t key = veld::StringToHashKey(text);
    EXPECT_EQ(veld::MakeLabelKey(state), key) << text;
    // Bit 63 stays clear because h2 loses its top bit.
    EXPECT_EQ(0u, key >> 63) << text;
    EXPECT_LT(key & 0xFFFFFFFFu, veld::kStringKeyLowModulus) << text;
  }
  EXPECT_EQ(0x0CBE61E500012878ull, veld::StringToHashKey("poi-17"));
  EXPECT_EQ(0u, veld::StringToHashKey(""));
}

}  // namespace
