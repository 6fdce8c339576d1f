/*
 * Checks how a bitmap finds and removes the marker frame of a nine-patch. A scan reads the
 * one-pixel border and turns its markers into stretch cuts and paddings of the inner image; the
 * decode then cuts the border off the pixel array and shrinks the size to match. The second test
 * covers frames without markers, sizes larger than the array, and an empty bitmap that grows on a
 * copy. A small guard holds a reference to each heap bitmap until its test ends.
 */
#include "map_modules/components/card/card_bitmap.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace {

using veld::card::Bitmap;
using veld::card::NinePatchInfo;

constexpr uint32_t M = veld::card::kNinePatchMarker;
constexpr uint32_t B = 0x00000000u;
constexpr uint32_t P = 0xFF336699u;  // an image pixel

// A 5 x 5 nine-patch: stretch markers over x 1..3 and y 1..3, padding
// markers over x 2..2 and y 2..2.
const uint32_t kNinePatch5[25] = {
    B, M, M, M, B,  //
    M, P, P, P, B,  //
    M, P, P, P, M,  //
    M, P, P, P, B,  //
    B, B, M, B, B,
};

struct BitmapRef {
  explicit BitmapRef(Bitmap* b) : bitmap(b) { bitmap->IncStrong(this); }
  ~BitmapRef() { bitmap->DecStrong(this); }
  Bitmap* bitmap;
};

TEST(CardBitmapTest, NinePatchScanAndDecode) {
  NinePatchInfo info;
  ASSERT_TRUE(info.scan(kNinePatch5, 25, 5, 5));
  // Cuts are counted without the border: the markers at x 1..3 start at 1 - 1 = 0 and end,
  // exclusively, at 4 - 1 = 3.
  EXPECT_EQ((std::vector<int32_t>{0, 3}), info.horizontalCuts);
  EXPECT_EQ((std::vector<int32_t>{0, 3}), info.verticalCuts);
  EXPECT_EQ(2, info.horizontalCount);
  // The padding marker at row 2 is inner row 1 of 3, which leaves one row above it and one below.
  EXPECT_EQ(1, info.paddingTop);
  EXPECT_EQ(1, info.paddingBottom);
  EXPECT_EQ(1, info.paddingLeft);
  EXPECT_EQ(1, info.paddingRight);

  BitmapRef ref(new Bitmap(sizeof kNinePatch5));
  Bitmap* bitmap = ref.bitmap;
  EXPECT_NE(0u, bitmap->getId());
  bitmap->copyPixels(reinterpret_cast<const uint8_t*>(kNinePatch5), sizeof kNinePatch5);
  bitmap->setWidth(5);
  bitmap->setHeight(5);
  bitmap->setNinePatch(true);
  bitmap->decodeNinePatch();
  EXPECT_EQ(veld::card::kBitmapFormatSized, bitmap->getFormat());  // format 2 is not decoded
  EXPECT_EQ(5, bitmap->getWidth());
  bitmap->setFormat(veld::card::kBitmapFormatRgbaAlt);
  bitmap->decodeNinePatch();
  EXPECT_EQ(veld::card::kBitmapFormatRgba, bitmap->getFormat());
  EXPECT_EQ(3, bitmap->getWidth());
  EXPECT_EQ(3, bitmap->getHeight());
  ASSERT_EQ(9u * 4u, bitmap->getByteLength());
  uint32_t inner[9];
  memcpy(inner, bitmap->getPixels(), sizeof inner);
  for (uint32_t pixel : inner) EXPECT_EQ(P, pixel);
  EXPECT_EQ((std::vector<int32_t>{0, 3}), bitmap->getNinePatchInfo().horizontalCuts);
}

TEST(CardBitmapTest, FramesWithoutCutsAndShortPixelsAreLeftAlone) {
  const uint32_t plain[9] = {P, P, P, P, P, P, P, P, P};
  NinePatchInfo info;
  EXPECT_FALSE(info.scan(plain, 9, 3, 3));
  // Nine pixels are enough for 2 x 4, so the count is not what fails here.
  EXPECT_FALSE(info.scan(plain, 9, 2, 4));
  // Fewer pixels than the size claims: nothing is read past them.
  EXPECT_FALSE(info.scan(kNinePatch5, 24, 5, 5));

  // Eight bytes hold two pixels where 5 x 5 needs 100 bytes, so the decode must change neither the
  // size nor the array.
  BitmapRef ref(new Bitmap(8));
  Bitmap* bitmap = ref.bitmap;
  bitmap->setWidth(5);
  bitmap->setHeight(5);
  bitmap->setFormat(veld::card::kBitmapFormatRgba);
  bitmap->setNinePatch(true);
  bitmap->decodeNinePatch();
  EXPECT_EQ(5, bitmap->getWidth());
  EXPECT_EQ(8u, bitmap->getByteLength());

  Bitmap* empty = new Bitmap();
  BitmapRef emptyRef(empty);
  EXPECT_EQ(0u, empty->getId());
  EXPECT_EQ(veld::card::kBitmapFormatEmpty, empty->getFormat());
  EXPECT_EQ(nullptr, empty->getPixels());
  // Copying more bytes than the array holds grows it.
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  empty->copyPixels(bytes, 6);
  EXPECT_EQ(6u, empty->getByteLength());
  EXPECT_EQ(6, empty->getPixels()[5]);
}

}  // namespace
