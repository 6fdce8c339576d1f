// The packed lane-level blob: round trips of arrays with their version,
// tile id, item types and bytes; the fixed layout; and damaged blobs, which
// are refused without reading past their end.
#include "map_data/provider/lnds_mapping_blob_holder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/provider/data_manager.h"
#include "map_data/tile/tile_data.h"
#include "qtk/clock.h"

namespace {

using veld::TileDataBuffer;
using veld::TileDataSet;
using veld::lnds::kLndsBlobBadInput;
using veld::lnds::kLndsBlobOk;
using veld::lnds::LndsMappingBlobHolder;

// Gives the array its own heap copy of the bytes. A failed assertion in here leaves only this
// helper, and the calling test runs on.
void setPart(TileDataSet& tile, uint32_t index, const std::string& bytes, int32_t type = 1) {
  void* copy = malloc(bytes.size());
  memcpy(copy, bytes.data(), bytes.size());
  ASSERT_TRUE(tile.getTileData(index)->setData(copy, static_cast<int32_t>(bytes.size())));
  tile.getTileData(index)->setDataType(type);
}

// Answers an empty string both for a missing item and for one without data, so it cannot tell the
// two apart.
std::string partOf(TileDataSet& tile, uint32_t index) {
  veld::TileData* part = tile.getTileData(index);
  if (part == nullptr || part->getData() == nullptr) return std::string();
  return std::string(static_cast<const char*>(part->getData()), static_cast<size_t>(part->getSize()));
}

// Moves the result into a vector of exactly its size and frees the original, so a read past the
// end leaves the vector's contents and a memory checker can see it.
std::vector<uint8_t> packed(LndsMappingBlobHolder& holder, TileDataSet& tile, const std::string& version) {
  TileDataBuffer out;
  EXPECT_EQ(kLndsBlobOk, holder.pack(tile, version, out));
  std::vector<uint8_t> bytes(out.data, out.data + out.size);
  free(out.data);
  return bytes;
}

// Borrows the vector's memory: the vector must outlive the buffer and must not grow while it is in
// use.
TileDataBuffer bufferOf(std::vector<uint8_t>& bytes) {
  TileDataBuffer in;
  in.data = bytes.data();
  in.size = static_cast<int32_t>(bytes.size());
  return in;
}

// Reads a 32-bit word with the low byte first, whatever the byte order of the host: 44 33 22 11 in
// hex gives 0x11223344.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
         (uint32_t{bytes[at + 3]} << 24);
}

