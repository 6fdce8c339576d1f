// The glyph raster renderer on Mesa: the cache it makes from the engine's
// parameters, quads per page, the box and inset arithmetic of the quads,
// colour groups and the cache version.
#include "glyph/atlas/render_rs.h"

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "glyph/atlas/tests/atlas_test_support.h"
#include "gtest/gtest.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/texture.h"

namespace glyph {
namespace {

using atlas_test::GlyphSpec;
using atlas_test::TestEngine;

// Opens the protected version counter to the tests, so that the wrap at the largest version can be
// reached without counting up to it.
class VersionedRenderRS : public RenderRS {
 public:
  using RenderRS::RenderRS;
  void setVersion(int32_t version) { cacheVersion_ = version; }
};

// Pages so small that one 20 x 20 bitmap fills a page for any other of that size: placed at (1, 1)
// it ends at 21 and leaves 11 of the 32 pixels.
GlyphEngineParam SmallPages() {
  GlyphEngineParam param;
  param.cacheBlockW = 32;
  param.cacheBlockH = 32;
  param.cacheCount = 2;
  param.cacheExCount = 0;
  param.recycleInterval = 0;
  return param;
}

class RenderRSTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, 16, &rs_)); }
  void TearDown() override { rs_->Destroy(); }

  // Builds a glyph as the layout would hand it over. The code must already be in the loader's
  // specs, because the look-up by operator[] would otherwise add an empty entry. The font's uid
  // goes into the glyph since the group builders take no Font.
  TextLayoutGlyph Laid(TestEngine& env, uint16_t code, float x, float y) {
    TextLayoutGlyph glyph;
    glyph.character = GlyphCharacter(code);
    // The loader's box as laid out at the loading size (the engine scales
    // metrics below size 128 from size 48).
    const GlyphSpec& spec = env.loader.specs[code];
    glyph.metrics.w = spec.boxW > 0.0f ? spec.boxW : spec.w;
    glyph.metrics.h = spec.boxH > 0.0f ? spec.boxH : spec.h;
    glyph.x = x;
    glyph.y = y;
    glyph.fontCode = env.font().getUid();
    return glyph;
  }

  // Declared before rs_ so that it is destroyed after it: the EGL side outlives the render
  // system's last reference.
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
};

TEST_F(RenderRSTest, CacheFollowsTheEngineParameters) {
  GlyphEngineParam param;  // one 1024 x 520 page, no extra
  param.recycleInterval = 70000;
  TestEngine env(param);
  RenderRS renderer(rs_.Get(), &env.engine);
  EXPECT_EQ(renderer.textureCache(), nullptr);
  EXPECT_FALSE(renderer.checkCacheValid());  // no cache yet
  // The first operation here that makes the cache; the self-check above returned false without
  // making one.
  renderer.uploadTextures();
  TextureCache* cache = renderer.textureCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->pageCount(), 1u);
  EXPECT_EQ(cache->param().defTexCount, 1u);
  EXPECT_EQ(cache->param().maxTexCount, 1u);
  EXPECT_EQ(cache->param().width, 1024u);
  EXPECT_EQ(cache->param().height, 520u);
  // The interval of 70000 set above arrives capped at 65535, the largest 16-bit value; cutting it
  // to 16 bits would have given 4464.
  EXPECT_EQ(cache->param().recycleInternal, 65535u);
  EXPECT_TRUE(cache->param().useTempCache);
  // Page ids start at 1, so this is the only page.
  vitrel::Texture* texture = cache->getPixelBuffer(1)->getTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDesc().width, 1024u);
  EXPECT_EQ(texture->GetDesc().height, 520u);
  EXPECT_EQ(texture->GetDesc().format, 0xA00811u);
  // A second call changes nothing: the same cache pointer must come back.
  renderer.initCache();
  EXPECT_EQ(renderer.textureCache(), cache);
  EXPECT_EQ(cache->param().traceRecorder, nullptr);

  // With traceMemory the engine's recorder counts the pages.
  GlyphEngineParam traced = SmallPages();
  traced.traceMemory = true;
  TestEngine tracedEnv(traced, 78);
  ASSERT_NE(tracedEnv.engine.getTraceRecorder(), nullptr);
  RenderRS tracedRenderer(rs_.Get(), &tracedEnv.engine);
  tracedRenderer.initCache();
  EXPECT_EQ(tracedEnv.engine.getTraceRecorder()->allocCount, 2u);
  // Two pages of 32 x 32 at one byte per pixel, 2048 bytes in total.
  EXPECT_EQ(tracedEnv.engine.getTraceRecorder()->allocBytes, 2u * 32u * 32u);
}

