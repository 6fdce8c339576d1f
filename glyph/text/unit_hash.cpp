#include "glyph/text/unit_hash.h"

namespace glyph {

namespace {

constexpr uint32_t kUnitHashSeed = 0x9e3779b9u;
// What a hash of 0 becomes, so that 0 can mean "not computed".
constexpr uint32_t kUnitHashZero = 0x80000000u;

}  // namespace

uint32_t HashUtf16Units(const uint16_t* units, size_t count) {
  uint32_t h = kUnitHashSeed;
  if (units == nullptr) count = 0;
  size_t i = 0;
  for (; i + 1 < count; i += 2) {
    h += units[i];
    h = (h << 16) ^ (static_cast<uint32_t>(units[i + 1]) << 11) ^ h;
    h += h >> 11;
  }
  if (i < count) {
    h += units[i];
    h ^= h << 11;
    h += h >> 17;
  }
  h ^= h << 3;
  h += h >> 5;
  h ^= h << 2;
  h += h >> 15;
  h ^= h << 10;
  return h == 0 ? kUnitHashZero : h;
}

}  // namespace glyph
