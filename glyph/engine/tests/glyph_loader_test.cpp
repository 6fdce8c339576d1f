// The engine as the caches' data loader: the proxy in front of the font
// loader, the glyph key of unnamed fonts, and the loader-side batches.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"

namespace {

using glyph::Font;
using glyph::FontStyle;
using glyph::GlyphCharacter;
using glyph_test::FakeFontLoader;
using glyph_test::Unit;

// Stores what it is given by glyph key, drawing mode and distance-field
// flag, and counts the calls.
class RecordingProxy : public glyph::FontLoaderProxy {
 public:
  using Key = std::pair<uint32_t, int>;
  // Folds mode and field flag into one number: mode 1 gives 2 as a plain raster and 3 as a
  // distance field. The pairs stay distinct as long as the flag is 0 or 1.
  static Key KeyOf(const glyph::GlyphDataRequest& r) { return {r.key, r.drawingMode * 2 + r.distanceField}; }

  // Counts the question before looking, so misses count too. Metrics are filed under the glyph key
  // alone, without drawing mode or field flag; on a miss the caller's record is left as it was.
  bool getGlyphMetrics(const glyph::GlyphDataRequest& r, glyph::GlyphMetrics& m) override {
    ++metricsGets;
    auto it = metrics.find(r.key);
    if (it == metrics.end()) return false;
    m = it->second;
    return true;
  }
  void putGlyphMetrics(const glyph::GlyphDataRequest& r, const glyph::GlyphMetrics& m) override {
    ++metricsPuts;
    metrics[r.key] = m;
  }
  void putGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>&,
                            const std::vector<glyph::GlyphMetrics>& m) override {
    // Counts the answers, not the calls: one batch of two adds 2.
    batchMetricsPuts += static_cast<int>(m.size());
  }
  bool getGlyphRaster(const glyph::GlyphDataRequest& r, glyph::GlyphRasterData& out) override {
    ++rasterGets;
    auto it = rasters.find(KeyOf(r));
    if (it == rasters.end()) return false;
    out.bitmap = it->second;
    // Marks the bitmap as a field or a plain raster, as it was asked for. The engine relies on
    // this to tell that a stored field need not be made again.
    out.rasterType = r.distanceField;
    return true;
  }
  void putGlyphRaster(const glyph::GlyphDataRequest& r, const glyph::GlyphRasterData& raster) override {
    ++rasterPuts;
    rasters[KeyOf(r)] = raster.bitmap;
  }
  void putGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>&,
                           const std::vector<glyph::GlyphRasterData>&) override {}
  // Counts the call but keeps both maps. That is what lets the tests empty the engine's caches and
  // then see the next look-up answered from here.
  void clear() override { ++clears; }
  // True, the opposite of what the first test expects from maintainProxy() once no proxy is set.
  bool maintain() override { return true; }
  void putPreloadedGlyphMetrics(const std::vector<glyph::GlyphDataRequest>&,
                                const std::vector<glyph::GlyphMetrics>&) override {}
  void putPreloadedGlyphRasters(const std::vector<glyph::GlyphDataRequest>&,
                                const std::vector<glyph::GlyphRasterData>&) override {}
  bool findGlyphMetrics(const glyph::GlyphDataRequest&, glyph::GlyphMetrics&) override { return false; }
  bool findGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  bool hasGlyphMetrics(const glyph::GlyphDataRequest&) override { return false; }
  bool hasGlyphRaster(const glyph::GlyphDataRequest&) override { return false; }

  std::map<uint32_t, glyph::GlyphMetrics> metrics;
  std::map<Key, vitrel::SmartPtr<glyph::GlyphBitmap>> rasters;
  int metricsGets = 0;
  int metricsPuts = 0;
  int batchMetricsPuts = 0;
  int rasterGets = 0;
  int rasterPuts = 0;
  int clears = 0;
};

// An engine with a fake font loader and a recording proxy in front of it. The engine holds on to
// both by address, so they have to outlive it.
class GlyphDataLoaderTest : public ::testing::Test {
 protected:
  GlyphDataLoaderTest() : engine_(glyph_test::MakeEngine(64, 16)) {
    glyph_test::InstallFake(engine(), &loader_);
    engine_->setFontLoaderProxy(&proxy_);
  }
  ~GlyphDataLoaderTest() override { engine_->setFontLoaderProxy(nullptr); }
  glyph::Engine* engine() { return engine_->getDataLoader(); }
  // With the default empty name this is an unnamed font, whose glyph key is the bare character
  // code unless a custom font file is set.
  Font FontOf(float size, const std::string& name = std::string()) {
    return Font(engine_->getOwnContext(), name, FontStyle(), size);
  }

  // Declared before the engine, so that they are constructed first and destroyed after it.
  FakeFontLoader loader_;
  RecordingProxy proxy_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
};

