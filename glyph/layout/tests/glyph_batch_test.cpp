#include "glyph/engine/glyph_batch.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "glyph/engine/glyph_cache.h"
#include "glyph/layout/tests/layout_test_support.h"

namespace glyph {
namespace {

using layout_test::TestEngine;

std::vector<GlyphMetricsBatchItem> Items(const Font& font, const std::u16string& text) {
  std::vector<GlyphMetricsBatchItem> items(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    items[i].font = font;
    items[i].character = GlyphCharacter(static_cast<uint16_t>(text[i]));
  }
  return items;
}

vitrel::SmartPtr<GlyphRasterBatchInput> Input(const Font& font, char16_t unit) {
  vitrel::SmartPtr<GlyphRasterBatchInput> input = vitrel::MakeSmart<GlyphRasterBatchInput>();
  input->font = font;
  input->rasterType = kRasterTypeDistanceField;
  input->character = GlyphCharacter(static_cast<uint16_t>(unit));
  return input;
}

// A proxy that keeps the glyph keys it was given and counts the batch
// stores.
class KeyProxy : public FontLoaderProxy {
 public:
  bool getGlyphMetrics(const GlyphDataRequest&, GlyphMetrics&) override { return false; }
  void putGlyphMetrics(const GlyphDataRequest& request, const GlyphMetrics&) override { metrics.insert(request.key); }
  void putGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests, const std::vector<GlyphMetrics>&) override {
    ++metricsBatchStores;
    for (const GlyphDataRequest& r : requests) metrics.insert(r.key);
  }
  bool getGlyphRaster(const GlyphDataRequest&, GlyphRasterData&) override { return false; }
  void putGlyphRaster(const GlyphDataRequest& request, const GlyphRasterData&) override { rasters.insert(request.key); }
  void putGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                           const std::vector<GlyphRasterData>& answers) override {
    ++rasterBatchStores;
    storedRasters += answers.size();
    for (const GlyphDataRequest& r : requests) rasters.insert(r.key);
  }
  void clear() override {}
  bool maintain() override { return true; }
  void putPreloadedGlyphMetrics(const std::vector<GlyphDataRequest>& requests,
                                const std::vector<GlyphMetrics>&) override {
    for (const GlyphDataRequest& r : requests) metrics.insert(r.key);
  }
  void putPreloadedGlyphRasters(const std::vector<GlyphDataRequest>& requests,
                                const std::vector<GlyphRasterData>& answers) override {
    for (const GlyphRasterData& a : answers) rasters.insert(requests[a.index].key);
    preloadedRasterMetrics = requests.empty() || requests[0].metrics != nullptr;
  }
  bool findGlyphMetrics(const GlyphDataRequest& request, GlyphMetrics& out) override {
    out = GlyphMetrics();
    out.ad = 20.0f;
    return metrics.count(request.key) != 0;
  }
  bool findGlyphRaster(const GlyphDataRequest&, GlyphRasterData&) override { return false; }
  bool hasGlyphMetrics(const GlyphDataRequest& request) override { return metrics.count(request.key) != 0; }
  bool hasGlyphRaster(const GlyphDataRequest& request) override { return rasters.count(request.key) != 0; }

  std::set<uint32_t> metrics;
  std::set<uint32_t> rasters;
  int metricsBatchStores = 0;
  int rasterBatchStores = 0;
  size_t storedRasters = 0;
  bool preloadedRasterMetrics = false;
};

