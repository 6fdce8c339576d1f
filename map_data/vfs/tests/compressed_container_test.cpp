/*
 * Checks the container that packs database pages into records of varying size, working on bytes in
 * memory, and the encoding of its header and page map entries. The fixture writes whole pages by
 * number, then drops the container object and loads a new one from the same bytes, so a test can
 * tell what survived in the stored form. Tests that write several pages start with page 1, whose
 * header names the page size. The header tests leave the fixture aside and load hand-built byte
 * images or encode single entries.
 */
#include "map_data/vfs/compressed_container.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <map>
#include <random>
#include <vector>

#include "map_data/vfs/store_header.h"
#include "map_data/vfs/vfs_constants.h"

namespace fsdata {
namespace {

constexpr uint32_t kPage = 1024;

// Page 1 as the header layer hands it down: our header naming the page size
// and `pages` pages.
std::vector<uint8_t> firstPage(uint32_t pages, uint8_t fill = 0) {
  std::vector<uint8_t> page(kPage, fill);
  uint8_t standard[kStoreHeaderSize] = {};
  // The 16 bytes copied include the literal's terminating zero, which is part of SQLite's magic
  // string.
  memcpy(standard, "SQLite format 3", 16);
  // SQLite's header fields are big-endian: 1024 >> 8 puts 4 in byte 16, and byte 17 stays 0. Bytes
  // 18 and 19 select the rollback-journal format; bytes 21 to 23 are the payload fractions, which
  // SQLite requires to be 64, 32 and 32.
  standard[16] = kPage >> 8;
  standard[18] = standard[19] = 1;
  standard[21] = 64;
  standard[22] = standard[23] = 32;
  standard[28] = static_cast<uint8_t>(pages >> 24);
  standard[29] = static_cast<uint8_t>(pages >> 16);
  standard[30] = static_cast<uint8_t>(pages >> 8);
  standard[31] = static_cast<uint8_t>(pages);
  standardHeaderToStore(standard, page.data());
  return page;
}

// A page whose bsr record has `kept` bytes besides its length prefix.
std::vector<uint8_t> pageKeeping(size_t kept, uint8_t value) {
  std::vector<uint8_t> page(kPage, 0);
  // The `| 1` keeps a kept byte from being zero even when the sum wraps at 256, so the zero run
  // starts exactly at `kept`. `kept` may not exceed kPage, because nothing here checks the index.
  for (size_t i = 0; i < kept; ++i) page[i] = static_cast<uint8_t>(value + i + 1) | 1;
  return page;
}

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { open("bsr"); }

  void open(const char* module) {
    ASSERT_EQ(0, CompressionContext::open(findCompressionModule(module), -1, nullptr, &codec_));
    // The container gets plain pointers to io_ and codec_, so both must outlive it.
    container_.reset(new CompressedContainer(&io_, codec_.get(), module));
    ASSERT_EQ(SQLITE_OK, container_->load());
  }

  int writePage(uint32_t page, const std::vector<uint8_t>& data) {
    // Page numbers start at 1. The cast comes before the multiplication so that the offset is
    // computed in 64 bits.
    return container_->write(uint64_t(page - 1) * kPage, data.data(), data.size());
  }
  std::vector<uint8_t> readPage(uint32_t page) {
    // The buffer starts as 0xEE so that a zero page passes only if read() really writes the zeros.
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    std::vector<uint8_t> out(kPage, 0xEE);
    EXPECT_EQ(SQLITE_OK, container_->read(uint64_t(page - 1) * kPage, out.data(), out.size()));
    return out;
  }
  // Commits and reads the container again from its bytes.
  void reload() {
    // prepareCommit() has to run before the old object goes, since the new one knows nothing but
    // the bytes in io_. The module is fixed to "bsr", matching SetUp.
    ASSERT_EQ(SQLITE_OK, container_->prepareCommit());
    container_.reset(new CompressedContainer(&io_, codec_.get(), "bsr"));
    ASSERT_EQ(SQLITE_OK, container_->load());
  }
  void expectConsistent() {
    std::string why;
    EXPECT_EQ(SQLITE_OK, container_->check(&why)) << why;
  }

