// The screen plane item's image merge: decoding of its picture and
// background, the magenta key, the size and id checks and the texture it
// creates in the cache.
#include "overlay/core/map_plane_overlay_item.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"

namespace veld {
namespace plane_test {
namespace {

// Differs from the background ids 1 and 5 used below, so the id checks tell which of the two
// params the item took its id from.
constexpr int32_t kPictureId = 77;

// Records what the item asks it to create; answers `answer` (the param's
// id by default).
class RecordingCache : public IMapOverLayTextureCache {
 public:
  // Copies the pixels because the buffer belongs to the caller and the tests read them after the
  // merge has returned. dataSize must match the buffer, as nothing here checks it.
  int32_t createTexture(OverlayTextureParam& param, int64_t uniqueResID) override {
    ++creates;
    lastUnique = uniqueResID;
    iconType = param.iconType;
    width = param.width;
    height = param.height;
    anchorType = param.anchorType;
    bytes.assign(param.dataBuffer, param.dataBuffer + param.dataSize);
    return answerOwnId ? param.resID : answer;
  }
  // The remaining calls do nothing and answer failure, null or zero; the tests here record
  // creation only.
  bool updateTexture(OverlayTextureParam&, int64_t) override { return false; }
  bool destroyTexture(int64_t) override { return false; }
  vitrel::SmartPtr<IOverlayTexture> findTexture(int64_t) override { return vitrel::SmartPtr<IOverlayTexture>(); }
  void destroyTextures(int32_t) override {}
  void uploadTextures(IMapView*) override {}
  uint32_t getCapacity() const override { return 0; }
  uint32_t getTextureCount() const override { return 0; }
  void releasePendingTextures() override {}

