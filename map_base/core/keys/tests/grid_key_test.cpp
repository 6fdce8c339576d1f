/*
 * Checks the packed 64-bit tile key, from its bit layout to the rectangles, text names, Morton ids
 * and coarser ancestors computed from it. Expected values are worked out in the tests themselves,
 * with long double helpers for the projection. One rule runs through them: the key stores a signed
 * column, world rectangles take it raw so that copies of the world keep their place, and decoding,
 * text names, Morton ids and ancestors wrap it into the level first. Text writers run on guarded
 * buffers, so a byte written just past the end shows.
 */
#include "map_base/core/keys/grid_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using maco::GridKey;
using maco::GridRect;

// Reference projection, written from the textbook Web-Mercator formulas:
// longitude/latitude in degrees to level-20 pixels (2^28 across, y south).
constexpr long double kRefPi = 3.14159265358979323846264338327950288L;
constexpr long double kRefWorld = 268435456.0L;
constexpr long double kRefMaxLat = 85.0511287798L;

long double RefPixelX(long double lon) { return (lon + 180.0L) / 360.0L * kRefWorld; }

// The clamp comes before the tangent, which grows without bound towards the pole: row 0 of the
// plate-carree grid starts at 90 degrees and still has to land at about pixel 0. At the equator
// the logarithm is 0 and the result half the world, 2^27.
long double RefPixelY(long double lat) {
  if (lat > kRefMaxLat) lat = kRefMaxLat;
  if (lat < -kRefMaxLat) lat = -kRefMaxLat;
  const long double phi = lat * kRefPi / 180.0L;
  return (0.5L - std::log(std::tan(kRefPi / 4.0L + phi / 2.0L)) / (2.0L * kRefPi)) * kRefWorld;
}

// Degrees of the plate-carree grid from its definition.
long double RefWest(int level, long double x) { return x * 360.0L / std::ldexp(1.0L, level) - 180.0L; }
long double RefNorth(int level, long double y) { return 90.0L - y * 180.0L / std::ldexp(1.0L, level); }

// The literals fix the layout from the low end: 24 bits of column, 24 of row, 5 of level from bit
// 48, 5 of style level from bit 53 and 6 of data type from bit 58. Type 1, style 31 and level 31
// thus put 1 << 10 | 31 << 5 | 31 = 0x07FF in the top 16 bits.
TEST(GridKeyLayout, FieldsLandInTheirBits) {
  // The example of the layout: column -1 keeps 24 set bits.
  EXPECT_EQ(maco::MakeGridKey(3, -1, 5), 0x0003000005FFFFFFull);
  // Every field at its widest.
  EXPECT_EQ(maco::MakeGridKeyEx(20, 0x123456, 0xABCDEF, 63, 31), 0xFFF4ABCDEF123456ull);
  // Fields keep only their own bits: nothing spills into a neighbour.
  struct Case {
    int32_t level, x, y;
    uint32_t dataType;
    int32_t styleLevel;
    uint64_t expected;
  };
  const Case cases[] = {
      {33, 0, 0, 0, 0, 0x0001000000000000ull},         // level & 31
      {0, 0x1000001, 0, 0, 0, 0x0000000000000001ull},  // x & 0xFFFFFF
      {0, 0, 0x1000002, 0, 0, 0x0000000002000000ull},  // y & 0xFFFFFF
      {0, 0, 0, 65, 0, 0x0400000000000000ull},         // type & 63
      {0, 0, 0, 0, 40, 0x0100000000000000ull},         // style & 31
      {0, 0, -1, 0, 0, 0x0000FFFFFF000000ull},         // y all ones
      {31, 0, 0, 1, 31, 0x07FF000000000000ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maco::MakeGridKeyEx(c.level, c.x, c.y, c.dataType, c.styleLevel), c.expected)
        << c.level << " " << c.x << " " << c.y << " " << c.dataType << " " << c.styleLevel;
  }
}