TEST_F(GlyphDataLoaderTest, TheProxyAnswersFirstAndKeepsWhatTheLoaderLoads) {
  glyph::GlyphCache* cache = engine()->getGlyphCache();
  cache->getGlyphMetrics(FontOf(48.0f), GlyphCharacter(Unit('a')), engine(), true);
  // The first look-up misses in the proxy, goes on to the loader, and the result is put into the
  // proxy: one get, one put, one load.
  EXPECT_EQ(proxy_.metricsGets, 1);
  EXPECT_EQ(proxy_.metricsPuts, 1);
  EXPECT_EQ(loader_.metricsAskedCopy().size(), 1u);

  // A second engine cache miss of the same glyph is served by the proxy.
  engine()->clearGlyphCaches();
  EXPECT_EQ(proxy_.clears, 1);
  cache->getGlyphMetrics(FontOf(48.0f), GlyphCharacter(Unit('a')), engine(), true);
  // Asked a second time and answered, so the loader's count stays at 1.
  EXPECT_EQ(proxy_.metricsGets, 2);
  EXPECT_EQ(loader_.metricsAskedCopy().size(), 1u);

  // Rasters likewise; emoji rasters are neither asked for nor stored.
  cache->getGlyphRaster(FontOf(48.0f), GlyphCharacter(Unit('a')), 0, 0, engine(), false);
  EXPECT_EQ(proxy_.rasterGets, 1);
  EXPECT_EQ(proxy_.rasterPuts, 1);
  const uint16_t grin[2] = {0xD83D, 0xDE00};
  // The counters stay at the values left by the plain letter, which shows that the emoji went past
  // the proxy both ways.
  cache->getGlyphRaster(FontOf(48.0f), GlyphCharacter(grin, 2), 0, 0, engine(), false);
  EXPECT_EQ(proxy_.rasterGets, 1);
  EXPECT_EQ(proxy_.rasterPuts, 1);
  // A forced load neither asks nor updates the proxy.
  cache->getGlyphRaster(FontOf(48.0f), GlyphCharacter(Unit('b')), 0, 0, engine(), true);
  EXPECT_EQ(proxy_.rasterGets, 1);
  EXPECT_EQ(proxy_.rasterPuts, 1);

  // Once removed, the proxy is no longer told about cleared caches, so its count stays at 1.
  engine_->setFontLoaderProxy(nullptr);
  EXPECT_FALSE(engine()->maintainProxy());
  engine()->clearGlyphCaches();
  EXPECT_EQ(proxy_.clears, 1);
}

// A distance field reaches the proxy as the field, and comes back as one
// without being made again.
TEST_F(GlyphDataLoaderTest, StoredDistanceFieldsAreNotMadeTwice) {
  glyph::GlyphCache* cache = engine()->getGlyphCache();
  vitrel::SmartPtr<glyph::GlyphRasterPriv> first = cache->getGlyphRaster(
      FontOf(20.0f), GlyphCharacter(Unit('e')), 0, glyph::kRasterTypeDistanceField, engine(), false);
  ASSERT_TRUE(first->hasBitmap());
  // Empties the engine's own caches, so that the second look-up has to come from the proxy.
  engine()->clearGlyphCaches();
  vitrel::SmartPtr<glyph::GlyphRasterPriv> again = cache->getGlyphRaster(
      FontOf(20.0f), GlyphCharacter(Unit('e')), 0, glyph::kRasterTypeDistanceField, engine(), false);
  ASSERT_TRUE(again->hasBitmap());
  // The same width shows that the stored field came back as it was; the count below shows that the
  // loader was not asked for a new raster.
  EXPECT_EQ(again->raster.bitmap->width(), first->raster.bitmap->width());
  EXPECT_EQ(loader_.rastersAskedCopy().size(), 1u);
}

// Unnamed fonts take the custom font file for their glyph key and font
// metrics; named ones keep their name.
TEST_F(GlyphDataLoaderTest, TheCustomFontFileNamesUnnamedFonts) {
  const GlyphCharacter a(Unit('a'));
  EXPECT_EQ(engine()->getGlyphKey(FontOf(20.0f), a), static_cast<uint32_t>('a'));
  engine_->setCustomFontFile("/fonts/custom.ttf");
  const uint32_t custom = engine()->getGlyphKey(FontOf(20.0f), a);
  EXPECT_EQ(custom, glyph::GlyphNameHash("/fonts/custom.ttf", 'a'));
  EXPECT_EQ(engine()->getGlyphKey(FontOf(20.0f, "named"), a), glyph::GlyphNameHash("named", 'a'));

  glyph::GlyphDataRequest request;
  // The request carries the custom file as its font's name, so the loader sees the same name that
  // went into the key.
  engine()->fillRequest(FontOf(20.0f), a, &request);
  EXPECT_EQ(request.font.getName(), "/fonts/custom.ttf");
  EXPECT_EQ(request.key, custom);
  // Font metrics follow the same rule: the loader is asked under the file's path although the font
  // has no name.
  Font font = FontOf(20.0f);
  font.getFontMetrics();
  EXPECT_EQ(loader_.fontMetricsAsked, std::vector<std::string>{"/fonts/custom.ttf"});
  // Taking the file away brings the bare character code back, so the key follows the current
  // setting.
  engine_->setCustomFontFile(nullptr);
  EXPECT_EQ(engine()->getGlyphKey(FontOf(20.0f), a), static_cast<uint32_t>('a'));
}

