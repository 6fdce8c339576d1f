// Mapping tile parsing: the two versions of the version text, the link
// entries of the first link list, and blobs that do not unpack, hold no
// items or hold a message that does not decode.
#include "map_data/provider/lnds_mapping_accessor.h"

#include <gtest/gtest.h>
#include <pb_encode.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/lnds_blob/lnds_messages.h"
#include "map_data/provider/data_manager.h"
#include "map_data/tile/tile_data.h"

namespace {

using veld::TileDataSet;
using veld::lnds::LndsMappingAccessor;
using veld::lnds::LndsTileBlob;
using veld::lnds::SD2LNDSLinkMapping;

// Supplies the version that the parser falls back to when the text holds none for the lane-level
// side.
class LockedProvider : public veld::DataManagerImp {
 public:
  void getLndsDBVersion(std::string& out) override { out = "locked"; }
};

// Encodes a mapping tile with the given number of links in the first list and one more in the
// second. With 3, field1 runs 1000 to 1002 in the first list and is 1003 in the second, so a link
// from the wrong list is recognisable.
std::string mappingMessage(uint32_t firstLinks) {
  // The one link on top keeps links.back() valid even when the first list is empty.
  std::vector<veld::lnds::LndsMappingLink> links(firstLinks + 1,
                                                 veld::lnds::LndsMappingLink(lnds_LndsMappingLink_init_zero));
  for (uint32_t i = 0; i < links.size(); ++i) {
    links[i].field1 = 1000 + i;
    // Needs more than 32 bits, so a narrowing on the way would turn it into 0.
    links[i].field4 = 1ull << 33;
    links[i].field5 = 5;
    links[i].field11 = 11;
    // Wider than a byte on purpose: the parsed link is expected to keep only 0xAB.
    links[i].field12 = 0x1AB;
  }
  veld::lnds::LndsMappingTile tile = veld::lnds::LndsMappingTileZero();
  tile.tileKey = 99;
  tile.firstLinks_count = static_cast<pb_size_t>(firstLinks);
  tile.firstLinks = firstLinks > 0 ? links.data() : nullptr;
  tile.secondLinks_count = 1;
  tile.secondLinks = &links.back();
  size_t size = 0;
  // The first pass only measures; the second writes into a string of exactly that size. The tile
  // points into links, so both must run while that vector lives.
  pb_get_encoded_size(&size, veld::lnds::LndsMappingTileFields(), &tile);
  std::string bytes(size, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), size);
  EXPECT_TRUE(pb_encode(&stream, veld::lnds::LndsMappingTileFields(), &tile));
  return bytes;
}

// A packed blob of the given items under the version text.
LndsTileBlob blobOf(veld::DataManagerImp& provider, const std::vector<std::string>& items, const std::string& version) {
  veld::lnds::LndsMappingBlobHolder holder;
  holder.setDataProvider(&provider);
  TileDataSet array(static_cast<uint32_t>(items.size()));
  for (uint32_t i = 0; i < items.size(); ++i) {
    // An empty string leaves the slot without data, but the item still counts in the packed array.
    if (items[i].empty()) continue;
    void* copy = malloc(items[i].size());
    memcpy(copy, items[i].data(), items[i].size());
    array.getTileData(i)->setData(copy, static_cast<int32_t>(items[i].size()));
  }
  LndsTileBlob blob;
  blob.tileId = 12;
  blob.kind = veld::lnds::kLndsKindMappingTile;
  // The buffer made by pack leaves with the blob, and the caller has to free it.
  EXPECT_EQ(holder.pack(array, version, blob.buffer), veld::lnds::kLndsBlobOk);
  return blob;
}