// The column is sign-extended from 24 bits and then reduced modulo 2^level, so -9 at level 3
// becomes 7. The order matters above level 24: -1 at level 31 gives 0x7FFFFFFF, which masking the
// bare 24 bits could not reach.
TEST(GridKeyLayout, DecodeWrapsTheColumnIntoTheLevel) {
  struct Case {
    int32_t level, x, wrapped;
  };
  const Case cases[] = {
      {3, -1, 7},
      {3, 8, 0},
      {3, -9, 7},
      {0, -5, 0},
      {0, 12, 0},
      {5, 100, 4},
      {10, -1, 1023},
      {10, 1023, 1023},
      {24, -1, (1 << 24) - 1},
      {31, -1, 0x7FFFFFFF},
      {31, 0x7FFFFF, 0x7FFFFF},
      {23, -0x800000, 0},
  };
  for (const Case& c : cases) {
    const GridKey key = maco::MakeGridKeyEx(c.level, c.x, 77, 41, 9);
    EXPECT_EQ(maco::WrapGridKeyX(key), c.wrapped) << c.level << " " << c.x;
    EXPECT_EQ(maco::GridKeyRawX(key), c.x);
    // These starting values cannot come out of the key, so an output left unwritten fails the
    // checks.
    int32_t level = -1, x = -1, y = -1, styleLevel = -1;
    uint32_t dataType = 99;
    maco::DecodeGridKeyEx(key, level, x, y, dataType, styleLevel);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(x, c.wrapped);
    EXPECT_EQ(y, 77);
    EXPECT_EQ(dataType, 41u);
    EXPECT_EQ(styleLevel, 9);
    maco::DecodeGridKey(key, level, x, y);
    EXPECT_EQ(x, c.wrapped);
  }
}

// Keys a and b differ in style level alone, a and c in data type alone. The style-free mask has to
// merge the first pair and keep the second apart; the bare mask drops both fields.
TEST(GridKeyLayout, MasksSeparateTileStyleAndType) {
  const GridKey a = maco::MakeGridKeyEx(12, 5, 6, 2, 12);
  const GridKey b = maco::MakeGridKeyEx(12, 5, 6, 2, 13);
  const GridKey c = maco::MakeGridKeyEx(12, 5, 6, 3, 12);
  EXPECT_NE(a, b);
  EXPECT_EQ(a & maco::kGridKeyStyleFreeMask, b & maco::kGridKeyStyleFreeMask);
  EXPECT_NE(a & maco::kGridKeyStyleFreeMask, c & maco::kGridKeyStyleFreeMask);
  EXPECT_EQ(a & maco::kBareGridKeyMask, maco::MakeGridKey(12, 5, 6));
  EXPECT_EQ(c & maco::kBareGridKeyMask, maco::MakeGridKey(12, 5, 6));
}

TEST(GridKeyGrid, LonLatDataTypesAreExactlyTheListedOnes) {
  const uint32_t listed[] = {1, 2, 3, 5, 10, 12, 13, 14, 15, 17, 19, 36, 38, 40, 41, 56};
  for (uint32_t type = 0; type < maco::kMapDataTypeCount + 8; ++type) {
    bool inList = false;
    for (uint32_t t : listed) inList = inList || t == type;
    EXPECT_EQ(maco::UsesLonLatGrid(type), inList) << type;
  }
}

// A tile of level L is 2^(28 - L) units on each side, 2^25 at level 3. Column 8 of that level is
// not folded back to 0 but starts at 2^28, in the next copy of the world. The row has no sign, so
// 16777215 stays positive.
TEST(GridKeyBounds, WorldGridTilesFollowTheirLevel) {
  struct Case {
    int32_t level, x, y;
  };
  const Case cases[] = {{0, 0, 0},      {3, -1, 5},           {3, 7, 7},  {3, 8, 0},
                        {10, 512, 300}, {20, 862000, 400000}, {28, 5, 7}, {28, -3, 16777215},
                        {1, -2, 1},     {16, 65535, 65535}};
  for (const Case& c : cases) {
    GridRect r{1, 1, 1, 1};
    ASSERT_TRUE(maco::GetGridKeyBounds(r, maco::MakeGridKey(c.level, c.x, c.y), false)) << c.level;
    const long double size = kRefWorld / std::ldexp(1.0L, c.level);
    EXPECT_EQ(r.left, static_cast<int64_t>(c.x * size)) << c.level << " " << c.x;
    EXPECT_EQ(r.right, static_cast<int64_t>((c.x + 1) * size));
    EXPECT_EQ(r.top, static_cast<int64_t>(c.y * size));
    EXPECT_EQ(r.bottom, static_cast<int64_t>((c.y + 1) * size));
  }
  // The example: one world copy to the west, column -1 of level 3.
  GridRect r{};
  ASSERT_TRUE(maco::GetGridKeyBounds(r, maco::MakeGridKey(3, -1, 5), false));
  EXPECT_EQ(r.left, -(1 << 25));
  EXPECT_EQ(r.right, 0);
  // A tile of level 28 is one unit; the world is 2^28 units at every level
  // whose last column the signed 24-bit column holds (up to level 23).
  ASSERT_TRUE(maco::GetGridKeyBounds(r, maco::MakeGridKey(28, 9, 9), false));
  EXPECT_EQ(r.right - r.left, 1);
  for (int level = 0; level <= 23; ++level) {
    const int32_t last = static_cast<int32_t>((int64_t{1} << level) - 1);
    ASSERT_TRUE(maco::GetGridKeyBounds(r, maco::MakeGridKey(level, last, last), false));
    EXPECT_EQ(r.right, 1 << 28) << level;
    EXPECT_EQ(r.bottom, 1 << 28) << level;
  }
}

