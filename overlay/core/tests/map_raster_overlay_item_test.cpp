// The raster item: the checksummed data blob, opacities by level, the
// image sources and the layout's level, bound and screen checks.
#include "overlay/core/map_raster_overlay_item.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "overlay/core/tests/overlay_texture_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/checksum.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// Lowest byte first: 0x01020304 is written as 04 03 02 01. The caller makes sure that four bytes
// are there from `at` on.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A blob with the bound, the 18 opacity bytes and `png`; the PNG length
// field says `declared` (the real length unless given).
std::vector<uint8_t> MakeBlob(const int32_t bound[4], const std::vector<int8_t>& alphas, const std::string& png,
                              int64_t declared = -1) {
  std::vector<uint8_t> b(kRasterBlobHeaderSize + png.size(), 0);
  // Bounds go in as 32-bit integers; the cast to unsigned keeps the bits of a negative value.
  for (int i = 0; i < 4; ++i) PutU32(b, kRasterBlobBoundOffset + 4 * i, static_cast<uint32_t>(bound[i]));
  for (size_t i = 0; i < alphas.size() && i < kRasterBlobAlphaCount; ++i)
    b[kRasterBlobAlphaOffset + i] = static_cast<uint8_t>(alphas[i]);
  // A negative `declared` stands for the real size. Any other value is written as it is, which
  // lets a test make the length disagree with the bytes that follow.
  PutU32(b, kRasterBlobPngLengthOffset, static_cast<uint32_t>(declared >= 0 ? declared : png.size()));
  if (!png.empty()) memcpy(&b[kRasterBlobHeaderSize], png.data(), png.size());
  // Written last, because it covers everything from the bound to the end of the blob, including
  // the opacities, the length field and the image. A later change to any of these makes the
  // checksum wrong.
  PutU32(b, 0, qtk::Crc32(&b[kRasterBlobBoundOffset], static_cast<uint32_t>(b.size() - kRasterBlobBoundOffset)));
  return b;
}

class RasterItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeRaster, true);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypeRaster, 0, true);
    ASSERT_TRUE(wrap_);
    item_ = dynamic_cast<MapRasterOverlayItem*>(wrap_->getImpl());
    ASSERT_NE(item_, nullptr);
    item_->setOwner(overlay_->getImpl());
  }
  // Also called in the middle of a test, together with SetUp, to get a new item; it therefore has
  // to leave the fixture ready to be set up again.
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // A square of `half` world units around the camera.
  void CentreBound(double half = 50.0) {
    vitrel::Rectd b;
    b.minX = view_.posture.cx - half;
    b.minY = view_.posture.cy - half;
    b.maxX = view_.posture.cx + half;
    b.maxY = view_.posture.cy + half;
    item_->setRasterBound(b);
  }
  // Counts the draws of one layout as a difference, so earlier layouts do not matter. The zoom
  // stays set afterwards.
  int32_t drawsAt(float zoom) {
    view_.posture.zoom = zoom;
    const int32_t before = item_->getImageQuad().getDrawCount();
    item_->Layout(nullptr);
    return item_->getImageQuad().getDrawCount() - before;
  }

  // Declared first and so destroyed last, after the overlay and item that refer to it.
  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapRasterOverlayItem* item_ = nullptr;
};

