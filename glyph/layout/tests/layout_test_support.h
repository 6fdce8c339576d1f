// A glyph engine over a synthetic font loader for the layout tests: every
// glyph's metrics follow from its size, so that positions can be worked out
// by hand, and the loader counts what it is asked.
//
// At size S (in units of S / 48): letters advance 20, are 16 wide and 30
// high, with left bearing 2 and top 6; a space advances 10 and has no box;
// a unit listed in `wide` advances 40, one listed in `full` reaches from the
// ascent line (top 0) to the descent line (height 48). The font's ascent is 36, its descent
// 12, its height 48 (at 24: ascent 18, descent 6, height 24; a letter
// advances 10).
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/text/break_iterators.h"
#include "glyph/text/glyph_bitmap.h"
#include "qtk/host_hooks.h"

namespace glyph {
namespace layout_test {

class SyntheticFontLoader : public FontLoader {
 public:
  static constexpr float kBase = 48.0f;

  // The run a request carried: the character's own units, the window,
  // the character's place in it and the direction.
  struct ContextSeen {
    std::u16string own;
    std::u16string window;
    uint32_t start = 0;
    uint32_t length = 0;
    bool rightToLeft = false;
    bool raster = false;
  };

  bool loadGlyphMetrics(const GlyphDataRequest& request, GlyphMetrics& metrics) override {
    ++singleMetricsLoads;
    Remember(request, false);
    Fill(request, metrics);
    return true;
  }
  bool loadGlyphRaster(const GlyphDataRequest& request, GlyphRasterData& raster) override {
    ++singleRasterLoads;
    Remember(request, true);
    return MakeRaster(request, raster);
  }
  bool shapesInContext() const override { return inContext; }
  void Remember(const GlyphDataRequest& request, bool raster) {
    if (request.context == nullptr) return;
    ContextSeen seen;
    seen.own.assign(reinterpret_cast<const char16_t*>(request.units), request.count);
    seen.window.assign(reinterpret_cast<const char16_t*>(request.context), request.contextCount);
    seen.start = request.contextStart;
    seen.length = request.contextLength;
    seen.rightToLeft = request.rightToLeft != 0;
    seen.raster = raster;
    contexts.push_back(seen);
  }
  bool loadFontMetrics(const FontMetricsRequest& request, FontMetrics& metrics) override {
    const float s = request.size / kBase;
    metrics.at = 36.0f * s;
    metrics.dt = 12.0f * s;
    metrics.ld = 0.0f;
    metrics.ht = metrics.at + metrics.dt + metrics.ld;
    return true;
  }
  bool loadGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                             std::vector<GlyphMetrics>& metrics) override {
    ++metricsBatchCalls;
    metricsBatchSizes.clear();
    metrics.clear();
    metrics.resize(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      Remember(requests[i], false);
      metricsBatchSizes.push_back(requests[i].font.getSize());
      Fill(requests[i], metrics[i]);
      metrics[i].index = static_cast<uint32_t>(i);
    }
    return true;
  }
  bool loadGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                            std::vector<GlyphRasterData>& rasters) override {
    ++rasterBatchCalls;
    rasterBatchRequests += static_cast<int>(requests.size());
    rasters.clear();
    for (size_t i = 0; i < requests.size(); ++i) {
      Remember(requests[i], true);
      GlyphRasterData raster;
      if (!MakeRaster(requests[i], raster)) continue;
      raster.index = static_cast<uint32_t>(i);
      rasters.push_back(raster);
    }
    return true;
  }

  void Fill(const GlyphDataRequest& request, GlyphMetrics& m) const {
    const float s = request.font.getSize() / kBase;
    const uint16_t unit = request.count > 0 ? request.units[0] : 0;
    m = GlyphMetrics();
    if (unit == u' ') {
      m.ad = 10.0f * s;
      return;
    }
    m.ad = (wide.count(unit) != 0 ? 40.0f : 20.0f) * s;
    m.w = 16.0f * s;
    m.h = 30.0f * s;
    m.l = 2.0f * s;
    m.t = 6.0f * s;
    if (full.count(unit) != 0) {
      // From the ascent line down to the descent line.
      m.t = 0.0f;
      m.h = 48.0f * s;
    }
  }

  bool MakeRaster(const GlyphDataRequest& request, GlyphRasterData& raster) const {
    const uint16_t unit = request.count > 0 ? request.units[0] : 0;
    if (failing.count(unit) != 0) return false;
    const uint16_t side = static_cast<uint16_t>(request.font.getSize() / 4.0f + 1.0f);
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 200);
    raster.bitmap = vitrel::MakeSmart<GlyphBitmap>();
    return raster.bitmap->setData(pixels.data(), static_cast<uint32_t>(pixels.size()), side, side, kPixelModeCoverage);
  }

  std::set<uint16_t> wide;
  std::set<uint16_t> full;
  std::set<uint16_t> failing;
  // Answer shapesInContext with true, and the requests' runs seen.
  bool inContext = false;
  std::vector<ContextSeen> contexts;
  int singleMetricsLoads = 0;
  int singleRasterLoads = 0;
  int metricsBatchCalls = 0;
  int rasterBatchCalls = 0;
  int rasterBatchRequests = 0;
  std::vector<float> metricsBatchSizes;
};

// The loader the creator made last.
inline SyntheticFontLoader*& LastLoader() {
  static SyntheticFontLoader* last = nullptr;
  return last;
}

inline FontLoader* CreateSyntheticLoader() {
  auto loader = std::make_unique<SyntheticFontLoader>();
  LastLoader() = loader.get();
  return loader.release();
}

// An engine (not registered) with the synthetic loader and the default
// break iterators.
struct TestEngine {
  explicit TestEngine(bool harfBuzz, int32_t id = 0) : engine(std::make_unique<Engine>(id)) {
    GlyphEngineParam param;
    param.harfBuzz = harfBuzz;
    engine->init(param);
    engine->setFontLoaderCreator(&CreateSyntheticLoader, nullptr);
    loader = LastLoader();
    engine->registerBreakIteratorFactory(std::make_unique<DefaultBreakIteractorFactory>().release(), false);
    context.engine = engine.get();
  }

  Font MakeFont(float size) const { return Font(&context, size); }

  std::unique_ptr<Engine> engine;
  Context context;
  SyntheticFontLoader* loader = nullptr;
};

// Keeps every engine log line (its text) while installed.
class LogRecorder : public qtk::IHostLogger {
 public:
  LogRecorder() {
    hooks_.SetLogger(this);
    qtk::HostHooks::Install(&hooks_);
  }
  ~LogRecorder() override { qtk::HostHooks::Install(nullptr); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lines.push_back(text);
  }
  // Lines that contain `part`.
  size_t count(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  std::vector<std::string> lines;

 private:
  qtk::HostHooks hooks_;
};

}  // namespace layout_test
}  // namespace glyph
