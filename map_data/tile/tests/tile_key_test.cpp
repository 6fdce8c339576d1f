/*
 * Pins down the byte and bit layouts of tile blobs and tile keys by building small inputs by hand
 * and comparing the parsed results with numbers worked out in advance. The helpers build
 * CRC-prefixed blobs, a two-part blob and length-delimited messages, and the tests then damage or
 * shorten these to check that parsers refuse bad input without reading past its end. The key tests
 * cross-check the two tile forms, GridKey and Morton id, through their encoders, so a change in
 * either form shows up in several tests.
 */
#include "map_data/tile/tile_key.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "qtk/checksum.h"
#include "qtk/tile_math.h"

namespace veld {
namespace {

// Writes the value little-endian, lowest byte first. The vector must already hold at + 4 bytes,
// since nothing here grows it.
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The CRC covers the payload alone, not its own four bytes, and is stored little-endian in front
// of it.
std::vector<uint8_t> crcBlob(const std::string& payload) {
  std::vector<uint8_t> b(4 + payload.size());
  memcpy(b.data() + 4, payload.data(), payload.size());
  putU32(b, 0, qtk::Crc32(payload.data(), static_cast<uint32_t>(payload.size())));
  return b;
}

TEST(TileKeyTest, CrcPrefixedBlob) {
  std::vector<uint8_t> good = crcBlob("tile bytes");
  EXPECT_TRUE(checkBlobCrc(good.data(), static_cast<uint32_t>(good.size())));
  std::vector<uint8_t> bad = good;
  // Damages the payload here and the stored CRC further down; a mismatch from either side must
  // fail the check.
  bad.back() ^= 1;
  EXPECT_FALSE(checkBlobCrc(bad.data(), static_cast<uint32_t>(bad.size())));
  bad = good;
  bad[0] ^= 1;
  EXPECT_FALSE(checkBlobCrc(bad.data(), static_cast<uint32_t>(bad.size())));
  // Too short to hold data behind the CRC, and no value at all, pass.
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_TRUE(checkBlobCrc(four, 4));
  EXPECT_TRUE(checkBlobCrc(nullptr, 100));
}

// 20 bytes, flags 0x90, offsets 9 and 13: part 0 = bytes 9-12, part 3 = 13-19.
std::vector<uint8_t> twoPartBlob() {
  std::vector<uint8_t> b(20);
  // Each byte from 1 on first holds its own index, so an extracted part shows where it was cut
  // from: part 0 starts with 9.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
  // 0x90 has two bits set, for parts 0 and 3. Offsets are stored just for the parts present, so
  // the header is 1 + 2 * 4 = 9 bytes and 9 is the lowest offset that can point at data.
  b[0] = 0x90;
  putU32(b, 1, 9);
  putU32(b, 5, 13);
  return b;
}

TEST(TileKeyTest, FourPartHeaderWithFlags0x90) {
  std::vector<uint8_t> b = twoPartBlob();
  MultiPartHeader h;
  EXPECT_EQ(2, parseMultiPartHeader(b.data(), static_cast<int32_t>(b.size()), h));
  EXPECT_TRUE(h.parts[0].present);
  EXPECT_EQ(9u, h.parts[0].offset);
  EXPECT_EQ(4u, h.parts[0].length);
  EXPECT_FALSE(h.parts[1].present);
  EXPECT_FALSE(h.parts[2].present);
  EXPECT_TRUE(h.parts[3].present);
  EXPECT_EQ(13u, h.parts[3].offset);
  EXPECT_EQ(7u, h.parts[3].length);

  BinaryDataBuffer part;
  // The part comes back as a separate malloc block that the caller must free, which is why the
  // same object can be filled again after the free() below.
  ASSERT_TRUE(extractBlobPart(b.data(), static_cast<int32_t>(b.size()), part, 3));
  ASSERT_EQ(7u, part.getLength());
  EXPECT_EQ(0, memcmp(part.getData(), b.data() + 13, 7));
  free(part.getData());
  ASSERT_TRUE(extractBlobPart(b.data(), static_cast<int32_t>(b.size()), part, 0));
  EXPECT_EQ(4u, part.getLength());
  EXPECT_EQ(9, part.getData()[0]);
  free(part.getData());
  BinaryDataBuffer none;
  // Three ways to fail: a part whose flag is not set, an index past the four parts, and a blob of
  // 4 bytes that ends inside its 9-byte header. The output stays empty in all three.
  EXPECT_FALSE(extractBlobPart(b.data(), static_cast<int32_t>(b.size()), none, 1));
  EXPECT_FALSE(extractBlobPart(b.data(), static_cast<int32_t>(b.size()), none, 4));
  EXPECT_FALSE(extractBlobPart(b.data(), 4, none, 0));
  EXPECT_TRUE(none.empty());

  // Read through a 17-byte head of the same blob: the same parts.
  MultiPartHeader viaHead;
  // 17 bytes is the longest header, 1 + 4 * 4, so such a head holds the offsets whatever the
  // flags. The full size 20 is passed separately because the last part ends there: 20 - 13 = 7,
  // where the head alone would give 4.
  EXPECT_EQ(2, parseMultiPartHeader(b.data(), 17, 20, viaHead));
  EXPECT_EQ(4u, viaHead.parts[0].length);
  EXPECT_EQ(7u, viaHead.parts[3].length);
}

// Offsets that decrease, repeat, point into the header or beyond the blob
// make their part absent; the parts around them stay readable and never
// reach outside the blob.
TEST(TileKeyTest, FourPartHeaderRefusesBadOffsets) {
  struct Case {
    const char* name;
    uint32_t off0;
    uint32_t off3;
    bool part0;
    uint32_t len0;
    bool part3;
    uint32_t len3;
  };
  // A part runs to the next accepted offset, or to the end of the blob if none follows. With 13
  // then 9, part 3 is dropped and part 0 gets 20 - 13 = 7 bytes; with 9 then 400 it gets 20 - 9 =
  // 11. Offset 3 lies inside the 9-byte header, so part 0 is dropped and part 3 keeps its 7.
  const Case cases[] = {
      {"decreasing", 13, 9, true, 7, false, 0},        {"equal", 9, 9, true, 11, false, 0},
      {"beyond the end", 9, 400, true, 11, false, 0},  {"at the end", 9, 20, true, 11, false, 0},
      {"inside the header", 3, 13, false, 0, true, 7}, {"huge", 0xfffffff0u, 13, false, 0, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = twoPartBlob();
    putU32(b, 1, c.off0);
    putU32(b, 5, c.off3);
    MultiPartHeader h;
    parseMultiPartHeader(b.data(), static_cast<int32_t>(b.size()), h);
    EXPECT_EQ(c.part0, h.parts[0].present);
    EXPECT_EQ(c.len0, h.parts[0].length);
    EXPECT_EQ(c.part3, h.parts[3].present);
    EXPECT_EQ(c.len3, h.parts[3].length);
    for (const MultiPartEntry& e : h.parts) {
      if (e.present) {
        // Widened to 64 bits because an offset such as 0xfffffff0 plus a length could wrap in 32
        // bits and slip under the size.
        EXPECT_LE(static_cast<uint64_t>(e.offset) + e.length, b.size());
      }
    }
  }
  // A header cut short: the offsets that are not there are absent parts.
  std::vector<uint8_t> cut = {0xf0, 5, 0, 0};
  MultiPartHeader h;
  // Flags 0xf0 announce four offsets, but three bytes follow, so not even the first offset is
  // complete.
  EXPECT_EQ(0, parseMultiPartHeader(cut.data(), static_cast<int32_t>(cut.size()), h));
}

TEST(TileKeyTest, ParentTileKeyInBothForms) {
  // Level-15 tile at column 5, row 2 -> level 14, column 2, row 1, child 1.
  uint64_t parent = 0;
  EXPECT_EQ(1, parentTileKey(encodeGridKey(15, 5, 2), parent, false));
  EXPECT_EQ(encodeGridKey(14, 2, 1), parent);
  EXPECT_EQ(1, parentTileKey(mortonTileId(5, 2, 15), parent, true));
  EXPECT_EQ(mortonTileId(2, 1, 14), parent);
  // Child index is (row bit 0 << 1) | column bit 0.
  EXPECT_EQ(3, parentTileKey(encodeGridKey(15, 7, 3), parent, false));
  // Column 4 is even and row 9 odd, so the child is (1 << 1) | 0 = 2, and halving both gives the
  // parent at column 2, row 4.
  EXPECT_EQ(2, parentTileKey(mortonTileId(4, 9, 15), parent, true));
  EXPECT_EQ(mortonTileId(2, 4, 14), parent);
  // No parent: level 0, or an id without a level marker.
  parent = 77;
  EXPECT_EQ(-1, parentTileKey(encodeGridKey(0, 0, 0), parent, false));
  EXPECT_EQ(-1, parentTileKey(0, parent, true));
  // A failed call leaves the output as it was, so the 77 set beforehand survives both.
  EXPECT_EQ(77u, parent);
}

TEST(TileKeyTest, DecodeGridKeyTable) {
  struct Case {
    uint64_t key;
    int32_t level, column, row;
  };
  // Columns wrap modulo 2^level while rows are kept as given: at level 0 column 12 becomes 0 but
  // row 3 stays 3, although that level has a single tile.
  const Case cases[] = {
      {encodeGridKey(3, -1, 4), 3, 7, 4},  // -1 wraps to the last column
      {encodeGridKey(3, -9, 0), 3, 7, 0},  // -9 mod 8 = -1 -> 7
      {encodeGridKey(3, 8, 0), 3, 0, 0},   // beyond the range wraps too
      {encodeGridKey(15, 5, 2), 15, 5, 2},
      {encodeGridKey(0, 12, 3), 0, 0, 3},
      {encodeGridKey(20, 0x7fffff, 0xffffff), 20, 0x7fffff & 0xfffff, 0xffffff},
      {0xffffffffffffffffull, 31, 0x7fffffff, 0xffffff},  // column -1 at level 31
  };
  for (const Case& c : cases) {
    // No expected result is negative, so an output that the decoder failed to set would show as
    // -5.
    int32_t level = -5, column = -5, row = -5;
    decodeGridKey(c.key, level, column, row);
    EXPECT_EQ(c.level, level) << std::hex << c.key;
    EXPECT_EQ(c.column, column) << std::hex << c.key;
    EXPECT_EQ(c.row, row) << std::hex << c.key;
  }
  int32_t l = 0, col = 0, r = 0;
  fsdata::unpackGridKey(encodeGridKey(3, -1, 4), l, col, r);
  EXPECT_EQ(7, col);
}

TEST(TileKeyTest, ConversionsBetweenForms) {
  // A level-15 id at column 9, row 4 -> the level-14 GridKey at 4, 2.
  EXPECT_EQ(encodeGridKey(14, 4, 2), gridKeyFromQuadtree14(static_cast<int32_t>(mortonTileId(9, 4, 15))));
  EXPECT_EQ(encodeGridKey(15, 9, 4), gridKeyFromQuadtree15(static_cast<int32_t>(mortonTileId(9, 4, 15))));
  // The 14 is a cap, not a target: a level-10 id keeps its level and position, while the level-15
  // id above is halved once.
  EXPECT_EQ(encodeGridKey(10, 9, 4), gridKeyFromQuadtree14(static_cast<int32_t>(mortonTileId(9, 4, 10))));
  EXPECT_EQ(0u, gridKeyFromQuadtree15(0));
  EXPECT_EQ(static_cast<int32_t>(mortonTileId(9, 4, 15)), quadtreeFromGridKey15(encodeGridKey(15, 9, 4)));
  EXPECT_EQ(static_cast<int32_t>(mortonTileId(4, 2, 14)), quadtreeFromGridKey14(encodeGridKey(15, 9, 4)));
  // Level 18 is three above the cap of 15, so both coordinates shift right by 3: column 9 becomes
  // 1 and row 4 becomes 0.
  EXPECT_EQ(static_cast<int32_t>(mortonTileId(9 >> 3, 4 >> 3, 15)), quadtreeFromGridKey15(encodeGridKey(18, 9, 4)));
}

TEST(TileKeyTest, PackedTileRecord) {
  // column 0x0abcdef1 & 0x0fffffff, row 0x0123456 << ..., level 12.
  const uint8_t p[8] = {0xf1, 0xde, 0xbc, 0x5a, 0x34, 0x12, 0x01, 12};
  int32_t level = 0, row = 0, column = 0;
  EXPECT_TRUE(decodePackedTile(p, level, row, column));
  EXPECT_EQ(12, level);
  EXPECT_EQ(0x0abcdef1, column);
  EXPECT_EQ(0x0112345, row);
  uint8_t deep[8] = {0, 0, 0, 0, 0, 0, 0, 21};
  EXPECT_FALSE(decodePackedTile(deep, level, row, column));
  deep[7] = 20;
  EXPECT_TRUE(decodePackedTile(deep, level, row, column));
}

TEST(TileKeyTest, TileKeyText) {
  char buf[16];
  // One digit per level from the top, (row bit << 1) | column bit: column 101 and row 011 in
  // binary give 1, 2, 3. The length counts the terminating zero, so 3 leaves room for two digits.
  tileKeyText(buf, 16, 3, 5, 3, true);
  EXPECT_STREQ("123", buf);
  memset(buf, 'x', sizeof(buf));
  tileKeyText(buf, 3, 3, 5, 3, true);
  EXPECT_STREQ("12", buf);
  EXPECT_EQ('x', buf[3]);  // only `len` bytes are written
  // With the flag false the text is column, row and level in upper-case hex, so level 12 prints as
  // C.
  tileKeyText(buf, 16, 12, 0xab, 0x1f, false);
  EXPECT_STREQ("AB-1F-C", buf);
  tileKeyText(buf, 4, 12, 0xab, 0x1f, false);
  EXPECT_STREQ("AB-", buf);
  tileKeyText(buf, 16, 40, 1, 1, true);  // deeper than 32 bits: zeros above
  EXPECT_EQ(15u, strlen(buf));
  tileKeyText(buf, 0, 3, 5, 3, true);  // nothing to write into
  tileKeyText(nullptr, 8, 3, 5, 3, true);
}

// Protobuf base-128 form: seven bits a byte, lowest first, with the high bit set while more
// follow, so 300 becomes 0xac 0x02. The do-while makes 0 yield one byte rather than none.
std::string varint(uint64_t v) {
  std::string s;
  do {
    uint8_t b = v & 0x7f;
    v >>= 7;
    if (v) b |= 0x80;
    s.push_back(static_cast<char>(b));
  } while (v);
  return s;
}
// The tag is the field number shifted by 3 with wire type 2, length-delimited; field 1 gives 0x0a.
std::string lenField(uint32_t number, const std::string& bytes) {
  return varint(number << 3 | 2) + varint(bytes.size()) + bytes;
}
std::string entry(const std::string& name, const std::string& data) {
  return lenField(1, lenField(1, name) + lenField(2, data));
}

TEST(TileKeyTest, NamedBlobList) {
  // The varint field numbered 2 between the entries is not a list entry; the search has to step
  // over its value, 300, to reach "poi".
  const std::string msg = entry("road", "R1") + varint(2 << 3) + varint(300) + entry("poi", "P1") + entry("poi", "P2");
  const auto* data = reinterpret_cast<const uint8_t*>(msg.data());
  const uint8_t* out = nullptr;
  size_t n = 0;
  ASSERT_TRUE(findNamedBlob(data, msg.size(), "poi", 3, out, n));
  EXPECT_EQ("P1", std::string(reinterpret_cast<const char*>(out), n));  // the first in stored order
  ASSERT_TRUE(findNamedBlob(data, msg.size(), "road", 4, out, n));
  EXPECT_EQ("R1", std::string(reinterpret_cast<const char*>(out), n));
  // "po" is a prefix of a stored name, so the match must compare lengths as well as bytes.
  EXPECT_FALSE(findNamedBlob(data, msg.size(), "po", 2, out, n));
  EXPECT_FALSE(findNamedBlob(data, msg.size(), "rail", 4, out, n));
  // Cut anywhere inside the first entry: never found, never read beyond.
  const std::string first = entry("road", "R1");
  // The entry takes 12 bytes, a 2-byte outer header and 10 of content, so the cuts run from 1 to
  // 11 and fall inside tags, lengths, name and data in turn.
  for (size_t cut = 1; cut < first.size(); ++cut) {
    EXPECT_FALSE(findNamedBlob(data, cut, "road", 4, out, n)) << cut;
  }
  // A length that claims more than is there.
  std::string lying = varint(1 << 3 | 2) + varint(1000) + "ab";
  EXPECT_FALSE(findNamedBlob(reinterpret_cast<const uint8_t*>(lying.data()), lying.size(), "ab", 2, out, n));
}

}  // namespace
}  // namespace veld