TEST_F(RasterItemTest, BlobsApplyOnlyWhatTheirSizeAndChecksumAllow) {
  const int32_t bound[4] = {100, 200, 300, 400};
  // Opacities are signed percentages starting at level 3, so the index is the level less 3: index
  // 12 holds 50 and is read back as 0.5 at level 15. Negative values are kept as they are.
  std::vector<int8_t> alphas(kRasterBlobAlphaCount, 0);
  alphas[0] = 100;   // level 3
  alphas[12] = 50;   // level 15
  alphas[17] = -20;  // level 20
  const std::string png = overlaytest::MakePng(4, 2);
  const std::vector<uint8_t> good = MakeBlob(bound, alphas, png);
  std::vector<uint8_t> badCrc = good;
  // One bit is flipped after the checksum was computed, so the size is right and the checksum
  // alone rejects the blob.
  badCrc[kRasterBlobAlphaOffset + 1] ^= 0x01;
  std::vector<uint8_t> short41 = MakeBlob(bound, alphas, "");
  short41.pop_back();
  // The checksum is made right again for the shortened blob; being one byte below a full header is
  // then the one reason to reject it.
  PutU32(short41, 0, qtk::Crc32(&short41[4], static_cast<uint32_t>(short41.size() - 4)));

  struct Case {
    const char* name;
    std::vector<uint8_t> blob;
    bool applied;
    int32_t pngSize;
  };
  // Two kinds of failure are told apart. A short blob or a bad checksum applies nothing, while a
  // length field that does not match the bytes after the header, whether one too many or too few,
  // drops the image but still applies the bound and the opacities.
  const Case cases[] = {
      {"41 bytes", short41, false, 0},
      {"bad checksum", badCrc, false, 0},
      {"header only", MakeBlob(bound, alphas, ""), true, 0},
      {"length past the end", MakeBlob(bound, alphas, png, static_cast<int64_t>(png.size()) + 1), true, 0},
      {"length short of the end", MakeBlob(bound, alphas, png, 8), true, 0},
      {"header and image", good, true, static_cast<int32_t>(png.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a new item; otherwise values applied by an earlier blob would make a
    // rejected one look applied.
    TearDown();
    SetUp();
    item_->setRasterData(c.blob.data(), static_cast<int32_t>(c.blob.size()));
    const vitrel::Rectd b = item_->getRasterBound();
    EXPECT_EQ(b.minX, c.applied ? 100.0 : 0.0);
    EXPECT_EQ(b.maxY, c.applied ? 400.0 : 0.0);
    EXPECT_FLOAT_EQ(item_->getRasterAlpha(3), c.applied ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(item_->getRasterAlpha(15), c.applied ? 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(item_->getRasterAlpha(20), c.applied ? -0.2f : 0.0f);
    EXPECT_FLOAT_EQ(item_->getRasterAlpha(4), 0.0f);
    EXPECT_EQ(item_->getPendingPngSize(), c.pngSize);
  }
  // Null data is ignored despite its positive size. The image still pending is that of the last
  // case, so this check depends on "header and image" staying at the end of the list.
  item_->setRasterData(nullptr, 100);
  EXPECT_EQ(item_->getPendingPngSize(), static_cast<int32_t>(png.size()));
}

TEST_F(RasterItemTest, OnlyLevelsThreeToTwentyTakeAnOpacity) {
  // Levels outside the range are ignored without being moved to the nearest valid one; the loop
  // below would find a 1.0 at level 3 or 20 if they were.
  for (int32_t level : {-1, 0, 2, 21, 22, 1000}) item_->setRasterAlpha(level, 1.0f);
  for (int32_t level = -1; level <= 22; ++level) EXPECT_EQ(item_->getRasterAlpha(level), 0.0f) << level;
  item_->setRasterAlpha(3, 0.25f);
  item_->setRasterAlpha(20, 0.75f);
  EXPECT_FLOAT_EQ(item_->getRasterAlpha(3), 0.25f);
  EXPECT_FLOAT_EQ(item_->getRasterAlpha(20), 0.75f);
}

TEST_F(RasterItemTest, DrawsOnlyWithinTheLevelsThatHaveAnOpacity) {
  item_->setRasterTexture(7);
  CentreBound();
  // Level 15 can be seen, and level 16 has an opacity below zero, which counts as nothing to draw.
  // The zoom is rounded down to its level, so 15.99 still draws and 16.0 does not.
  item_->setRasterAlpha(15, 1.0f);
  item_->setRasterAlpha(16, -0.5f);
  struct Case {
    float zoom;
    int32_t draws;
  };
  // Zooms beyond the list (22 and up, negative) have no opacity.
  const Case cases[] = {{14.99f, 0}, {15.0f, 1}, {15.99f, 1}, {16.0f, 0}, {21.5f, 0}, {23.5f, 0}, {-1.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(drawsAt(c.zoom), c.draws) << c.zoom;
  // The item's own alpha counts as well: at zero it stops the draw even at a level with full
  // opacity.
  item_->setAlpha(0.0);
  EXPECT_EQ(drawsAt(15.5f), 0);
}

TEST_F(RasterItemTest, NeedsASourceAVisibleItemADrawableBoundAndTheScreen) {
  // Everything but the image source is in place, so each step below changes one condition and sees
  // its effect alone.
  CentreBound();
  item_->setRasterAlpha(15, 1.0f);
  EXPECT_EQ(drawsAt(15.0f), 0);  // no image source
  item_->setRasterTexture(7);
  EXPECT_EQ(drawsAt(15.0f), 1);
  item_->setVisible(false);
  EXPECT_EQ(drawsAt(15.0f), 0);
  item_->setVisible(true);
  vitrel::Rectd flat;
  // A bound without width is stored and can be read back, but the layout does not draw it.
  flat.minX = view_.posture.cx + 10;
  flat.maxX = view_.posture.cx + 10;  // x0 == x1
  flat.minY = view_.posture.cy;
  flat.maxY = view_.posture.cy + 10;
  item_->setRasterBound(flat);
  EXPECT_EQ(item_->getRasterBound().minX, flat.minX);
  EXPECT_EQ(drawsAt(15.0f), 0);
  vitrel::Rectd away;
  away.minX = view_.posture.cx + 5000;
  away.maxX = view_.posture.cx + 5100;
  away.minY = view_.posture.cy;
  away.maxY = view_.posture.cy + 100;
  item_->setRasterBound(away);
  EXPECT_EQ(drawsAt(15.0f), 0);
  // Rotated by 45 degrees a square's corner reaches the screen.
  away.minX = view_.posture.cx + 256 + 10;
  // The square runs from 266 to 366 right of the camera, just past the screen's edge at 256. Its
  // centre is at 316 and half its diagonal is about 70.7, so a turn of 45 degrees brings a corner
  // to about 245.3, inside the screen. A screen check on the unturned bound would wrongly skip it.
  away.maxX = away.minX + 100;
  away.minY = view_.posture.cy - 50;
  away.maxY = view_.posture.cy + 50;
  item_->setRasterBound(away);
  EXPECT_EQ(drawsAt(15.0f), 0);
  item_->setRotateAngle(45.0);
  EXPECT_EQ(drawsAt(15.0f), 1);
}

TEST_F(RasterItemTest, ALaterPngReplacesTheBuiltTextureAtTheNextRequest) {
  const std::string first = overlaytest::MakePng(4, 2);
  const std::string second = overlaytest::MakePng(8, 3);
  // Seven bytes are fewer than the 8 of a PNG signature, so nothing becomes pending.
  item_->setRasterPng(first.data(), 7);  // below a signature: refused
  EXPECT_EQ(item_->getPendingPngSize(), 0);
  item_->setRasterPng(first.data(), static_cast<int32_t>(first.size()));
  int32_t w = 0, h = 0;
  // Setting the bytes does not build anything; the texture is made when DoLoadTextureFunc asks for
  // it, and the pending bytes are then used up.
  EXPECT_FALSE(item_->getBuiltTextureSize(w, h));
  item_->DoLoadTextureFunc(nullptr);
  ASSERT_TRUE(item_->getBuiltTextureSize(w, h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(item_->getPendingPngSize(), 0);
  item_->setRasterPng(second.data(), static_cast<int32_t>(second.size()));
  // Until the next request the old 4 x 2 texture stays in use, although newer bytes are waiting.
  ASSERT_TRUE(item_->getBuiltTextureSize(w, h));
  EXPECT_EQ(w, 4);
  item_->DoLoadTextureFunc(nullptr);
  ASSERT_TRUE(item_->getBuiltTextureSize(w, h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 3);
  // Bytes that do not decode leave no texture behind.
  const std::string junk = "not a png at all";
  // These 16 bytes are long enough to pass the size check that refused 7, so the failure comes
  // from decoding. The 8 x 3 texture must go too, or the item would keep showing the replaced
  // image.
  item_->setRasterPng(junk.data(), static_cast<int32_t>(junk.size()));
  item_->DoLoadTextureFunc(nullptr);
  EXPECT_FALSE(item_->getBuiltTextureSize(w, h));
}

// An icon texture that hands out a render texture.
class RenderableTexture : public point_test::UploadedTexture {
 public:
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override { return render; }
  // One fixed object, so a test can tell by its address that the item returned this texture and
  // not another.
  vitrel::SmartPtr<vitrel::Texture> render = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
};

TEST_F(RasterItemTest, ATextureIdIsLookedUpInTheViewsCache) {
  auto texture = vitrel::MakeSmart<RenderableTexture>();
  view_.textures->textures[12] = texture;
  // Texture 12 is in the cache, but the item has no id yet and so asks for none.
  EXPECT_FALSE(item_->DoLoadTextureFunc(nullptr));
  item_->setRasterTexture(12);
  EXPECT_EQ(item_->DoLoadTextureFunc(nullptr).Get(), texture->render.Get());
  // No texture is stored under 13. The item has to return none instead of holding on to the one it
  // found for 12.
  item_->setRasterTexture(13);
  EXPECT_FALSE(item_->DoLoadTextureFunc(nullptr));
  // Without a view there is no texture.
  item_->setRasterTexture(12);
  overlay_->getImpl()->setMapView(nullptr);
  EXPECT_FALSE(item_->DoLoadTextureFunc(nullptr));
}

TEST_F(RasterItemTest, TheTransformPlacesTheBoundCentreRelativeToTheMapCentre) {
  item_->setRasterTexture(7);
  item_->setRasterAlpha(15, 1.0f);
  vitrel::Rectd b;
  b.minX = view_.posture.cx + 10;
  b.minY = view_.posture.cy - 20;
  b.maxX = view_.posture.cx + 30;
  b.maxY = view_.posture.cy + 20;  // centre (cx + 20, cy)
  item_->setRasterBound(b);
  // The transform is stored by a layout that draws, so the draw is checked before the matrix is
  // read.
  ASSERT_EQ(drawsAt(15.0f), 1);
  float vp[16];
  view_.posture.getViewProjectionMatrix(vp);
  // The matrix is stored by columns, with the translation at 12 and 13. Moving the origin to (20,
  // 0) gives vp[0] * 20 + vp[12] for x and vp[1] * 20 + vp[13] for y; the terms for y and z drop
  // out because both are zero.
  const float* m = item_->getLastTransform();
  // The origin (the bound's centre) lands where the view-projection puts
  // (20, 0) relative to the camera.
  EXPECT_NEAR(m[12], vp[0] * 20.0f + vp[12], 1e-5f);
  EXPECT_NEAR(m[13], vp[1] * 20.0f + vp[13], 1e-5f);
  EXPECT_EQ(item_->getImageQuad().getColor(), 0xFFFFFFFFu);
  item_->setAlpha(0.5);
  ASSERT_EQ(drawsAt(15.0f), 1);
  // The level's opacity of 1.0 times 0.5 is 127.5 out of 255, rounded up to 0x80 in the top byte;
  // the colour itself stays white.
  EXPECT_EQ(item_->getImageQuad().getColor(), 0x80FFFFFFu);
}

}  // namespace
}  // namespace veld
