// The cache controller's scene clearing, its tile count, the glyph-cache
// refresh window and the glyph-database controller's font version key.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <cctype>
#include <string>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_bitmap.h"
#include "map_modules/framework/view_framework/controllers/zv_cache_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_db_controler.h"
#include "map_modules/framework/view_framework/tests/zv_business_test_support.h"
#include "qtk/checksum.h"
#include "render/base/state_ids.h"

namespace {

using bizsupport::SceneOp;

class CacheControlerTest : public bizsupport::BusinessFixture {};

TEST_F(CacheControlerTest, ResetByTypeClearsTheScenesOfEachType) {
  const struct {
    ClearCacheDataType entry;
    std::vector<SceneOp> ops;  // before the visible grids' reset of every scene
    bool firstFrame;
  } kCases[] = {
      // POIs with both flags: the label scene (with and without its text),
      // the POI scene, then the standard areas.
      {{3, true, true, true},
       {{16, 5, 3},
        {16, 5, INT_MIN},
        {3, 5, INT_MIN},
        {16, 2, INT_MIN},
        {3, 2, INT_MIN},
        {1, 5, INT_MIN},
        {1, 2, INT_MIN}},
       true},
      {{3, false, true, true}, {{16, 2, INT_MIN}, {3, 2, INT_MIN}, {1, 2, INT_MIN}}, true},
      {{2, true, false, true}, {{2, 5, INT_MIN}}, true},
      {{38, true, true, true}, {{30, 5, INT_MIN}, {30, 2, INT_MIN}}, true},
      {{6, false, false, true}, {{27, 48, INT_MIN}}, true},
      // Types 4, 5 and unknown ones clear nothing and leave bool 9.
      {{4, true, true, true}, {}, false},
      {{99, true, true, true}, {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.entry.dataType);
    states()->SetBool(vitrel::kBoolStateFirstFrame, false);
    TakeOps();
    cache()->ResetMapCacheByType({c.entry});
    std::vector<SceneOp> ops = TakeOps();
    // Every scene resets its visible grids at the end.
    const size_t scenes = bizsupport::SceneIds().size();
    ASSERT_GE(ops.size(), scenes);
    for (size_t i = ops.size() - scenes; i < ops.size(); ++i) EXPECT_EQ(10, ops[i].code);
    ops.resize(ops.size() - scenes);
    EXPECT_EQ(c.ops, ops);
    EXPECT_EQ(c.firstFrame, states()->GetBool(vitrel::kBoolStateFirstFrame));
  }
}

TEST_F(CacheControlerTest, LevelOneResetDropsEverySceneAndRaisesItsStates) {
  states()->SetBool(vitrel::kBoolStateCleanIndoorData, false);
  TakeOps();
  cache()->ResetAll();
  const std::vector<SceneOp> standard = {{1, 5, INT_MIN}, {1, 10, INT_MIN}, {1, 2, INT_MIN}};
  EXPECT_EQ(standard, OfScene(TakeOps(), 1));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateFirstFrame));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateCleanIndoorData));
  // The task proxy takes map-data tasks again afterwards.
  ASSERT_NE(nullptr, framework_->GetTaskThreads()->GetTaskProxy());

  cache()->ClearFontAllCache();
  const std::vector<SceneOp> labels = {{16, 5, 3}};
  EXPECT_EQ(labels, TakeOps());
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateGlyphRefreshWindow));
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateGlyphRefreshCount));
}

TEST(CacheCountTest, ViewportTilesTimesTheFactor) {
  const struct {
    float width;
    float height;
    float scale;
    float factor;
    int32_t count;
  } kCases[] = {
      {1080, 1920, 1.0f, 1.5f, 81},  // (4 + 2) x (7 + 2) x 1.5
      {255, 255, 1.0f, 1.0f, 4},     // under one tile: the margins alone
      {256, 256, 1.0f, 1.0f, 9},
      {1080, 1920, 2.0f, 1.0f, 170},  // (8 + 2) x (15 + 2)
      {1080, 1920, 1.0f, NAN, 0},
      {3e9f, 100, 1.0f, 1.0f, 4},  // a width beyond the range counts no tiles
      {1080, 1920, 1.0f, 1e30f, INT32_MAX},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.count, CZvCacheControler::CacheCountFor(c.width, c.height, c.scale, c.factor))
        << c.width << "x" << c.height << " @" << c.scale << " *" << c.factor;
  }
}