// The first refusal also shows that the rectangle is zeroed instead of keeping its old contents.
// Column 0x7FFFFF at level 0 would begin near 2^51, far beyond a 32-bit edge, and the limit holds
// on both grids.
TEST(GridKeyBounds, RefusesRectanglesBeyondThirtyTwoBits) {
  GridRect r{1, 2, 3, 4};
  // Finer than a world unit.
  EXPECT_FALSE(maco::GetGridKeyBounds(r, maco::MakeGridKey(29, 0, 0), false));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
  // Columns far outside the world at a coarse level.
  EXPECT_FALSE(maco::GetGridKeyBounds(r, maco::MakeGridKey(0, 0x7FFFFF, 0), false));
  EXPECT_FALSE(maco::GetGridKeyBounds(r, maco::MakeGridKey(2, -0x800000, 0), false));
  EXPECT_FALSE(maco::GetGridKeyBounds(r, maco::MakeGridKeyEx(0, 0x7FFFFF, 0, 1, 0), false));
  // Seven copies of the world still fit.
  EXPECT_TRUE(maco::GetGridKeyBounds(r, maco::MakeGridKey(0, 6, 0), false));
  // 7 * 2^28 is 1879048192, still below 2^31; column 7 would end at 2^31 itself and no longer fit.
  EXPECT_EQ(r.right, 7 << 28);
}

TEST(GridKeyBounds, LonLatGridProjectsThePlateCarreeTile) {
  struct Case {
    int32_t level, x, y;
    uint32_t dataType;
    // When set, even types 0 and 57 use the plate-carree grid; when clear, the data type decides.
    bool flag;
    bool lonLat;  // which grid the key must use
  };
  const Case cases[] = {
      {0, 0, 0, 1, false, true},       {3, 5, 2, 2, false, true},          {3, -1, 5, 3, false, true},
      {10, 850, 300, 41, false, true}, {15, 27000, 9000, 56, false, true}, {5, 3, 15, 0, true, true},
      {5, 3, 15, 0, false, false},     {5, 3, 15, 57, false, false},       {5, 3, 15, 63, false, false},
      {5, 3, 15, 57, true, true},      {8, 200, 60, 4, false, false},
  };
  for (const Case& c : cases) {
    const GridKey key = maco::MakeGridKeyEx(c.level, c.x, c.y, c.dataType, 0);
    GridRect r{};
    ASSERT_TRUE(maco::GetGridKeyBounds(r, key, c.flag));
    long double left, top, right, bottom;
    if (c.lonLat) {
      left = RefPixelX(RefWest(c.level, c.x));
      right = RefPixelX(RefWest(c.level, c.x + 1));
      top = RefPixelY(RefNorth(c.level, c.y));
      bottom = RefPixelY(RefNorth(c.level, c.y + 1));
    } else {
      const long double size = kRefWorld / std::ldexp(1.0L, c.level);
      left = c.x * size;
      right = (c.x + 1) * size;
      top = c.y * size;
      bottom = (c.y + 1) * size;
    }
    // One unit of slack for rounding.
    EXPECT_NEAR(r.left, left, 1.0) << c.level << " " << c.x << " type " << c.dataType;
    EXPECT_NEAR(r.right, right, 1.0) << c.level << " " << c.x << " type " << c.dataType;
    EXPECT_NEAR(r.top, top, 1.0) << c.level << " " << c.y << " type " << c.dataType;
    EXPECT_NEAR(r.bottom, bottom, 1.0) << c.level << " " << c.y << " type " << c.dataType;
  }
}

