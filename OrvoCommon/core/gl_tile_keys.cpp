/*
 * Packs level, column and row into one integer and back, dropping bits beyond each field's mask.
 */
#include "OrvoCommon/core/gl_tile_keys.h"

uint64_t PackTileKey(uint32_t level, uint32_t x, uint32_t y) {
  return (static_cast<uint64_t>(x) & kTileKey24Bits) | ((static_cast<uint64_t>(y) & kTileKey24Bits) << kTileKeyYShift) |
         ((static_cast<uint64_t>(level) & kTileKeyLevelBits) << kTileKeyLevelShift);
}

void UnpackTileKey(uint64_t key, uint32_t* level, uint32_t* x, uint32_t* y) {
  *level = static_cast<uint32_t>((key >> kTileKeyLevelShift) & kTileKeyLevelBits);
  int64_t column = static_cast<int64_t>(key & kTileKey24Bits);
  // Column 0xffffff becomes -1; at level 3 the span is 8, the remainder stays -1, and adding 8
  // gives column 7.
  if (column & 0x800000) column -= int64_t{1} << 24;  // signed 24-bit
  const int64_t span = int64_t{1} << *level;
  column %= span;
  if (column < 0) column += span;
  *x = static_cast<uint32_t>(column);
  *y = static_cast<uint32_t>((key >> kTileKeyYShift) & kTileKey24Bits);
}
