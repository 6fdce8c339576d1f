#include "glyph/engine/glyph_cache.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_cache_sizes.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"
#include "glyph/text/distance_field.h"

namespace {

using glyph::Font;
using glyph::FontStyle;
using glyph::GlyphCharacter;
using glyph_test::FakeFontLoader;
using glyph_test::Unit;

class GlyphMetricsCacheTest : public ::testing::Test {
 protected:
  void Make(uint32_t metricsCount, uint32_t rasterCount, uint32_t section = 0) {
    engine_ = glyph_test::MakeEngine(metricsCount, rasterCount, section);
    glyph_test::InstallFake(engine_->getDataLoader(), &loader_);
  }
  glyph::Engine* engine() { return engine_->getDataLoader(); }
  glyph::GlyphCache* cache() { return engine()->getGlyphCache(); }
  Font FontOf(float size) { return Font(engine_->getOwnContext(), FontStyle(), size); }
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> Metrics(float size, uint16_t unit) {
    return cache()->getGlyphMetrics(FontOf(size), GlyphCharacter(unit), engine(), true);
  }

  FakeFontLoader loader_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
};

// Small sizes are one load at size 48, scaled: w, h, l, t, ad (and ld) by
// size / 48, each record with the uid of the font asked for.
TEST_F(GlyphMetricsCacheTest, SmallSizesShareOneLoadAtSize48) {
  Make(64, 16);
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> at12 = Metrics(12.0f, Unit('a'));
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> at24 = Metrics(24.0f, Unit('a'));
  const std::vector<glyph_test::Asked> asked = loader_.metricsAskedCopy();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].size, 48.0f);
  EXPECT_EQ(asked[0].code, static_cast<uint32_t>('a'));

  const glyph::GlyphMetrics at48 = FakeFontLoader::MetricsOf(48.0f);
  struct Case {
    vitrel::SmartPtr<glyph::GlyphMetricsPriv> metrics;
    float size;
  } cases[] = {{at12, 12.0f}, {at24, 24.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const float scale = c.size / 48.0f;
    EXPECT_FLOAT_EQ(c.metrics->metrics.w, at48.w * scale);
    EXPECT_FLOAT_EQ(c.metrics->metrics.h, at48.h * scale);
    EXPECT_FLOAT_EQ(c.metrics->metrics.l, at48.l * scale);
    EXPECT_FLOAT_EQ(c.metrics->metrics.t, at48.t * scale);
    EXPECT_FLOAT_EQ(c.metrics->metrics.ad, at48.ad * scale);
    EXPECT_EQ(c.metrics->metrics.fontUid, FontOf(c.size).getUid());
    EXPECT_EQ(c.metrics->metrics.character.getCode(), static_cast<uint32_t>('a'));
    EXPECT_EQ(c.metrics->utf8Length, 1);
  }
  // Cached: no further load, the same record.
  EXPECT_EQ(Metrics(12.0f, Unit('a')).Get(), at12.Get());
  EXPECT_EQ(loader_.metricsAskedCopy().size(), 1u);

  // Size 48 itself, sizes from 128 up and emoji are loaded as they are.
  Metrics(48.0f, Unit('b'));
  Metrics(130.0f, Unit('b'));
  const uint16_t grin[2] = {0xD83D, 0xDE00};
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> emoji =
      cache()->getGlyphMetrics(FontOf(12.0f), GlyphCharacter(grin, 2), engine(), true);
  const std::vector<glyph_test::Asked> later = loader_.metricsAskedCopy();
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[1].size, 48.0f);
  EXPECT_EQ(later[2].size, 130.0f);
  EXPECT_EQ(later[3].size, 12.0f);
  EXPECT_FLOAT_EQ(emoji->metrics.w, FakeFontLoader::MetricsOf(12.0f).w);
  EXPECT_EQ(emoji->utf8Length, 6);  // each surrogate counts 3
}

TEST_F(GlyphMetricsCacheTest, ControlCharactersHaveNoWidthOrAdvance) {
  Make(64, 16);
  for (uint16_t unit : {uint16_t{9}, uint16_t{10}, uint16_t{13}}) {
    vitrel::SmartPtr<glyph::GlyphMetricsPriv> metrics = Metrics(20.0f, unit);
    EXPECT_EQ(metrics->metrics.w, 0.0f) << unit;
    EXPECT_EQ(metrics->metrics.ad, 0.0f) << unit;
    EXPECT_GT(metrics->metrics.h, 0.0f) << unit;  // what the loader said
  }
  EXPECT_GT(Metrics(20.0f, Unit(' '))->metrics.ad, 0.0f);
}