// One key gives two answers. The bounds wrap column -1 of level 3 to 7, so the west edge is 7 * 45
// - 180 = 135; the rectangle keeps -1 and gets -45 - 180 = -225. Mixing the two for a world copy
// puts them a full turn apart.
TEST(GridKeyBounds, LonLatBoundsUseTheWrappedColumnAndTheRectTheRawOne) {
  const GridKey key = maco::MakeGridKeyEx(3, -1, 5, 1, 3);
  qtk::geo::GeoBounds b{};
  maco::GetGridKeyLonLatBounds(key, b);
  EXPECT_DOUBLE_EQ(b.west, 135.0);
  EXPECT_DOUBLE_EQ(b.east, 180.0);
  EXPECT_DOUBLE_EQ(b.north, -22.5);
  EXPECT_DOUBLE_EQ(b.south, -45.0);
  maco::LonLatRect r{};
  maco::GetGridKeyLonLatRect(r, key);
  EXPECT_DOUBLE_EQ(r.west, -225.0);
  EXPECT_DOUBLE_EQ(r.east, -180.0);
  EXPECT_DOUBLE_EQ(r.north, -22.5);
  EXPECT_DOUBLE_EQ(r.south, -45.0);
}

// A buffer with guard bytes after the part handed to the code.
struct GuardedBuffer {
  static constexpr size_t kGuard = 16;
  static constexpr char kFill = '#';
  explicit GuardedBuffer(size_t length) : length(length), bytes(length + kGuard, kFill) {}
  char* data() { return &bytes[0]; }
  bool GuardIntact() const {
    for (size_t i = length; i < bytes.size(); ++i) {
      if (bytes[i] != kFill) return false;
    }
    return true;
  }
  // Looks only at the bytes the writer may use. Text() relies on this check, since without a zero
  // byte there it would run on into the guard.
  bool Terminated() const { return memchr(bytes.data(), '\0', length) != nullptr; }
  std::string Text() const { return std::string(bytes.c_str()); }
  size_t length;
  std::string bytes;
};

// GridKeyToPath writes column, row and level in uppercase hexadecimal, so level 20 ends the name
// as 14. The buffer has 21 bytes because 20 are refused at this level, as the next test shows.
TEST(GridKeyText, TileNameIsHexAndCutToTheBuffer) {
  const GridKey key = maco::MakeGridKeyEx(20, 0xABCDE, 0x12345, 1, 20);
  const std::string full = "ABCDE-12345-14";
  GuardedBuffer wide(21);
  ASSERT_TRUE(maco::GridKeyToPath(wide.data(), wide.length, key));
  EXPECT_EQ(wide.Text(), full);
  EXPECT_TRUE(wide.GuardIntact());
  // Decoding wraps the column first.
  GuardedBuffer wrapped(32);
  ASSERT_TRUE(maco::GridKeyToPath(wrapped.data(), wrapped.length, maco::MakeGridKey(3, -1, 5)));
  EXPECT_EQ(wrapped.Text(), "7-5-3");
  // Every short buffer gets a terminated prefix and nothing beyond it.
  for (size_t length = 1; length <= full.size() + 2; ++length) {
    GuardedBuffer b(length);
    const size_t n = maco::FormatGridKeyText(b.data(), length, 20, 0xABCDE, 0x12345, false);
    EXPECT_TRUE(b.GuardIntact()) << length;
    ASSERT_TRUE(b.Terminated()) << length;
    EXPECT_EQ(b.Text(), full.substr(0, length - 1)) << length;
    EXPECT_EQ(n, b.Text().size()) << length;
  }
}