  // While true, createTexture returns the param's own id and `answer` is ignored. Set it to false
  // to make the cache answer something else.
  bool answerOwnId = true;
  int32_t answer = -1;
  // Counts over the whole test, since no test resets it; a test that loops over cases compares the
  // running total.
  int creates = 0;
  int64_t lastUnique = 0;
  int32_t iconType = -1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t anchorType = -1;
  std::vector<uint8_t> bytes;
};

// A w x h RGBA image filled with one colour.
std::vector<uint8_t> Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  // One operand is widened before multiplying, so the byte count is computed in size_t rather than
  // int32_t.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    out[i] = r;
    out[i + 1] = g;
    out[i + 2] = b;
    out[i + 3] = a;
  }
  return out;
}

// Rows are tightly packed, w * 4 bytes each, and written top row first, so a decoded PNG has its
// rows in the same order as the raw image it came from.
std::string Png(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
  std::string png;
  devkit::EncodePngRgba(rgba.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<size_t>(w) * 4,
                        devkit::PngRowOrder::kTopDown, &png);
  return png;
}

std::string Gzip(const std::string& data) {
  z_stream stream = {};
  // 15 is zlib's largest window; adding 16 asks deflate for a gzip header and trailer instead of
  // the zlib ones.
  constexpr int kGzipWindowBits = 15 + 16;
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The single deflate call with Z_FINISH can only reach Z_STREAM_END if the whole result fits, so
  // the buffer is sized by deflateBound for this stream with 32 bytes to spare.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  // zlib's next_in may be declared without const; deflate only reads the input, so casting const
  // away leaves `data` unchanged.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Drops the unused tail, so the string's size is the exact length of the gzip data.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Stores the pointer without copying, so `data` must outlive the param. The size is taken as
// given, which lets cases lie about it; w and h stay 0 for encoded images, which carry their own.
OverlayTextureParam Param(int32_t id, const void* data, size_t size, int32_t kind, int32_t w = 0, int32_t h = 0) {
  OverlayTextureParam param;
  param.resID = id;
  param.dataBuffer = static_cast<const uint8_t*>(data);
  param.dataSize = static_cast<int32_t>(size);
  param.iconType = kind;
  param.width = w;
  param.height = h;
  return param;
}

// setTextureParam hands each kind to its decoder: bitmaps at the given
// size (half raw data at half of it), WebP bitmaps without mipmaps, a kind
// without a decoder refused.
TEST(OverlayTextureParamTest, EachIconKindReachesItsDecoder) {
  // One 64-byte buffer serves all rows; `size` decides how much of it a case offers. For 2 x 2
  // pixels RGBA needs 16 bytes and raw data 4, while half raw data given as 4 x 4 takes 8 bytes
  // and is stored as 2 x 2.
  const std::vector<uint8_t> bytes(64, 200);
  const struct {
    const char* name;
    int32_t kind;
    size_t size;
    int32_t w, h;
    bool ok;
    int32_t storedW, storedH;
    bool mipmaps;
    int32_t storage;
  } cases[] = {
      {"RGBA", kOverlayIconRGBA, 16, 2, 2, true, 2, 2, true, kOverlayStorageRGBA},
      {"raw", kOverlayIconRawData, 4, 2, 2, true, 2, 2, true, kOverlayStorageRaw},
      {"half raw", kOverlayIconRawDataHalf, 8, 4, 4, true, 2, 2, true, kOverlayStorageRawHalf},
      {"WebP RGBA", kOverlayIconWebpRGBA, 16, 2, 2, true, 2, 2, false, kOverlayStorageRGBA},
      {"WebP of the wrong length", kOverlayIconWebpRGBA, 15, 2, 2, false, 0, 0, false, 0},
      {"none", kOverlayIconNone, 16, 2, 2, false, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    // No render system is given: the test looks only at what setTextureParam stored.
    CMapOverlayTexture texture(nullptr);
    OverlayTextureParam param = Param(1, bytes.data(), c.size, c.kind, c.w, c.h);
    // Mipmaps are requested in every case, so the false expected for WebP shows that its decoder
    // turned them off.
    param.isGenMipmaps = true;
    EXPECT_EQ(c.ok, texture.setTextureParam(param, true)) << c.name;
    // A refused param has nothing to compare; the stored columns of those rows are placeholders.
    if (!c.ok) continue;
    int32_t w = 0, h = 0;
    texture.getSize(w, h);
    EXPECT_EQ(c.storedW, w) << c.name;
    EXPECT_EQ(c.storedH, h) << c.name;
    EXPECT_EQ(c.mipmaps, texture.isGenMipmaps()) << c.name;
    EXPECT_EQ(c.storage, texture.getStorageCode()) << c.name;
  }
}

// Gives each test a new plane item, with no overlay or view attached, and a cache that records the
// merged pixels. item_ points into wrap_ and is valid only while wrap_ holds the item.
class PlaneItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePlane, 0, false);
    ASSERT_TRUE(wrap_);
    item_ = dynamic_cast<MapPlaneOverLayItem*>(wrap_->getImpl());
    ASSERT_NE(item_, nullptr);
  }
  MapOverlayItemWrap wrap_;
  MapPlaneOverLayItem* item_ = nullptr;
  RecordingCache cache_;
};

TEST_F(PlaneItemTest, TheFactoryMakesThePlaneItemWithNoTexturesAndAnEmptyRectangle) {
  // The type is tested as a bit mask, so further bits in it do not fail the test.
  EXPECT_NE(item_->getItemType() & kMapOverlayItemTypePlane, 0u);
  // Start at 1 so that a getter that leaves an output unwritten is noticed; the OR below is 0 only
  // if all four became 0.
  int32_t x = 1, y = 1, w = 1, h = 1;
  item_->getPlaneItemScreenRect(x, y, w, h);
  EXPECT_EQ(x | y | w | h, 0);
  EXPECT_EQ(item_->getTextureResId(), -1);
  EXPECT_EQ(item_->getTextureBkResId(), -1);
}

