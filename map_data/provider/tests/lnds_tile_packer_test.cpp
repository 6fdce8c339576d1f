/*
 * Round-trips tiles through the packer and feeds it blobs broken at chosen offsets. The helpers
 * fill a tile's parts, read them back as strings and turn the packed buffer into a vector, which
 * the tests then hand to unpack or damage first. Unpacking needs a data provider, and a tile it
 * yields goes back through that provider's releaseLndsTile.
 */
#include "map_data/provider/lnds_tile_packer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/provider/data_manager.h"
#include "map_data/tile/tile_data.h"

namespace {

using veld::LndsTilePacker;
using veld::TileDataBuffer;
using veld::TileDataSet;

// ASSERT_TRUE needs a void function and on failure leaves this helper alone; the calling test runs
// on.
void setPart(TileDataSet& tile, uint32_t index, const std::string& bytes) {
  void* copy = malloc(bytes.size());
  memcpy(copy, bytes.data(), bytes.size());
  ASSERT_TRUE(tile.getTileData(index)->setData(copy, static_cast<int32_t>(bytes.size())));
}

// A missing part and one without data both read as an empty string, so callers check getCount
// separately. Building from pointer and size keeps embedded zero bytes.
std::string partOf(TileDataSet& tile, uint32_t index) {
  veld::TileData* part = tile.getTileData(index);
  if (part == nullptr || part->getData() == nullptr) return std::string();
  return std::string(static_cast<const char*>(part->getData()), static_cast<size_t>(part->getSize()));
}

std::vector<uint8_t> packed(LndsTilePacker& packer, TileDataSet& tile, const std::string& key) {
  TileDataBuffer out;
  // EXPECT_EQ rather than ASSERT_EQ, because the function returns a value.
  EXPECT_EQ(veld::kLndsPackOk, packer.pack(tile, key, out));
  std::vector<uint8_t> bytes(out.data, out.data + out.size);
  // The packed buffer is the caller's to free, here once its bytes are copied.
  free(out.data);
  return bytes;
}

TEST(LndsTilePackerTest, PacksAndUnpacksTheKeyTheTileIdAndEveryPart) {
  veld::DataManagerImp provider;
  LndsTilePacker packer;
  packer.setDataProvider(&provider);
  TileDataSet tile(3);
  // A negative id shows that the sign survives packing.
  tile.setTileId(-7);
  setPart(tile, 0, "first");
  // The explicit length 3 keeps the zero byte; without it the string would end after "a".
  setPart(tile, 2, std::string("a\0b", 3));  // part 1 stays empty
  std::vector<uint8_t> blob = packed(packer, tile, "city/42");

  TileDataBuffer in;
  in.data = blob.data();
  in.size = static_cast<int32_t>(blob.size());
  std::string key;
  TileDataSet* back = nullptr;
  ASSERT_EQ(veld::kLndsPackOk, packer.unpack(in, key, &back));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(key, "city/42");
  EXPECT_EQ(back->tileId(), -7);
  ASSERT_EQ(back->getCount(), 3);
  EXPECT_EQ(partOf(*back, 0), "first");
  EXPECT_EQ(partOf(*back, 1), "");
  EXPECT_EQ(partOf(*back, 2), std::string("a\0b", 3));
  provider.releaseLndsTile(back);

  // An empty tile under an empty key also survives the trip.
  TileDataSet empty(0);
  // The key still holds "city/42" from the first trip, so the check for an empty key shows that
  // unpack replaces old text.
  blob = packed(packer, empty, "");
  in.data = blob.data();
  in.size = static_cast<int32_t>(blob.size());
  ASSERT_EQ(veld::kLndsPackOk, packer.unpack(in, key, &back));
  EXPECT_EQ(key, "");
  EXPECT_EQ(back->getCount(), 0);
  provider.releaseLndsTile(back);
}

// Every damaged blob is refused without reading past its end and without a
// tile to release.
TEST(LndsTilePackerTest, RefusesDamagedBlobs) {
  veld::DataManagerImp provider;
  LndsTilePacker packer;
  packer.setDataProvider(&provider);
  TileDataSet tile(2);
  setPart(tile, 0, "abc");
  setPart(tile, 1, "defg");
  const std::vector<uint8_t> good = packed(packer, tile, "k");
  // Layout: tag, timestamp, key length, key, tile id, count, then length-prefixed parts.
  const size_t countAt = 4 + 4 + 4 + 1 + 4;
  // With the one-byte key "k", the count starts at offset 17 and the first part's length at 21.
  const size_t firstLengthAt = countAt + 4;

  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // The cuts fall inside the tag, right before the key length, inside the count (19), inside the
  // first part's length (23), and one byte before the end of "defg".
  for (size_t cut : {size_t{3}, size_t{8}, countAt + 2, firstLengthAt + 2, good.size() - 1}) {
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  std::vector<uint8_t> badTag = good;
  badTag[0] ^= 0xff;
  cases.push_back({"wrong tag", badTag});
  std::vector<uint8_t> hugeKey = good;
  // Offset 8 is the key length, after tag and timestamp. Four 0xff bytes read the same in either
  // byte order: the largest unsigned value, or -1 if signed.
  memset(&hugeKey[8], 0xff, 4);
  cases.push_back({"key length past the end", hugeKey});
  std::vector<uint8_t> hugeCount = good;
  memset(&hugeCount[countAt], 0xff, 4);
  cases.push_back({"count past the end", hugeCount});
  std::vector<uint8_t> hugePart = good;
  memset(&hugePart[firstLengthAt], 0xff, 4);
  cases.push_back({"part length past the end", hugePart});
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  cases.push_back({"trailing bytes", trailing});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileDataBuffer in;
    in.data = c.blob.data();
    in.size = static_cast<int32_t>(c.blob.size());
    std::string key = "unchanged";
    // Starts as a non-null pointer that is never dereferenced, so the null check below proves
    // unpack wrote to it.
    TileDataSet* back = reinterpret_cast<TileDataSet*>(&key);  // must be cleared
    EXPECT_EQ(veld::kLndsPackBadInput, packer.unpack(in, key, &back));
    EXPECT_EQ(back, nullptr);
  }

  // Without a provider nothing can be made.
  LndsTilePacker alone;
  // The blob is the undamaged one, so the missing provider is the sole cause of the error. It is
  // copied because the buffer takes a non-const pointer.
  std::vector<uint8_t> blob = good;
  TileDataBuffer in;
  in.data = blob.data();
  in.size = static_cast<int32_t>(blob.size());
  std::string key;
  TileDataSet* back = nullptr;
  EXPECT_EQ(veld::kLndsPackNoProvider, alone.unpack(in, key, &back));
  EXPECT_EQ(back, nullptr);
}

}  // namespace
