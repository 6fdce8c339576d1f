// The glyph texture cache: page choice over default, extra, temporary and
// colour pages, the upkeep with its flush and recycling, and the
// self-check against the pages' pixels.
#include "glyph/atlas/texture_cache.h"

#include <string.h>

#include <vector>

#include "glyph/atlas/tests/atlas_test_support.h"
#include "gtest/gtest.h"

namespace glyph {
namespace {

using atlas_test::GlyphSpec;
using atlas_test::MemoryPixelBufferCreator;
using atlas_test::TestEngine;

// 32 x 32 pages: a 20 x 20 glyph fills one (its strip leaves 10 rows, too
// few for a second one), a 4 x 4 glyph fits below it.
class TextureCacheTest : public ::testing::Test {
 protected:
  // No spec is set for z, which the tests use as the glyph without a bitmap. Tests adjust param_
  // after this and before Init(), which passes it to the cache.
  void SetUp() override {
    for (char c : {'a', 'b', 'c', 'e', 'f'}) env_.loader.specs[c] = GlyphSpec{20, 20};
    env_.loader.specs['d'] = GlyphSpec{4, 4};
    env_.loader.specs['w'] = GlyphSpec{255, 8, kPixelModeRgba};
    param_.pixelBufferCreator = &creator_;
    param_.width = 32;
    param_.height = 32;
    // Ids 1 and 2 are the default pages, 3 and 4 the extra ones. Placing c on page 3 is what turns
    // recycleNeeded() true in FillFourGlyphs().
    param_.defTexCount = 2;
    param_.maxTexCount = 4;
    param_.recycleInternal = 0;
  }

  // Replaces cache_ with a new cache, so a test may call this in a loop and start from empty pages
  // each time.
  void Init(int32_t updateType = 0, CacheCheckConfig check = CacheCheckConfig()) {
    param_.recycleUpdateType = updateType;
    cache_ = std::make_unique<TextureCache>(&env_.engine);
    cache_->init(param_, check);
  }

  // Returns the record as the last look-up saw it. The look-up that creates a record leaves
  // useCount at 0, and the next one makes it 1.
  RasterInfo Get(char c, int times = 1) {
    RasterInfo info;
    const Font font = env_.font();
    for (int i = 0; i < times; ++i) {
      EXPECT_TRUE(
          cache_->getTextureGlyph(font, GlyphCharacter(static_cast<uint16_t>(c)), 0, 0, kPixelModeCoverage, info));
    }
    return info;
  }

  // a (used 4 times), b (3), c (2) fill pages 1, 2 and 3; d (once) lands
  // below a in page 1.
  void FillFourGlyphs() {
    // The falling use counts decide who survives recycling: with two pages to refill, a and b stay
    // while c and d go.
    EXPECT_EQ(Get('a', 4).texId, 1u);
    EXPECT_EQ(Get('b', 3).texId, 2u);
    EXPECT_FALSE(cache_->recycleNeeded());
    EXPECT_EQ(Get('c', 2).texId, 3u);
    EXPECT_TRUE(cache_->recycleNeeded());
    // The strip of a takes 21 of the 31 usable rows. The 10 left over hold d, whose height class
    // is (4 / 4) * 4 + 4 = 8.
    EXPECT_EQ(Get('d').texId, 1u);
  }