TEST_F(PlaneItemTest, OnlyExactMagentaPixelsTakeTheBackgroundAndAlphaBecomesOpaque) {
  struct Case {
    uint8_t picture[4];
    uint8_t expect[4];
  };
  // Its alpha of 40 appears in no expected pixel: a replaced pixel takes the background's colour
  // but ends at 255.
  const uint8_t bg[4] = {10, 20, 30, 40};
  const Case cases[] = {
      {{255, 0, 255, 255}, {10, 20, 30, 255}},   // the key colour
      {{255, 0, 255, 0}, {10, 20, 30, 255}},     // the key regardless of alpha
      {{255, 0, 254, 255}, {255, 0, 254, 255}},  // one off in blue stays
      {{254, 0, 255, 255}, {254, 0, 255, 255}},  // one off in red stays
      {{255, 1, 255, 255}, {255, 1, 255, 255}},  // one off in green stays
      {{1, 2, 3, 4}, {1, 2, 3, 255}},            // any other pixel keeps its colour, opaque
  };
  for (const Case& c : cases) {
    // Both pixels of the 2 x 1 image are equal, so the 8 merged bytes are the expected 4 twice
    // over, which i % 4 indexes.
    std::vector<uint8_t> picture = Solid(2, 1, c.picture[0], c.picture[1], c.picture[2], c.picture[3]);
    std::vector<uint8_t> background = Solid(2, 1, bg[0], bg[1], bg[2], bg[3]);
    OverlayTextureParam p = Param(kPictureId, picture.data(), picture.size(), kOverlayIconRGBA, 2, 1);
    OverlayTextureParam b = Param(5, background.data(), background.size(), kOverlayIconRGBA, 2, 1);
    // Without the clear, a merge that never reached the cache could pass on the bytes of the case
    // before.
    cache_.bytes.clear();
    ASSERT_TRUE(item_->SetCrossImageData(p, b, &cache_));
    ASSERT_EQ(cache_.bytes.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(cache_.bytes[i], c.expect[i % 4])
          << "picture " << int(c.picture[0]) << "," << int(c.picture[1]) << "," << int(c.picture[2]) << " byte " << i;
    }
  }
  EXPECT_EQ(item_->getTextureResId(), kPictureId);
  EXPECT_EQ(cache_.iconType, kOverlayIconRGBA);
  // The picture's id serves both as the param's id and as the unique id; the background's id 5
  // reaches neither.
  EXPECT_EQ(cache_.lastUnique, kPictureId);
}

