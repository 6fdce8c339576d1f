/*
 * Joins two hashes of one text, so keys collide only when both parts do.
 */
#include "map_base/core/util/string_hash_key.h"

#include "map_base/core/util/hash_std_string.h"

namespace veld {

namespace {

constexpr uint32_t kFnvOffsetBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kHighWordMask = 0x7FFFFFFFu;
constexpr int kHighWordShift = 32;

uint32_t Fnv1a(const std::string& text) {
  uint32_t h = kFnvOffsetBasis;
  // Unsigned, so bytes above 127 don't sign-extend into the upper bits of h.
  for (unsigned char c : text) {
    h ^= c;
    h *= kFnvPrime;
  }
  return h;
}

}  // namespace

uint64_t StringToHashKey(const std::string& text) {
  const uint64_t high = HashStdString(text) & kHighWordMask;
  const uint64_t low = Fnv1a(text) % kStringKeyLowModulus;
  // The remainder fits in 18 bits, so the OR can't disturb the high part.
  return (high << kHighWordShift) | low;
}

}  // namespace veld
