// Glyph texture pages: shelf placement, the pixel copy with its clear
// border and pixel-mode conversion, the dirty region and its upload, the
// trace recorder, and the rows of a page read back from a Mesa texture.
#include "glyph/atlas/texture_buffer.h"

#include <GLES3/gl3.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "glyph/atlas/tests/atlas_test_support.h"
#include "gtest/gtest.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/texture.h"

namespace glyph {
namespace {

using atlas_test::MakeBitmap;
using atlas_test::MemoryPixelBufferCreator;

RasterInfo Glyph(uint32_t code, uint16_t w, uint16_t h, PixelMode mode = kPixelModeCoverage) {
  auto raster = vitrel::MakeSmart<GlyphRasterPriv>();
  raster->raster.bitmap = MakeBitmap(code, w, h, mode);
  return RasterInfo(raster);
}

struct Area {
  int x, y, w, h;
  bool operator==(const Area& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Area& a) {
  return os << "{" << a.x << "," << a.y << "," << a.w << "," << a.h << "}";
}

std::vector<Area> FreeList(const TextureBuffer& page) {
  std::vector<Area> out;
  for (const FreeArea* a = page.freeAreas(); a != nullptr; a = a->next) out.push_back({a->x, a->y, a->w, a->h});
  return out;
}

class TextureBufferTest : public ::testing::Test {
 protected:
  std::unique_ptr<TextureBuffer> MakePage(uint16_t w, uint16_t h, PixelMode mode = kPixelModeCoverage,
                                          TraceRecorder* recorder = nullptr) {
    auto page = std::make_unique<TextureBuffer>(nullptr, w, h, mode, 3, recorder);
    page->init(&creator_);
    return page;
  }
  MemoryPixelBufferCreator creator_;
};

TEST_F(TextureBufferTest, FirstBitmapsOpenAStripAndShareItsShelf) {
  auto page = MakePage(1024, 512);
  EXPECT_EQ(FreeList(*page), (std::vector<Area>{{1, 1, 1023, 511}}));

  RasterInfo first = Glyph('a', 10, 13);
  ASSERT_TRUE(page->fitBitmap(first));
  EXPECT_EQ(first.x, 1u);
  EXPECT_EQ(first.y, 1u);
  EXPECT_EQ(first.texId, 3u);
  EXPECT_EQ(first.texW, 1024u);
  EXPECT_EQ(first.texH, 512u);
  // H4 = 16: the open area moves down by 16, the rest of the strip is a
  // shelf in front of it.
  EXPECT_EQ(FreeList(*page), (std::vector<Area>{{12, 1, 1012, 16}, {1, 17, 1023, 495}}));
  const PixelRect& rect = page->dirtyRect();
  EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{0, 0, 12, 15}));
  EXPECT_TRUE(page->isDirty());

