// What the text layout benchmarks share: the fixture city's names repeated
// to a count, and a font loader whose answers are cheap and fixed (with warm
// caches layout never reaches it, so a benchmark measures layout, not glyph
// rendering).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "glyph/engine/glyph_records.h"

namespace bench {

// The names of the fixture city of `seed` (roads, areas, points, the subway
// and its stations in every language), repeated to `count`.
inline std::vector<std::string> FixtureNames(uint64_t seed, size_t count) {
  std::vector<std::string> all;
  for (const bmd::FixtureCity::Name& name : bmd::FixtureCity(seed).Names()) all.push_back(name.text);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) out.push_back(all[i % all.size()]);
  return out;
}

class FixedMetricsFontLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& m) override {
    const float s = request.font.getSize() / 48.0f;
    m.ad = 24.0f * s;
    m.w = 20.0f * s;
    m.h = 34.0f * s;
    m.l = 2.0f * s;
    m.t = 4.0f * s;
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& fm) override {
    fm.at = request.size * 0.8f;
    fm.dt = request.size * 0.2f;
    fm.ht = fm.at + fm.dt;
    return true;
  }
};

// The font loader creator the glyph engines take (they own what it makes).
inline glyph::FontLoader* CreateFixedMetricsFontLoader() {
  return std::make_unique<FixedMetricsFontLoader>().release();
}

}  // namespace bench
