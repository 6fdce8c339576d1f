/*
 * Checks how qtk::Buffer and qtk::PBWrapperBuffer size their blocks, keep their text terminated
 * and behave when a request can't be met. The Buffer tests cover capacity, length, assignment and
 * refused allocations. The PBWrapperBuffer tests cover growth by appending and use as the target
 * of a nanopb output stream. Exact capacities are compared, so a change to the growth rule has to
 * be matched in the tables here.
 */
#include "qtk/buffer.h"

#include <gtest/gtest.h>
#include <pb_encode.h>
#include <string.h>

#include <string>

namespace {

// The expected capacity is n plus one byte for the terminator, rounded up to a multiple of 8: 7
// gives 8, 8 gives 16 and 100 gives 104.
TEST(BufferTest, CapacityRule) {
  struct Case {
    uint64_t n, capacity;
  } cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {100, 104}};
  for (const Case& c : cases) {
    EXPECT_EQ(qtk::BufferCapacityFor(c.n), c.capacity) << c.n;
    qtk::Buffer b(c.n);
    EXPECT_EQ(b.Capacity(), c.capacity) << c.n;
    EXPECT_EQ(b.Size(), 0u);
  }
  // Adding the terminator byte to the largest value would wrap, and 0 is the expected answer for a
  // size that can't be had.
  EXPECT_EQ(qtk::BufferCapacityFor(UINT64_MAX), 0u);
}

TEST(BufferTest, SetLengthKeepsRoomForTheTerminator) {
  qtk::Buffer b(0);
  EXPECT_EQ(b.Capacity(), 8u);
  EXPECT_TRUE(b.SetLength(7));
  EXPECT_EQ(b.Size(), 7u);
  // Eight bytes and a terminator need 9, one more than the block has; the refusal must leave the
  // old length in place.
  EXPECT_FALSE(b.SetLength(8));
  EXPECT_EQ(b.Size(), 7u);
  // Only the 7 characters are written here, so the terminator that CString relies on must come
  // from the buffer.
  memcpy(b.Data(), "abcdefg", 7);
  EXPECT_STREQ(b.CString(), "abcdefg");

  // Without a block nothing but the empty length fits.
  b.Clear();
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Capacity(), 0u);
  EXPECT_FALSE(b.SetLength(1));
  // Guards against a check that adds 1 to the length, which would wrap to 0 and seem to fit.
  EXPECT_FALSE(b.SetLength(UINT64_MAX));
  EXPECT_TRUE(b.SetLength(0));
  EXPECT_STREQ(b.CString(), "");
  EXPECT_NE(b.CString(), nullptr);
}

TEST(BufferTest, ReserveNeverShrinksAndAssignCopies) {
  qtk::Buffer b(40);
  EXPECT_EQ(b.Capacity(), 48u);
  void* block = b.Data();
  // Comparing block addresses shows that a smaller request neither reallocates nor shrinks.
  EXPECT_EQ(b.Reserve(3), block);
  EXPECT_EQ(b.Capacity(), 48u);

  ASSERT_TRUE(b.Assign("hello", 5));
  EXPECT_EQ(b.Size(), 5u);
  EXPECT_STREQ(b.CString(), "hello");
  EXPECT_EQ(b.Capacity(), 48u);

  const std::string big(100, 'x');
  ASSERT_TRUE(b.Assign(big.data(), big.size()));
  EXPECT_EQ(b.Capacity(), 104u);
  EXPECT_EQ(std::string(b.CString()), big);

  qtk::Buffer copy(0);
  ASSERT_TRUE(copy.Assign(b));
  EXPECT_EQ(copy.Size(), 100u);
  EXPECT_EQ(memcmp(copy.Data(), big.data(), 100), 0);

  qtk::Buffer from_bytes("xyz", 3);
  EXPECT_STREQ(from_bytes.CString(), "xyz");
  EXPECT_EQ(from_bytes.Capacity(), 8u);
}

TEST(BufferTest, AssignOfNothingEmptiesWithoutFreeing) {
  qtk::Buffer b("abc", 3);
  uint8_t* block = b.Data();
  // A null source counts as no data whatever length comes with it, and the block is kept for
  // reuse.
  EXPECT_TRUE(b.Assign(nullptr, 10));
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_EQ(b.Data(), block);
  ASSERT_TRUE(b.Assign("abc", 3));
  EXPECT_TRUE(b.Assign("abc", 0));
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_STREQ(b.CString(), "");

  qtk::Buffer empty(static_cast<const void*>(nullptr), 4);
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_STREQ(empty.CString(), "");
  qtk::Buffer target("abc", 3);
  EXPECT_TRUE(target.Assign(empty));
  EXPECT_EQ(target.Size(), 0u);
}

