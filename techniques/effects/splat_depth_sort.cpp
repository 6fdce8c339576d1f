/*
 * Orders splats by eye-space depth and writes the quads that draw them. One of the KeysFrom
 * methods first turns each splat's centre into an integer key, and SortOrder then rearranges a
 * list of splat numbers by those keys, smallest eye z first. SortByKeys runs the same radix sort
 * on keys the caller supplies. WriteSplatQuads puts the sorted numbers into vertices, while the
 * indices depend only on the quad count and need no rewrite after a sort.
 */
#include "techniques/effects/splat_depth_sort.h"

#include <string.h>

#include <algorithm>
#include <utility>

namespace vitrel {

namespace {

constexpr uint32_t kFloatSign = 0x80000000u;
constexpr uint32_t kFloatMagnitude = 0x7FFFFFFFu;
constexpr uint32_t kFloatInfinity = 0x7F800000u;
// The key of a NaN depth: below every other key.
constexpr uint32_t kNanDepthKey = 0;

// Half-float fields.
constexpr uint32_t kHalfSign = 0x8000u;
constexpr uint32_t kHalfExponentShift = 10;
constexpr uint32_t kHalfExponentMask = 0x1Fu;
constexpr uint32_t kHalfMantissaMask = 0x3FFu;
constexpr uint32_t kHalfToFloatExponentBias = 127 - 15;
constexpr uint32_t kFloatExponentShift = 23;
constexpr uint32_t kHalfToFloatMantissaShift = kFloatExponentShift - kHalfExponentShift;
constexpr float kHalfSubnormalUnit = 5.9604644775390625e-8f;  // 2^-24
constexpr uint32_t kHalfMask = 0xFFFFu;
constexpr uint32_t kHighHalfShift = 16;

// The record's tile word: column bits 0-6, row bits 7-13.
constexpr uint32_t kTileColumnMask = 0x7Fu;
constexpr uint32_t kTileRowShift = 7;
constexpr uint32_t kTileRowMask = 0x7Fu;
// Slots of a record: 0 centre x | y, 1 centre z | colour, 2 tile word.
constexpr size_t kRecordXySlot = 0;
constexpr size_t kRecordZSlot = 1;
constexpr size_t kRecordTileSlot = 2;
// Floats an origin pair takes in the block (one vec4).
constexpr size_t kOriginPairFloats = 4;
constexpr size_t kOriginFloats = 2;

// Row 2 of a column-major 4 x 4 matrix: the eye z of a point.
constexpr size_t kViewZx = 2;
constexpr size_t kViewZy = 6;
constexpr size_t kViewZz = 10;
constexpr size_t kViewZw = 14;

constexpr uint32_t kKeyShift = 32;
constexpr uint64_t kValueMask = 0xFFFFFFFFull;

// Widens a 16-bit float held in the low bits of `half`. For example, 0x3C00 has exponent 15 and
// mantissa 0; 15 + 112 = 127 gives the bits 0x3F800000, which is 1.0.
float HalfToFloat(uint32_t half) {
  const uint32_t sign = (half & kHalfSign) << kHighHalfShift;
  const uint32_t exponent = (half >> kHalfExponentShift) & kHalfExponentMask;
  const uint32_t mantissa = half & kHalfMantissaMask;
  uint32_t bits = 0;
  if (exponent == kHalfExponentMask) {
    // Infinity and NaN keep their mantissa bits, so a NaN centre stays NaN and ends up with the
    // NaN key.
    bits = sign | kFloatInfinity | (mantissa << kHalfToFloatMantissaShift);
  } else if (exponent != 0) {
    bits =
        sign | ((exponent + kHalfToFloatExponentBias) << kFloatExponentShift) | (mantissa << kHalfToFloatMantissaShift);
  } else {
    // Zero and subnormals have no implicit leading one, so the value is the mantissa times 2^-24
    // and rebiasing the exponent would be wrong.
    const float tiny = static_cast<float>(mantissa) * kHalfSubnormalUnit;
    return sign != 0 ? -tiny : tiny;
  }
  float f = 0;
  memcpy(&f, &bits, sizeof f);
  return f;
}

float EyeZ(const float* view, float x, float y, float z) {
  return view[kViewZx] * x + view[kViewZy] * y + view[kViewZz] * z + view[kViewZw];
}

}  // namespace

// Maps a float to an unsigned integer that sorts in the same order. For example, -1.0 (0xBF800000)
// becomes 0x407FFFFF, 0 becomes 0x80000000 and 1.0 (0x3F800000) becomes 0xBF800000. Negative
// infinity gives 0x007FFFFF, still above the NaN key.
uint32_t SplatDepthKey(float eye_z) {
  uint32_t bits = 0;
  memcpy(&bits, &eye_z, sizeof bits);
  if ((bits & kFloatMagnitude) > kFloatInfinity) return kNanDepthKey;
  if (bits == kFloatSign) bits = 0;  // -0 as +0
  // Negative values reversed below the positive ones; +-inf stay at the ends.
  return (bits & kFloatSign) != 0 ? ~bits : (bits | kFloatSign);
}

bool WriteSplatQuads(const uint32_t* order, uint32_t count, float* vertices, size_t capacity) {
  if (count == 0) return true;
  if (order == nullptr || vertices == nullptr || count > kMaxSortedSplats) return false;
  // Dividing the capacity avoids a product that could overflow.
  if (capacity / kSplatQuadFloats < count) return false;
  // The whole order is checked before the first write, so a rejected call leaves the vertices
  // untouched.
  for (uint32_t i = 0; i < count; ++i) {
    if (order[i] >= kMaxSortedSplats) return false;
  }
  const float c = kSplatQuadCorner;
  float* v = vertices;
  for (uint32_t i = 0; i < count; ++i) {
    // All four corners carry the splat's number as their z, so a vertex shader can tell which
    // splat it belongs to.
    const float key = static_cast<float>(order[i]);
    v[0] = -c, v[1] = -c, v[2] = key;
    v[3] = c, v[4] = -c, v[5] = key;
    v[6] = -c, v[7] = c, v[8] = key;
    v[9] = c, v[10] = c, v[11] = key;
    v += kSplatQuadFloats;
  }
  return true;
}

bool WriteSplatQuadIndices(uint32_t count, uint32_t* indices, size_t capacity) {
  if (count == 0) return true;
  if (indices == nullptr || count > kMaxSortedSplats || capacity / kSplatQuadIndices < count) return false;
  uint32_t* out = indices;
  for (uint32_t i = 0; i < count; ++i) {
    // The two triangles share the edge between corners 1 and 2 and wind the same way. With four
    // corners to a quad, quad 1 gets 4, 5, 6 and 6, 5, 7.
    const uint32_t v = i * kSplatQuadCorners;
    out[0] = v, out[1] = v + 1, out[2] = v + 2;
    out[3] = v + 2, out[4] = v + 1, out[5] = v + 3;
    out += kSplatQuadIndices;
  }
  return true;
}

// Buffers only grow, so keys_ may be longer than the current key set; key_count_ marks the valid
// part.
bool SplatDepthSorter::Reserve(uint32_t count) {
  if (count > kMaxSortedSplats) return false;
  if (keys_.size() < count) keys_.resize(count);
  if (packed_.size() < count) packed_.resize(count);
  if (scratch_.size() < count) scratch_.resize(count);
  return true;
}

// A rejected call returns before anything changes, so the previous keys remain usable.
bool SplatDepthSorter::KeysFromCentres(const float* centres, uint32_t count, const float* view) {
  if (count > kMaxSortedSplats) return false;
  if (count != 0 && (centres == nullptr || view == nullptr)) return false;
  Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const float* c = centres + static_cast<size_t>(i) * 3;
    keys_[i] = SplatDepthKey(EyeZ(view, c[0], c[1], c[2]));
  }
  key_count_ = count;
  return true;
}