// Every refusal has to come before the cache is asked for anything, and must leave the item
// showing the texture it had.
TEST_F(PlaneItemTest, RefusedInputsLeaveTheTextureAloneAndCreateNothing) {
  const std::vector<uint8_t> rgba22 = Solid(2, 2, 255, 0, 255);
  const std::vector<uint8_t> rgba23 = Solid(2, 3, 1, 2, 3);
  const std::vector<uint8_t> rgba12 = Solid(1, 2, 1, 2, 3);
  const std::string png22 = Png(rgba22, 2, 2);
  const std::string png23 = Png(rgba23, 2, 3);
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    const char* name;
    OverlayTextureParam picture;
    OverlayTextureParam background;
    bool withCache;
  };
  // Each row breaks one condition. A 2 x 2 image has 16 bytes, so some wrong sizes still agree
  // with the length: -2 * -2 * 4 is 16, and so is 4 * 1 * 4. Those rows need a check of the sign
  // and a comparison of the widths and heights, not just of byte counts. A claimed 4 x 4 would
  // need 64 bytes and must not be read from 16.
  const Case cases[] = {
      {"no cache", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), false},
      {"picture id -999", Param(-999, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), true},
      {"no picture bytes", Param(kPictureId, nullptr, 16, kOverlayIconRGBA, 2, 2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), true},
      {"empty background", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2),
       Param(1, rgba22.data(), 0, kOverlayIconRGBA, 2, 2), true},
      {"raw length not w x h x 4", Param(kPictureId, rgba22.data(), rgba22.size() - 1, kOverlayIconRGBA, 2, 2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), true},
      {"raw size claims more than given", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 4, 4),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 4, 4), true},
      {"negative raw size", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconRGBA, -2, -2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, -2, -2), true},
      {"heights differ", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2),
       Param(1, rgba23.data(), rgba23.size(), kOverlayIconRGBA, 2, 3), true},
      {"widths differ, same byte count", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 4, 1), true},
      {"PNG sizes differ", Param(kPictureId, png22.data(), png22.size(), kOverlayIconPNG),
       Param(1, png23.data(), png23.size(), kOverlayIconPNG), true},
      {"PNG of the other size than raw", Param(kPictureId, png22.data(), png22.size(), kOverlayIconPNG),
       Param(1, rgba12.data(), rgba12.size(), kOverlayIconRGBA, 1, 2), true},
      {"bytes that are no PNG", Param(kPictureId, junk.data(), junk.size(), kOverlayIconPNG),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), true},
      {"bytes that are no JPEG", Param(kPictureId, junk.data(), junk.size(), kOverlayIconJPG),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), true},
      {"a kind without a decoder", Param(kPictureId, rgba22.data(), rgba22.size(), kOverlayIconPVR, 2, 2),
       Param(1, rgba22.data(), rgba22.size(), kOverlayIconRGBA, 2, 2), true},
  };
  // Neither the initial -1 nor the picture's 77, so both a reset and a wrong assignment would
  // show.
  item_->setTextureResId(3);
  for (const Case& c : cases) {
    // The case is const, so the call gets modifiable copies of its own.
    OverlayTextureParam picture = c.picture;
    OverlayTextureParam background = c.background;
    EXPECT_FALSE(item_->SetCrossImageData(picture, background, c.withCache ? &cache_ : nullptr)) << c.name;
    EXPECT_EQ(cache_.creates, 0) << c.name;
    EXPECT_EQ(item_->getTextureResId(), 3) << c.name;
  }
}

TEST_F(PlaneItemTest, ACacheThatAnswersAnotherIdIsAFailure) {
  const std::vector<uint8_t> rgba = Solid(2, 2, 9, 9, 9);
  // Covers the cache's failure value and a plausible but wrong id, 78; a test for negative answers
  // alone would let the second one through.
  for (int32_t answer : {-1, kPictureId + 1}) {
    cache_.answerOwnId = false;
    cache_.answer = answer;
    OverlayTextureParam p = Param(kPictureId, rgba.data(), rgba.size(), kOverlayIconRGBA, 2, 2);
    OverlayTextureParam b = Param(1, rgba.data(), rgba.size(), kOverlayIconRGBA, 2, 2);
    EXPECT_FALSE(item_->SetCrossImageData(p, b, &cache_)) << answer;
    // The id is stored only after the cache has confirmed it, so the item keeps its initial -1.
    EXPECT_EQ(item_->getTextureResId(), -1) << answer;
  }
  // Both merges got as far as creating a texture, so the failure comes from the answer and not
  // from an earlier check.
  EXPECT_EQ(cache_.creates, 2);
}

