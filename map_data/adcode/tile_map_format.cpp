/*
 * Decodes the fixed-size parts of a tile map and decides which cells a record's shape holds. A
 * query is checked against the record's box, made local to it, and turned into a group and bit or
 * a cell number for the reader of its shape type. The readers treat bytes beyond the available
 * size as holding nothing. forEachShapeCell must list the same cells as tileMapShapeContains; it
 * has its own walk for group codes, so a change to that format has to be made in both places.
 */
#include "map_data/adcode/tile_map_format.h"

#include <functional>

#include "map_data/adcode/le_bytes.h"

namespace adcode {

namespace {

// The number of code-2 groups among the four codes of a byte.
uint32_t maskCodesInByte(uint8_t byte) {
  // Codes are taken two bits at a time from the low end: 0x2E holds 2, 3, 2 and 0, which gives 2.
  uint32_t n = 0;
  for (uint32_t i = 0; i < kGroupCodesPerByte; ++i) n += ((byte >> (2 * i)) & 3u) == kGroupCodeMask ? 1 : 0;
  return n;
}

// Does no bounds check, so callers first make sure that all code bytes are available. Group 5 is
// in byte 1 at bit 2.
uint32_t groupCodeOf(const uint8_t* shape, uint64_t group) {
  return (shape[group / kGroupCodesPerByte] >> (2 * (group % kGroupCodesPerByte))) & 3u;
}

bool bitmapContains(const uint8_t* shape, uint64_t available, uint64_t word, uint32_t bit) {
  // Word 3 occupies bytes 6 and 7, so at least 8 bytes must be available.
  if (2 * word + 2 > available) return false;
  return (readLe16(shape + 2 * word) >> bit) & 1u;
}

bool groupCodesContain(const TileMapCity& record, const uint8_t* shape, uint64_t available, uint64_t group,
                       uint64_t groups, uint32_t bit) {
  if (group >= groups || group >= record.groupCount) return false;
  // Widened to 64 bits so that rounding up a very large groupCount cannot wrap. Three groups need
  // one code byte; the code area is then padded to its alignment, and the masks follow it.
  const uint64_t codeBytes = (static_cast<uint64_t>(record.groupCount) + kGroupCodesPerByte - 1) / kGroupCodesPerByte;
  const uint64_t codeArea = (codeBytes + kGroupCodeAreaAlign - 1) / kGroupCodeAreaAlign * kGroupCodeAreaAlign;
  if (codeBytes > available) return false;
  const uint32_t code = groupCodeOf(shape, group);
  if (code == 0) return false;
  if (code == kGroupCodeInside) return true;
  // The mask's number: the code-2 groups before this one.
  uint64_t k = 0;
  // Counts whole bytes where it can and single codes for the rest: for group 6 it takes byte 0 at
  // once, then groups 4 and 5.
  for (uint64_t g = 0; g < group;) {
    if (g % kGroupCodesPerByte == 0 && group - g >= kGroupCodesPerByte) {
      k += maskCodesInByte(shape[g / kGroupCodesPerByte]);
      g += kGroupCodesPerByte;
    } else {
      k += groupCodeOf(shape, g) == kGroupCodeMask ? 1 : 0;
      ++g;
    }
  }
  // Code 3 also gets here, but is not counted in k, so it shares its mask with the next code-2
  // group.
  const uint64_t at = codeArea + 2 * k;
  if (at + 2 > available) return false;
  return (readLe16(shape + at) >> bit) & 1u;
}

// The caller numbers the cells by column or by row; the runs must be sorted by start for the
// search to work.
bool runsContain(const TileMapCity& record, const uint8_t* shape, uint64_t available, uint64_t cell) {
  const uint32_t startBytes = (record.runWidths & 0x0F) == kRunStartWide ? 4 : 2;
  const uint32_t lengthBytes = (record.runWidths >> 4) == kRunLengthWide ? 2 : 1;
  const uint32_t runBytes = startBytes + lengthBytes;
  const uint64_t bytes = record.shapeLength < available ? record.shapeLength : available;
  // The division drops an incomplete run at the end.
  const uint64_t runs = bytes / runBytes;
  // The last run whose start is at most the cell.
  uint64_t lo = 0;
  uint64_t hi = runs;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (readLeN(shape + mid * runBytes, startBytes) <= cell) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // After the search lo is the number of runs starting at or before the cell; with none, no run
  // can reach it.
  if (lo == 0) return false;
  const uint8_t* run = shape + (lo - 1) * runBytes;
  const uint64_t start = readLeN(run, startBytes);
  const uint64_t length = readLeN(run + startBytes, lengthBytes);
  // A run starting at the cell holds it even with length 0; the end is
  // compared without wrapping.
  return start == cell || cell - start < length;
}

}  // namespace

// Reads up to byte 23 without a check, so the caller must have confirmed the header's size.
TileMapHeader TileMapHeader::decode(const uint8_t* p) {
  TileMapHeader h;
  h.cityTotal = readLe32(p + 8);
  h.levelCount = readLe32(p + 12);
  h.urCount = readLe32(p + 16);
  h.urTableOffset = readLe32(p + 20);
  return h;
}

TileMapLevel TileMapLevel::decode(const uint8_t* p) {
  TileMapLevel l;
  l.levelId = readLe32(p);
  l.recordsOffset = readLe32(p + 4);
  l.recordCount = readLe32(p + 8);
  return l;
}

// Needs 28 readable bytes; bytes 24 and 25 are skipped.
TileMapCity TileMapCity::decode(const uint8_t* p) {
  TileMapCity c;
  c.minX = readLe16(p);
  c.minY = readLe16(p + 2);
  c.maxX = readLe16(p + 4);
  c.maxY = readLe16(p + 6);
  c.adcode = readLe32(p + 8);
  c.shapeOffset = readLe32(p + 12);
  c.shapeLength = readLe32(p + 16);
  c.groupCount = readLe32(p + 20);
  c.shapeType = p[26];
  c.runWidths = p[27];
  return c;
}

bool tileMapShapeContains(const TileMapCity& record, const uint8_t* shape, uint64_t available, uint32_t x, uint32_t y) {
  // A null shape with nothing available may pass, because each reader then refuses before touching
  // the pointer.
  if (shape == nullptr && available > 0) return false;
  // Also refuses a reversed box, which keeps the subtractions below from wrapping.
  if (x < record.minX || x > record.maxX || y < record.minY || y > record.maxY) return false;
  const uint64_t width = static_cast<uint64_t>(record.maxX) - record.minX + 1;
  const uint64_t height = static_cast<uint64_t>(record.maxY) - record.minY + 1;
  const uint64_t lx = x - record.minX;
  const uint64_t ly = y - record.minY;
  // Each row starts on a new word. At width 40 a row takes 3 words, so local cell (20, 2) is word
  // 2 * 3 + 1 = 7, bit 4.
  const uint64_t wordsPerRow = (width + kCellsPerGroup - 1) / kCellsPerGroup;
  const uint32_t bit = static_cast<uint32_t>(lx % kCellsPerGroup);
  switch (record.shapeType) {
    case kShapeBitmap:
      return bitmapContains(shape, available, ly * wordsPerRow + lx / kCellsPerGroup, bit);
    case kShapeGroupCodes:
      return groupCodesContain(record, shape, available, ly * wordsPerRow + lx / kCellsPerGroup, height * wordsPerRow,
                               bit);
    case kShapeRunsByColumn:
      // Numbers run down the columns: at height 10, local cell (7, 5) is 5 + 7 * 10 = 75.
      return runsContain(record, shape, available, ly + lx * height);
    case kShapeRunsByRow:
      return runsContain(record, shape, available, lx + ly * width);
    default:
      return false;
  }
}

void forEachShapeCell(const TileMapCity& record, const uint8_t* shape, uint64_t available,
                      const std::function<void(uint32_t x, uint32_t y)>& cell) {
  if (shape == nullptr && available > 0) return;
  // A reversed box holds no cell (tileMapShapeContains refuses every cell
  // of it); its width or height must not wrap around below.
  if (record.maxX < record.minX || record.maxY < record.minY) return;
  if (record.shapeType != kShapeGroupCodes) {
    for (uint32_t y = record.minY; y <= record.maxY; ++y) {
      for (uint32_t x = record.minX; x <= record.maxX; ++x) {
        if (tileMapShapeContains(record, shape, available, x, y)) cell(x, y);
      }
    }
    return;
  }
  // Group codes: the groups in order, counting the masks on the way, so
  // that each cell costs the same instead of a walk over the groups before.
  const uint64_t width = static_cast<uint64_t>(record.maxX) - record.minX + 1;
  const uint64_t height = static_cast<uint64_t>(record.maxY) - record.minY + 1;
  const uint64_t wordsPerRow = (width + kCellsPerGroup - 1) / kCellsPerGroup;
  const uint64_t codeBytes = (static_cast<uint64_t>(record.groupCount) + kGroupCodesPerByte - 1) / kGroupCodesPerByte;
  const uint64_t codeArea = (codeBytes + kGroupCodeAreaAlign - 1) / kGroupCodeAreaAlign * kGroupCodeAreaAlign;
  if (codeBytes > available) return;
  // Codes beyond the box are ignored, and groups of the box without a code hold nothing.
  const uint64_t groups = height * wordsPerRow < record.groupCount ? height * wordsPerRow : record.groupCount;
  uint64_t k = 0;
  for (uint64_t g = 0; g < groups; ++g) {
    const uint32_t code = groupCodeOf(shape, g);
    if (code == 0) continue;
    uint16_t mask = 0xFFFF;
    if (code != kGroupCodeInside) {
      const uint64_t at = codeArea + 2 * k;
      // A mask past the available bytes counts as empty, matching the false answer of
      // groupCodesContain.
      mask = at + 2 <= available ? readLe16(shape + at) : 0;
      if (code == kGroupCodeMask) ++k;
    }
    const uint64_t ly = g / wordsPerRow;
    const uint64_t lx0 = (g % wordsPerRow) * kCellsPerGroup;
    // The width check drops padding bits: at width 20, group 3 is row 1 from local column 16, and
    // only its bits 0 to 3 are cells.
    for (uint32_t b = 0; b < kCellsPerGroup && lx0 + b < width; ++b) {
      if ((mask >> b) & 1u) cell(static_cast<uint32_t>(record.minX + lx0 + b), static_cast<uint32_t>(record.minY + ly));
    }
  }
}

}  // namespace adcode
