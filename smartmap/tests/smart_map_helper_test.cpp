// Resource packages: the JSON and image entries of a scene's zip.
#include "smartmap/smart_map_helper.h"

#include <gtest/gtest.h>

#include "glyph/resource/map_image.h"
#include "qtk/codec/tests/zip_fixtures.h"

namespace smartmap {
namespace {

using codec_test::BuildZip;

// The entries are taken in archive order, so b.json replaces the text a.json set; swapping the two
// would change the expected string. The dot-file and the one under __MACOSX have image extensions
// too, yet neither may reach the list.
TEST(SmartMapHelperTest, ScanningAPackageKeepsTheLaterJsonAndNamedImages) {
  std::vector<uint8_t> zip = BuildZip({{"a.json", "{\"first\":1}"},
                                       {"images\\dir\\icon.png", "not a png"},
                                       {"images/.hidden.png", "x"},
                                       {"__MACOSX/._icon.png", "x"},
                                       {"b.json", "{\"second\":2}"},
                                       {"readme.txt", "ignored"}});
  std::string json;
  SmartImageList images;
  ASSERT_TRUE(SmartMapHelper::UnzipResourcePackage(zip.data(), static_cast<int32_t>(zip.size()), json, &images, true));
  EXPECT_EQ("{\"second\":2}", json);
  ASSERT_EQ(1u, images.size()) << "an image that does not decode is still listed";
  // The name is what follows the last separator, and a backslash counts as one:
  // "images\dir\icon.png" gives "icon.png".
  EXPECT_EQ("icon.png", images[0]->GetName());
}

TEST(SmartMapHelperTest, WithoutScanningTheFirstEntryIsTheText) {
  std::vector<uint8_t> zip = BuildZip({{"first.png", "png bytes"}, {"data.json", "{}"}});
  std::string json;
  // With scanning off the entry's name plays no part: the bytes of first.png land in the string,
  // and no image list is needed.
  ASSERT_TRUE(SmartMapHelper::UnzipResourcePackage(zip.data(), static_cast<int32_t>(zip.size()), json, nullptr, false));
  EXPECT_EQ("png bytes", json);
  EXPECT_EQ(9u, json.size());
}

TEST(SmartMapHelperTest, NoBytesOrNoArchiveFails) {
  std::string json = "kept";
  EXPECT_FALSE(SmartMapHelper::UnzipResourcePackage(nullptr, 10, json, nullptr, true));
  // The junk carries a zip entry's four-byte signature and then stops, so a matching start is not
  // enough. The failed calls must leave the caller's string as it was.
  const uint8_t junk[] = {'P', 'K', 3, 4, 0, 0};
  EXPECT_FALSE(SmartMapHelper::UnzipResourcePackage(junk, 0, json, nullptr, true));
  EXPECT_FALSE(SmartMapHelper::UnzipResourcePackage(junk, sizeof junk, json, nullptr, true));
  EXPECT_EQ("kept", json);
  EXPECT_EQ("c", SmartMapHelper::EntryFileName("a/b\\c"));
  EXPECT_EQ("", SmartMapHelper::EntryFileName("a/"));
}

TEST(SmartUnitBufferTest, GrowingKeepsTheUnitsAndNeverLeavesTheLengthPastTheRoom) {
  SmartUnitBuffer buffer;
  EXPECT_EQ(SmartUnitBuffer::kInlineUnits, buffer.capacity());
  for (int i = 0; i < 10; ++i) buffer.units()[i] = static_cast<uint16_t>('a' + i);
  buffer.SetLength(10);
  buffer.Grow(4096);
  EXPECT_EQ(4096, buffer.capacity());
  EXPECT_EQ(10, buffer.length());
  EXPECT_EQ('j', buffer.units()[9]);
  buffer.Grow(4);
  EXPECT_EQ(4, buffer.length()) << "a shrink cuts the text to the room";
  EXPECT_EQ('d', buffer.units()[3]);
  // A negative size counts as zero room, and SetLength is then held to that room: asking for 3
  // units gives 0.
  buffer.Grow(-5);
  EXPECT_EQ(0, buffer.capacity());
  EXPECT_EQ(0, buffer.length());
  buffer.SetLength(3);
  EXPECT_EQ(0, buffer.length());
}

}  // namespace
}  // namespace smartmap
