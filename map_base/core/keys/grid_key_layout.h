// Bit layout of a grid key, the 64-bit name of every map-core tile.
//
//   bits  0-23  column x (signed 24-bit: world copies west of the antimeridian)
//   bits 24-47  row y (unsigned, 0 at the north)
//   bits 48-52  level
//   bits 53-57  style level (the integer zoom at which the tile was culled)
//   bits 58-63  data type (MapDataSourceType)
#pragma once

#include <stdint.h>

namespace maco {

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
constexpr uint64_t kGridKeyStyleLevelMask =
    (uint64_t{1} << kGridKeyStyleLevelBits) - 1;
constexpr uint64_t kGridKeyDataTypeMask =
    (uint64_t{1} << kGridKeyDataTypeBits) - 1;

// Sign bit of the 24-bit column.
constexpr uint64_t kGridKeyXSignBit = uint64_t{1} << (kGridKeyXBits - 1);

// Keeps x, y and level: the bare tile key that the cull visitors produce.
constexpr GridKey kBareGridKeyMask = 0x1FFFFFFFFFFFFFull;
// Clears only the style level: two keys of the same tile and data type match
// under this mask whatever zoom they were culled at.
constexpr GridKey kGridKeyStyleFreeMask = 0xFC1FFFFFFFFFFFFFull;

// "No key": the answer of the ancestor look-ups when there is none.
constexpr GridKey kNoGridKey = ~GridKey{0};

// The world grid: level-20 pixels of 256-pixel tiles, 2^28 world units
// across; a tile of level L spans 2^(28 - L) units.
constexpr int32_t kWorldUnitsLevelBits = 28;
constexpr int kWorldPixelZoom = 20;

static_assert(kGridKeyYShift == kGridKeyXShift + kGridKeyXBits, "y follows x");
static_assert(kGridKeyLevelShift == kGridKeyYShift + kGridKeyYBits,
              "level follows y");
static_assert(kGridKeyStyleLevelShift == kGridKeyLevelShift + kGridKeyLevelBits,
              "style level follows level");
static_assert(kGridKeyDataTypeShift ==
                  kGridKeyStyleLevelShift + kGridKeyStyleLevelBits,
              "data type follows style level");
static_assert(kGridKeyDataTypeShift + kGridKeyDataTypeBits == 64,
              "the data type fills the key");
static_assert(kBareGridKeyMask == (uint64_t{1} << kGridKeyStyleLevelShift) - 1,
              "bare keys end below the style level");
static_assert(kGridKeyStyleFreeMask ==
                  ~(kGridKeyStyleLevelMask << kGridKeyStyleLevelShift),
              "the style-free mask clears exactly the style level");

}  // namespace maco
