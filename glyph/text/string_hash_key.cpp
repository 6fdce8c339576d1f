/*
 * Hashes a text into two 32-bit words with different mixing and packs them into one 64-bit key;
 * for "a" both words are 97, giving 0x0000006100000061.
 */
#include "glyph/text/string_hash_key.h"

namespace veld {

namespace {

constexpr uint32_t kBkdrSeed = 131;
constexpr uint32_t kHighWordMask = 0x7FFFFFFFu;
constexpr int kHighWordShift = 32;

}  // namespace

uint32_t BkdrHash(const char* bytes, int32_t length) {
  if (bytes == nullptr || length < 1) return 0;
  uint32_t h = 0;
  // The unsigned cast keeps bytes above 127 the same whether char is signed or not; overflow wraps
  // by design of uint32_t.
  for (int32_t i = 0; i < length; ++i) h = h * kBkdrSeed + static_cast<unsigned char>(bytes[i]);
  return h;
}

uint32_t ApHash(const char* bytes, int32_t length, uint32_t seed) {
  if (bytes == nullptr || length <= 0) return seed;
  uint32_t h = seed;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t b = static_cast<unsigned char>(bytes[i]);
    if ((i & 1) == 0) {
      h = h ^ (h << 7) ^ b ^ (h >> 3);
    } else {
      h = h ^ (h << 11) ^ b ^ ~(h >> 5);
    }
  }
  return h;
}

void HashString64(const char* text, int32_t length, HashState* state) {
  if (state == nullptr) return;
  state->h1 = BkdrHash(text, length);
  // Feeding h2 back in chains successive texts, while h1 reflects only the last one.
  state->h2 = ApHash(text, length, state->h2);
}

uint64_t MakeLabelKey(const HashState& state) {
  // The remainder is below 2^32, so it cannot spill into the h2 half.
  return (static_cast<uint64_t>(state.h2 & kHighWordMask) << kHighWordShift) | (state.h1 % kStringKeyLowModulus);
}

uint64_t StringToHashKey(const std::string& text) {
  HashState state;
  HashString64(text.data(), static_cast<int32_t>(text.size()), &state);
  return MakeLabelKey(state);
}

}  // namespace veld