TEST_F(PlaneItemTest, EncodedAndRawImagesMergeWithTheirOwnKindsAndThePicturesOtherFieldsCarryOver) {
  // Left column magenta, right column green, two rows.
  std::vector<uint8_t> picture = Solid(2, 2, 255, 0, 255);
  // The right pixel of a row starts at byte (row * 2 + 1) * 4, which is 4 and then 12. Its alpha
  // stays 255.
  for (int row = 0; row < 2; ++row) {
    uint8_t* p = &picture[(row * 2 + 1) * 4];
    p[0] = 0;
    p[1] = 200;
    p[2] = 0;
  }
  // The alpha of 10 must not survive the merge, whether the background arrives raw or as a PNG.
  const std::vector<uint8_t> background = Solid(2, 2, 30, 60, 90, 10);
  const std::string png = Png(picture, 2, 2);
  const std::string gz = Gzip(png);
  const std::string bgPng = Png(background, 2, 2);
  struct Case {
    const char* name;
    OverlayTextureParam picture;
    OverlayTextureParam background;
  };
  // The encoded params carry no size, so width and height have to come from the decoded image
  // before the two can be compared. The gzip row also needs unwrapping before the PNG decoder can
  // read it.
  const Case cases[] = {
      {"PNG over raw", Param(kPictureId, png.data(), png.size(), kOverlayIconPNG),
       Param(1, background.data(), background.size(), kOverlayIconRGBA, 2, 2)},
      {"gzip-wrapped PNG over PNG", Param(kPictureId, gz.data(), gz.size(), kOverlayIconPNG),
       Param(1, bgPng.data(), bgPng.size(), kOverlayIconPNG)},
      {"raw over PNG", Param(kPictureId, picture.data(), picture.size(), kOverlayIconRGBA, 2, 2),
       Param(1, bgPng.data(), bgPng.size(), kOverlayIconPNG)},
  };
  // Two identical rows: the background colour where the picture was magenta, then the picture's
  // green, both opaque.
  const uint8_t expect[16] = {30, 60, 90, 255, 0, 200, 0, 255, 30, 60, 90, 255, 0, 200, 0, 255};
  for (const Case& c : cases) {
    OverlayTextureParam p = c.picture;
    // Set on the picture alone, so finding it in the cache shows that the created texture's param
    // takes its other fields from the picture.
    p.anchorType = kMapOverlayIconAnchorTopLeft;
    OverlayTextureParam b = c.background;
    cache_.bytes.clear();
    ASSERT_TRUE(item_->SetCrossImageData(p, b, &cache_)) << c.name;
    ASSERT_EQ(cache_.bytes.size(), 16u) << c.name;
    EXPECT_EQ(memcmp(cache_.bytes.data(), expect, 16), 0) << c.name;
    EXPECT_EQ(cache_.width, 2) << c.name;
    EXPECT_EQ(cache_.height, 2) << c.name;
    EXPECT_EQ(cache_.anchorType, kMapOverlayIconAnchorTopLeft) << c.name;
  }
}