  RasterInfo second = Glyph('b', 10, 13);
  ASSERT_TRUE(page->fitBitmap(second));
  EXPECT_EQ(second.x, 12u);
  EXPECT_EQ(second.y, 1u);
  EXPECT_EQ(FreeList(*page), (std::vector<Area>{{23, 1, 1001, 16}, {1, 17, 1023, 495}}));
  EXPECT_EQ(page->numGlyphs(), 2);
  EXPECT_EQ(page->dirtyRect().right, 23);
}

TEST_F(TextureBufferTest, WidthLimitIsThePageMinusTwoBorderColumns) {
  auto page = MakePage(64, 64);
  RasterInfo tooWide = Glyph('w', 63, 4);
  EXPECT_FALSE(page->fitBitmap(tooWide));
  EXPECT_EQ(tooWide.texId, 0u);
  EXPECT_EQ(page->numGlyphs(), 0);
  EXPECT_FALSE(page->isDirty());

  RasterInfo widest = Glyph('v', 62, 4);
  ASSERT_TRUE(page->fitBitmap(widest));
  EXPECT_EQ(widest.x, 1u);
  // No second bitmap of this width fits beside it: the strip is bh + 1
  // rows, not the rounded height, and no shelf is made.
  EXPECT_EQ(FreeList(*page), (std::vector<Area>{{1, 6, 63, 58}}));
}

TEST_F(TextureBufferTest, ShelvesServeOnlyTheirHeightClass) {
  auto page = MakePage(256, 128);
  RasterInfo tall = Glyph('t', 10, 19);  // H4 = 20
  ASSERT_TRUE(page->fitBitmap(tall));
  ASSERT_EQ(FreeList(*page).front(), (Area{12, 1, 244, 20}));

  RasterInfo shorter = Glyph('s', 10, 12);  // H4 = 16: the 20-high shelf is too high
  ASSERT_TRUE(page->fitBitmap(shorter));
  EXPECT_EQ(shorter.x, 1u);
  EXPECT_EQ(shorter.y, 21u);
  // Shelves in ascending height, the open area last.
  EXPECT_EQ(FreeList(*page), (std::vector<Area>{{12, 21, 244, 16}, {12, 1, 244, 20}, {1, 37, 255, 91}}));

  RasterInfo sameClass = Glyph('u', 10, 17);  // H4 = 20: the tall shelf
  ASSERT_TRUE(page->fitBitmap(sameClass));
  EXPECT_EQ(sameClass.x, 12u);
  EXPECT_EQ(sameClass.y, 1u);
}

TEST_F(TextureBufferTest, FullPageRefusesAndStaysUnchanged) {
  auto page = MakePage(40, 20);
  RasterInfo a = Glyph('a', 30, 10);  // strip of 11 rows, open area 8 high
  ASSERT_TRUE(page->fitBitmap(a));
  const std::vector<Area> before = FreeList(*page);
  const PixelRect rect = page->dirtyRect();
  RasterInfo b = Glyph('b', 4, 8);  // H4 = 12 > 8
  EXPECT_FALSE(page->fitBitmap(b));
  EXPECT_EQ(FreeList(*page), before);
  EXPECT_EQ(page->numGlyphs(), 1);
  EXPECT_EQ(page->dirtyRect().bottom, rect.bottom);
}

TEST_F(TextureBufferTest, PixelsLandWithAClearBorderAndResetZeroesThem) {
  auto page = MakePage(32, 32);
  // Dirty the page first so that the border writes are visible.
  std::vector<uint8_t> all(32 * 32);
  RasterInfo filler = Glyph('f', 30, 27);
  ASSERT_TRUE(page->fitBitmap(filler));
  page->reset();
  ASSERT_TRUE(page->getBitmapBuf(all.data(), 0, 0, 32, 32));
  EXPECT_EQ(std::vector<uint8_t>(32 * 32, 0), all);

  RasterInfo a = Glyph('a', 3, 2);
  ASSERT_TRUE(page->fitBitmap(a));
  std::vector<uint8_t> got(3 * 2);
  ASSERT_TRUE(page->getBitmapBuf(got.data(), a.x, a.y, 3, 2));
  EXPECT_EQ(0, memcmp(got.data(), a.glyphData->raster.bitmap->data(), got.size()));
  ASSERT_TRUE(page->getBitmapBuf(all.data(), 0, 0, 32, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(all[y * 32 + x] != 0, inside) << x << "," << y;
    }
  }
  EXPECT_FALSE(page->getBitmapBuf(got.data(), 30, 0, 3, 2));
  EXPECT_FALSE(page->getBitmapBuf(nullptr, 0, 0, 1, 1));
}

TEST_F(TextureBufferTest, OtherPixelModesAreConvertedOnceAndKeptWithTheRaster) {
  auto rgba = MakePage(64, 64, kPixelModeRgba);
  RasterInfo coverage = Glyph('c', 4, 3, kPixelModeCoverage);
  ASSERT_TRUE(rgba->fitBitmap(coverage));
  const GlyphBitmap& bp = *coverage.glyphData->raster.bitmap;
  std::vector<uint8_t> got(4 * 3 * 4);
  ASSERT_TRUE(rgba->getBitmapBuf(got.data(), coverage.x, coverage.y, 4, 3));
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ((std::vector<uint8_t>{got[i * 4], got[i * 4 + 1], got[i * 4 + 2], got[i * 4 + 3]}),
              (std::vector<uint8_t>{255, 255, 255, bp.data()[i]}));
  }
  const uint8_t* converted = coverage.glyphData->converted.get();
  ASSERT_NE(converted, nullptr);
  auto second = MakePage(64, 64, kPixelModeRgba);
  ASSERT_TRUE(second->fitBitmap(coverage));
  EXPECT_EQ(coverage.glyphData->converted.get(), converted);

  // A colour glyph in A, R, G, B reaches an RGBA page as R, G, B, A.
  RasterInfo argb = Glyph('e', 2, 1, kPixelModeArgb);
  ASSERT_TRUE(rgba->fitBitmap(argb));
  const uint8_t* src = argb.glyphData->raster.bitmap->data();
  std::vector<uint8_t> px(8);
  ASSERT_TRUE(rgba->getBitmapBuf(px.data(), argb.x, argb.y, 2, 1));
  EXPECT_EQ(px, (std::vector<uint8_t>{src[1], src[2], src[3], src[0], src[5], src[6], src[7], src[4]}));
}