// Two letters at size 24 with empty caches: one loader call for the two
// size-48 glyphs, two scaled records in input order; the same batch again
// is served from the cache.
TEST(GlyphBatchTest, MetricsOfSmallSizesLoadOnceAtTheBaseSize) {
  TestEngine test(false);
  KeyProxy proxy;
  test.engine->setFontLoaderProxy(&proxy);
  const Font font = test.MakeFont(24.0f);
  test.loader->wide.insert(u'b');
  std::vector<GlyphMetricsBatchItem> items = Items(font, u"ab");
  std::vector<vitrel::SmartPtr<GlyphMetricsPriv>> out;
  test.engine->getGlyphCache()->getGlyphMetricsBatch(test.engine.get(), items, out);
  EXPECT_EQ(test.loader->metricsBatchCalls, 1);
  EXPECT_EQ(test.loader->metricsBatchSizes, (std::vector<float>{48.0f, 48.0f}));
  EXPECT_EQ(test.loader->singleMetricsLoads, 0);
  EXPECT_EQ(proxy.metricsBatchStores, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->metrics.character.firstUnit(), u'a');
  EXPECT_FLOAT_EQ(out[0]->metrics.ad, 10.0f);
  EXPECT_FLOAT_EQ(out[1]->metrics.ad, 20.0f);
  EXPECT_EQ(out[1]->metrics.fontUid, font.getUid());
  EXPECT_EQ(out[1]->utf8Length, 1u);

  std::vector<GlyphMetricsBatchItem> again = Items(font, u"ab");
  std::vector<vitrel::SmartPtr<GlyphMetricsPriv>> cached;
  test.engine->getGlyphCache()->getGlyphMetricsBatch(test.engine.get(), again, cached);
  EXPECT_EQ(test.loader->metricsBatchCalls, 1);
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[0].Get(), out[0].Get());
  EXPECT_EQ(cached[1].Get(), out[1].Get());
  // The single look-up finds the batch's record.
  EXPECT_EQ(test.engine->getGlyphCache()->getGlyphMetrics(font, GlyphCharacter(u'b'), test.engine.get(), true).Get(),
            out[1].Get());
  // Size 48 and sizes from 128 are loaded as they are.
  std::vector<GlyphMetricsBatchItem> large = Items(test.MakeFont(130.0f), u"a");
  test.engine->getGlyphCache()->getGlyphMetricsBatch(test.engine.get(), large, cached);
  EXPECT_EQ(test.loader->metricsBatchSizes, (std::vector<float>{130.0f}));
  test.engine->setFontLoaderProxy(nullptr);
}

// A raster batch serves the cached glyph first, then the loaded one; a
// glyph whose load fails yields no pair.
TEST(GlyphBatchTest, RastersComeFromTheCacheFirstAndFailuresAreLeftOut) {
  TestEngine test(false);
  KeyProxy proxy;
  test.engine->setFontLoaderProxy(&proxy);
  test.loader->failing.insert(u'z');
  const Font font = test.MakeFont(24.0f);
  GlyphCache& cache = *test.engine->getGlyphCache();
  // "y" is in the raster cache already.
  vitrel::SmartPtr<GlyphRasterPriv> y =
      cache.getGlyphRaster(font, GlyphCharacter(u'y'), 0, kRasterTypeDistanceField, test.engine.get(), false);
  ASSERT_TRUE(y->hasBitmap());
  const std::vector<vitrel::SmartPtr<GlyphRasterBatchInput>> inputs = {Input(font, u'x'), Input(font, u'y'),
                                                                       Input(font, u'z')};
  GlyphRasterBatchOutput out;
  cache.getGlyphRasterBatch(test.engine.get(), inputs, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first.Get(), inputs[1].Get());
  EXPECT_EQ(out[0].second.Get(), y.Get());
  EXPECT_EQ(out[1].first.Get(), inputs[0].Get());
  EXPECT_EQ(out[1].second->raster.rasterType, kRasterTypeDistanceField);
  EXPECT_EQ(out[1].second->raster.character.firstUnit(), u'x');
  EXPECT_EQ(test.loader->rasterBatchCalls, 1);
  EXPECT_EQ(test.loader->rasterBatchRequests, 2);
  EXPECT_EQ(proxy.storedRasters, 1u);
  // The loaded glyph is cached now: the next batch loads nothing new but
  // the failed one.
  GlyphRasterBatchOutput next;
  cache.getGlyphRasterBatch(test.engine.get(), inputs, next);
  EXPECT_EQ(next.size(), 2u);
  EXPECT_EQ(test.loader->rasterBatchRequests, 3);
  test.engine->setFontLoaderProxy(nullptr);
}

