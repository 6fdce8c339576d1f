// The bit reader against hand-made streams, half floats, the arena's
// block rules and limit, and BMD-id tiles with their retry rule.
#include "map_data/lnds_blob/lnds_bit_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <vector>

#include "devkit/fixture/lnds_bit_writer.h"
#include "map_data/lnds_blob/lnds_blob_arena.h"
#include "map_data/lnds_blob/lnds_blob_constants.h"
#include "map_data/lnds_blob/lnds_blob_lists.h"
#include "map_data/lnds_blob/lnds_bmd_id_blob.h"
#include "map_data/lnds_blob/lnds_tile_blob.h"

namespace veld {
namespace lnds {
namespace {

using fixture::BitWriter;

uint32_t floatBits(float f) {
  uint32_t bits = 0;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

TEST(LndsBitReader, ReadsFieldsMostSignificantBitFirstAndZerosPastTheEnd) {
  const uint8_t data[] = {0xA5, 0x0F, 0x80};
  BitReader reader(data, sizeof(data));
  EXPECT_EQ(reader.readBits(4), 0xAu);
  EXPECT_EQ(reader.readBits(8), 0x50u);
  EXPECT_EQ(reader.readBits(5), 0x1Fu);
  EXPECT_EQ(reader.readBits(7), 0x00u);
  EXPECT_EQ(reader.readBits(1), 0u);
  EXPECT_EQ(reader.bitPos(), 25u);
}

TEST(LndsBitReader, WideFieldsCrossTheCacheWord) {
  // Nine bytes: a 32-bit field at an odd position spans two cache loads, a
  // 64-bit field spans three.
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
  BitReader reader(data, sizeof(data));
  EXPECT_EQ(reader.readBits(4), 0x1u);
  EXPECT_EQ(reader.readBits(32), 0x23456789u);
  EXPECT_EQ(reader.readBits(32), 0xABCDEF01u);
  reader.seekToByte(0);
  EXPECT_EQ(reader.readBits64(64), 0x123456789ABCDEF0ull);
  EXPECT_EQ(reader.readBits(8), 0x11u);
  // A 32-bit read with 8 bits left yields zeros.
  reader.seekToByte(8 * 8);
  EXPECT_EQ(reader.readBits(32), 0u);
}

TEST(LndsBitReader, SignedFields) {
  struct Case {
    uint8_t byte;
    uint32_t width;
    int32_t expected;
  };
  const Case cases[] = {{0xF8, 5, -1}, {0x80, 5, -16}, {0x78, 5, 15}, {0x80, 1, -1}, {0x00, 1, 0}};
  for (const Case& c : cases) {
    BitReader reader(&c.byte, 1);
    EXPECT_EQ(reader.readSigned(c.width), c.expected) << int(c.byte) << "/" << c.width;
  }
  const uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFE};
  BitReader reader(all, sizeof(all));
  EXPECT_EQ(static_cast<uint32_t>(reader.readSigned(32)), 0xFFFFFFFEu);
}

TEST(LndsBitReader, VariableLengthIntegers) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t expected;
    uint64_t bitsUsed;
  };
  const Case cases[] = {
      {{0x81, 0x80, 0x00}, 0x4000u, 24},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFu, 24},  // stops after three bytes
      {{0x05}, 5u, 8},
  };
  for (const Case& c : cases) {
    BitReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(reader.readVarU16(), c.expected);
    EXPECT_EQ(reader.bitPos(), c.bitsUsed);
  }
  BitWriter w;
  w.var(0xFFFFFFFFull).var(0x123456789ABCDEFull);
  BitReader reader(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
  EXPECT_EQ(reader.readVarU32(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.readVarU64(), 0x123456789ABCDEFull);
}

TEST(LndsBitReader, HalfFloats) {
  struct Case {
    uint16_t half;
    uint32_t floatBits;
  };
  const Case cases[] = {
      {0x3C00, 0x3F800000u},                 // 1.0
      {0xC000, 0xC0000000u},                 // -2.0
      {0x0001, 0x33800000u},                 // 2^-24
      {0x7C00, 0x7F800000u},                 // +infinity
      {0xFC00, 0xFF800000u},                 // -infinity
      {0x7E00, 0xFFC00000u},                 // NaN
      {0x8000, 0x80000000u},                 // -0.0
      {0x3555, floatBits(0.333251953125f)},  // a normal value
  };
  for (const Case& c : cases) {
    const uint8_t bytes[] = {static_cast<uint8_t>(c.half >> 8), static_cast<uint8_t>(c.half)};
    BitReader reader(bytes, sizeof(bytes));
    EXPECT_EQ(floatBits(reader.readHalfFloat()), c.floatBits) << std::hex << c.half;
  }
}

TEST(LndsBitReader, AlignAndStrings) {
  const uint8_t data[] = {0xFF, 0x01, 0x80};
  BitReader reader(data, sizeof(data));
  reader.readBits(8);
  reader.alignTo(8);
  EXPECT_EQ(reader.bitPos(), 8u);
  reader.readBits(1);
  reader.alignTo(8);
  EXPECT_EQ(reader.bitPos(), 16u);

  BlobArena arena;
  ASSERT_TRUE(BlobArena::initBlock(&arena, 256, nullptr, nullptr));
  BitWriter w;
  w.str("lane").var(3).bits('a', 8).bits(0, 8).bits('b', 8);
  BitReader strings(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
  EXPECT_STREQ(strings.readString(&arena), "lane");
  // A NUL inside ends the copy; the announced bytes are still consumed.
  EXPECT_STREQ(strings.readString(&arena), "a");
  EXPECT_EQ(strings.bitPos(), w.bitCount());
  BlobArena::releaseChain(&arena);
}

TEST(LndsBlobArena, AllocationsRoundToWordsAndNeverTakeTheLastBytes) {
  BlobArena arena;
  ASSERT_TRUE(BlobArena::initBlock(&arena, 16, nullptr, nullptr));
  EXPECT_EQ(BlobArena::alloc(&arena, 0), nullptr);
  void* first = BlobArena::alloc(&arena, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(arena.used, 8);
  EXPECT_EQ(arena.free, 8);
  // 8 bytes would leave none free: the request moves to a new block.
  void* second = BlobArena::alloc(&arena, 5);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(arena.used, 8);
  ASSERT_NE(arena.next, nullptr);
  EXPECT_EQ(arena.next->capacity, 1024);
  EXPECT_EQ(arena.next->used, 8);
  BlobArena::releaseChain(&arena);
  EXPECT_EQ(arena.data, nullptr);
  EXPECT_EQ(arena.next, nullptr);
}

TEST(LndsBlobArena, NextBlockSizes) {
  struct Case {
    int64_t previous, n, expected;
  };
  const Case cases[] = {{1024, 100, 1024},          {1024, 1000, 2048},          {262144, 200000, 262144},
                        {1048576, 600000, 1048576}, {2097152, 3000000, 2097152}, {1024, 100000, 200704}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlobArena::nextBlockSize(c.previous, c.n), c.expected) << c.previous << "," << c.n;
  }
}

TEST(LndsBlobArena, StopsAtItsLimit) {
  BlobArena arena;
  ASSERT_TRUE(BlobArena::initBlock(&arena, kArenaMaxBytes - 1024, nullptr, nullptr));
  EXPECT_NE(BlobArena::alloc(&arena, kArenaMaxBytes - 2048), nullptr);
  // The chain is full: another block would pass the limit.
  EXPECT_EQ(BlobArena::alloc(&arena, 2048), nullptr);
  EXPECT_EQ(arena.next, nullptr);
  BlobArena::releaseChain(&arena);
  EXPECT_FALSE(BlobArena::initBlock(&arena, kArenaMaxBytes + 1, nullptr, nullptr));
  EXPECT_FALSE(BlobArena::initBlock(&arena, 0, nullptr, nullptr));
}

TEST(LndsBlobArena, ListSizesAreCheckedBeforeTheyReachTheArena) {
  BlobArena arena;
  ASSERT_TRUE(BlobArena::initBlock(&arena, 1024, nullptr, nullptr));
  uint64_t* ids = nullptr;
  // count x 8 beyond a 32-bit block size is invalid data, not a wrapped
  // small allocation.
  EXPECT_EQ(AllocList(&arena, uint64_t{1} << 61, &ids), kLndsDecodeInvalid);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(AllocList(&arena, uint64_t{0x40000000}, &ids), kLndsDecodeInvalid);
  EXPECT_EQ(AllocList(&arena, uint64_t{0x0FFFFFFF}, &ids), kLndsDecodeNoMemory);
  EXPECT_EQ(AllocList(&arena, 0, &ids), kLndsDecodeOk);
  EXPECT_EQ(ids, nullptr);
  BlobArena::releaseChain(&arena);
}

// Counts the pooled callbacks, so that blocks and headers both go back.
struct CountingPool {
  static int live;
  static void* allocate(size_t bytes) {
    ++live;
    return malloc(bytes);
  }
  static void release(void* memory, size_t) {
    --live;
    free(memory);
  }
};
int CountingPool::live = 0;

TEST(LndsBlobArena, PooledCallbacksServeBlocksAndHeaders) {
  CountingPool::live = 0;
  BlobArena* head = BlobArena::newHeader(CountingPool::allocate, CountingPool::release);
  ASSERT_NE(head, nullptr);
  ASSERT_TRUE(BlobArena::initBlock(head, 64, CountingPool::allocate, CountingPool::release));
  for (int i = 0; i < 5; ++i) ASSERT_NE(BlobArena::alloc(head, 600), nullptr);
  EXPECT_GT(CountingPool::live, 2);
  BlobArena::releaseChain(head);
  BlobArena::deleteHeader(head, CountingPool::allocate, CountingPool::release);
  EXPECT_EQ(CountingPool::live, 0);
}

TEST(LndsTileArenaSize, FirstBlockFromLengthAndMask) {
  struct Case {
    int64_t length;
    uint32_t mask;
    int64_t expected;
  };
  const Case cases[] = {{99, 7, 1024},        {100, 0, 2048},         {199, 7, 2048},        {200, 7, 10240},
                        {1023, 1, 10240},     {1024, 7, 7168},        {1024, 0, 5120},       {1024, 0xFFFFFFF8u, 5120},
                        {307200, 3, 1228800}, {2000000, 0, 12000256}, {2000000, 7, 12000256}};
  for (const Case& c : cases) {
    EXPECT_EQ(LndsTileInitialArenaSize(c.length, c.mask), c.expected) << c.length << "/" << c.mask;
  }
}

std::vector<uint8_t> bmdBlob(const BitWriter& w) { return w.blob(); }

TEST(LndsBmdIdBlob, DecodesEntriesIntoOneFreeableBuffer) {
  BitWriter w;
  w.var(2);
  w.bits(0x1234, 32).var(3).bits(1, 64).bits(0xFFFFFFFFFFFFFFFFull, 64).bits(0x8000000000000001ull, 64);
  w.bits(0x55, 32).var(0);
  const std::vector<uint8_t> blob = bmdBlob(w);
  BmdIdTileRecord* record = nullptr;
  ASSERT_EQ(DecodeBlobWithRetry(blob.data(), static_cast<uint32_t>(blob.size()), &record), kLndsDecodeOk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->reserved, 0);
  ASSERT_EQ(record->entryCount, 2u);
  EXPECT_EQ(record->entries[0].key, 0x1234u);
  ASSERT_EQ(record->entries[0].idCount, 3);
  EXPECT_EQ(record->entries[0].ids[1], 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(record->entries[0].ids[2], 0x8000000000000001ull);
  EXPECT_EQ(record->entries[1].key, 0x55u);
  EXPECT_EQ(record->entries[1].idCount, 0);
  EXPECT_EQ(record->entries[1].ids, nullptr);
  EXPECT_GT(record->arenaUsed, 0);
  free(record);
}

TEST(LndsBmdIdBlob, EmptyAndMissingInput) {
  BmdIdTileRecord* record = nullptr;
  EXPECT_EQ(DecodeBlobWithRetry(nullptr, 10, &record), kLndsDecodeOk);
  const uint8_t one = 0;
  EXPECT_EQ(DecodeBlobWithRetry(&one, 0, &record), kLndsDecodeOk);
  EXPECT_EQ(record, nullptr);
  // 8 prefix bytes and 0x00: an empty record after as many doublings of the
  // 18-byte buffer as the root needs.
  const std::vector<uint8_t> blob = {1, 2, 3, 4, 5, 6, 7, 8, 0};
  ASSERT_EQ(DecodeBlobWithRetry(blob.data(), static_cast<uint32_t>(blob.size()), &record), kLndsDecodeOk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->entryCount, 0u);
  EXPECT_EQ(record->entries, nullptr);
  free(record);
}

// Every length is held to its blob: a blob cut anywhere inside its fields,
// or one whose counts claim more than its bytes hold, is refused whole and
// hands out nothing (a truncated blob never decodes into zero-filled ids).
TEST(LndsBmdIdBlob, TruncatedBlobsAndCountsBeyondTheirBytesAreRefused) {
  BitWriter w;
  w.var(2);
  w.bits(0x1234, 32).var(2).bits(7, 64).bits(8, 64);
  w.bits(0x55, 32).var(1).bits(9, 64);
  const std::vector<uint8_t> whole = bmdBlob(w);
  BmdIdTileRecord* record = nullptr;
  ASSERT_EQ(DecodeBlobWithRetry(whole.data(), static_cast<uint32_t>(whole.size()), &record), kLndsDecodeOk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->entries[1].ids[0], 9u);
  free(record);
  // Every shorter length: the prefix alone or part of it, the count, a key,
  // an id count, the last id.
  for (size_t length = 1; length < whole.size(); ++length) {
    record = nullptr;
    EXPECT_EQ(DecodeBlobWithRetry(whole.data(), static_cast<uint32_t>(length), &record), kLndsDecodeInvalid)
        << length << " of " << whole.size() << " bytes";
    EXPECT_EQ(record, nullptr) << length;
  }

  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
  };
  BitWriter entries;
  entries.var(1u << 20);
  BitWriter ids;
  ids.var(1).bits(1, 32).var(1000).bits(5, 64);
  BitWriter unterminated;
  unterminated.bits(0xFF, 8);
  const Case cases[] = {
      {"a million entries in a few bytes", entries.blob()},
      {"a thousand ids in one", ids.blob()},
      {"a count whose continuation bytes are missing", unterminated.blob()},
  };
  for (const Case& c : cases) {
    record = nullptr;
    EXPECT_EQ(DecodeBlobWithRetry(c.blob.data(), static_cast<uint32_t>(c.blob.size()), &record), kLndsDecodeInvalid)
        << c.what;
    EXPECT_EQ(record, nullptr) << c.what;
  }
}

TEST(LndsBmdIdBlob, RecordsLargerThanTheBlobAreRetriedAndHopelessOnesFail) {
  // 40 entries with no ids: 640 bytes of entries from a ~200-byte blob.
  BitWriter fits;
  fits.var(40);
  for (uint32_t i = 0; i < 40; ++i) fits.bits(i, 32).var(0);
  std::vector<uint8_t> blob = fits.blob();
  BmdIdTileRecord* record = nullptr;
  ASSERT_EQ(DecodeBlobWithRetry(blob.data(), static_cast<uint32_t>(blob.size()), &record), kLndsDecodeOk);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->entries[39].key, 39u);
  free(record);

  // Four billion entries claimed by a few bytes: refused before anything
  // is allocated for them, and nothing is handed out.
  BitWriter hopeless;
  hopeless.var(0xFFFFFFFFull);
  blob = hopeless.blob();
  record = nullptr;
  EXPECT_EQ(DecodeBlobWithRetry(blob.data(), static_cast<uint32_t>(blob.size()), &record), kLndsDecodeInvalid);
  EXPECT_EQ(record, nullptr);
}

}  // namespace
}  // namespace lnds
}  // namespace veld