TEST(LndsMappingAccessorTest, VersionsOfTheVersionText) {
  LockedProvider provider;
  LndsMappingAccessor accessor;
  accessor.setDataProvider(&provider);
  struct Case {
    std::string version;
    std::string lnds;
    std::string sd;
  };
  // The text before the first separator is the lane-level version and the text after the last one
  // the standard-map version, so "A@#@B@#@C" gives A and C and drops B. An empty or missing first
  // part falls back to the provider's "locked".
  const Case cases[] = {
      {"A@#@B", "A", "B"},
      {"A@#@B@#@C", "A", "C"},
      {"no separator", "locked", ""},
      {"@#@S", "locked", "S"},
  };
  for (const Case& c : cases) {
    LndsTileBlob blob = blobOf(provider, {mappingMessage(1)}, c.version);
    SD2LNDSLinkMapping mapping;
    // A leftover value, so the case without a separator shows that the field is emptied and not
    // merely left alone.
    mapping.sdVersion = "stale";
    EXPECT_EQ(accessor.parserMappingTile(blob, mapping), 0) << c.version;
    EXPECT_EQ(mapping.lndsVersion, c.lnds) << c.version;
    EXPECT_EQ(mapping.sdVersion, c.sd) << c.version;
    EXPECT_EQ(mapping.links.size(), 1u);
    free(blob.buffer.data);
  }
}

TEST(LndsMappingAccessorTest, LinksOfTheFirstItemsFirstList) {
  LockedProvider provider;
  LndsMappingAccessor accessor;
  accessor.setDataProvider(&provider);
  // Two items: only the first is decoded; the second list is not used.
  LndsTileBlob blob = blobOf(provider, {mappingMessage(3), mappingMessage(7)}, "L@#@S");
  SD2LNDSLinkMapping mapping;
  ASSERT_EQ(accessor.parserMappingTile(blob, mapping), 0);
  // Three links and no more: taking in the second list would give 4, and taking in the first list
  // of the second item would give 10.
  ASSERT_EQ(mapping.links.size(), 3u);
  EXPECT_EQ(mapping.links[2].field1, 1002u);
  EXPECT_EQ(mapping.links[0].field4, 1ull << 33);
  // Fields 5 to 11 land in one array, so index 0 is field 5 and index 6 is field 11.
  EXPECT_EQ(mapping.links[0].fields5to11[0], 5u);
  EXPECT_EQ(mapping.links[0].fields5to11[6], 11u);
  EXPECT_EQ(mapping.links[0].field12, 0xAB);
  EXPECT_FALSE(mapping.links[0].flag);
  free(blob.buffer.data);
}

TEST(LndsMappingAccessorTest, EmptyUndecodableAndDamagedTiles) {
  LockedProvider provider;
  LndsMappingAccessor accessor;
  accessor.setDataProvider(&provider);
  struct Case {
    const char* name;
    std::vector<std::string> items;
    bool damage;
    int32_t result;
  };
  // Only a blob that cannot be unpacked returns -1. A missing, empty or undecodable first item
  // counts as a tile without links and returns 0; the parser does not move on to the second item.
  const Case cases[] = {
      {"no items", {}, false, 0},
      {"undecodable message", {std::string("\x1A\x05\x08", 3)}, false, 0},
      {"empty first item", {std::string(), mappingMessage(2)}, false, 0},
      {"blob cut short", {mappingMessage(2)}, true, -1},
  };
  for (const Case& c : cases) {
    LndsTileBlob blob = blobOf(provider, c.items, "A@#@B");
    // Shortens only the stated size; the allocation is unchanged, so the free below still fits it.
    if (c.damage) blob.buffer.size -= 1;
    SD2LNDSLinkMapping mapping;
    // Four old links, which must be gone after each outcome, the failing one included.
    mapping.links.resize(4);
    EXPECT_EQ(accessor.parserMappingTile(blob, mapping), c.result) << c.name;
    EXPECT_TRUE(mapping.links.empty()) << c.name;
    free(blob.buffer.data);
  }
  // Without a provider nothing unpacks.
  LndsMappingAccessor alone;
  LndsTileBlob blob = blobOf(provider, {mappingMessage(1)}, "A@#@B");
  SD2LNDSLinkMapping mapping;
  // The blob is intact, so the -1 comes from the missing provider alone.
  EXPECT_EQ(alone.parserMappingTile(blob, mapping), -1);
  free(blob.buffer.data);
}

}  // namespace