bool SplatDepthSorter::KeysFromRecords(const uint32_t* words, size_t word_count, uint32_t count, const float* origins,
                                       size_t origin_floats, int32_t rect_width, const float* view) {
  if (count > kMaxSortedSplats) return false;
  if (count != 0 && (words == nullptr || origins == nullptr || view == nullptr)) return false;
  // These sizes are checked even when count is 0: the pointers may then be null, but origin_floats
  // must still cover the whole origin block.
  if (word_count / kSplatRecordWords < count || origin_floats < kSplatTileOriginFloats) return false;
  Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* record = words + static_cast<size_t>(i) * kSplatRecordWords;
    const uint32_t tile = record[kRecordTileSlot] & kHalfMask;
    const int64_t column = tile & kTileColumnMask;
    const int64_t row = (tile >> kTileRowShift) & kTileRowMask;
    // The 64-bit product cannot overflow for any rect_width, and the clamp keeps the origin read
    // inside the block. Tile 0x0105 is column 5, row 2; with a width of 8 it gives t = 21, unless
    // clamped, and its origin starts at float 10 * 4 + 2 = 42.
    const int64_t t = std::clamp<int64_t>(row * rect_width + column, 0, kSplatTileOrigins - 1);
    const float* origin =
        origins + static_cast<size_t>(t / 2) * kOriginPairFloats + static_cast<size_t>(t % 2) * kOriginFloats;
    const float x = HalfToFloat(record[kRecordXySlot] & kHalfMask) + origin[0];
    const float y = HalfToFloat(record[kRecordXySlot] >> kHighHalfShift) + origin[1];
    const float z = HalfToFloat(record[kRecordZSlot] & kHalfMask);
    keys_[i] = SplatDepthKey(EyeZ(view, x, y, z));
  }
  key_count_ = count;
  return true;
}