// The reverse of wordAt; it overwrites four bytes in place and so keeps the blob's length.
void putWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(LndsMappingBlobHolderTest, PacksAndUnpacksTheVersionTheTileIdAndEveryItem) {
  veld::DataManagerImp provider;
  LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider);
  TileDataSet tile(3);
  // A negative id checks that the sign survives the stored 32-bit word.
  tile.setTileId(-7);
  setPart(tile, 0, "first", 21);
  setPart(tile, 2, std::string("a\0b", 3), 0x1FFFF);  // item 1 stays empty; types keep 16 bits
  // Taken before packing, so the stamp in the blob can be equal or later but not earlier.
  const uint32_t before = static_cast<uint32_t>(qtk::WallClockMicros() / 1000000);
  std::vector<uint8_t> blob = packed(holder, tile, "city/42");
  // Five fixed words, the 7 version characters, 8 bytes for each of three entries, then the
  // payloads of 5 and 3 bytes: 59 in all. The empty item costs its entry and no payload.
  EXPECT_EQ(blob.size(), 20u + 7 + 3 * 8 + 5 + 3);
  EXPECT_EQ(wordAt(blob, 0), 1u);
  EXPECT_GE(wordAt(blob, 4), before);

  TileDataBuffer in = bufferOf(blob);
  std::string version;
  uint32_t stamp = 0;
  TileDataSet* back = nullptr;
  ASSERT_EQ(kLndsBlobOk, holder.unpackCopy(in, version, stamp, back));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(version, "city/42");
  EXPECT_EQ(stamp, wordAt(blob, 4));
  EXPECT_EQ(back->tileId(), -7);
  EXPECT_EQ(back->readState(), veld::kTileDataFlagValid);
  EXPECT_EQ(back->flag(), 1);
  ASSERT_EQ(back->getCount(), 3);
  EXPECT_EQ(partOf(*back, 0), "first");
  EXPECT_EQ(back->getTileData(0)->dataType(), 21);
  EXPECT_EQ(partOf(*back, 1), "");
  EXPECT_EQ(partOf(*back, 2), std::string("a\0b", 3));
  EXPECT_EQ(back->getTileData(2)->dataType(), 0xFFFF);
  // Copies end in a NUL byte beyond their length.
  EXPECT_EQ(static_cast<const char*>(back->getTileData(0)->getData())[5], '\0');
  // Each unpack makes a new array, so this one has to be released before the pointer is used
  // again.
  provider.releaseLndsTile(back);

  // By reference: the items point into the blob.
  ASSERT_EQ(kLndsBlobOk, holder.unpackRef(in, version, back));
  // The payloads close the blob, 5 + 3 bytes, so the first item starts 8 before the end, at offset
  // 51.
  EXPECT_EQ(static_cast<const uint8_t*>(back->getTileData(0)->getData()), blob.data() + blob.size() - 8);
  EXPECT_EQ(partOf(*back, 2), std::string("a\0b", 3));
  // The bytes belong to the vector here, so this release must leave them alone.
  provider.releaseLndsTile(back);
  EXPECT_EQ(partOf(tile, 0), "first");
}

TEST(LndsMappingBlobHolderTest, FixedLayoutOfEmptyArraysAndHeaders) {
  veld::DataManagerImp provider;
  LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider);
  // 0 items and an empty version: 1, time stamp, 0, 0, tile id.
  TileDataSet empty(0);
  empty.setTileId(0x12345678);
  std::vector<uint8_t> blob = packed(holder, empty, "");
  // Just the five fixed words: there are no version characters, entries or payloads to add.
  ASSERT_EQ(blob.size(), 20u);
  EXPECT_EQ(wordAt(blob, 0), 1u);
  EXPECT_EQ(wordAt(blob, 8), 0u);
  EXPECT_EQ(wordAt(blob, 12), 0u);
  EXPECT_EQ(wordAt(blob, 16), 0x12345678u);

  // A version length of 0 leaves the caller's text; no items give state 1.
  TileDataBuffer in = bufferOf(blob);
  std::string version = "kept";
  uint32_t stamp = 0;
  TileDataSet* back = nullptr;
  ASSERT_EQ(kLndsBlobOk, holder.unpackCopy(in, version, stamp, back));
  EXPECT_EQ(version, "kept");
  EXPECT_EQ(back->getCount(), 0);
  // An array without items is marked invalid although the unpacking itself succeeds.
  EXPECT_EQ(back->readState(), veld::kTileDataFlagInvalid);
  EXPECT_EQ(back->tileId(), 0x12345678);
  provider.releaseLndsTile(back);

  // Two header words: the second is skipped, the time stamp is the first.
  std::vector<uint8_t> twoWords = {2, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 9, 9, 9, 9, 1, 0, 0, 0,   'v', 1,
                                   0, 0, 0, 5, 0,    0,    0,    7,    0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
  in = bufferOf(twoWords);
  // With two header words the version length moves from offset 8 to 12, and all that follows moves
  // with it. Reading at the fixed offset would take the four 9 bytes for a length and refuse the
  // blob.
  ASSERT_EQ(kLndsBlobOk, holder.unpackCopy(in, version, stamp, back));
  EXPECT_EQ(stamp, 0x11223344u);
  EXPECT_EQ(version, "v");
  EXPECT_EQ(back->tileId(), 5);
  EXPECT_EQ(partOf(*back, 0), "hi");
  EXPECT_EQ(back->getTileData(0)->dataType(), 7);
  provider.releaseLndsTile(back);

  struct StampCase {
    std::vector<uint8_t> bytes;
    int32_t result;
    uint32_t stamp;
  };
  // The stamp can be read from the first 8 bytes alone, so the third case passes although it is no
  // complete blob. With 5 bytes the stamp is cut off, and the output stays 0.
  const StampCase stamps[] = {{{}, kLndsBlobBadInput, 0},
                              {{1, 0, 0, 0, 9}, kLndsBlobBadInput, 0},
                              {{1, 0, 0, 0, 4, 3, 2, 1}, kLndsBlobOk, 0x01020304u}};
  for (const StampCase& c : stamps) {
    std::vector<uint8_t> bytes = c.bytes;
    TileDataBuffer b = bufferOf(bytes);
    if (bytes.empty()) b.data = nullptr;
    uint32_t read = 0;
    EXPECT_EQ(LndsMappingBlobHolder::readTimeStamp(b, read), c.result);
    EXPECT_EQ(read, c.stamp);
  }
}

