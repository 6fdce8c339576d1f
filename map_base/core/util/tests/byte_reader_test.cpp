/*
 * Checks how a ByteReader walks a buffer handed to it by Attach: whole-byte reads, variable-length
 * numbers, and bit fields between BeginBits and EndBits. The return flag, the stored value and the
 * position are checked together, because a refused fixed-size read must leave the reader where it
 * was. Attach starts again at position 0, so one reader can serve several buffers in a row.
 * EndBits joins the two modes by turning the bits read into whole bytes.
 */
#include "map_base/core/util/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using maco::ByteReader;

TEST(ByteReaderTest, IntegersAreLittleEndianAndAFailedReadLeavesThePosition) {
  // Fifteen bytes are exactly 1 + 2 + 4 + 8, so the four reads below end right at the end of the
  // buffer.
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  ByteReader reader;
  reader.Attach(bytes, sizeof bytes);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  ASSERT_TRUE(reader.ReadByte(&u8));
  ASSERT_TRUE(reader.ReadUInt16(&u16));
  ASSERT_TRUE(reader.ReadUInt32(&u32));
  ASSERT_TRUE(reader.ReadUInt64(&u64));
  EXPECT_EQ(u8, 0x01);
  EXPECT_EQ(u16, 0x0302);
  EXPECT_EQ(u32, 0x07060504u);
  EXPECT_EQ(u64, 0x0F0E0D0C0B0A0908ull);
  EXPECT_EQ(reader.GetPosition(), 15);

  // At the end every read fails and nothing moves.
  EXPECT_FALSE(reader.ReadByte(&u8));
  EXPECT_FALSE(reader.Skip(1));
  EXPECT_TRUE(reader.Skip(0));
  EXPECT_EQ(reader.GetPosition(), 15);

  // Two bytes left: a 4-byte read fails without consuming them.
  reader.Attach(bytes, 2);
  EXPECT_FALSE(reader.ReadUInt32(&u32));
  EXPECT_FALSE(reader.ReadUInt64(&u64));
  EXPECT_EQ(reader.GetPosition(), 0);
  EXPECT_TRUE(reader.ReadUInt16(&u16));
  // Added to position 2 in 32 bits, this count would wrap round to 1 and look in range, so the
  // bound has to hold without that sum.
  EXPECT_FALSE(reader.Skip(0xFFFFFFFFu));
  EXPECT_EQ(reader.GetPosition(), 2);
}

TEST(ByteReaderTest, AnEmptyOrNullReaderReadsNothing) {
  ByteReader reader;
  uint8_t byte = 0;
  uint32_t value = 0;
  EXPECT_FALSE(reader.ReadByte(&byte));
  EXPECT_FALSE(reader.ReadVarUInt(&value));
  EXPECT_FALSE(reader.BeginBits());
  EXPECT_FALSE(reader.ReadBits(1, &value));
  reader.Attach(nullptr, 100);
  // A null buffer counts as empty whatever length comes with it.
  EXPECT_EQ(reader.GetSize(), 0u);
  EXPECT_FALSE(reader.ReadByte(&byte));
}

// Each byte gives seven bits, lowest group first, and a set top bit means another byte follows:
// 0xAC 0x02 is 0x2C + (2 << 7) = 44 + 256 = 300.
TEST(ByteReaderTest, VariableLengthNumbers) {
  const struct {
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t value;
    int32_t positionAfter;
  } cases[] = {
      {{0x00}, true, 0, 1},
      {{0x7F}, true, 127, 1},
      {{0x80, 0x01}, true, 128, 2},
      {{0xAC, 0x02}, true, 300, 2},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFFu, 5},
      // The fifth byte ends the number whatever its top bit; its high bits
      // do not fit and are lost.
      {{0x80, 0x80, 0x80, 0x80, 0xF1, 0x05}, true, 0x10000000u, 5},
      // A missing byte fails; the bytes read stay consumed.
      {{0x80}, false, 0, 1},
      {{0xFF, 0xFF, 0xFF}, false, 0, 3},
  };
  for (const auto& c : cases) {
    ByteReader reader;
    reader.Attach(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    // Starts as a value no case expects, so a read that succeeds without storing anything is
    // noticed, even where the number is 0.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(reader.ReadVarUInt(&value), c.ok) << c.bytes.size();
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(reader.GetPosition(), c.positionAfter);
  }
}

