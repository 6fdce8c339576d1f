#include "glyph/engine/glyph_batch.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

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
  GlyphCacheBatch::getGlyphMetricsBatch(*test.engine->getGlyphCache(), test.engine.get(), items, out);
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
  GlyphCacheBatch::getGlyphMetricsBatch(*test.engine->getGlyphCache(), test.engine.get(), again, cached);
  EXPECT_EQ(test.loader->metricsBatchCalls, 1);
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[0].Get(), out[0].Get());
  EXPECT_EQ(cached[1].Get(), out[1].Get());
  // The single look-up finds the batch's record.
  EXPECT_EQ(test.engine->getGlyphCache()->getGlyphMetrics(font, GlyphCharacter(u'b'), test.engine.get(), true).Get(),
            out[1].Get());
  // Size 48 and sizes from 128 are loaded as they are.
  std::vector<GlyphMetricsBatchItem> large = Items(test.MakeFont(130.0f), u"a");
  GlyphCacheBatch::getGlyphMetricsBatch(*test.engine->getGlyphCache(), test.engine.get(), large, cached);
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
  GlyphCacheBatch::getGlyphRasterBatch(cache, test.engine.get(), inputs, out);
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
  GlyphCacheBatch::getGlyphRasterBatch(cache, test.engine.get(), inputs, next);
  EXPECT_EQ(next.size(), 2u);
  EXPECT_EQ(test.loader->rasterBatchRequests, 3);
  test.engine->setFontLoaderProxy(nullptr);
}

// Preloading asks the font loader only for what the proxy lacks, puts the
// answers into the proxy and not into the engine's caches; without the
// preload switch nothing happens.
TEST(GlyphBatchTest, PreloadAsksOnlyForGlyphsTheProxyLacks) {
  TestEngine test(false);
  KeyProxy proxy;
  test.engine->setFontLoaderProxy(&proxy);
  const uint16_t text[] = {u'a', u'b', 0};
  GlyphCacheBatch::preloadGlyphs(*test.engine, text);  // the switch is off
  EXPECT_EQ(test.loader->metricsBatchCalls, 0);

  GlyphCacheBatch::preloadGlyphUnits(*test.engine, text);
  EXPECT_EQ(test.loader->metricsBatchCalls, 1);
  EXPECT_EQ(test.loader->metricsBatchSizes, (std::vector<float>{48.0f, 48.0f}));
  EXPECT_EQ(test.loader->rasterBatchCalls, 1);
  EXPECT_EQ(test.loader->rasterBatchRequests, 2);
  EXPECT_TRUE(proxy.preloadedRasterMetrics);
  EXPECT_EQ(proxy.metrics.size(), 2u);
  EXPECT_EQ(proxy.rasters.size(), 2u);

  const uint16_t more[] = {u'a', u'c', 0};
  GlyphCacheBatch::preloadGlyphUnits(*test.engine, more);
  EXPECT_EQ(test.loader->metricsBatchCalls, 2);
  EXPECT_EQ(test.loader->metricsBatchSizes.size(), 1u);
  EXPECT_EQ(test.loader->rasterBatchRequests, 3);
  GlyphCacheBatch::preloadGlyphUnits(*test.engine, more);
  EXPECT_EQ(test.loader->metricsBatchCalls, 2);
  EXPECT_EQ(test.loader->rasterBatchCalls, 2);
  EXPECT_EQ(test.loader->singleMetricsLoads, 0);
  test.engine->setFontLoaderProxy(nullptr);
}

}  // namespace
}  // namespace glyph