// Every damaged blob is refused without reading past its end and without an
// array to release.
// The single-item locator finds the one item's bytes where the unpackers
// would take them, and only for a blob of exactly one item.
TEST(LndsMappingBlobHolderTest, TheSingleItemLocatorFindsTheOnlyItemsBytes) {
  veld::DataManagerImp provider;
  LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider);
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    const char* version;
    uint32_t count;
    const char* item;  // null: no span
  };
  // Any item count is accepted as a valid blob; the span is filled in only for exactly one item.
  // An empty single item still has a position, with length 0.
  const Case cases[] = {
      {"one item", {"traffic"}, "17", 1, "traffic"},
      {"one empty item", {""}, "17", 1, ""},
      {"two items", {"abc", "defg"}, "3", 2, nullptr},
      {"no item", {}, "", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileDataSet tile(static_cast<int32_t>(c.parts.size()));
    for (size_t i = 0; i < c.parts.size(); ++i) {
      if (!c.parts[i].empty()) setPart(tile, static_cast<uint32_t>(i), c.parts[i]);
    }
    std::vector<uint8_t> blob = packed(holder, tile, c.version);
    TileDataBuffer in = bufferOf(blob);
    std::string version = "before";
    // The odd starting values show that count, position and length are written even when there is
    // no span, where the latter two must become 0.
    uint32_t count = 99;
    uint32_t at = 99;
    uint32_t length = 99;
    ASSERT_EQ(kLndsBlobOk, LndsMappingBlobHolder::locateSingleItem(in, version, count, at, length));
    EXPECT_EQ(count, c.count);
    // A stored version of length 0 leaves the caller's text as it was, which is the "no item"
    // case.
    EXPECT_EQ(version, *c.version != 0 ? c.version : "before");
    if (c.item == nullptr) {
      EXPECT_EQ(at, 0u);
      EXPECT_EQ(length, 0u);
      continue;
    }
    // Checked before the bytes are read, and widened first so that the sum cannot wrap at 32 bits.
    ASSERT_LE(size_t{at} + length, blob.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data()) + at, length), c.item);
    // The unpacker's item is the same bytes.
    TileDataSet* back = nullptr;
    std::string unpackedVersion;
    ASSERT_EQ(kLndsBlobOk, holder.unpackRef(in, unpackedVersion, back));
    ASSERT_NE(back, nullptr);
    // An empty item has no bytes to point at, so the addresses are compared only for a positive
    // length.
    if (length > 0) EXPECT_EQ(back->getTileData(0)->getData(), blob.data() + at);
    provider.releaseLndsTile(back);
  }
}