TEST_F(GlyphDataLoaderTest, FontMetricsAreKeptPerFaceSizeAndStroke) {
  Font first = FontOf(20.0f);
  const glyph::FontMetrics metrics = first.getFontMetrics();
  EXPECT_FLOAT_EQ(metrics.at, 16.0f);
  EXPECT_FLOAT_EQ(metrics.ht, metrics.at + metrics.dt + metrics.ld);
  // Another font object of the same face, size and stroke finds the first one's metrics in the
  // engine's table.
  Font second = FontOf(20.0f);
  second.getFontMetrics();
  FontOf(21.0f).getFontMetrics();
  EXPECT_EQ(loader_.fontMetricsAsked.size(), 2u);  // 20 once, 21 once

  // Failures are zeros, not kept in the table, asked again by the next font.
  loader_.failFontMetrics = true;
  Font failing = FontOf(30.0f);
  EXPECT_EQ(failing.getFontMetrics().ht, 0.0f);
  EXPECT_EQ(failing.getFontMetrics().ht, 0.0f);  // the font keeps its zeros
  // A new font of size 30 finds nothing in the table and asks again: 20, 21, 30 and 30 make four
  // requests.
  FontOf(30.0f).getFontMetrics();
  EXPECT_EQ(loader_.fontMetricsAsked.size(), 4u);
}

// The batches go to the loader in one call; answers are matched to their
// requests by index, so line feeds lose width and advance wherever they
// are answered, and bitmaps the engine cannot use are dropped.
TEST_F(GlyphDataLoaderTest, LoaderBatchesAreOneCall) {
  const GlyphCharacter a(Unit('a'));
  // A line feed as the second request: its width and advance must be zeroed at index 1 while the
  // letter at index 0 keeps its own.
  const GlyphCharacter feed(uint16_t{10});
  std::vector<glyph::GlyphDataRequest> requests(2);
  engine()->fillRequest(FontOf(48.0f), a, &requests[0]);
  engine()->fillRequest(FontOf(48.0f), feed, &requests[1]);
  std::vector<glyph::GlyphMetrics> answers;
  ASSERT_TRUE(engine()->loadGlyphMetricsBatch(requests, answers));
  EXPECT_EQ(loader_.metricsBatches, 1);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_GT(answers[0].ad, 0.0f);
  EXPECT_EQ(answers[1].ad, 0.0f);
  EXPECT_EQ(answers[1].w, 0.0f);
  engine()->storeGlyphMetricsBatch(requests, answers);
  EXPECT_EQ(proxy_.batchMetricsPuts, 2);

  std::vector<glyph::GlyphRasterData> rasters;
  ASSERT_TRUE(engine()->loadGlyphRasterBatch(requests, rasters));
  EXPECT_EQ(loader_.rasterBatches, 1);
  EXPECT_EQ(rasters.size(), 2u);
  // One row of 4096 bytes, a bitmap too wide for the engine to use.
  std::vector<uint8_t> wide(4096, 1);
  loader_.answer = vitrel::MakeSmart<glyph::GlyphBitmap>();
  ASSERT_TRUE(loader_.answer->setData(wide.data(), 4096, 4096, 1, glyph::kPixelModeCoverage));
  // The list still holds the two rasters of the call before, so finding it empty also shows that
  // old results are replaced. The call returns true all the same: callers have to look at the list
  // as well as the result.
  ASSERT_TRUE(engine()->loadGlyphRasterBatch(requests, rasters));
  EXPECT_TRUE(rasters.empty());
}

TEST(GlyphDataLoaderNoLoaderTest, WithoutAFontLoaderEveryLoadFails) {
  // Built without the fake loader that the fixture above installs.
  std::unique_ptr<glyph::GlyphEngine> engine = glyph_test::MakeEngine(64, 16);
  glyph::Engine* loader = engine->getDataLoader();
  ASSERT_EQ(loader->getFontLoader(), nullptr);
  const Font font(engine->getOwnContext(), 20.0f);
  glyph::GlyphMetrics metrics;
  EXPECT_FALSE(loader->getGlyphMetrics(font, GlyphCharacter(Unit('a')), nullptr, 0.0f, metrics));
  vitrel::SmartPtr<glyph::GlyphRasterPriv> raster =
      loader->getGlyphCache()->getGlyphRaster(font, GlyphCharacter(Unit('a')), 0, 0, loader, false);
  // A failed raster load still returns a record, but one without a bitmap, so hasBitmap() is the
  // test to use, not the pointer.
  EXPECT_FALSE(raster->hasBitmap());
  // The font above is const, and getFontMetrics() keeps its result in the font, so it is called on
  // a copy.
  Font copy = font;
  EXPECT_EQ(copy.getFontMetrics().ht, 0.0f);
}

}  // namespace