  // Declaration order matters: members are destroyed in reverse, so container_ goes before the
  // codec and the io it points to.
  MemoryContainerIo io_;
  std::unique_ptr<CompressionContext> codec_;
  std::unique_ptr<CompressedContainer> container_;
};

TEST_F(ContainerTest, ZeroPageLeavesNoRecordAndSmallRecordTakesMinimumSlot) {
  ASSERT_EQ(SQLITE_OK, writePage(1, firstPage(3, 7)));
  ASSERT_EQ(SQLITE_OK, writePage(2, std::vector<uint8_t>(kPage, 0)));
  uint64_t padding = container_->stats().paddingBytes;
  ASSERT_EQ(SQLITE_OK, writePage(3, pageKeeping(8, 1)));  // 2 + 8 = 10 bytes
  // The 10-byte record sits in a 37-byte slot, so 37 - 10 = 27 bytes of padding are added. The
  // earlier figure was taken after page 2, which keeps page 1's own padding out of the difference.
  EXPECT_EQ(padding + 27, container_->stats().paddingBytes);
  uint64_t offset = 0;
  uint32_t slot = 0;
  ASSERT_EQ(SQLITE_OK, container_->recordOf(2, &offset, &slot));
  // Offset 0 in the page map stands for a page without a record; reading such a page gives zeros.
  EXPECT_EQ(0u, offset);
  EXPECT_EQ(std::vector<uint8_t>(kPage, 0), readPage(2));
  ASSERT_EQ(SQLITE_OK, container_->recordOf(3, &offset, &slot));
  EXPECT_NE(0u, offset);
  EXPECT_EQ(37u, slot);
  EXPECT_EQ(pageKeeping(8, 1), readPage(3));
  reload();
  EXPECT_EQ(pageKeeping(8, 1), readPage(3));
  EXPECT_EQ(firstPage(3, 7), readPage(1));
  expectConsistent();
  // The header names the module and starts the record area at 456.
  const std::vector<uint8_t>& bytes = io_.bytes();
  // Seven bytes are compared so that the zero ending the module name counts too.
  EXPECT_EQ(0, memcmp(bytes.data(), "JQ-bsr\0", 7));
  EXPECT_EQ(456u, container_->header().recordStart);
  // A read beyond the database is short and zero-filled.
  std::vector<uint8_t> beyond(16, 0xEE);
  // The database has 3 pages, so offset 3 * 1024 = 3072 is the first byte past its end.
  EXPECT_EQ(SQLITE_IOERR_SHORT_READ, container_->read(3 * kPage, beyond.data(), beyond.size()));
  EXPECT_EQ(std::vector<uint8_t>(16, 0), beyond);
}

TEST_F(ContainerTest, ThirtyThirdPageGrowsTheMapAndMovesTheFirstRecord) {
  ASSERT_EQ(SQLITE_OK, writePage(1, firstPage(33, 9)));
  // Records run from 2 + 52 = 54 to 2 + 82 = 84 bytes, and these 32 pages still fit the first map.
  for (uint32_t p = 2; p <= 32; ++p) ASSERT_EQ(SQLITE_OK, writePage(p, pageKeeping(50 + p, uint8_t(p))));
  uint64_t before = 0;
  uint32_t slot = 0;
  ASSERT_EQ(SQLITE_OK, container_->recordOf(1, &before, &slot));
  EXPECT_EQ(456u, before);
  ASSERT_EQ(SQLITE_OK, writePage(33, pageKeeping(20, 33)));
  // One more 8-byte map entry pushes the start of the record area from 456 to at least 464, so the
  // record at 456 has to make way.
  EXPECT_GE(container_->header().recordStart, 464u);
  uint64_t after = 0;
  ASSERT_EQ(SQLITE_OK, container_->recordOf(1, &after, &slot));
  EXPECT_GT(after, before);
  reload();
  EXPECT_EQ(firstPage(33, 9), readPage(1));
  for (uint32_t p = 2; p <= 32; ++p) EXPECT_EQ(pageKeeping(50 + p, uint8_t(p)), readPage(p));
  EXPECT_EQ(pageKeeping(20, 33), readPage(33));
  expectConsistent();
}

TEST_F(ContainerTest, FreeSlotsAreReusedAndTheIndexSurvivesReopening) {
  // Many pages of many sizes, then half of them rewritten smaller: a free
  // index far beyond one node.
  const uint32_t pages = 400;
  // The fixed seed gives the same sizes on every run, which the free slot counts below depend on.
  std::mt19937 rng(5);
  std::map<uint32_t, std::vector<uint8_t>> model;
  model[1] = firstPage(pages, 1);
  ASSERT_EQ(SQLITE_OK, writePage(1, model[1]));
  for (uint32_t p = 2; p <= pages; ++p) {
    // Records of 42 to 341 bytes including the prefix.
    model[p] = pageKeeping(40 + rng() % 300, uint8_t(p));
    ASSERT_EQ(SQLITE_OK, writePage(p, model[p]));
  }
  reload();
  for (uint32_t p = 2; p <= pages; p += 2) {
    // Records of 37 to 41 bytes, each smaller than any written before (at least 42), so every
    // rewrite of an even page leaves space over.
    model[p] = pageKeeping(35 + rng() % 5, uint8_t(p * 3));
    ASSERT_EQ(SQLITE_OK, writePage(p, model[p]));
  }
  // From 100 free slots on, near fits are reused: the count stays about there,
  // well beyond what one index node holds.
  size_t freeBefore = container_->freeSlots().size();
  EXPECT_GE(freeBefore, 90u);
  reload();
  // The index is loaded explicitly before the slots are counted, so the count comes from the
  // stored index and not from the object that built it.
  ASSERT_EQ(SQLITE_OK, container_->loadFreeIndex());
  EXPECT_EQ(freeBefore, container_->freeSlots().size());
  uint64_t root = container_->header().freeRoot;
  ASSERT_NE(0u, root);
  // Bytes 6 and 7 of the root node form a big-endian number; a value above 1 shows that the index
  // has grown past a single node.
  EXPECT_GT((io_.bytes()[root + 6] << 8) | io_.bytes()[root + 7], 1) << "the index has inner nodes";
  expectConsistent();
  // A record of exactly a free slot's size takes that slot, not the end.
  auto slot = *container_->freeSlots().begin();
  uint64_t end = container_->header().recordEnd;
  // The slot's size less the 2-byte length prefix, so the record fills it exactly: a 50-byte slot
  // would take 48 kept bytes.
  model[3] = pageKeeping(slot.first - 2, 77);
  ASSERT_EQ(SQLITE_OK, writePage(3, model[3]));
  // An unchanged end proves that nothing was appended.
  EXPECT_EQ(end, container_->header().recordEnd);
  reload();
  for (const auto& m : model) EXPECT_EQ(m.second, readPage(m.first)) << m.first;
  expectConsistent();

  // Compaction: no free slot left, the records follow each other.
  ContainerStats before = container_->stats();
  ASSERT_EQ(SQLITE_OK, container_->compact());
  reload();
  ContainerStats after = container_->stats();
  EXPECT_EQ(0u, after.freeSlots);
  EXPECT_LT(after.recordEnd, before.recordEnd);
  // The bytes stop where the last record ends, so compaction also has to shorten the file and not
  // just move records.
  EXPECT_EQ(after.recordEnd, io_.bytes().size());
  for (const auto& m : model) EXPECT_EQ(m.second, readPage(m.first)) << m.first;
  expectConsistent();
}

TEST_F(ContainerTest, TruncateFreesPagesAndRefusesPartialPages) {
  ASSERT_EQ(SQLITE_OK, writePage(1, firstPage(4, 1)));
  for (uint32_t p = 2; p <= 4; ++p) ASSERT_EQ(SQLITE_OK, writePage(p, pageKeeping(100, uint8_t(p))));
  // 2049 bytes is one past two pages; the refusal must leave the container usable for the aligned
  // truncate that follows.
  EXPECT_EQ(vfsk::kErrTruncateUnaligned, container_->truncate(kPage * 2 + 1));
  ASSERT_EQ(SQLITE_OK, container_->truncate(kPage * 2));
  EXPECT_EQ(uint64_t(kPage) * 2, container_->databaseSize());
  // The records of pages 3 and 4 become two separate free slots.
  EXPECT_EQ(2u, container_->freeSlots().size());
  reload();
  expectConsistent();
}

TEST_F(ContainerTest, PageOneMustNameItsOwnPageSize) {
  std::vector<uint8_t> page = firstPage(1);
  std::vector<uint8_t> doubled(kPage * 2, 0);
  // The header still names 1024 while the write is 2048 bytes long, and the container must not
  // take the page size from the length of the write.
  memcpy(doubled.data(), page.data(), kStoreHeaderSize);
  EXPECT_EQ(vfsk::kErrPageSizeMismatch, container_->write(0, doubled.data(), doubled.size()));
}

TEST(ContainerHeaderTest, VersionsAndBrokenHeadersAreRefused) {
  auto make = [](uint32_t version, uint64_t recordStart, uint64_t recordEnd, uint32_t pageSize, uint64_t dbSize) {
    ContainerHeader h;
    h.module = "zstd";
    h.version = version;
    h.recordStart = recordStart;
    h.recordEnd = recordEnd;
    h.pageSize = pageSize;
    h.dbSize = dbSize;
    // The file reaches the record area's end (when that is small).
    std::vector<uint8_t> b(std::max<uint64_t>(vfsk::kContainerHeaderSize, recordEnd < 65536 ? recordEnd : 0));
    encodeContainerHeader(h, b.data());
    return b;
  };
  std::vector<uint8_t> shortFile = make(1, 456, 4000, 1024, 0);
  shortFile.resize(1000);
  // Cut inside the 192-byte header: the fields that a cut loses read as
  // zeros, which would otherwise make a new, empty container.
  std::vector<uint8_t> cutInHeader = make(1, 456, 4000, 1024, 4096);
  cutInHeader.resize(100);
  // This grows the 100-byte cut, so resize() appends 91 zeros: the image is one byte short of the
  // header, with zeros where the lost fields were.
  std::vector<uint8_t> cutBeforeTheMap = cutInHeader;
  cutBeforeTheMap.resize(191);
  std::vector<uint8_t> zerosShort(150, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
  };
  // The map starts behind the 192-byte header, so 40 pages need 192 + 40 * 8 = 512 bytes, more
  // than the 456 where the records start. A file of 0 bytes makes a new container, but 150 zero
  // bytes do not.
  const Case cases[] = {
      {"version 1", make(1, 456, 456, 0, 0), SQLITE_OK},
      {"version 0 reads as 1", make(0, 456, 456, 0, 0), SQLITE_OK},
      {"new: end 0", make(1, 0, 0, 0, 0), SQLITE_OK},
      {"version 3", make(3, 456, 456, 0, 0), SQLITE_CANTOPEN},
      {"container log", make(2, 456, 456, 0, 0), SQLITE_OK},
      {"page size 1000", make(1, 456, 456, 1000, 1000), vfsk::kErrCorrupt},
      {"pages beyond the map", make(1, 456, 456, 1024, 1024 * 40), vfsk::kErrCorrupt},
      {"start after end", make(1, 900, 456, 1024, 0), vfsk::kErrCorrupt},
      {"start inside the header", make(1, 100, 456, 1024, 0), vfsk::kErrCorrupt},
      {"end beyond 40 bits", make(1, 456, uint64_t(1) << 41, 1024, 0), vfsk::kErrCorrupt},
      {"not a container", std::vector<uint8_t>(200, 'x'), vfsk::kErrCorrupt},
      {"record area beyond the file", shortFile, vfsk::kErrCorrupt},
      {"cut inside the header", cutInHeader, vfsk::kErrCorrupt},
      {"cut just before the map", cutBeforeTheMap, vfsk::kErrCorrupt},
      {"zeros shorter than the header", zerosShort, vfsk::kErrCorrupt},
      {"empty file: new", {}, SQLITE_OK},
  };
  std::unique_ptr<CompressionContext> codec;
  ASSERT_EQ(0, CompressionContext::open(findCompressionModule("zstd"), -1, nullptr, &codec));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryContainerIo io(c.bytes);
    CompressedContainer container(&io, codec.get(), "zstd");
    EXPECT_EQ(c.rc, container.load());
  }
}

TEST(ContainerHeaderTest, PageMapEntryPacksFortyBitOffsetAndSeventeenBitLength) {
  // The largest value of each field: 40 + 17 + 7 bits fill the 8 bytes exactly, so a field
  // spilling into its neighbour would show here.
  PageMapEntry e{0xFFFFFFFFFFull, 131071, 127};
  uint8_t b[8];
  encodePageMapEntry(e, b);
  PageMapEntry back = decodePageMapEntry(b);
  EXPECT_EQ(e.offset, back.offset);
  EXPECT_EQ(e.length, back.length);
  EXPECT_EQ(e.padding, back.padding);
  PageMapEntry small{456, 10, 27};
  encodePageMapEntry(small, b);
  // 456 is 0x01C8 in the five offset bytes. The last three hold 10 << 7 | 27 = 1307 = 0x00051B,
  // that is 0, 5, 27.
  const uint8_t expected[8] = {0, 0, 0, 0x01, 0xC8, 0, 5, 27};
  EXPECT_EQ(0, memcmp(expected, b, 8));
}

}  // namespace
}  // namespace fsdata