// GridKeyToPath refuses before it writes: at level 20 a length of 20 fails although the
// 14-character name would fit, and every byte still holds the fill. FormatGridKeyText answers a
// null buffer or zero length with 0.
TEST(GridKeyText, TileNameLeavesTheBufferAloneWhenTheLevelDoesNotFit) {
  const GridKey key = maco::MakeGridKey(20, 3, 4);
  for (size_t length : {size_t{0}, size_t{1}, size_t{5}, size_t{20}}) {
    GuardedBuffer b(length);
    EXPECT_FALSE(maco::GridKeyToPath(b.data(), length, key)) << length;
    EXPECT_EQ(b.bytes, std::string(length + GuardedBuffer::kGuard, GuardedBuffer::kFill));
  }
  EXPECT_FALSE(maco::GridKeyToPath(nullptr, 64, key));
  EXPECT_EQ(maco::FormatGridKeyText(nullptr, 64, 3, 1, 1, true), 0u);
  char one = 'x';
  EXPECT_EQ(maco::FormatGridKeyText(&one, 0, 3, 1, 1, true), 0u);
  EXPECT_EQ(one, 'x');
}

// Reads a quadtree path back into the column and row it names.
void ParseQuadPath(const std::string& path, uint32_t& x, uint32_t& y) {
  x = 0;
  y = 0;
  for (char ch : path) {
    const int digit = ch - '0';
    ASSERT_TRUE(digit >= 0 && digit <= 3) << path;
    x = (x << 1) | static_cast<uint32_t>(digit & 1);
    y = (y << 1) | static_cast<uint32_t>(digit >> 1);
  }
}

// A path has one digit per level. A short buffer keeps the leading digits, which name a coarser
// tile around the requested one, so the returned count is what tells a cut path from a whole one.
TEST(GridKeyText, QuadPathNamesTheTileAndNeverOverflows) {
  GuardedBuffer small(8);
  EXPECT_EQ(maco::FormatGridKeyText(small.data(), small.length, 2, 2, 3, true), 2u);
  EXPECT_EQ(small.Text(), "32");

  struct Case {
    int32_t level, x, y;
  };
  const Case cases[] = {{1, 1, 0}, {5, 21, 10}, {20, 862123, 402331}, {24, 0xFFFFFF, 0x123456}};
  for (const Case& c : cases) {
    GuardedBuffer wide(64);
    ASSERT_EQ(maco::FormatGridKeyText(wide.data(), wide.length, c.level, c.x, c.y, true), static_cast<size_t>(c.level));
    const std::string full = wide.Text();
    uint32_t x = 0, y = 0;
    ParseQuadPath(full, x, y);
    EXPECT_EQ(x, static_cast<uint32_t>(c.x)) << full;
    EXPECT_EQ(y, static_cast<uint32_t>(c.y)) << full;
    // Short buffers: the coarsest digits, at most length - 1, terminated.
    for (size_t length = 1; length <= full.size() + 1; ++length) {
      GuardedBuffer b(length);
      const size_t n = maco::FormatGridKeyText(b.data(), length, c.level, c.x, c.y, true);
      EXPECT_TRUE(b.GuardIntact()) << length;
      ASSERT_TRUE(b.Terminated()) << length;
      EXPECT_EQ(b.Text(), full.substr(0, length - 1)) << length;
      EXPECT_EQ(n, length - 1 < full.size() ? length - 1 : full.size());
    }
  }
  // No level, no digits; the buffer is cleared.
  GuardedBuffer none(4);
  EXPECT_EQ(maco::FormatGridKeyText(none.data(), none.length, -3, 1, 1, true), 0u);
  // Compared as raw bytes, because Text() stops at the first zero and would not show that all four
  // were cleared.
  EXPECT_EQ(none.bytes.substr(0, 4), std::string(4, '\0'));
}