TEST(ByteReaderTest, BitsAreReadMostSignificantFirstAcrossBytes) {
  const uint8_t bytes[] = {0xA5, 0x3C, 0xFF};
  ByteReader reader;
  reader.Attach(bytes, sizeof bytes);
  uint32_t value = 0;
  ASSERT_TRUE(reader.BeginBits());
  ASSERT_TRUE(reader.ReadBits(3, &value));  // 101
  EXPECT_EQ(value, 5u);
  ASSERT_TRUE(reader.ReadBits(5, &value));  // 00101, ends the byte exactly
  EXPECT_EQ(value, 5u);
  ASSERT_TRUE(reader.ReadBits(1, &value));  // 0 of 0x3C
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(reader.GetBitsRead(), 9);
  reader.EndBits();
  // The seven unread bits of 0x3C are given up: byte reads go on at the next whole byte.
  EXPECT_EQ(reader.GetPosition(), 2);  // 9 bits: two bytes
  EXPECT_FALSE(reader.InBitMode());
  EXPECT_FALSE(reader.ReadBits(1, &value));

  // A field spanning three bytes: the low 4 bits of 0xA5, all of 0x3C and the
  // top 4 bits of 0xFF.
  reader.Attach(bytes, sizeof bytes);
  ASSERT_TRUE(reader.BeginBits());
  ASSERT_TRUE(reader.ReadBits(4, &value));
  ASSERT_TRUE(reader.ReadBits(16, &value));
  // 0x5, then 0x3C, then 0xF, joined from the top down.
  EXPECT_EQ(value, 0x53CFu);
  // 4 bits remain: 5 are refused and the reader stays where it was.
  EXPECT_FALSE(reader.ReadBits(5, &value));
  ASSERT_TRUE(reader.ReadBits(4, &value));
  EXPECT_EQ(value, 0xFu);
  EXPECT_FALSE(reader.ReadBits(1, &value));
  reader.EndBits();
  EXPECT_EQ(reader.GetPosition(), 3);
}

TEST(ByteReaderTest, BitCountsOutsideOneToThirtyTwoAreRefused) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  ByteReader reader;
  reader.Attach(bytes, sizeof bytes);
  ASSERT_TRUE(reader.BeginBits());
  uint32_t value = 0;
  EXPECT_FALSE(reader.ReadBits(0, &value));
  EXPECT_FALSE(reader.ReadBits(-1, &value));
  EXPECT_FALSE(reader.ReadBits(33, &value));
  // The widest count allowed. Getting 0x12 first also shows that the three refused reads used up
  // no bits.
  ASSERT_TRUE(reader.ReadBits(32, &value));
  EXPECT_EQ(value, 0x12345678u);
}

// The field's top bit is its sign: the first four bits of 0x70 are 0111, or 7, while those of 0x80
// are 1000, or -8. A one-bit field can only be 0 or -1.
TEST(ByteReaderTest, SignedBitsAreSignExtended) {
  const struct {
    uint8_t byte;
    int32_t count;
    int32_t value;
  } cases[] = {{0xF0, 4, -1}, {0x80, 4, -8}, {0x70, 4, 7}, {0x00, 1, 0}, {0x80, 1, -1}, {0xFE, 8, -2}};
  for (const auto& c : cases) {
    ByteReader reader;
    reader.Attach(&c.byte, 1);
    ASSERT_TRUE(reader.BeginBits());
    int32_t value = 0;
    ASSERT_TRUE(reader.ReadSignedBits(c.count, &value));
    EXPECT_EQ(value, c.value) << int(c.byte) << "/" << c.count;
  }
  const uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFF};
  ByteReader reader;
  reader.Attach(all, sizeof all);
  ASSERT_TRUE(reader.BeginBits());
  int32_t value = 0;
  ASSERT_TRUE(reader.ReadSignedBits(32, &value));
  EXPECT_EQ(value, -1);
}

TEST(ByteReaderTest, ByteReadsInsideBitModeNeverMoveThePositionPastTheEnd) {
  const uint8_t bytes[] = {0xAA, 0xBB};
  ByteReader reader;
  reader.Attach(bytes, sizeof bytes);
  ASSERT_TRUE(reader.BeginBits());
  uint16_t word = 0;
  ASSERT_TRUE(reader.ReadUInt16(&word));
  uint32_t value = 0;
  // Succeeds although the word above took both bytes, so bits are counted from where BeginBits was
  // called. Twelve bits round up to two bytes; adding these to the position the word left would
  // give 4.
  ASSERT_TRUE(reader.ReadBits(12, &value));
  reader.EndBits();
  EXPECT_EQ(reader.GetPosition(), 2);
  EXPECT_EQ(reader.GetRemaining(), 0u);
}

}  // namespace
