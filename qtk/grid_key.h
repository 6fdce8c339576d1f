// The grid key: the 64-bit name of a tile, one value for the whole engine.
// The data layer stores and requests tiles by it, the map core culls,
// caches and draws them by it.
//
//   bits  0-23  column x (signed 24-bit: world copies west of the antimeridian)
//   bits 24-47  row y (unsigned, 0 at the north)
//   bits 48-52  level
//   bits 53-57  style level (the integer zoom at which the tile was culled)
//   bits 58-63  data type
//
// A key with only x, y and level set is a bare key. Decoding answers the
// column wrapped into [0, 2^level) (WrapGridKeyX); GridKeyRawX is the
// unwrapped signed column.
//
// The 32-bit packed tile key (mortonTileId, qtk/tile_math.h) is a form of
// its own; both layers convert with the functions here and there.
//
// Everything here is a pure function of its arguments.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qtk {

using GridKey = uint64_t;

constexpr unsigned kGridKeyXShift = 0;
constexpr unsigned kGridKeyXBits = 24;
constexpr unsigned kGridKeyYShift = 24;
constexpr unsigned kGridKeyYBits = 24;
constexpr unsigned kGridKeyLevelShift = 48;
constexpr unsigned kGridKeyLevelBits = 5;
constexpr unsigned kGridKeyStyleLevelShift = 53;
constexpr unsigned kGridKeyStyleLevelBits = 5;
constexpr unsigned kGridKeyDataTypeShift = 58;
constexpr unsigned kGridKeyDataTypeBits = 6;

constexpr uint64_t kGridKeyXMask = (uint64_t{1} << kGridKeyXBits) - 1;
constexpr uint64_t kGridKeyYMask = (uint64_t{1} << kGridKeyYBits) - 1;
constexpr uint64_t kGridKeyLevelMask = (uint64_t{1} << kGridKeyLevelBits) - 1;
constexpr uint64_t kGridKeyStyleLevelMask = (uint64_t{1} << kGridKeyStyleLevelBits) - 1;
constexpr uint64_t kGridKeyDataTypeMask = (uint64_t{1} << kGridKeyDataTypeBits) - 1;

// Sign bit of the 24-bit column.
constexpr uint64_t kGridKeyXSignBit = uint64_t{1} << (kGridKeyXBits - 1);

// Keeps x, y and level: the bare tile key.
constexpr GridKey kBareGridKeyMask = 0x1FFFFFFFFFFFFFull;
// Clears only the style level: two keys of the same tile and data type match
// under this mask whatever zoom they were culled at.
constexpr GridKey kGridKeyStyleFreeMask = 0xFC1FFFFFFFFFFFFFull;

// "No key": the answer of look-ups that find none.
constexpr GridKey kNoGridKey = ~GridKey{0};

static_assert(kGridKeyYShift == kGridKeyXShift + kGridKeyXBits, "y follows x");
static_assert(kGridKeyLevelShift == kGridKeyYShift + kGridKeyYBits, "level follows y");
static_assert(kGridKeyStyleLevelShift == kGridKeyLevelShift + kGridKeyLevelBits, "style level follows level");
static_assert(kGridKeyDataTypeShift == kGridKeyStyleLevelShift + kGridKeyStyleLevelBits,
              "data type follows style level");
static_assert(kGridKeyDataTypeShift + kGridKeyDataTypeBits == 64, "the data type fills the key");
static_assert(kBareGridKeyMask == (uint64_t{1} << kGridKeyStyleLevelShift) - 1, "bare keys end below the style level");
static_assert(kGridKeyStyleFreeMask == ~(kGridKeyStyleLevelMask << kGridKeyStyleLevelShift),
              "the style-free mask clears exactly the style level");

// Bare key of (level, x, y): x and y keep their low 24 bits, level its low 5.
constexpr GridKey MakeGridKey(int32_t level, int32_t x, int32_t y) {
  return ((static_cast<uint64_t>(static_cast<uint32_t>(level)) & kGridKeyLevelMask) << kGridKeyLevelShift) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(x)) & kGridKeyXMask) << kGridKeyXShift) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(y)) & kGridKeyYMask) << kGridKeyYShift);
}

