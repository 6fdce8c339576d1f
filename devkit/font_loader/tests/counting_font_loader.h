// Counts and records what reaches a font loader: wraps another loader (not
// owned) and forwards every call. A batch is recorded as one call with the
// sizes of its requests, and forwarded as a batch (its single loads are not
// recorded again).
#pragma once

#include <stdint.h>

#include <mutex>
#include <vector>

#include "glyph/engine/glyph_engine.h"

namespace font_loader_test {

class CountingFontLoader : public glyph::FontLoader {
 public:
  explicit CountingFontLoader(glyph::FontLoader* inner) : inner_(inner) {}

  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override {
    record(&metricsSizes, request);
    return inner_->loadGlyphMetrics(request, metrics);
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override {
    record(&rasterSizes, request);
    return inner_->loadGlyphRaster(request, raster);
  }
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override {
    return inner_->loadFontMetrics(request, metrics);
  }
  bool loadGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                             std::vector<glyph::GlyphMetrics>& metrics) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      std::vector<float> sizes;
      for (const glyph::GlyphDataRequest& request : requests) sizes.push_back(request.font.getSize());
      metricsBatches.push_back(sizes);
    }
    return inner_->loadGlyphMetricsBatch(requests, metrics);
  }

  std::vector<float> metricsSizes;  // font size of every single metrics load
  std::vector<float> rasterSizes;   // font size of every single raster load
  // Per metrics batch call, the font size of each of its requests.
  std::vector<std::vector<float>> metricsBatches;

 private:
  void record(std::vector<float>* sizes, const glyph::GlyphDataRequest& request) {
    std::lock_guard<std::mutex> guard(mutex_);
    sizes->push_back(request.font.getSize());
  }

  glyph::FontLoader* inner_;
  std::mutex mutex_;
};

// Installs `loader` in `engine`; the caller keeps it.
inline glyph::FontLoader*& Pending() {
  static glyph::FontLoader* pending = nullptr;
  return pending;
}
inline glyph::FontLoader* TakePending() { return Pending(); }
inline void Keep(glyph::FontLoader*) {}
inline void Install(glyph::Engine* engine, glyph::FontLoader* loader) {
  Pending() = loader;
  engine->setFontLoaderCreator(TakePending, Keep);
  Pending() = nullptr;
}

}  // namespace font_loader_test
