/*
 * Translates between format numbers and packed codes and computes the byte size of mipmap levels.
 * The number table is read by index in one direction and searched in the other. The three size
 * functions share PixelLevelSize, which shrinks the extents, converts them to blocks for
 * block-compressed codes, and multiplies by the bytes of one pixel or block.
 */
#include "qtk/codec/pixel_format.h"

namespace vitrel {

namespace {

// Format number -> code.
constexpr uint32_t kPixelFormatCodes[55] = {
    0x100814, 0x200813, 0x300812, 0x800812, 0x400811, 0xA00811, 0xA0083F, 0xA00842, 0xA00841, 0x200611, 0x100304,
    0x200303, 0x100204, 0x200203, 0x300202, 0x400201, 0xA00812, 0xA00819, 0xA0081A, 0xA0081B, 0xA0081C, 0xA0081D,
    0xA0081E, 0xA0081F, 0xA00820, 0xA00821, 0xA00822, 0xA00823, 0xA00824, 0xA00825, 0xA00826, 0xA00827, 0xA00828,
    0xA00829, 0xA0082A, 0xA0082B, 0xA0082C, 0xA0082D, 0xA0082E, 0xA0082F, 0xA00830, 0xA00831, 0xA00832, 0xA00833,
    0xA00834, 0xA00835, 0xA00836, 0xA00837, 0xA00838, 0xA00839, 0xA0083A, 0xA0083B, 0xA0083C, 0xA0083D, 0xA0083E,
};

// One entry for each code from the first to the last block-compressed one: 0x3E - 0x19 + 1 = 38.
// GetBlockSize indexes by the distance from the first code, so range and tables must change
// together.
constexpr int kPixelBlockCount = 38;
// Block extents of the codes 0xA00819-0xA0083E.
constexpr uint8_t kPixelBlockWidth[kPixelBlockCount] = {
    4, 4, 4, 4, 4, 4, 4, 4,  4,  4,  4,              // 0xA00819-0xA00823
    5, 5, 6, 6, 8, 8, 8, 10, 10, 10, 10, 12, 12,     // 0xA00824-0xA00830
    4, 5, 5, 6, 6, 8, 8, 8,  10, 10, 10, 10, 12, 12  // 0xA00831-0xA0083E
};
// Pairs with the width at the same index: 0xA0082A is index 17, which gives 8 x 8.
constexpr uint8_t kPixelBlockHeight[kPixelBlockCount] = {
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,               //
    4, 5, 5, 6, 5, 6, 8, 5, 6, 8, 10, 10, 12,      //
    4, 4, 5, 5, 6, 5, 6, 8, 5, 6, 8,  10, 10, 12,  //
};

// The mask keeps the shift below 32, as a larger one is undefined; level 32 therefore acts like
// level 0. An extent of 5 at level 3 shifts to 0 and is raised to 1.
uint32_t PixelShiftExtent(uint32_t extent, uint32_t level) {
  uint32_t e = extent >> (level & 31u);
  return e > 0 ? e : 1;
}

// Extents are shifted before they are rounded up to blocks. A 10 x 10 image of 0xA0081D at level 1
// is 5 x 5 pixels, so 2 x 2 blocks of 8 bytes, 32 in all; rounding first would give 3 blocks a
// side and then 1.
uint64_t PixelLevelSize(uint32_t code, uint32_t w, uint32_t h, uint32_t d, uint32_t level) {
  w = PixelShiftExtent(w, level);
  h = PixelShiftExtent(h, level);
  d = PixelShiftExtent(d, level);
  if (IsBlockCompressed(code)) {
    uint32_t bw, bh, bd;
    GetBlockSize(code, &bw, &bh, &bd);
    w = (w + bw - 1) / bw;
    h = (h + bh - 1) / bh;
    d = (d + bd - 1) / bd;
  }
  return uint64_t{w} * h * d * GetFormatBytes(code);
}

}  // namespace

// The table's codes all fit a positive int32_t, so -1 cannot be mistaken for one.
int32_t GetGLFormatCode(int32_t format_number) {
  if (format_number < 0 || format_number > kPixelFormatMax) return -1;
  return static_cast<int32_t>(kPixelFormatCodes[format_number]);
}

int32_t GetFormatNumber(uint32_t code) {
  for (int32_t i = 0; i <= kPixelFormatMax; ++i) {
    if (kPixelFormatCodes[i] == code) return i;
  }
  return kPixelFormatInvalid;
}

// The decimal cases are packed codes too: 1049092 is 0x100204. Block-compressed codes are split
// between the two ranges and the switch, and one left out of both would silently count as 4 bytes.
uint32_t GetFormatBytes(uint32_t code) {
  if (code >= 0xA00821 && code <= 0xA0083E) return 16;
  if (code >= 0xA0081D && code <= 0xA00820) return 8;
  switch (code) {
    case 1049092:
    case 0xA0081B:
    case 0xA0081C:
      return 16;
    case 1050129:
    case 1050130:
    case 0xA00813:
    case 8390674:
    case 2098705:
    case 3147794:
    case 4195841:
      return 2;
    case 2099219:
    case 2099220:
    case 0xA00814:
    case 0xA00842:
      return 3;
    case 0xA00811:
    case 0xA00818:
    case 0xA00841:
    case 4196369:
      return 1;
    case 0xA00817:
      return 5;
    case 0xA00819:
    case 0xA0081A:
    case 1049348:
    case 1050116:
    case 1050132:
    case 1050372:
    case 1050388:
    case 3146242:
      return 8;
    case 2097923:
    case 2098691:
    case 2098707:
    case 2098947:
    case 2098963:
      return 6;
    case 2097667:
      return 12;
    default:
      // Among them the listed 4-byte codes (0xA00812, 0xA00815, 0xA00816,
      // 0xA0083F, 0xA00840, 1,050,628, ...).
      return 4;
  }
}

bool IsBlockCompressed(uint32_t code) { return code >= kFirstBlockCompressedCode && code <= kLastBlockCompressedCode; }

// Other codes get 1 x 1 x 1, and null outputs are skipped. Depth is 1 even for block-compressed
// codes, so each slice of a 3D texture has its own blocks.
void GetBlockSize(uint32_t code, uint32_t* width, uint32_t* height, uint32_t* depth) {
  uint32_t w = 1, h = 1;
  if (IsBlockCompressed(code)) {
    uint32_t i = code - kFirstBlockCompressedCode;
    w = kPixelBlockWidth[i];
    h = kPixelBlockHeight[i];
  }
  if (width) *width = w;
  if (height) *height = h;
  if (depth) *depth = 1;
}

// The fixed extents of 1 stay 1 at every level, because the shift never goes below 1.
uint64_t CalcImageSize1D(uint32_t code, uint32_t width, uint32_t level) {
  return PixelLevelSize(code, width, 1, 1, level);
}

uint64_t CalcImageSize2D(uint32_t code, uint32_t width, uint32_t height, uint32_t level) {
  return PixelLevelSize(code, width, height, 1, level);
}

// Depth shrinks with the level like width and height, so it is not a layer count: 6 becomes 3 at
// level 1.
uint64_t CalcImageSize3D(uint32_t code, uint32_t width, uint32_t height, uint32_t depth, uint32_t level) {
  return PixelLevelSize(code, width, height, depth, level);
}

}  // namespace vitrel