  // Members are destroyed in reverse order, so cache_ goes before the engine it was built with and
  // before the creator.
  TestEngine env_;
  MemoryPixelBufferCreator creator_;
  TextureParam param_;
  std::unique_ptr<TextureCache> cache_;
};

TEST_F(TextureCacheTest, InitMakesTheAlphaPagesOnlyWithACreator) {
  Init();
  ASSERT_EQ(cache_->pageCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(cache_->page(i)->id(), i + 1);
  // Page ids start at 1, which leaves 0 free to mean "not placed". Id 5 is one past maxTexCount
  // and has no page here.
  EXPECT_EQ(cache_->getPixelBuffer(0), nullptr);
  EXPECT_NE(cache_->getPixelBuffer(4), nullptr);
  EXPECT_EQ(cache_->getPixelBuffer(5), nullptr);

  TextureCache bare(&env_.engine);
  TextureParam none;
  bare.init(none, CacheCheckConfig());
  EXPECT_EQ(bare.pageCount(), 0u);
  RasterInfo info;
  ASSERT_TRUE(bare.getTextureGlyph(env_.font(), GlyphCharacter('a'), 0, 0, kPixelModeCoverage, info));
  EXPECT_EQ(info.texId, 0u);  // cached, unplaced
}

// A failed look-up must leave no record behind, so the count stays at 0.
TEST_F(TextureCacheTest, GlyphWithoutBitmapIsNeverCached) {
  Init();
  RasterInfo info;
  EXPECT_FALSE(cache_->getTextureGlyph(env_.font(), GlyphCharacter('z'), 0, 0, kPixelModeCoverage, info));
  EXPECT_EQ(cache_->glyphCount(), 0u);
}

TEST_F(TextureCacheTest, ExtraPageTriggersRecyclingAfterAnUploadPass) {
  Init();
  FillFourGlyphs();
  bool changed = false;
  // Recycling is already needed here, but it waits until uploadAll() has run once.
  cache_->updateCache(changed);  // no upload pass since the last upkeep
  EXPECT_FALSE(changed);
  EXPECT_EQ(cache_->glyphCount(), 4u);

  cache_->uploadAll();
  cache_->updateCache(changed);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(cache_->recycleNeeded());
  // a and b fill the two default pages again; c no longer fits, and d,
  // which would fit below a, goes with it.
  EXPECT_EQ(cache_->glyphCount(), 2u);
  EXPECT_EQ(Get('a').texId, 1u);
  EXPECT_EQ(Get('b').texId, 2u);
  // d finds the same 10 rows below a again. Page 1 alone would not show that the old record was
  // dropped; the useCount of 0 does.
  const RasterInfo d = Get('d');
  EXPECT_EQ(d.texId, 1u);
  EXPECT_EQ(d.useCount, 0u);  // a new record
  EXPECT_EQ(cache_->glyphCount(), 3u);
}

TEST_F(TextureCacheTest, RecyclingIntervalHoldsTheNextRecycling) {
  param_.recycleInternal = 60000;
  Init();
  FillFourGlyphs();
  cache_->uploadAll();
  bool changed = false;
  cache_->updateCache(changed);  // less than 60 s after construction
  EXPECT_FALSE(changed);
  // The request is held back, not lost: the flag stays set for a later upkeep.
  EXPECT_TRUE(cache_->recycleNeeded());
  EXPECT_EQ(cache_->glyphCount(), 4u);
}

TEST_F(TextureCacheTest, UpdateTypeChoosesHowManyPagesAreRefilled) {
  struct Case {
    int32_t type;
    size_t kept;
  };
  // Type 0 refills both default pages, type 1 one page and type 2 none.
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.type);
    Init(c.type);
    FillFourGlyphs();
    cache_->uploadAll();
    bool changed = false;
    cache_->updateCache(changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(cache_->glyphCount(), c.kept);
    // Kept glyphs sit one to a page from the front. For type 1, page index 0 holds one glyph and
    // the other three are empty; d does not return below a.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cache_->page(i)->numGlyphs(), i < c.kept ? 1 : 0);
  }
}

TEST_F(TextureCacheTest, RequestedFlushForgetsAlphaGlyphsWithoutAnUpload) {
  Init();
  FillFourGlyphs();
  RasterInfo emoji;
  // The spec key packs both UTF-16 units, high surrogate first: 0xD83D << 16 | 0xDE00 =
  // 0xD83DDE00.
  env_.loader.specs[0xD83DDE00u] = GlyphSpec{16, 16, kPixelModeRgba};
  const uint16_t units[] = {0xD83D, 0xDE00};
  ASSERT_TRUE(cache_->getColorTextureGlyph(env_.font(), GlyphCharacter(units, 2), 0, 0, kPixelModeRgba, emoji));
  // Unlike recycling, a requested flush does not wait for uploadAll(). It empties the alpha pages
  // and leaves the colour glyph with its pixel buffer.
  cache_->requestFlush();
  bool changed = false;
  cache_->updateCache(changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(cache_->glyphCount(), 0u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cache_->page(i)->numGlyphs(), 0);
  EXPECT_EQ(cache_->colorGlyphCount(), 1u);
  EXPECT_NE(cache_->getPixelBuffer(emoji.texId), nullptr);
}

TEST_F(TextureCacheTest, TemporaryPagesTakeTheOverflowAndGoAtRecycling) {
  param_.useTempCache = true;
  param_.clearTempCache = true;
  Init();
  FillFourGlyphs();
  // e uses up page 4, the last one maxTexCount allows, so f has to open a temporary page with the
  // next id, 4 + 1 = 5.
  EXPECT_EQ(Get('e').texId, 4u);
  const RasterInfo f = Get('f');
  EXPECT_EQ(f.texId, 5u);
  EXPECT_EQ(cache_->tempPageCount(), 1u);
  EXPECT_NE(cache_->findTextureBuffer(5), nullptr);
  cache_->uploadAll();
  bool changed = false;
  cache_->updateCache(changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(cache_->tempPageCount(), 0u);
  EXPECT_EQ(cache_->getPixelBuffer(5), nullptr);
}

TEST_F(TextureCacheTest, ColourGlyphTooWideForAPageIsCachedUnplacedOnce) {
  Init();
  RasterInfo wide;
  ASSERT_TRUE(cache_->getColorTextureGlyph(env_.font(), GlyphCharacter('w'), 0, 0, kPixelModeRgba, wide));
  EXPECT_EQ(wide.texId, 0u);
  // The colour page opened for the failed attempt stays. The second look-up must hit the unplaced
  // record instead of opening another page.
  EXPECT_EQ(cache_->colorPageCount(), 1u);
  ASSERT_TRUE(cache_->getColorTextureGlyph(env_.font(), GlyphCharacter('w'), 0, 0, kPixelModeRgba, wide));
  EXPECT_EQ(cache_->colorPageCount(), 1u);
  EXPECT_EQ(wide.useCount, 1u);
  // Colour page ids are not alpha pages.
  EXPECT_EQ(cache_->findTextureBuffer(param_.maxTexCount + TextureCache::kColorPageIdOffset), nullptr);
  // getPixelBuffer() resolves colour page ids as well, while findTextureBuffer() does not.
  EXPECT_NE(cache_->getPixelBuffer(param_.maxTexCount + TextureCache::kColorPageIdOffset), nullptr);
}

TEST_F(TextureCacheTest, SelfCheckFlushesWhenAPageLostItsGlyphsPixels) {
  CacheCheckConfig check;
  check.checkCache = true;
  // With an interval of 0 the check runs on each call instead of being skipped as too early.
  check.interval = 0;
  Init(0, check);
  const RasterInfo a = Get('a');
  EXPECT_TRUE(cache_->checkCacheValid());
  EXPECT_EQ(cache_->glyphCount(), 1u);

  // Another bitmap written over a's place (as a key collision would).
  RasterInfo intruder(vitrel::MakeSmart<GlyphRasterPriv>());
  intruder.glyphData->raster.bitmap = atlas_test::MakeBitmap('x', 20, 20, kPixelModeCoverage);
  intruder.x = a.x;
  intruder.y = a.y;
  // cacheBitmap() writes at the given x and y without going through the free list, so the record
  // of a now points at the pixels of x.
  ASSERT_TRUE(cache_->findTextureBuffer(a.texId)->cacheBitmap(intruder));
  EXPECT_FALSE(cache_->checkCacheValid());
  EXPECT_EQ(cache_->glyphCount(), 0u);
  EXPECT_EQ(cache_->page(0)->numGlyphs(), 0);
}

TEST_F(TextureCacheTest, SelfCheckComparesWithTheConvertedPixelsOfAnRgbaPage) {
  CacheCheckConfig check;
  check.checkCache = true;
  check.interval = 0;
  param_.format = kPixelModeRgba;
  Init(0, check);
  Get('a');
  Get('d');
  // The page holds four bytes per pixel (255, 255, 255, coverage) and the bitmap one, so the
  // comparison has to use the converted copy. The second call shows that a passing check changes
  // nothing.
  EXPECT_TRUE(cache_->checkCacheValid());
  EXPECT_TRUE(cache_->checkCacheValid());
  EXPECT_EQ(cache_->glyphCount(), 2u);
}

TEST_F(TextureCacheTest, BatchLookUpLoadsTheMissesAndSkipsGlyphsWithoutATexture) {
  Init();
  Get('a');
  RasterInputParamList in(3);
  // One glyph already cached, one miss that can be loaded, and one without a bitmap.
  const char codes[] = {'a', 'd', 'z'};
  for (size_t i = 0; i < 3; ++i) {
    in[i].font = env_.font();
    in[i].index = static_cast<uint32_t>(i);
    in[i].key = 100 + i;
    in[i].character = GlyphCharacter(static_cast<uint16_t>(codes[i]));
  }
  RasterOutputParamList out;
  cache_->buildTextureGlyphs(in, out);
  // The memory pixel buffers have no texture: nothing is handed out, but
  // the miss was loaded and placed.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(cache_->glyphCount(), 2u);
  EXPECT_EQ(Get('d').texId, 1u);
}

}  // namespace
}  // namespace glyph
