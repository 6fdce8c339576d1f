// The string hash behind every label key and the 64-bit key of a text.
//
// A key is folded from a two-word hash state: h1 is a BKDR hash of the text
// and h2 an AP hash seeded with the previous h2. The key is
// ((h2 & 0x7FFFFFFF) << 32) | (h1 mod 249997): bit 63 is always clear, and
// 0 marks a key that is not computed yet in the caches that keep keys.
//
// StringToHashKey is the key of one text hashed into a fresh state; the
// map core's grid data addressed by a text key and the cloud bundle records
// use it, and the labels build their keys on the same functions.
//
// Pure functions; any thread.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

inline constexpr uint32_t kStringKeyLowModulus = 249997;

// The two hash words; both 0 before the first hash.
struct HashState {
  uint32_t h1 = 0;
  uint32_t h2 = 0;
};

// h = h * 131 + byte over the unsigned bytes, on 32 bits; 0 for null or a
// length below 1.
uint32_t BkdrHash(const char* bytes, int32_t length);
// AP hash of `length` bytes starting from `seed`; the seed itself for null
// or a length of 0.
uint32_t ApHash(const char* bytes, int32_t length, uint32_t seed);
// h1 = BkdrHash of the text (the previous h1 is not used), h2 = ApHash of it
// seeded with the previous h2. `length` is in bytes.
void HashString64(const char* text, int32_t length, HashState* state);
// The key of a hash state (formula above).
uint64_t MakeLabelKey(const HashState& state);

// MakeLabelKey of the text hashed into a fresh state. Keys stored under an
// earlier form of this function simply miss.
uint64_t StringToHashKey(const std::string& text);

}  // namespace veld