TEST_F(RenderRSTest, TextOverTwoPagesGivesOneVectorPerPage) {
  TestEngine env(SmallPages());
  env.loader.specs['a'] = GlyphSpec{20, 20};
  env.loader.specs['b'] = GlyphSpec{20, 20};
  env.loader.specs['c'] = GlyphSpec{4, 4};
  RenderRS renderer(rs_.Get(), &env.engine);
  std::vector<TextLayoutGlyph> glyphs = {Laid(env, 'a', 0, 0), Laid(env, 'b', 20, 0), Laid(env, 'c', 40, 0)};
  TextLayoutRasterGroup group;
  renderer.buildRasterGroup(glyphs, 0.0f, 0.0f, 1.0f, 1.0f, group, Paint());
  // Checked before the look-ups below, because operator[] on the map would add an empty vector for
  // a page that is not there.
  ASSERT_EQ(group.size(), 2u);
  ASSERT_EQ(group[1].size(), 2u);  // a, then c below it
  ASSERT_EQ(group[2].size(), 1u);
  EXPECT_NE(group[1][0].texture, group[2][0].texture);
  EXPECT_EQ(group[1][1].texture, group[1][0].texture);
  EXPECT_EQ(group[1][1].character.getCode(), static_cast<uint32_t>('c'));
  // c sits at (1, 22) of its 32 x 32 page.
  EXPECT_FLOAT_EQ(group[1][1].texRect[0], 22.0f / 32.0f);
  EXPECT_FLOAT_EQ(group[1][1].texRect[1], 1.0f / 32.0f);
  EXPECT_FLOAT_EQ(group[1][1].texRect[2], 26.0f / 32.0f);
  EXPECT_FLOAT_EQ(group[1][1].texRect[3], 5.0f / 32.0f);

  TextLayoutRasterGroup none;
  // An empty range must not even leave an empty vector behind for a page.
  renderer.buildRasterGroup(glyphs, RenderRange{0, 0}, 0.0f, 0.0f, 1.0f, 1.0f, none, Paint());
  EXPECT_TRUE(none.empty());
}