// A count below 2 makes no cache: every call loads, nothing is kept.
TEST_F(GlyphMetricsCacheTest, CapacitiesBelowTwoMakeNoCache) {
  for (uint32_t count : {0u, 1u}) {
    SCOPED_TRACE(count);
    loader_.metricsAsked.clear();
    Make(count, count);
    EXPECT_FALSE(cache()->hasMetricsCache());
    EXPECT_FALSE(cache()->hasRasterCache());
    vitrel::SmartPtr<glyph::GlyphMetricsPriv> first = Metrics(20.0f, Unit('x'));
    vitrel::SmartPtr<glyph::GlyphMetricsPriv> second = Metrics(20.0f, Unit('x'));
    EXPECT_NE(first.Get(), second.Get());
    const std::vector<glyph_test::Asked> asked = loader_.metricsAskedCopy();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].size, 20.0f);  // no cache: not scaled from 48 either
  }
}

TEST_F(GlyphMetricsCacheTest, FailedLoadsGiveZeroMetricsThatStayCached) {
  Make(64, 16);
  loader_.failing.insert('q');
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> metrics = Metrics(48.0f, Unit('q'));
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(metrics->metrics.w, 0.0f);
  EXPECT_EQ(metrics->metrics.ad, 0.0f);
  EXPECT_EQ(metrics->metrics.character.getCode(), static_cast<uint32_t>('q'));
  Metrics(48.0f, Unit('q'));
  EXPECT_EQ(loader_.metricsAskedCopy().size(), 1u);
}

TEST(GlyphLruCacheTest, GetMakesAnEntryRecentSoTheOtherIsEvicted) {
  glyph::LRUCache<uint32_t, glyph::GlyphMetricsPriv> cache(2);
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> one = vitrel::MakeSmart<glyph::GlyphMetricsPriv>();
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> two = vitrel::MakeSmart<glyph::GlyphMetricsPriv>();
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> three = vitrel::MakeSmart<glyph::GlyphMetricsPriv>();
  EXPECT_TRUE(cache.put(1, one));
  EXPECT_TRUE(cache.put(2, two));
  EXPECT_EQ(cache.get(1).Get(), one.Get());
  EXPECT_TRUE(cache.put(3, three));
  EXPECT_EQ(cache.get(2), nullptr);
  EXPECT_EQ(cache.get(1).Get(), one.Get());
  EXPECT_EQ(cache.get(3).Get(), three.Get());
  EXPECT_EQ(cache.size(), 2);
  // A present key is replaced in place.
  EXPECT_TRUE(cache.put(3, two));
  EXPECT_EQ(cache.get(3).Get(), two.Get());
  EXPECT_EQ(cache.size(), 2);
  // Evicted records stay alive for their holders.
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(three->GetRefCount(), vitrel::kRefCountBias);
}

// The cache against a list kept most recent first, over random puts, gets
// and clears of keys that crowd its index (keys from a range a few times
// its capacity, some spread over the 32 bits): every answer and size
// agree, so evictions follow the same order.
TEST(GlyphLruCacheTest, AgreesWithAListModelOverRandomUse) {
  using Record = glyph::GlyphMetricsPriv;
  for (int32_t capacity : {0, 1, 2, 3, 7, 64, 300}) {
    glyph::LRUCache<uint32_t, Record> cache(capacity);
    std::list<std::pair<uint32_t, Record*>> model;
    std::vector<vitrel::SmartPtr<Record>> records;
    uint32_t seed = 12345u + static_cast<uint32_t>(capacity);
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
      uint32_t key = next() % static_cast<uint32_t>(capacity * 3 + 4);
      if (next() % 5 == 0) key *= 2654435761u;
      const uint32_t op = next() % 100;
      auto found = std::find_if(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
      if (op < 45) {
        records.push_back(vitrel::MakeSmart<Record>());
        Record* record = records.back().Get();
        cache.put(key, records.back());
        if (found != model.end()) {
          model.erase(found);
        } else if (static_cast<int32_t>(model.size()) >= capacity && !model.empty()) {
          model.pop_back();
        }
        model.emplace_front(key, record);
      } else if (op < 99) {
        Record* expected = nullptr;
        if (found != model.end()) {
          expected = found->second;
          model.splice(model.begin(), model, found);
        }
        ASSERT_EQ(cache.get(key).Get(), expected) << "capacity " << capacity << " step " << step;
      } else {
        cache.clear();
        model.clear();
      }
      ASSERT_EQ(cache.size(), static_cast<int32_t>(model.size())) << "capacity " << capacity << " step " << step;
    }
  }
}