// An engine with its preload switch on (no operation of the engine turns
// it on), over the synthetic loader.
class PreloadingEngine : public Engine {
 public:
  PreloadingEngine() : Engine(0) {
    preload_ = true;
    init(GlyphEngineParam());
    setFontLoaderCreator(&layout_test::CreateSyntheticLoader, nullptr);
    loader = layout_test::LastLoader();
  }
  layout_test::SyntheticFontLoader* loader = nullptr;
};

// Preloading asks the font loader only for what the proxy lacks, puts the
// answers into the proxy and not into the engine's caches.
TEST(GlyphBatchTest, PreloadAsksOnlyForGlyphsTheProxyLacks) {
  PreloadingEngine engine;
  KeyProxy proxy;
  engine.setFontLoaderProxy(&proxy);
  const uint16_t text[] = {u'a', u'b', 0};
  engine.preloadGlyphs(text);
  EXPECT_EQ(engine.loader->metricsBatchCalls, 1);
  EXPECT_EQ(engine.loader->metricsBatchSizes, (std::vector<float>{48.0f, 48.0f}));
  EXPECT_EQ(engine.loader->rasterBatchCalls, 1);
  EXPECT_EQ(engine.loader->rasterBatchRequests, 2);
  EXPECT_TRUE(proxy.preloadedRasterMetrics);
  EXPECT_EQ(proxy.metrics.size(), 2u);
  EXPECT_EQ(proxy.rasters.size(), 2u);

  const uint16_t more[] = {u'a', u'c', 0};
  engine.preloadGlyphs(more);
  EXPECT_EQ(engine.loader->metricsBatchCalls, 2);
  EXPECT_EQ(engine.loader->metricsBatchSizes.size(), 1u);
  EXPECT_EQ(engine.loader->rasterBatchRequests, 3);
  engine.preloadGlyphs(more);
  EXPECT_EQ(engine.loader->metricsBatchCalls, 2);
  EXPECT_EQ(engine.loader->rasterBatchCalls, 2);
  EXPECT_EQ(engine.loader->singleMetricsLoads, 0);
  // The engine's caches were not filled: a look-up loads.
  Context context{&engine};
  engine.getGlyphCache()->getGlyphMetrics(Font(&context, 48.0f), GlyphCharacter(u'a'), &engine, true);
  EXPECT_EQ(engine.loader->singleMetricsLoads, 1);
  engine.setFontLoaderProxy(nullptr);
}

// Without the preload switch (as engines are made), without a text and
// without a proxy nothing is loaded; the glyph engine hands the text to its
// engine, whose switch is off.
TEST(GlyphBatchTest, PreloadNeedsTheSwitchATextAndAProxy) {
  const uint16_t text[] = {u'a', u'b', 0};
  TestEngine off(false);
  KeyProxy proxy;
  off.engine->setFontLoaderProxy(&proxy);
  EXPECT_FALSE(off.engine->preloadEnabled());
  off.engine->preloadGlyphs(text);
  EXPECT_EQ(off.loader->metricsBatchCalls, 0);
  EXPECT_TRUE(proxy.metrics.empty());
  off.engine->setFontLoaderProxy(nullptr);

  PreloadingEngine on;
  on.preloadGlyphs(text);  // no proxy
  on.setFontLoaderProxy(&proxy);
  on.preloadGlyphs(nullptr);
  EXPECT_EQ(on.loader->metricsBatchCalls, 0);
  EXPECT_EQ(on.loader->rasterBatchCalls, 0);
  on.setFontLoaderProxy(nullptr);

  GlyphEngine engine(GlyphEngine::Param(), 0);
  engine.getDataLoader()->setFontLoaderCreator(&layout_test::CreateSyntheticLoader, nullptr);
  layout_test::SyntheticFontLoader* loader = layout_test::LastLoader();
  engine.setFontLoaderProxy(&proxy);
  engine.preloadGlyphs(text);
  EXPECT_EQ(loader->metricsBatchCalls, 0);
  EXPECT_TRUE(proxy.metrics.empty());
  engine.setFontLoaderProxy(nullptr);
}

}  // namespace
}  // namespace glyph
