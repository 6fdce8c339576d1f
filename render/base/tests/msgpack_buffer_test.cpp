/*
 * Pins down how the byte buffer grows, which appends it refuses and which array headers the packer
 * writes into it. Capacity starts at 256 bytes, doubles up to and including the step from 2 MiB to
 * 4 MiB, and then rises by 1 MiB at a time. A refused append must leave the size, capacity and
 * contents as they were.
 */
#include "render/base/msgpack_buffer.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

namespace vitrel {
namespace {

constexpr size_t kMsgPackTestMiB = 1024 * 1024;

TEST(MsgPackBufferTest, CapacityDoublesFrom256ThenGrowsByOneMiBAbove2MiB) {
  // Total bytes appended so far -> capacity after that append, on one buffer.
  struct Case {
    size_t total;
    size_t capacity;
  } cases[] = {
      {1, 256},
      {256, 256},
      {257, 512},
      {1025, 2048},
      {2 * kMsgPackTestMiB, 2 * kMsgPackTestMiB},
      {2 * kMsgPackTestMiB + 1, 4 * kMsgPackTestMiB},  // 2 MiB itself still doubles
      {4 * kMsgPackTestMiB, 4 * kMsgPackTestMiB},
      {4 * kMsgPackTestMiB + 1, 5 * kMsgPackTestMiB},
      {7 * kMsgPackTestMiB + 5, 8 * kMsgPackTestMiB},  // several steps in one append
  };
  MsgPackBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 256u);
  std::vector<uint8_t> chunk;
  for (const Case& c : cases) {
    size_t before = buffer.size();
    // Totals rise from case to case, so each append adds just the difference: going from 256 to
    // 257 adds one byte. The fill value is the low byte of the total, so the first append writes
    // the 1 that is looked for at the front afterwards.
    chunk.assign(c.total - before, static_cast<uint8_t>(c.total));
    ASSERT_TRUE(buffer.Append(chunk.data(), chunk.size()));
    EXPECT_EQ(buffer.size(), c.total);
    EXPECT_EQ(buffer.capacity(), c.capacity) << "after " << c.total << " bytes";
    // The new bytes landed at the end and the first byte survived every move.
    EXPECT_EQ(buffer.data()[c.total - 1], static_cast<uint8_t>(c.total));
    EXPECT_EQ(buffer.data()[0], 1u);
  }
}

TEST(MsgPackBufferTest, OneLargeAppendToAFreshBuffer) {
  struct Case {
    size_t length;
    size_t capacity;
  } cases[] = {
      {3 * kMsgPackTestMiB, 4 * kMsgPackTestMiB},
      {4 * kMsgPackTestMiB + 1, 5 * kMsgPackTestMiB},
  };
  for (const Case& c : cases) {
    MsgPackBuffer buffer;
    // From 256 bytes, 3 MiB is reached by doubling to 4 MiB; one byte more than 4 MiB takes a
    // further 1 MiB step.
    std::vector<uint8_t> bytes(c.length, 7);
    ASSERT_TRUE(buffer.Append(bytes.data(), bytes.size()));
    EXPECT_EQ(buffer.capacity(), c.capacity) << c.length;
  }
}

TEST(MsgPackBufferTest, RefusesBadArgumentsAndUnrepresentableSizes) {
  MsgPackBuffer buffer;
  const uint8_t byte = 0x42;
  EXPECT_TRUE(buffer.Append(nullptr, 0));
  EXPECT_FALSE(buffer.Append(nullptr, 1));
  // Only one byte lies behind the pointer, so the refusal has to come before any copying.
  EXPECT_FALSE(buffer.Append(&byte, SIZE_MAX));  // capacity steps would wrap
  EXPECT_EQ(buffer.size(), 0u);
  ASSERT_TRUE(buffer.Append(&byte, 1));
  EXPECT_FALSE(buffer.Append(&byte, SIZE_MAX));  // size + length would wrap
  // Here 1 + (SIZE_MAX - 1) does not wrap, but no capacity step can reach that sum.
  EXPECT_FALSE(buffer.Append(&byte, SIZE_MAX - 1));
  EXPECT_EQ(buffer.size(), 1u);
  EXPECT_EQ(buffer.capacity(), 256u);
  EXPECT_EQ(buffer.data()[0], 0x42);
}

TEST(MsgPackPackerTest, ArrayHeaderBytes) {
  struct Case {
    uint32_t count;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x90}},
      {15, {0x9F}},
      {16, {0xDC, 0x00, 0x10}},
      {0x1234, {0xDC, 0x12, 0x34}},
      {65535, {0xDC, 0xFF, 0xFF}},
      {65536, {0xDD, 0x00, 0x01, 0x00, 0x00}},
      {0x89ABCDEF, {0xDD, 0x89, 0xAB, 0xCD, 0xEF}},
      {UINT32_MAX, {0xDD, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  MsgPackBuffer all;
  MsgPackPacker all_packer(&all);
  std::vector<uint8_t> expected_all;
  // Counts up to 15 sit in the low half of a single byte, 16 to 65535 follow 0xDC as two bytes,
  // and larger ones follow 0xDD as four, high byte first.
  for (const Case& c : cases) {
    MsgPackBuffer buffer;
    MsgPackPacker packer(&buffer);
    ASSERT_TRUE(packer.PackArray(c.count));
    EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size()), c.bytes) << c.count;
    ASSERT_TRUE(all_packer.PackArray(c.count));
    expected_all.insert(expected_all.end(), c.bytes.begin(), c.bytes.end());
  }
  // Headers follow one another without gaps.
  EXPECT_EQ(std::vector<uint8_t>(all.data(), all.data() + all.size()), expected_all);

  MsgPackPacker unbound(nullptr);
  EXPECT_FALSE(unbound.PackArray(1));
}

}  // namespace
}  // namespace vitrel