// ---------------------------------------------------------------------------
// Rasters

class GlyphRasterCacheTest : public GlyphMetricsCacheTest {
 protected:
  vitrel::SmartPtr<glyph::GlyphRasterPriv> Raster(float size, uint16_t unit, bool forceLoad = false,
                                                  glyph::RasterType type = glyph::kRasterTypeBitmap) {
    return cache()->getGlyphRaster(FontOf(size), GlyphCharacter(unit), 0, type, engine(), forceLoad);
  }
};

// With a section of 16, size 20 is the size-32 raster scaled by 0.625 and
// size 32 is loaded as it is.
// The single loads and the batch loads both size rasters with these: a
// size that is not a number or not above zero still loads one section, so
// both paths key it alike.
TEST(GlyphCacheSizesTest, SectionSizeIsTheNextMultipleAndAtLeastOneSection) {
  struct Case {
    float size;
    int32_t section;
    float expected;
  };
  const Case cases[] = {
      {1.0f, 8, 8.0f}, {8.0f, 8, 8.0f},  {8.5f, 8, 16.0f}, {24.0f, 8, 24.0f},
      {0.0f, 8, 8.0f}, {-5.0f, 8, 8.0f}, {NAN, 8, 8.0f},   {100.0f, 32, 128.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyph::GlyphSectionSize(c.size, c.section), c.expected) << c.size << " / " << c.section;
  }
  EXPECT_TRUE(glyph::SameGlyphSize(48.0f, 48.0f));
  EXPECT_FALSE(glyph::SameGlyphSize(48.0f, 48.01f));
  EXPECT_FALSE(glyph::SameGlyphSize(NAN, NAN));
}

TEST_F(GlyphRasterCacheTest, SectionsServeSmallerSizesFromTheNextMultiple) {
  Make(64, 16, 16);
  vitrel::SmartPtr<glyph::GlyphRasterPriv> at20 = Raster(20.0f, Unit('g'));
  std::vector<glyph_test::Asked> asked = loader_.rastersAskedCopy();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].size, 32.0f);
  ASSERT_TRUE(at20->hasBitmap());
  const uint16_t w32 = static_cast<uint16_t>(ceilf(32.0f / 2.0f));
  const uint16_t h32 = static_cast<uint16_t>(ceilf(32.0f * 0.75f));
  EXPECT_EQ(at20->raster.bitmap->width(), static_cast<uint16_t>(ceilf(w32 * 0.625f)));
  EXPECT_EQ(at20->raster.bitmap->height(), static_cast<uint16_t>(ceilf(h32 * 0.625f)));
  EXPECT_EQ(at20->raster.character.getCode(), static_cast<uint32_t>('g'));

  // Size 32 was cached as the base: no further load.
  vitrel::SmartPtr<glyph::GlyphRasterPriv> at32 = Raster(32.0f, Unit('g'));
  EXPECT_EQ(at32->raster.bitmap->width(), w32);
  EXPECT_EQ(loader_.rastersAskedCopy().size(), 1u);
  // A size on a multiple loads directly.
  Raster(48.0f, Unit('h'));
  asked = loader_.rastersAskedCopy();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].size, 48.0f);
}

TEST_F(GlyphRasterCacheTest, WithoutASectionRastersLoadAtTheirSize) {
  Make(64, 16);
  vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = Raster(20.0f, Unit('g'));
  const std::vector<glyph_test::Asked> asked = loader_.rastersAskedCopy();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].size, 20.0f);
  EXPECT_EQ(raster->raster.bitmap->width(), 10);
}