TEST(LndsMappingBlobHolderTest, RefusesDamagedBlobs) {
  veld::DataManagerImp provider;
  LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider);
  TileDataSet tile(2);
  setPart(tile, 0, "abc");
  setPart(tile, 1, "defg");
  const std::vector<uint8_t> good = packed(holder, tile, "k");
  // Layout: header count, time stamp, version length, version, item count,
  // tile id, entries {type, 0, length}, payloads.
  const size_t versionLengthAt = 8;
  // Two header words and the length word make 12, plus the one character of "k": the item count is
  // at 13.
  const size_t countAt = 12 + 1;
  // Past the count and the tile id (8) and the entry's type and zero (4), which puts the first
  // item's length at 25.
  const size_t firstLengthAt = countAt + 8 + 4;

  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // The blob has 44 bytes. The cuts at 3, 8, 15, 27 and 43 end inside the first word, right after
  // the time stamp, inside the item count, inside the first item length, and one byte before the
  // end of the payloads.
  for (size_t cut : {size_t{3}, size_t{8}, countAt + 2, firstLengthAt + 2, good.size() - 1}) {
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  std::vector<uint8_t> noHeader = good;
  putWord(noHeader, 0, 0);
  cases.push_back({"no header words", noHeader});
  std::vector<uint8_t> manyHeaders = good;
  // Four times this count does not fit in 32 bits, so a size computed in that width would wrap and
  // could pass a bounds check.
  putWord(manyHeaders, 0, 0xFFFFFFFFu);
  cases.push_back({"header words past the end", manyHeaders});
  std::vector<uint8_t> hugeVersion = good;
  putWord(hugeVersion, versionLengthAt, 0xFFFFFFFFu);
  cases.push_back({"version length past the end", hugeVersion});
  std::vector<uint8_t> hugeCount = good;
  putWord(hugeCount, countAt, 0xFFFFFFFFu);
  cases.push_back({"count past the end", hugeCount});
  std::vector<uint8_t> oneMore = good;
  // The third entry would have to come from the payloads, which hold 7 bytes where an entry needs
  // 8.
  putWord(oneMore, countAt, 3);
  cases.push_back({"count one above the entries", oneMore});
  std::vector<uint8_t> hugePart = good;
  putWord(hugePart, firstLengthAt, 0xFFFFFFFFu);
  cases.push_back({"item length past the end", hugePart});
  std::vector<uint8_t> longPart = good;
  // Each length fits on its own, but 4 + 4 asks for 8 bytes and only 7 are there, so the sum has
  // to be checked.
  putWord(longPart, firstLengthAt, 4);
  cases.push_back({"item lengths past the end together", longPart});
  std::vector<uint8_t> trailing = good;
  // The payloads must end exactly where the blob does; one spare byte is enough for a refusal.
  trailing.push_back(0);
  cases.push_back({"trailing bytes", trailing});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileDataBuffer in = bufferOf(c.blob);
    if (c.blob.empty()) in.data = nullptr;
    std::string version = "unchanged";
    uint32_t stamp = 0;
    // Any non-null address will do here; it is compared and not followed.
    TileDataSet* back = reinterpret_cast<TileDataSet*>(&version);  // must be cleared
    EXPECT_EQ(kLndsBlobBadInput, holder.unpackCopy(in, version, stamp, back));
    EXPECT_EQ(back, nullptr);
    back = reinterpret_cast<TileDataSet*>(&version);
    EXPECT_EQ(kLndsBlobBadInput, holder.unpackRef(in, version, back));
    EXPECT_EQ(back, nullptr);
    uint32_t count = 0;
    uint32_t at = 0;
    uint32_t length = 0;
    EXPECT_EQ(kLndsBlobBadInput, LndsMappingBlobHolder::locateSingleItem(in, version, count, at, length));
    // Holds after all three calls, also for blobs whose version text is readable and whose damage
    // comes later, so the version may be handed out only once the whole blob has been checked.
    EXPECT_EQ(version, "unchanged");
  }

  // Without a provider nothing can be made.
  LndsMappingBlobHolder alone;
  // An undamaged blob, so the refusal can come only from the missing provider.
  std::vector<uint8_t> blob = good;
  TileDataBuffer in = bufferOf(blob);
  std::string version;
  uint32_t stamp = 0;
  TileDataSet* back = nullptr;
  EXPECT_EQ(kLndsBlobBadInput, alone.unpackCopy(in, version, stamp, back));
  EXPECT_EQ(back, nullptr);
}

}  // namespace