TEST(GlyphRefreshWindowTest, StaysOpenForTheStartAndNMinusOneAdvances) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  vitrel::StateMachine* states = framework.GetStateMachine();
  FontCacheFrameCounter::SetWindow(true, 3);
  FontCacheFrameCounter::Start(&framework);
  EXPECT_TRUE(FontCacheFrameCounter::IsRefreshing(&framework));
  FontCacheFrameCounter::Advance(&framework);
  FontCacheFrameCounter::Advance(&framework);
  EXPECT_TRUE(FontCacheFrameCounter::IsRefreshing(&framework));
  EXPECT_EQ(2, states->GetInt(vitrel::kIntStateGlyphRefreshCount));
  FontCacheFrameCounter::Advance(&framework);
  EXPECT_FALSE(FontCacheFrameCounter::IsRefreshing(&framework));
  FontCacheFrameCounter::Advance(&framework);
  EXPECT_FALSE(states->GetBool(vitrel::kBoolStateGlyphRefreshWindow));
  // Without a length or with the switch off the text counts as stale.
  FontCacheFrameCounter::SetWindow(true, 0);
  EXPECT_TRUE(FontCacheFrameCounter::IsRefreshing(&framework));
  FontCacheFrameCounter::SetWindow(false, 3);
  EXPECT_TRUE(FontCacheFrameCounter::IsRefreshing(&framework));
  EXPECT_TRUE(FontCacheFrameCounter::IsRefreshing(nullptr));
  FontCacheFrameCounter::SetWindow(true, 0);
}

// A font loader whose every raster is the same small bitmap.
class DbFixedRasterLoader : public glyph::FontLoader {
 public:
  static std::vector<uint8_t>& Pixels() {
    static std::vector<uint8_t> pixels;
    return pixels;
  }
  static uint16_t width;
  static uint16_t height;
  bool loadGlyphMetrics(const glyph::GlyphDataRequest&, glyph::GlyphMetrics& metrics) override {
    metrics.w = width;
    metrics.h = height;
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData& raster) override {
    raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
    return raster.bitmap->setData(Pixels().data(), static_cast<uint32_t>(Pixels().size()), width, height,
                                  glyph::kPixelModeCoverage);
  }
  bool loadFontMetrics(const glyph::FontMetricsRequest&, glyph::FontMetrics&) override { return false; }
  static glyph::FontLoader* Create() { return new DbFixedRasterLoader(); }  // freed by the engine
};
uint16_t DbFixedRasterLoader::width = 0;
uint16_t DbFixedRasterLoader::height = 0;

std::string DbUpperMd5(const std::string& bytes) {
  char digest[33];
  EXPECT_TRUE(qtk::Md5OfBytes(bytes.data(), bytes.size(), digest));
  std::string text(digest);
  for (char& ch : text) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return text;
}

TEST(FontVersionTest, DigestsTheReferenceRasterAndTheFontFileAsOneStream) {
  if (glyph::GlyphEngine::getContext(kFontReferenceEngine) != nullptr) GTEST_SKIP() << "engine 1 is taken";
  char key[kFontVersionSize];
  CZvDbControler::ComputeFontVersion(key, sizeof key);
  EXPECT_STREQ("pbffernull", key);

  glyph::GlyphEngine engine(glyph::GlyphEngineParam(), kFontReferenceEngine);
  engine.getDataLoader()->setFontLoaderCreator(&DbFixedRasterLoader::Create, nullptr);
  // A raster shorter than the font file's name: nothing of either is lost.
  DbFixedRasterLoader::width = 2;
  DbFixedRasterLoader::height = 2;
  DbFixedRasterLoader::Pixels() = {1, 2, 3, 4};
  const std::string raster("\x01\x02\x03\x04", 4);
  CZvDbControler::ComputeFontVersion(key, sizeof key);
  EXPECT_EQ(DbUpperMd5(raster) + "4", key);

  engine.setCustomFontFile("/fonts/custom-font.ttf");
  CZvDbControler::ComputeFontVersion(key, sizeof key);
  EXPECT_EQ(DbUpperMd5("/fonts/custom-font.ttf" + std::string("F") + raster) + "4", key);

  CZvDbControler::SetGlyphCacheVersion(12);
  CZvDbControler::ComputeFontVersion(key, sizeof key);
  EXPECT_EQ(DbUpperMd5("/fonts/custom-font.ttf" + std::string("F") + raster) + "E", key);
  CZvDbControler::SetGlyphCacheVersion(2);

  // A raster without pixels gives the null key again.
  DbFixedRasterLoader::Pixels().clear();
  DbFixedRasterLoader::width = 0;
  DbFixedRasterLoader::height = 0;
  CZvDbControler::ComputeFontVersion(key, sizeof key);
  EXPECT_STREQ("pbffernull", key);

  // A small buffer is cut, still terminated.
  char small[4];
  CZvDbControler::ComputeFontVersion(small, sizeof small);
  EXPECT_STREQ("pbf", small);
}

}  // namespace