TEST_F(GlyphRasterCacheTest, AFailedRasterIsServedWithoutBitmapFromTheCache) {
  Make(64, 16);
  loader_.failing.insert('z');
  vitrel::SmartPtr<glyph::GlyphRasterPriv> first = Raster(20.0f, Unit('z'));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->hasBitmap());
  EXPECT_EQ(first->raster.character.getCode(), static_cast<uint32_t>('z'));
  vitrel::SmartPtr<glyph::GlyphRasterPriv> second = Raster(20.0f, Unit('z'));
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(loader_.rastersAskedCopy().size(), 1u);
}

TEST_F(GlyphRasterCacheTest, ForcedLoadsBypassTheCache) {
  Make(64, 16);
  vitrel::SmartPtr<glyph::GlyphRasterPriv> cached = Raster(20.0f, Unit('f'));
  vitrel::SmartPtr<glyph::GlyphRasterPriv> forced = Raster(20.0f, Unit('f'), true);
  EXPECT_NE(forced.Get(), cached.Get());
  EXPECT_EQ(loader_.rastersAskedCopy().size(), 2u);
  EXPECT_EQ(Raster(20.0f, Unit('f')).Get(), cached.Get());  // the forced one was not stored
}

// Host bitmaps the engine cannot use fail the load.
TEST_F(GlyphRasterCacheTest, UnusableHostBitmapsFailTheLoad) {
  struct Case {
    const char* name;
    uint16_t w;
    uint16_t h;
    glyph::PixelMode mode;
    bool usable;
  } cases[] = {
      {"coverage", 4, 3, glyph::kPixelModeCoverage, true},
      {"rgba", 4, 3, glyph::kPixelModeRgba, true},
      {"largest side", 2048, 1, glyph::kPixelModeCoverage, true},
      {"side above 2048", 2049, 1, glyph::kPixelModeCoverage, false},
      {"no width", 0, 3, glyph::kPixelModeCoverage, false},
  };
  uint16_t unit = 'A';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(64, 16);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h * glyph::bytesPerPixel(c.mode) + 1, 200);
    loader_.answer = vitrel::MakeSmart<glyph::GlyphBitmap>();
    ASSERT_TRUE(loader_.answer->setData(pixels.data(), static_cast<uint32_t>(pixels.size()), c.w, c.h, c.mode));
    vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = Raster(20.0f, ++unit);
    EXPECT_EQ(raster->hasBitmap(), c.usable);
  }
}

// A field holds its glyph with the field's margin on every side: a halo
// made from it falls off to nothing inside the raster, not at the glyph's
// box.
TEST_F(GlyphRasterCacheTest, DistanceFieldsGrowByTheirMarginOnEachSide) {
  Make(64, 16);
  vitrel::SmartPtr<glyph::GlyphRasterPriv> field = Raster(20.0f, Unit('d'), false, glyph::kRasterTypeDistanceField);
  ASSERT_TRUE(field->hasBitmap());
  EXPECT_EQ(field->raster.rasterType, glyph::kRasterTypeDistanceField);
  const int32_t m = glyph::kDistanceFieldMargin;
  EXPECT_EQ(field->raster.bitmap->width(), 10 + 2 * m);
  EXPECT_EQ(field->raster.bitmap->height(), 15 + 2 * m);
  EXPECT_EQ(field->raster.bitmap->pixelMode(), glyph::kPixelModeCoverage);
  // Inside the fully covered box the field is high, on the ring 0.
  const glyph::GlyphBitmap& bitmap = *field->raster.bitmap;
  const int32_t w = bitmap.width();
  EXPECT_GT(bitmap.data()[(bitmap.height() / 2) * w + w / 2], 127);
  EXPECT_EQ(bitmap.data()[0], 0);
  // Along the middle row: just outside the glyph's box the field is still
  // near the edge value; a margin's width out it has fallen to (almost)
  // nothing, so no halo reaches the raster's edge.
  const uint8_t* row = bitmap.data() + (bitmap.height() / 2) * w;
  EXPECT_GT(row[m - 1], 100);
  EXPECT_LT(row[1], 16);
  EXPECT_LT(row[w - 2], 16);
  // The plain raster of the same glyph is another entry.
  vitrel::SmartPtr<glyph::GlyphRasterPriv> plain = Raster(20.0f, Unit('d'));
  EXPECT_EQ(plain->raster.bitmap->width(), 10);
  EXPECT_TRUE(loader_.rastersAskedCopy()[0].distanceField);
}

}  // namespace