TEST(BufferTest, AssignFromOwnBytesSurvivesGrowth) {
  qtk::Buffer b("0123456", 7);  // capacity 8
  // The source lies inside the destination's own block, so the bytes at 2 to 4 must reach 0 to 2
  // intact.
  ASSERT_TRUE(b.Assign(b.Data() + 2, 3));
  EXPECT_STREQ(b.CString(), "234");
  // Reading past the own block is refused.
  EXPECT_FALSE(b.Assign(b.Data() + 2, 20));
  EXPECT_STREQ(b.CString(), "234");
}

TEST(BufferTest, FailedAllocationLeavesTheBufferAsItWas) {
  qtk::Buffer b("abc", 3);
  uint8_t* block = b.Data();
  // Two ways to fail: a size no allocator is expected to grant, and one whose capacity can't be
  // computed. Address, capacity and text must all survive.
  EXPECT_EQ(b.Reserve(uint64_t{1} << 62), nullptr);
  EXPECT_EQ(b.Reserve(UINT64_MAX), nullptr);
  EXPECT_EQ(b.Data(), block);
  EXPECT_EQ(b.Capacity(), 8u);
  EXPECT_FALSE(b.Assign("x", uint64_t{1} << 62));
  EXPECT_STREQ(b.CString(), "abc");
}

// Each step gives the count to append, then the expected length and capacity. A length that still
// leaves room for the terminator keeps the block, as 87 does in 88. Otherwise the request is the
// larger of twice the capacity and twice the new length needed, put through the capacity rule: 104
// bytes in a block of 104 ask for 208 and get 216.
TEST(PBWrapperBufferTest, AppendGrowth) {
  struct Step {
    int32_t count;
    uint64_t length, capacity;
  };
  struct Case {
    uint64_t initial;
    Step steps[3];
  } cases[] = {
      {0, {{5, 5, 8}, {10, 15, 24}, {0, 15, 24}}},      // 15 > 7: twice 8 = 16, then 24
      {0, {{40, 40, 88}, {-1, 40, 88}, {47, 87, 88}}},  // twice 8 < 40: twice 40 = 80 -> 88
      {0, {{7, 7, 8}, {1, 8, 24}, {8, 16, 24}}},
      {100, {{100, 100, 104}, {4, 104, 216}, {0, 104, 216}}},
  };
  const std::string source(200, 'q');
  for (const Case& c : cases) {
    qtk::PBWrapperBuffer b(c.initial);
    std::string expect;
    for (const Step& s : c.steps) {
      EXPECT_EQ(b.Append(source.data(), s.count), s.length) << s.count;
      // Zero and negative counts must add nothing, so the reference text skips them.
      if (s.count > 0) expect.append(source.data(), s.count);
      EXPECT_EQ(b.Size(), s.length);
      EXPECT_EQ(b.Capacity(), s.capacity) << s.count;
    }
    EXPECT_EQ(std::string(b.CString()), expect);
  }
  qtk::PBWrapperBuffer b(0);
  EXPECT_EQ(b.Append(nullptr, 5), 0u);
  EXPECT_EQ(b.Append("abc", 3), 3u);
  EXPECT_EQ(b.Append("abc", -7), 3u);
  EXPECT_STREQ(b.CString(), "abc");
}

TEST(PBWrapperBufferTest, EncoderStreamCallback) {
  qtk::PBWrapperBuffer buffer(0);
  pb_ostream_t stream = {};
  stream.callback = &qtk::PBWrapperBuffer::WriteCallback;
  stream.state = &buffer;
  stream.max_size = SIZE_MAX;

  // A field as the encoder writes it: tag, then a varint, in small pieces.
  const uint8_t tag[] = {0x08};
  const uint8_t varint[] = {0x96, 0x01};
  // The callback is called directly, so its own result is what gets checked, without the encoder's
  // bookkeeping in between.
  ASSERT_TRUE(stream.callback(&stream, tag, sizeof(tag)));
  ASSERT_TRUE(stream.callback(&stream, varint, sizeof(varint)));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(stream.callback(&stream, varint, sizeof(varint)));
  // 1 tag byte, 2 varint bytes and 100 further writes of 2 bytes make 203.
  ASSERT_EQ(buffer.Size(), 203u);
  EXPECT_EQ(buffer.Data()[0], 0x08);
  EXPECT_EQ(buffer.Data()[1], 0x96);
  EXPECT_EQ(buffer.Data()[202], 0x01);
  EXPECT_TRUE(stream.callback(&stream, varint, 0));

  // A write that cannot be stored whole fails the encoding.
  EXPECT_FALSE(stream.callback(&stream, varint, size_t{1} << 31));
  EXPECT_EQ(buffer.Size(), 203u);
  stream.state = nullptr;
  EXPECT_FALSE(stream.callback(&stream, varint, 1));
}

}  // namespace