// The level marker is 1 << (16 + level). For column 3, row 1 at level 2 it is 0x40000; the column
// sets bits 0 and 2 and the row bit 1, which adds 7. At level 15 the tile fills bits 0 to 29 and
// the marker is bit 31, still clear of them.
TEST(GridKeyMorton, IdentifiersInterleaveAndRoundTrip) {
  // Column bits at even positions, row bits at odd ones, level marker above.
  EXPECT_EQ(maco::MortonIdOfTile(1, 0, 0), 0x10001u);
  EXPECT_EQ(maco::MortonIdOfTile(0, 1, 0), 0x10002u);
  EXPECT_EQ(maco::MortonIdOfTile(3, 1, 2), 0x40007u);
  EXPECT_EQ(maco::GridKeyToMortonId(maco::MakeGridKeyEx(3, -1, 5, 2, 3)), maco::MortonIdOfTile(7, 5, 3));
  struct Case {
    int32_t level, x, y;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {7, 100, 27}, {12, 4000, 1}, {15, 32767, 32767}};
  for (const Case& c : cases) {
    // Plain keys, because the identifier carries no data type or style level to restore.
    const GridKey key = maco::MakeGridKey(c.level, c.x, c.y);
    EXPECT_EQ(maco::MortonIdToGridKey(maco::GridKeyToMortonId(key)), key) << c.level;
  }
  // With no bit set from 16 upwards there is no marker, and so no level to decode.
  EXPECT_EQ(maco::MortonIdToGridKey(0), maco::kNoGridKey);
  EXPECT_EQ(maco::MortonIdToGridKey(0xFFFF), maco::kNoGridKey);
}

// Floor division by 2^s of a 64-bit value.
int64_t RefFloorShift(int64_t v, int s) {
  // C++ division rounds towards zero, so negative values need the d - 1: -5 with a shift of 1
  // gives -((5 + 1) / 2) = -3, where -5 / 2 would give -2.
  const int64_t d = int64_t{1} << s;
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// For level 3, column 5, row 2 and precision 10, west is 5 * 2^29 - 2^31 = 2^29, south is 2^30 - 3
// * 2^28 = 2^28 and the shift is 33 - 3 - 10 = 20, so the origin is (512, 256).
TEST(GridKeyIntegerUnits, OriginIsTheSouthWestCorner) {
  struct Case {
    int32_t level, x, y, precision, column;  // column: the wrapped x
  };
  const Case cases[] = {{3, 5, 2, 10, 5},  {10, 1000, 300, 12, 1000},  {1, 0, 0, 8, 0},
                        {3, -1, 5, 10, 7}, {14, 9000, 5000, 13, 9000}, {6, 63, 0, 11, 63}};
  for (const Case& c : cases) {
    int32_t level = -1, x = 0, y = 0;
    maco::GetGridKeyIntOrigin(maco::MakeGridKeyEx(c.level, c.x, c.y, 1, 0), c.precision, level, x, y);
    EXPECT_EQ(level, c.level);
    // 2^31 units per 180 degrees: a column is 2^(32 - L) units, a row
    // 2^(31 - L); the grid starts at -180 degrees and runs down from +90.
    const int64_t west = int64_t{c.column} * (int64_t{1} << (32 - c.level)) - (int64_t{1} << 31);
    const int64_t south = (int64_t{1} << 30) - int64_t{c.y + 1} * (int64_t{1} << (31 - c.level));
    const int shift = (33 - c.level - c.precision) & 31;
    EXPECT_EQ(x, RefFloorShift(west, shift)) << c.level << " " << c.x;
    EXPECT_EQ(y, RefFloorShift(south, shift)) << c.level << " " << c.y;
  }
}

// A point goes in as tile units from the south-west origin and is overwritten with whole world
// units; the unrounded position is returned. Tile y grows northwards and world y southwards, so
// tile y = 0 lands on rect.bottom. The origin and the conversions have to use the same precision,
// because it sets the size of a unit.
TEST(GridKeyIntegerUnits, TilePointsBecomeWorldPoints) {
  const int32_t level = 10;
  const int32_t precision = 12;
  const GridKey key = maco::MakeGridKeyEx(level, 850, 300, 1, 0);
  int32_t l = 0, ox = 0, oy = 0;
  maco::GetGridKeyIntOrigin(key, precision, l, ox, oy);
  GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, key, false));

  // The origin point is the tile's south-west corner.
  int32_t x = 0, y = 0;
  maco::WorldPoint p = maco::TileIntPointToWorld(x, y, precision, 4096, level, ox, oy);
  EXPECT_NEAR(p.x, RefPixelX(RefWest(level, 850)), 1.0);
  EXPECT_NEAR(p.y, RefPixelY(RefNorth(level, 301)), 1.0);
  EXPECT_EQ(x, static_cast<int32_t>(p.x));
  EXPECT_EQ(y, static_cast<int32_t>(p.y));
  EXPECT_EQ(x, rect.left);
  EXPECT_EQ(y, rect.bottom);

  // A tile is 2^(precision - 1) units wide: with that extent the last column
  // snaps onto the east edge, where the next tile starts.
  const int32_t extent = 1 << (precision - 1);
  // A level 10 tile is 2^18 world units wide and 2048 tile units across, 128 each. Without the
  // snap, column 2047 would stop 128 units short of rect.right and leave a gap; column 2046 has to
  // stay inside.
  int32_t sx = extent - 1, sy = 0;
  maco::TileIntPointToWorld(sx, sy, precision, extent, level, ox, oy);
  EXPECT_EQ(sx, rect.right);
  int32_t ex = extent, ey = 0;
  maco::TileIntPointToWorld(ex, ey, precision, extent, level, ox, oy);
  EXPECT_EQ(sx, ex);
  int32_t inner = extent - 2, iy = 0;
  maco::TileIntPointToWorld(inner, iy, precision, extent, level, ox, oy);
  EXPECT_LT(inner, sx);
  // Rows snap the same way.
  int32_t ry0 = 0, ry = extent - 1, rz0 = 0, rz = extent;
  maco::TileIntPointToWorld(ry0, ry, precision, extent, level, ox, oy);
  maco::TileIntPointToWorld(rz0, rz, precision, extent, level, ox, oy);
  EXPECT_EQ(ry, rz);

  // The tile-local variant measures from a world origin.
  int32_t lx = 100, ly = 200, wx = 100, wy = 200;
  // Both calls get the same point. The second writes back offsets from rect.left and rect.top but
  // still returns the world position; lx comes out near 100 * 128 = 12800.
  const maco::WorldPoint w = maco::TileIntPointToWorld(wx, wy, precision, extent, level, ox, oy);
  const maco::WorldPoint w2 =
      maco::TileIntPointToTileLocal(lx, ly, precision, extent, rect.left, rect.top, level, ox, oy);
  EXPECT_EQ(w.x, w2.x);
  EXPECT_EQ(lx, static_cast<int32_t>(w.x - rect.left));
  EXPECT_EQ(ly, static_cast<int32_t>(w.y - rect.top));
  EXPECT_GT(lx, 0);
  EXPECT_LT(lx, rect.right - rect.left);
  EXPECT_GT(ly, 0);
  EXPECT_LT(ly, rect.bottom - rect.top);
}