// Decoded records of other layouts: RGB8 gains an opaque alpha, other
// formats and short pixel blocks are refused rather than read past.
TEST(PlaneImageToRgba8, ConvertsRgbAndRefusesOtherLayoutsAndShortPixels) {
  struct Case {
    const char* name;
    int32_t format;
    uint16_t width;
    uint16_t height;
    std::vector<uint8_t> pixels;
    bool ok;
    std::vector<uint8_t> expect;
  };
  // The short rows miss their need by a little and by half: 2 x 1 RGB8 takes 6 bytes and gets 5, 2
  // x 1 RGBA8 takes 8 and gets 4. The empty row has bytes to spare and is refused for its zero
  // size.
  const Case cases[] = {
      {"RGB8", vitrel::kPixelFormatRGB8, 2, 1, {1, 2, 3, 4, 5, 6}, true, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"RGBA8", vitrel::kPixelFormatRGBA8, 1, 1, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
      {"RGB8 too short", vitrel::kPixelFormatRGB8, 2, 1, {1, 2, 3, 4, 5}, false, {}},
      {"RGBA8 too short", vitrel::kPixelFormatRGBA8, 2, 1, {1, 2, 3, 4}, false, {}},
      {"luminance", vitrel::kPixelFormatLuminance8, 2, 1, {1, 2}, false, {}},
      {"empty", vitrel::kPixelFormatRGBA8, 0, 0, {1, 2, 3, 4}, false, {}},
  };
  for (const Case& c : cases) {
    vitrel::ImageDecoder decoder;
    // The decoder's block takes the buffer over, so it gets a malloc'ed copy of its own, which is
    // not freed here; the vector's storage could not be handed on.
    void* copy = malloc(c.pixels.size());
    memcpy(copy, c.pixels.data(), c.pixels.size());
    ASSERT_TRUE(decoder.pixels.SetData(copy, static_cast<uint32_t>(c.pixels.size()), vitrel::kDataBlockTakeOver));
    decoder.format = c.format;
    decoder.width = c.width;
    decoder.height = c.height;
    // The stale byte shows that a success replaces the output rather than appending to it, and
    // that a refusal empties it.
    std::vector<uint8_t> out = {9};
    EXPECT_EQ(PlaneImageToRgba8(decoder, out), c.ok) << c.name;
    EXPECT_EQ(out, c.expect) << c.name;
  }
}

// The pixel count is the caller's claim, so it has to be checked against both buffers before the
// first write; a refused merge leaves the picture untouched.
TEST(MergePlaneImages, NeverWritesPastEitherBuffer) {
  std::vector<uint8_t> picture = Solid(2, 1, 255, 0, 255);
  const std::vector<uint8_t> shortBackground = Solid(1, 1, 1, 1, 1);
  const std::vector<uint8_t> before = picture;
  // The background holds one pixel of the two claimed. Since the picture is all magenta, a merge
  // that started anyway would change its first pixel.
  EXPECT_FALSE(MergePlaneImages(picture, shortBackground, 2));
  EXPECT_EQ(picture, before);
  // Here the background is long enough and the picture is not: 4 pixels need 16 bytes and it has
  // 8.
  EXPECT_FALSE(MergePlaneImages(picture, Solid(4, 1, 1, 1, 1), 4));
  // Four bytes for each of this many pixels do not fit in 64 bits, so the length check must hold
  // up against a product that wraps.
  EXPECT_FALSE(MergePlaneImages(picture, Solid(2, 1, 1, 1, 1), UINT64_MAX / 2));
  EXPECT_EQ(picture, before);
  // A count that fits both buffers exactly is accepted, so the checks are not off by one.
  EXPECT_TRUE(MergePlaneImages(picture, Solid(2, 1, 1, 1, 1), 2));
  EXPECT_EQ(picture, Solid(2, 1, 1, 1, 1));
}

TEST(DecoderImage, RawImagesNeedTheirExactLengthAndPngsAReadableFormat) {
  const std::vector<uint8_t> rgba = Solid(3, 2, 7, 8, 9);
  const std::string png = Png(rgba, 3, 2);
  struct Case {
    const char* name;
    const void* data;
    size_t length;
    int32_t kind;
    int32_t w, h;
    bool ok;
  };
  // 65536 * 16384 * 4 is 2 to the power of 32, which becomes 0 in 32-bit arithmetic and would then
  // equal the given length of 0. The last row is a kind that setTextureParam takes but this
  // decoder refuses, though its 24 bytes would fit 3 x 2 RGBA.
  const Case cases[] = {
      {"raw exact", rgba.data(), rgba.size(), kOverlayIconRGBA, 3, 2, true},
      {"raw one short", rgba.data(), rgba.size() - 1, kOverlayIconRGBA, 3, 2, false},
      {"raw zero size", rgba.data(), rgba.size(), kOverlayIconRGBA, 0, 2, false},
      {"raw size whose product wraps 32 bits", rgba.data(), 0, kOverlayIconRGBA, 65536, 16384, false},
      {"png", png.data(), png.size(), kOverlayIconPNG, 0, 0, true},
      {"png truncated", png.data(), png.size() / 2, kOverlayIconPNG, 0, 0, false},
      {"null", nullptr, 10, kOverlayIconPNG, 0, 0, false},
      {"raw data kind 4", rgba.data(), rgba.size(), kOverlayIconRawData, 3, 2, false},
  };
  for (const Case& c : cases) {
    vitrel::ImageDecoder decoder;
    EXPECT_EQ(decoderImage(decoder, c.data, static_cast<uint32_t>(c.length), c.kind, c.w, c.h), c.ok) << c.name;
    // The PNG row passes 0 x 0, so its 3 x 2 can only come from the file; the raw row gets it from
    // the arguments.
    if (c.ok) {
      EXPECT_EQ(decoder.width, 3) << c.name;
      EXPECT_EQ(decoder.height, 2) << c.name;
    }
  }
}

}  // namespace
}  // namespace plane_test
}  // namespace veld