// Full key; the data type keeps its low 6 bits, the style level its low 5.
constexpr GridKey MakeGridKeyEx(int32_t level, int32_t x, int32_t y, uint32_t dataType, int32_t styleLevel) {
  return ((uint64_t{dataType} & kGridKeyDataTypeMask) << kGridKeyDataTypeShift) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(styleLevel)) & kGridKeyStyleLevelMask)
          << kGridKeyStyleLevelShift) |
         MakeGridKey(level, x, y);
}

constexpr int32_t GridKeyLevel(GridKey key) {
  return static_cast<int32_t>((key >> kGridKeyLevelShift) & kGridKeyLevelMask);
}

// The unwrapped signed column.
constexpr int32_t GridKeyRawX(GridKey key) {
  const uint64_t raw = (key >> kGridKeyXShift) & kGridKeyXMask;
  return (raw & kGridKeyXSignBit) != 0
             ? static_cast<int32_t>(static_cast<int64_t>(raw) - static_cast<int64_t>(kGridKeyXMask + 1))
             : static_cast<int32_t>(raw);
}

constexpr int32_t GridKeyY(GridKey key) { return static_cast<int32_t>((key >> kGridKeyYShift) & kGridKeyYMask); }

constexpr int32_t GridKeyStyleLevel(GridKey key) {
  return static_cast<int32_t>((key >> kGridKeyStyleLevelShift) & kGridKeyStyleLevelMask);
}

constexpr uint32_t GridKeyDataType(GridKey key) {
  return static_cast<uint32_t>((key >> kGridKeyDataTypeShift) & kGridKeyDataTypeMask);
}

// The key's signed column reduced into [0, 2^level):
// ((x mod 2^level) + 2^level) mod 2^level.
constexpr int32_t WrapGridKeyX(GridKey key) {
  // 2^31 at level 31 does not fit 32 bits; the arithmetic runs in 64.
  const int64_t n = int64_t{1} << GridKeyLevel(key);
  const int64_t x = GridKeyRawX(key);
  return static_cast<int32_t>(((x % n) + n) % n);
}

// The key with its column replaced by the low 24 bits of `x`.
constexpr GridKey GridKeyWithX(GridKey key, int32_t x) {
  return (key & ~(kGridKeyXMask << kGridKeyXShift)) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(x)) & kGridKeyXMask) << kGridKeyXShift);
}

// The key with its data type replaced by the low 6 bits of `dataType`.
constexpr GridKey GridKeyWithDataType(GridKey key, uint32_t dataType) {
  return (key & ~(kGridKeyDataTypeMask << kGridKeyDataTypeShift)) |
         ((uint64_t{dataType} & kGridKeyDataTypeMask) << kGridKeyDataTypeShift);
}

// The full key of the tile of `key` (its x, y and level) with the given data
// type and style level.
constexpr GridKey GridKeyWithStyle(GridKey key, uint32_t dataType, int32_t styleLevel) {
  return MakeGridKeyEx(0, 0, 0, dataType, styleLevel) | (key & kBareGridKeyMask);
}

// Level, wrapped x and y of the key.
inline void DecodeGridKey(GridKey key, int32_t& level, int32_t& x, int32_t& y) {
  level = GridKeyLevel(key);
  x = WrapGridKeyX(key);
  y = GridKeyY(key);
}

// As DecodeGridKey, plus the data type and the style level.
inline void DecodeGridKeyEx(GridKey key, int32_t& level, int32_t& x, int32_t& y, uint32_t& dataType,
                            int32_t& styleLevel) {
  DecodeGridKey(key, level, x, y);
  dataType = GridKeyDataType(key);
  styleLevel = GridKeyStyleLevel(key);
}

// The tile's text, as requests and logs name it. The `length` bytes of
// `buffer` are cleared first and the text always ends in a NUL (nothing
// happens for a null buffer or length 0). Without `quadPath`: "%X-%X-%X" of
// x, y and level, cut to length - 1 characters. With `quadPath`: the
// quadtree path, one decimal digit (bit of x) + 2 * (bit of y) for each bit
// from level - 1 down to 0 (bits beyond the 32 of x and y are 0), at most
// length - 1 digits. Returns the number of characters written.
size_t FormatGridKeyText(char* buffer, size_t length, uint32_t level, uint32_t x, uint32_t y, bool quadPath);

}  // namespace qtk