// True when the longitude/latitude tile of `outer` contains that of `inner`.
bool Contains(GridKey outer, GridKey inner) {
  qtk::geo::GeoBounds o{}, i{};
  maco::GetGridKeyLonLatBounds(outer, o);
  maco::GetGridKeyLonLatBounds(inner, i);
  return o.west <= i.west && o.east >= i.east && o.south <= i.south && o.north >= i.north;
}

// Each row names a source level and the level expected back. A parent or grandparent that would be
// coarser than the type's base level gives no key, whereas GetAncestorDataKey stops at the base:
// for type 1, 100 steps from level 14 end at 3. A source level that carries no data for its type,
// such as 7 for type 1, has no parent.
TEST(GridKeyAncestors, ContainingTilesAtCoarserDataLevels) {
  enum Op { kBase, kParent, kGrandparent, kAncestor };
  struct Case {
    Op op;
    uint32_t dataType;
    // Only kAncestor reads steps, and it is no count of data levels: for type 1, one step from
    // level 14 reaches 12, but three steps get no further than 10.
    int32_t level, x, y, steps;
    int32_t expectedLevel;  // -1: no key
  };
  const Case cases[] = {
      {kParent, 1, 12, 1000, 700, 0, 10},
      {kGrandparent, 1, 12, 1000, 700, 0, 8},
      {kBase, 1, 12, 1000, 700, 0, 3},
      {kParent, 1, 6, 40, 20, 0, 3},
      {kGrandparent, 1, 6, 40, 20, 0, -1},  // would be coarser than 3
      {kParent, 1, 3, 5, 5, 0, -1},         // at the base level
      {kGrandparent, 1, 3, 5, 5, 0, -1},
      {kBase, 1, 3, 5, 5, 0, -1},
      {kAncestor, 1, 3, 5, 5, 2, -1},
      {kBase, 1, 2, 1, 1, 0, -1},  // finer than nothing
      {kAncestor, 1, 2, 1, 1, 4, -1},
      {kParent, 2, 8, 100, 100, 0, 6},
      {kParent, 2, 6, 40, 20, 0, -1},  // road data starts at 6
      {kGrandparent, 2, 10, 500, 300, 0, 6},
      {kGrandparent, 2, 8, 100, 100, 0, -1},
      {kBase, 40, 14, 9000, 5000, 0, 6},
      {kParent, 7, 10, 500, 300, 0, -1},  // 9 is coarser than base 10
      {kParent, 7, 12, 2000, 1000, 0, 11},
      {kGrandparent, 7, 12, 2000, 1000, 0, 10},
      {kParent, 3, 15, 20000, 9000, 0, 12},
      {kParent, 4, 20, 800000, 400000, 0, 18},
      {kGrandparent, 4, 20, 800000, 400000, 0, 17},
      {kParent, 1, 7, 60, 30, 0, -1},  // 7 is no data level of type 1
      {kAncestor, 1, 14, 9000, 5000, 3, 10},
      {kAncestor, 1, 14, 9000, 5000, 100, 3},
      {kAncestor, 1, 14, 9000, 5000, 1, 12},
      {kAncestor, 1, 12, 2000, 1000, 1, 10},
      {kAncestor, 4, 17, 100000, 50000, 11, 7},
      {kAncestor, 8, 21, 1000000, 500000, 5, -1},  // zoom 16 asks level 21
      {kAncestor, 8, 21, 1000000, 500000, 12, 9},
      {kAncestor, 38, 14, 9000, 5000, 1, 12},
      {kAncestor, 1, 12, 2000, 1000, INT32_MIN, -1},  // finer, not coarser
      {kAncestor, 1, 12, 2000, 1000, INT32_MAX, 3},
      {kBase, 0, 14, 9000, 5000, 0, -1},  // no base level
      {kParent, 0, 14, 9000, 5000, 0, -1},
      {kAncestor, 20, 14, 9000, 5000, 2, -1},
  };
  for (const Case& c : cases) {
    // The key goes in with style level 17, while the result has to carry its own level as style
    // level; copying the old style bits through would fail.
    const GridKey key = maco::MakeGridKeyEx(c.level, c.x, c.y, c.dataType, 17);
    GridKey result = 0;
    switch (c.op) {
      case kBase:
        result = maco::GetBaseDataKey(key);
        break;
      case kParent:
        result = maco::GetParentDataKey(key);
        break;
      case kGrandparent:
        result = maco::GetGrandparentDataKey(key);
        break;
      case kAncestor:
        result = maco::GetAncestorDataKey(key, c.steps);
        break;
    }
    const std::string where =
        "op " + std::to_string(c.op) + " type " + std::to_string(c.dataType) + " level " + std::to_string(c.level);
    if (c.expectedLevel < 0) {
      EXPECT_EQ(result, maco::kNoGridKey) << where;
      continue;
    }
    ASSERT_NE(result, maco::kNoGridKey) << where;
    int32_t level = 0, x = 0, y = 0, styleLevel = 0;
    uint32_t dataType = 0;
    maco::DecodeGridKeyEx(result, level, x, y, dataType, styleLevel);
    EXPECT_EQ(level, c.expectedLevel) << where;
    EXPECT_EQ(styleLevel, c.expectedLevel) << where;
    EXPECT_EQ(dataType, c.dataType) << where;
    // The table lists no column or row for the result; containing the original tile at the
    // expected level is what fixes them.
    EXPECT_TRUE(Contains(result, key)) << where;
  }
}

// Column -1 of level 12 wraps to 4095 before the division by 4 for two levels, which gives 1023;
// 700 / 4 is 175. Shifting the raw column would leave -1 and a parent in the western copy.
TEST(GridKeyAncestors, WorldCopiesMapToTheWrappedAncestor) {
  const GridKey copy = maco::MakeGridKeyEx(12, -1, 700, 1, 12);
  const GridKey parent = maco::GetParentDataKey(copy);
  EXPECT_EQ(parent, maco::MakeGridKeyEx(10, 1023, 175, 1, 10));
  EXPECT_TRUE(Contains(parent, copy));
}

}  // namespace
