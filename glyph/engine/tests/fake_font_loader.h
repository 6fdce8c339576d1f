// A font loader of the engine tests: glyph metrics and rasters follow from
// the font size, every call is recorded, and chosen characters fail or
// answer a chosen bitmap. Installed in one engine by InstallFake, which
// keeps the test the loader's owner.
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_bitmap.h"

namespace glyph_test {

// One recorded request: the character's code, the font size and name.
struct Asked {
  uint32_t code = 0;
  float size = 0.0f;
  std::string name;
  bool distanceField = false;
};

class FakeFontLoader : public glyph::FontLoader {
 public:
  // Metrics of `size`: w = size / 2, h = size x 3 / 4, l = 1, t = size / 4,
  // ad = size x 0.6.
  static glyph::GlyphMetrics MetricsOf(float size) {
    glyph::GlyphMetrics m;
    m.w = size / 2.0f;
    m.h = size * 0.75f;
    m.l = 1.0f;
    m.t = size / 4.0f;
    m.ad = size * 0.6f;
    return m;
  }

  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override {
    std::lock_guard<std::mutex> guard(mutex);
    metricsAsked.push_back(Record(request));
    if (failing.count(Code(request)) != 0) return false;
    const glyph::GlyphMetrics m = MetricsOf(request.font.getSize());
    metrics.w = m.w;
    metrics.h = m.h;
    metrics.l = m.l;
    metrics.t = m.t;
    metrics.ad = m.ad;
    return true;
  }

  bool loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override {
    std::lock_guard<std::mutex> guard(mutex);
    rastersAsked.push_back(Record(request));
    if (failing.count(Code(request)) != 0) return false;
    if (answer != nullptr) {
      raster.bitmap = answer;
      return true;
    }
    const uint16_t w = static_cast<uint16_t>(ceilf(request.font.getSize() / 2.0f));
    const uint16_t h = static_cast<uint16_t>(ceilf(request.font.getSize() * 0.75f));
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 255);
    raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
    raster.bitmap->setData(pixels.data(), static_cast<uint32_t>(pixels.size()), w, h, glyph::kPixelModeCoverage);
    return true;
  }

  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override {
    std::lock_guard<std::mutex> guard(mutex);
    fontMetricsAsked.push_back(request.name != nullptr ? request.name : "");
    if (failFontMetrics) return false;
    metrics.at = request.size * 0.8f;
    metrics.dt = request.size * 0.2f;
    metrics.ld = 1.0f;
    metrics.ht = metrics.at + metrics.dt + metrics.ld;
    return true;
  }

  bool loadGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                             std::vector<glyph::GlyphMetrics>& metrics) override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      ++metricsBatches;
    }
    return FontLoader::loadGlyphMetricsBatch(requests, metrics);
  }

  bool loadGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                            std::vector<glyph::GlyphRasterData>& rasters) override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      ++rasterBatches;
    }
    return FontLoader::loadGlyphRasterBatch(requests, rasters);
  }

  std::vector<Asked> metricsAskedCopy() {
    std::lock_guard<std::mutex> guard(mutex);
    return metricsAsked;
  }
  std::vector<Asked> rastersAskedCopy() {
    std::lock_guard<std::mutex> guard(mutex);
    return rastersAsked;
  }

  std::mutex mutex;
  std::vector<Asked> metricsAsked;
  std::vector<Asked> rastersAsked;
  std::vector<std::string> fontMetricsAsked;
  int metricsBatches = 0;
  int rasterBatches = 0;
  std::set<uint32_t> failing;  // codes whose loads fail
  bool failFontMetrics = false;
  vitrel::SmartPtr<glyph::GlyphBitmap> answer;  // the bitmap of every raster when set

 private:
  static uint32_t Code(const glyph::GlyphDataRequest& request) {
    return glyph::GlyphCharacter::CodeOf(request.units, request.count);
  }
  static Asked Record(const glyph::GlyphDataRequest& request) {
    return Asked{Code(request), request.font.getSize(), request.font.getName(), request.distanceField != 0};
  }
};

// Installs `loader` in the engine without handing it over.
inline FakeFontLoader*& PendingFake() {
  static FakeFontLoader* pending = nullptr;
  return pending;
}
inline glyph::FontLoader* TakePendingFake() { return PendingFake(); }
inline void KeepFake(glyph::FontLoader*) {}
inline void InstallFake(glyph::Engine* engine, FakeFontLoader* loader) {
  PendingFake() = loader;
  engine->setFontLoaderCreator(TakePendingFake, KeepFake);
  PendingFake() = nullptr;
}

// An engine that is not registered (key 0), with the given cache sizes.
inline std::unique_ptr<glyph::GlyphEngine> MakeEngine(uint32_t metricsCount, uint32_t rasterCount,
                                                      uint32_t section = 0) {
  glyph::GlyphEngine::Param param;
  param.GlyphCacheStrategy = glyph::GlyphCacheStrategy(metricsCount, rasterCount);
  param.GlyphCacheStrategy.rasterFontSizeSection = section;
  return std::make_unique<glyph::GlyphEngine>(param, 0);
}

inline uint16_t Unit(char c) { return static_cast<uint16_t>(static_cast<unsigned char>(c)); }

}  // namespace glyph_test