void SplatDepthSorter::ClearCounts() {
  for (auto& c : counts_) c.fill(0);
}

// Counts the digits for every pass in one walk over the keys. This works because moving entries
// between passes does not change how often a digit occurs.
void SplatDepthSorter::CountKey(uint32_t key) {
  for (uint32_t pass = 0; pass < kPasses; ++pass) ++counts_[pass][(key >> (pass * kDigitBits)) & (kBuckets - 1)];
}

// Least-significant-digit radix sort of the upper 32 bits; the value in the lower half just
// travels along. Needs count of at least 1 and fresh counts for exactly these entries, which it
// turns into offsets. The result lies in packed_ or scratch_, depending on how many passes moved
// data, and is valid until the next sort.
const uint64_t* SplatDepthSorter::SortPacked(uint32_t count) {
  uint64_t* from = packed_.data();
  uint64_t* to = scratch_.data();
  uint32_t shift = kKeyShift;
  for (uint32_t pass = 0; pass < kPasses; ++pass, shift += kDigitBits) {
    const uint64_t mask = kBuckets - 1;
    std::array<uint32_t, kBuckets>& offsets = counts_[pass];
    // Every key has the first one's digit: the pass would move nothing.
    if (offsets[(from[0] >> shift) & mask] == count) continue;
    // Turns counts into start positions: counts 2, 0, 3 become offsets 0, 2, 2.
    uint32_t sum = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) {
      const uint32_t n = offsets[b];
      offsets[b] = sum;
      sum += n;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entry = from[i];
      // Entries are placed in reading order, which makes each pass stable. Later passes rely on
      // that to keep the order set by lower digits, and equal keys keep their input order.
      to[offsets[(entry >> shift) & mask]++] = entry;
    }
    std::swap(from, to);
  }
  return from;
}

// `order` may list a subset of the splats or repeat one, but each number must be below the count
// of the last key set. It is written only after the sort, so a failure leaves it unchanged.
bool SplatDepthSorter::SortOrder(uint32_t* order, uint32_t count) {
  if (count > kMaxSortedSplats) return false;
  if (count == 0) return true;
  if (order == nullptr) return false;
  Reserve(count);
  ClearCounts();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t splat = order[i];
    if (splat >= key_count_) return false;
    const uint32_t key = keys_[splat];
    packed_[i] = (static_cast<uint64_t>(key) << kKeyShift) | splat;
    CountKey(key);
  }
  const uint64_t* sorted = SortPacked(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(sorted[i] & kValueMask);
  return true;
}

// Leaves the stored depth keys alone, so a later SortOrder still works with them. The values are
// carried as plain 32-bit numbers, with no range check.
bool SplatDepthSorter::SortByKeys(const uint32_t* keys, uint32_t* values, uint32_t count) {
  if (count > kMaxSortedSplats) return false;
  if (count == 0) return true;
  if (keys == nullptr || values == nullptr) return false;
  Reserve(count);
  ClearCounts();
  for (uint32_t i = 0; i < count; ++i) {
    packed_[i] = (static_cast<uint64_t>(keys[i]) << kKeyShift) | values[i];
    CountKey(keys[i]);
  }
  const uint64_t* sorted = SortPacked(count);
  for (uint32_t i = 0; i < count; ++i) values[i] = static_cast<uint32_t>(sorted[i] & kValueMask);
  return true;
}

}  // namespace vitrel
