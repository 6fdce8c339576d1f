/*
 * Mixes whole four-byte words into a state started from the length, then the one to three bytes
 * left over.
 */
#include "map_base/core/util/hash_std_string.h"

#include <string.h>

namespace veld {

namespace {

constexpr uint32_t kHashMultiplier = 0xc6a4a793u;
constexpr uint32_t kHashSeed = 0xbc9f1d34u;

}  // namespace

uint32_t HashBytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint8_t* end = p + size;
  // With size 0 this value, the bare seed, is the result.
  uint32_t h = kHashSeed ^ static_cast<uint32_t>(size * kHashMultiplier);
  while (end - p >= 4) {
    uint32_t word = 0;
    // memcpy allows an unaligned p; the word takes the machine's byte order.
    memcpy(&word, p, sizeof word);
    p += 4;
    h += word;
    h *= kHashMultiplier;
    h ^= h >> 16;
  }
  // Seven bytes leave three here, which fall through to one shared multiply.
  switch (end - p) {
    case 3:
      h += static_cast<uint32_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      h += static_cast<uint32_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      h += p[0];
      h *= kHashMultiplier;
      h ^= h >> 24;
      break;
    default:
      break;
  }
  return h;
}

}  // namespace veld