TEST_F(RenderRSTest, QuadsOfLargerBitmapsScalesAndInsets) {
  TestEngine env(SmallPages());
  env.loader.specs['m'] = GlyphSpec{20, 20, kPixelModeCoverage, 16.0f, 18.0f};
  env.loader.specs['i'] = GlyphSpec{10, 10};
  // The width is 1e-9 and not 0 because a boxW of 0 makes both the loader and Laid fall back to
  // the bitmap's 8 pixels.
  env.loader.specs['z'] = GlyphSpec{8, 8, kPixelModeCoverage, 1e-9f, 8.0f};
  RenderRS renderer(rs_.Get(), &env.engine);
  struct Case {
    const char* what;
    uint16_t code;
    int32_t mode;
    float scale;
    uint16_t insets[4];
    std::vector<float> layout;   // top, left, bottom, right
    std::vector<float> texRect;  // in texture pixels
  };
  // m: a 20 x 20 bitmap for a 16 x 18 box at (1, 1) of its page; the glyph
  // is laid out at (100, 50). i: 10 x 10 at (1, 1) of the second page.
  const Case cases[] = {
      {"mode 0 keeps the box", 'm', 0, 1.0f, {0, 0, 0, 0}, {50, 100, 68, 116}, {1, 1, 21, 21}},
      {"mode 1 grows it by (2, 1) up and left", 'm', 1, 1.0f, {0, 0, 0, 0}, {49, 98, 69, 118}, {1, 1, 21, 21}},
      {"scale divides the layout", 'm', 1, 2.0f, {0, 0, 0, 0}, {24.5f, 49, 34.5f, 59}, {1, 1, 21, 21}},
      {"insets crop both", 'i', 0, 1.0f, {1, 2, 3, 4}, {51, 102, 57, 106}, {2, 3, 8, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextLayoutGlyph glyph = Laid(env, c.code, 100, 50);
    for (int k = 0; k < 4; ++k) glyph.insets[k] = c.insets[k];
    Paint paint;
    paint.drawingMode = c.mode;
    TextLayoutRasterGroup group;
    renderer.buildRasterGroup({glyph}, 0.0f, 0.0f, c.scale, 1.0f, group, paint);
    ASSERT_EQ(group.size(), 1u);
    const TextLayoutRaster& r = group.begin()->second.at(0);
    EXPECT_EQ(std::vector<float>(r.layout, r.layout + 4), c.layout);
    std::vector<float> px;
    // The page side of 32 is a power of two, so normalising and multiplying back loses nothing and
    // the floats can be compared exactly.
    for (int k = 0; k < 4; ++k) px.push_back(r.texRect[k] * 32.0f);
    EXPECT_EQ(px, c.texRect);
  }
  // A box of no width takes no inset correction across.
  TextLayoutGlyph thin = Laid(env, 'z', 0, 0);
  // Scaled by bitmap width over box width, this inset would move the texture edge by 2 x 8 / 1e-9
  // texels; the rectangle must keep its full 8 instead.
  thin.insets[1] = 2;
  TextLayoutRaster raster;
  int32_t texId = 0;
  ASSERT_TRUE(renderer.buildRaster(env.font(), thin, Paint(), raster, texId));
  // texId started at 0, which is no page id, so a positive value shows that it was written.
  EXPECT_GT(texId, 0);
  EXPECT_FLOAT_EQ(raster.texRect[3] - raster.texRect[1], 8.0f / 32.0f);
}

TEST_F(RenderRSTest, ColourGroupTakesOnlyEmojiFromTheColourPages) {
  TestEngine env(SmallPages());
  env.loader.specs['a'] = GlyphSpec{4, 4};
  // The key is the surrogate pair packed into one number, with the first unit in the upper 16
  // bits.
  env.loader.specs[0xD83DDE00u] = GlyphSpec{16, 16, kPixelModeRgba};
  RenderRS renderer(rs_.Get(), &env.engine);
  const uint16_t units[] = {0xD83D, 0xDE00};
  // Laid takes a single 16-bit unit, so the emoji starts as an a, for the position and the font's
  // uid, and then gets its own character and box.
  TextLayoutGlyph emoji = Laid(env, 'a', 10, 0);
  emoji.character = GlyphCharacter(units, 2);
  emoji.metrics.w = 16;
  emoji.metrics.h = 16;
  std::vector<TextLayoutGlyph> glyphs = {Laid(env, 'a', 0, 0), emoji};
  TextLayoutRasterGroup group;
  renderer.buildColorRasterGroup(glyphs, 5.0f, 7.0f, group, Paint());
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group.begin()->first, 2u + TextureCache::kColorPageIdOffset);
  const TextLayoutRaster& r = group.begin()->second.at(0);
  // The offset (5, 7) is added to the glyph at (10, 0): left 15 and top 7, then 16 more each way
  // for right 31 and bottom 23.
  EXPECT_EQ(std::vector<float>(r.layout, r.layout + 4), (std::vector<float>{7, 15, 23, 31}));
  EXPECT_EQ(r.texture->GetDesc().format, 0x100814u);
  renderer.uploadTextures();
}

TEST_F(RenderRSTest, CacheVersionAdvancesOnRebuildsAndWraps) {
  TestEngine env(SmallPages());
  VersionedRenderRS renderer(rs_.Get(), &env.engine);
  // Runs before any flush request, since requestFlush does not make a cache. This first upkeep
  // must leave the version at 0.
  renderer.updateCache();
  EXPECT_EQ(renderer.getCacheVersion(), 0);  // nothing changed
  renderer.requestFlush();
  // The request alone is not what is tested: the version is read after the upkeep that carries the
  // flush out.
  renderer.updateCache();
  EXPECT_EQ(renderer.getCacheVersion(), 1);
  // This is kMaxCacheVersion, 0x0FFFFFFF, so the next advance has to give 0 and not 268435456.
  renderer.setVersion(268435455);
  renderer.requestFlush();
  renderer.updateCache();
  EXPECT_EQ(renderer.getCacheVersion(), 0);
  EXPECT_FALSE(renderer.proxyMaintenance());  // the engine has no proxy
}

}  // namespace
}  // namespace glyph