TEST_F(TextureBufferTest, UploadSendsWholeRowsOnceAndRetriesAfterAFailure) {
  TraceRecorder recorder;
  auto page = MakePage(16, 32, kPixelModeCoverage, &recorder);
  EXPECT_EQ(recorder.allocCount, 1u);
  EXPECT_EQ(recorder.allocBytes, 16u * 32u);
  EXPECT_TRUE(page->cacheInTexture());  // nothing to do
  EXPECT_TRUE(creator_.uploads.empty());

  RasterInfo a = Glyph('a', 5, 6);
  RasterInfo b = Glyph('b', 5, 6);
  ASSERT_TRUE(page->fitBitmap(a));
  ASSERT_TRUE(page->fitBitmap(b));
  creator_.failUploads = true;
  EXPECT_FALSE(page->cacheInTexture());
  EXPECT_TRUE(page->isDirty());
  creator_.failUploads = false;
  ASSERT_TRUE(page->cacheInTexture());
  ASSERT_EQ(creator_.uploads.size(), 1u);
  const atlas_test::Upload& up = creator_.uploads[0];
  EXPECT_EQ((std::vector<int>{up.rect.left, up.rect.top, up.rect.right, up.rect.bottom}),
            (std::vector<int>{0, 0, 16, 8}));
  std::vector<uint8_t> rows(16 * 8);
  ASSERT_TRUE(page->getBitmapBuf(rows.data(), 0, 0, 16, 8));
  EXPECT_EQ(up.rows, rows);
  EXPECT_FALSE(page->isDirty());
  EXPECT_TRUE(page->dirtyRect().empty());
  EXPECT_EQ(recorder.uploadedBuffers, 1u);
  EXPECT_EQ(recorder.uploadedBytes, 8u * 16u);

  RasterInfo c = Glyph('c', 5, 6);
  ASSERT_TRUE(page->fitBitmap(c));
  ASSERT_TRUE(page->cacheInTexture());
  EXPECT_EQ(recorder.uploadedBuffers, 1u);  // the same page counts once
  EXPECT_EQ(recorder.uploadedBytes, 8u * 16u * 2u);
  page.reset();
  EXPECT_EQ(recorder.freeCount, 1u);
  EXPECT_EQ(recorder.freeBytes, 16u * 32u);
}

TEST_F(TextureBufferTest, PageWithoutCreatorPlacesNothing) {
  TextureBuffer page(nullptr, 64, 64, kPixelModeCoverage, 1, nullptr);
  page.init(nullptr);
  RasterInfo a = Glyph('a', 4, 4);
  EXPECT_FALSE(page.fitBitmap(a));
  RasterInfo empty;
  EXPECT_FALSE(page.fitBitmap(empty));
  EXPECT_TRUE(page.cacheInTexture());
}

// The rows a page uploads read back from its texture byte for byte.
TEST(TextureBufferGlTest, UploadedRowsReadBackFromTheTexture) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs));
  {
    DefaultPixelBufferCreator creator(rs.Get());
    ASSERT_NE(rs->GetGraphTraceInfo(DefaultPixelBufferCreator::kTraceId), nullptr);
    TextureBuffer page(nullptr, 64, 32, kPixelModeRgba, 7, nullptr);
    page.init(&creator);
    ASSERT_NE(page.pixelBuffer(), nullptr);
    vitrel::Texture* texture = page.pixelBuffer()->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDesc().format, 0x100814u);
    EXPECT_EQ(page.pixelBuffer()->bufId, 7u);

    RasterInfo a = Glyph('a', 9, 7, kPixelModeRgba);
    RasterInfo b = Glyph('b', 5, 11, kPixelModeRgba);
    ASSERT_TRUE(page.fitBitmap(a));
    ASSERT_TRUE(page.fitBitmap(b));
    ASSERT_TRUE(page.cacheInTexture());
    // A later glyph uploads only its own rows; the texture keeps the rest.
    RasterInfo c = Glyph('c', 6, 6, kPixelModeRgba);
    ASSERT_TRUE(page.fitBitmap(c));
    ASSERT_TRUE(page.cacheInTexture());

    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetHandle(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> gpu(64 * 32 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, gpu.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Row r of the framebuffer read is texture row r (no flip of the
    // upload's y).
    std::vector<uint8_t> cpu(64 * 32 * 4);
    ASSERT_TRUE(page.getBitmapBuf(cpu.data(), 0, 0, 64, 32));
    // Rows 0 to 20 were uploaded (b reaches row 19, its border row 20).
    const size_t used = 64 * 4 * 21;
    EXPECT_EQ(0, memcmp(gpu.data(), cpu.data(), used));
    EXPECT_EQ(b.y + 11, 20u);
  }
  rs->Destroy();
}

}  // namespace
}  // namespace glyph
