// The mapping tile and lane tile extension messages: zero values, round
// trips through nanopb's encoder, both wire forms of repeated scalars, and
// bytes that do not decode.
#include "map_data/lnds_blob/lnds_messages.h"

#include <gtest/gtest.h>
#include <pb_encode.h>

#include <string>
#include <vector>

namespace veld {
namespace lnds {
namespace {

// Measures first and then writes into a vector of exactly that length. Failures are EXPECTs, so
// the calling test carries on and reports them along with its own checks.
template <typename Message>
std::vector<uint8_t> encode(const pb_msgdesc_t* fields, const Message& message) {
  size_t size = 0;
  EXPECT_TRUE(pb_get_encoded_size(&size, fields, &message));
  std::vector<uint8_t> bytes(size);
  pb_ostream_t stream = pb_ostream_from_buffer(bytes.data(), bytes.size());
  EXPECT_TRUE(pb_encode(&stream, fields, &message));
  return bytes;
}

TEST(LndsMessages, EmptyBytesDecodeIntoTheZeroValue) {
  LndsMappingTile tile = LndsMappingTileZero();
  // Null with length 0 is a valid empty message here, whereas the traffic message decoders answer
  // false for the same input.
  EXPECT_TRUE(DecodeLndsMappingTile(nullptr, 0, tile));
  EXPECT_EQ(tile.tileKey, 0u);
  EXPECT_EQ(tile.firstLinks_count, 0);
  EXPECT_EQ(tile.firstLinks, nullptr);
  LndsTileExtension extension = LndsTileExtensionZero();
  EXPECT_TRUE(DecodeLndsTileExtension(nullptr, 0, extension));
  EXPECT_EQ(extension.items_count, 0);
}

TEST(LndsMessages, MappingTilesRoundTrip) {
  // The links live on the stack and `source` only borrows them, so `source` must not be passed to
  // the release function; only the decoded `tile` owns memory.
  LndsMappingLink links[2] = {lnds_LndsMappingLink_init_zero, lnds_LndsMappingLink_init_zero};
  links[0].field1 = 1ull << 40;
  links[0].field12 = 0x1FF;
  links[1].field4 = 77;
  links[1].field11 = 11;
  LndsMappingTile source = LndsMappingTileZero();
  source.value = -5;
  source.firstLinks_count = 2;
  source.firstLinks = links;
  source.secondLinks_count = 1;
  // The second list borrows links[1], so the same link is encoded in both lists and field4 = 77
  // must come back through secondLinks.
  source.secondLinks = links + 1;
  std::vector<uint8_t> bytes = encode(LndsMappingTileFields(), source);

  LndsMappingTile tile = LndsMappingTileZero();
  ASSERT_TRUE(DecodeLndsMappingTile(bytes.data(), bytes.size(), tile));
  EXPECT_EQ(tile.tileKey, 0u);  // field 1 absent
  EXPECT_EQ(tile.value, -5);
  ASSERT_EQ(tile.firstLinks_count, 2);
  EXPECT_EQ(tile.firstLinks[0].field1, 1ull << 40);
  EXPECT_EQ(tile.firstLinks[0].field12, 0x1FFu);
  EXPECT_EQ(tile.firstLinks[1].field11, 11u);
  ASSERT_EQ(tile.secondLinks_count, 1);
  EXPECT_EQ(tile.secondLinks[0].field4, 77u);
  // Decoding again into a used message releases what it held first.
  source.tileKey = 9;
  // The encoder goes by the count, so a count of 0 drops the list although the pointer is still
  // set. The old two links in `tile` must then be gone too.
  source.firstLinks_count = 0;
  bytes = encode(LndsMappingTileFields(), source);
  ASSERT_TRUE(DecodeLndsMappingTile(bytes.data(), bytes.size(), tile));
  EXPECT_EQ(tile.tileKey, 9u);
  EXPECT_EQ(tile.firstLinks_count, 0);
  ReleaseLndsMappingTile(tile);
  EXPECT_EQ(tile.secondLinks, nullptr);
}

// The first item's length 0x0E covers 3 bytes of text, 2 bytes of header and 9 bytes of lists. In
// the packed list 0xAC 0x02 is one varint: 0x2C + (2 << 7) = 300. The unpacked list repeats its
// tag 0x10 before each value. The final 0x0A 0x00 is an item of length zero, which still counts.
TEST(LndsMessages, ExtensionsWithTextsAndBothFormsOfRepeatedValues) {
  // items { firstText "a" lists { firstValues [1, 300] packed; secondValues 7, 8 unpacked } }, items {}
  const std::vector<uint8_t> fixed = {0x0A, 0x0E, 0x0A, 0x01, 'a',  0x1A, 0x09, 0x0A, 0x03,
                                      0x01, 0xAC, 0x02, 0x10, 0x07, 0x10, 0x08, 0x0A, 0x00};
  LndsTileExtension extension = LndsTileExtensionZero();
  ASSERT_TRUE(DecodeLndsTileExtension(fixed.data(), fixed.size(), extension));
  ASSERT_EQ(extension.items_count, 2);
  const LndsTileExtensionItem& item = extension.items[0];
  ASSERT_NE(item.firstText, nullptr);
  EXPECT_STREQ(item.firstText, "a");
  EXPECT_EQ(item.secondText, nullptr);
  ASSERT_TRUE(item.has_lists);
  ASSERT_EQ(item.lists.firstValues_count, 2);
  EXPECT_EQ(item.lists.firstValues[1], 300u);
  ASSERT_EQ(item.lists.secondValues_count, 2);
  EXPECT_EQ(item.lists.secondValues[1], 8u);
  EXPECT_FALSE(extension.items[1].has_lists);
  ReleaseLndsTileExtension(extension);
  EXPECT_EQ(extension.items, nullptr);
}

TEST(LndsMessages, BytesThatDoNotDecodeLeaveTheZeroValue) {
  const std::vector<std::vector<uint8_t>> cases = {
      {0x1A, 0x05, 0x08},              // a link cut short
      {0x08},                          // a varint without its bytes
      {0x1A, 0x02, 0x08, 0x01, 0x1A},  // a second link without its length
      {0x0F},                          // wire type 7
  };
  // The third case matters most for cleanup: its first link decodes completely and is allocated
  // before the second one fails, so the decoder has to give that memory back and reset the count.
  for (const std::vector<uint8_t>& bytes : cases) {
    LndsMappingTile tile = LndsMappingTileZero();
    EXPECT_FALSE(DecodeLndsMappingTile(bytes.data(), bytes.size(), tile));
    EXPECT_EQ(tile.firstLinks, nullptr);
    EXPECT_EQ(tile.firstLinks_count, 0);
  }
  // The item holds 4 bytes, but the text inside it announces 9 and only two follow. The failure is
  // nested one level down, and the item list must still end up null.
  const std::vector<uint8_t> badText = {0x0A, 0x04, 0x0A, 0x09, 'a', 'b'};
  LndsTileExtension extension = LndsTileExtensionZero();
  EXPECT_FALSE(DecodeLndsTileExtension(badText.data(), badText.size(), extension));
  EXPECT_EQ(extension.items, nullptr);
}

}  // namespace
}  // namespace lnds
}  // namespace veld
