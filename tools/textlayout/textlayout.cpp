// textlayout DIR [SEED]: lays out every name of the fixture city (roads,
// areas, points, the subway line and its stations, in English, Chinese and
// Hebrew, points also in French) at size 24 with both layout engines, the
// plain one and the HarfBuzz one, over the host font loader (FreeType over
// Debian's fonts, ICU's break iterators), and prints each span: its size,
// its lines and every glyph with its position and metrics. Each laid-out
// name is also drawn from its glyphs' distance fields into DIR (made when
// missing) as NNNN-LANG-ENGINE.tga. Exits 1 when a glyph has no metrics (a
// glyph other than white space without a box, or without an advance), 2 for
// bad arguments.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/text/char_classes.h"
#include "glyph/text/glyph_dump.h"
#include "platform/font_loader/freetype_font_loader.h"

namespace {

constexpr uint64_t kDefaultSeed = 1;
constexpr float kNameSize = 24.0f;
// Engine ids of the tool's two engines.
constexpr int32_t kPlainEngineId = 701;
constexpr int32_t kHarfBuzzEngineId = 702;
// Empty pixels round a drawn name.
constexpr int32_t kImageMargin = 4;
// The border distance fields carry round the glyph box.
constexpr int32_t kFieldBorder = 2;

std::string Utf8Of(const glyph::GlyphCharacter& character) {
  std::unique_ptr<char[]> utf8 = character.toUtf8();
  return utf8 != nullptr ? std::string(utf8.get()) : std::string();
}

// A glyph has metrics when it advances and, unless it is white space, has a
// box.
bool HasMetrics(const glyph::TextLayoutGlyph& g) {
  if (g.metrics.ad <= 0.0f) return false;
  if (glyph::isWhiteSpace(g.character.firstUnit())) return true;
  return g.metrics.w > 0.0f && g.metrics.h > 0.0f;
}

void PrintSpan(const char* engine, const bmd::FixtureCity::Name& name, const glyph::TextLayoutSpan& span) {
  printf("%s %s %u \"%s\": w=%.2f h=%.2f lines=%zu glyphs=%zu\n", engine, name.language.c_str(), name.name_id,
         name.text.c_str(), span.w, span.h, span.lines.size(), span.glyphs.size());
  for (const glyph::TextLayoutLine& line : span.lines) {
    printf("  line %u [%u,%u) w=%.2f h=%.2f x=%.2f y=%.2f\n", line.index, line.start, line.start + line.count, line.w,
           line.h, line.x, line.y);
  }
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    const glyph::GlyphMetrics& m = g.metrics;
    printf("    %s x=%.2f y=%.2f advance=%.2f text=%u+%u font=%u metrics[w=%.2f h=%.2f l=%.2f t=%.2f ad=%.2f]%s\n",
           Utf8Of(g.character).c_str(), g.x, g.y, g.advance, g.textOffset, g.textLength, g.fontCode, m.w, m.h, m.l, m.t,
           m.ad, HasMetrics(g) ? "" : " NO METRICS");
  }
}

// Draws the name from its glyphs' distance fields (each placed over its
// glyph box, the brighter value kept) and writes it as a TGA.
bool DrawName(const glyph::Context& context, const glyph::Font& font, const glyph::TextLayoutSpan& span,
              const std::string& path) {
  const int32_t w = static_cast<int32_t>(ceilf(span.w)) + 2 * kImageMargin;
  const int32_t h = static_cast<int32_t>(ceilf(span.h)) + 2 * kImageMargin;
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> image(static_cast<size_t>(w) * h, 0);
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = glyph::TextLayoutSpan::getGlyphRaster(context, g.character, font);
    if (raster == nullptr || !raster->hasBitmap()) continue;
    const glyph::GlyphBitmap& field = *raster->raster.bitmap;
    const int32_t x0 = static_cast<int32_t>(lroundf(g.x)) - kFieldBorder + kImageMargin;
    const int32_t y0 = static_cast<int32_t>(lroundf(g.y)) - kFieldBorder + kImageMargin;
    const int32_t bpp = glyph::bytesPerPixel(field.pixelMode());
    for (int32_t y = 0; y < field.height(); ++y) {
      for (int32_t x = 0; x < field.width(); ++x) {
        const int32_t px = x0 + x;
        const int32_t py = y0 + y;
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        const uint8_t* s = field.data() + (static_cast<size_t>(y) * field.width() + x) * bpp;
        // Colour glyphs (no distance field) by their alpha.
        const uint8_t value = field.pixelMode() == glyph::kPixelModeRgba ? s[3] : s[0];
        uint8_t& d = image[static_cast<size_t>(py) * w + px];
        d = std::max(d, value);
      }
    }
  }
  glyph::UtilsPriv::dumpBufferToFile(image.data(), w, h, glyph::kPixelModeCoverage, path.c_str());
  struct stat written;
  return stat(path.c_str(), &written) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: textlayout DIR [SEED]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 0) : kDefaultSeed;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 2;
  }
  platform::RegisterHostFontLoader();
  glyph::GlyphEngine::Param param;
  const glyph::GlyphEngine plainEngine(param, kPlainEngineId);
  param.harfBuzz = true;
  const glyph::GlyphEngine hbEngine(param, kHarfBuzzEngineId);
  struct Run {
    const char* name;
    const glyph::Context* context;
  } runs[] = {{"plain", glyph::GlyphEngine::getContext(kPlainEngineId)},
              {"harfbuzz", glyph::GlyphEngine::getContext(kHarfBuzzEngineId)}};

  const std::vector<bmd::FixtureCity::Name> names = bmd::FixtureCity(seed).Names();
  size_t glyphs = 0;
  size_t missing = 0;
  size_t images = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const bmd::FixtureCity::Name& name = names[i];
    for (const Run& run : runs) {
      if (run.context == nullptr) {
        fprintf(stderr, "no %s engine\n", run.name);
        return 1;
      }
      const glyph::Font font(run.context, kNameSize);
      glyph::TextLayoutSpan span;
      glyph::TextLayout::layoutText(*run.context, name.text.data(), name.text.size(), font, glyph::TextLayoutParam(),
                                    span);
      PrintSpan(run.name, name, span);
      glyphs += span.glyphs.size();
      for (const glyph::TextLayoutGlyph& g : span.glyphs) missing += HasMetrics(g) ? 0 : 1;
      if (span.glyphs.empty()) ++missing;
      char file[64];
      snprintf(file, sizeof(file), "/%04zu-%s-%s.tga", i, name.language.c_str(), run.name);
      images += DrawName(*run.context, font, span, dir + file) ? 1 : 0;
    }
  }
  printf("%zu names, %zu glyphs laid out by both engines, %zu distance-field images in %s\n", names.size(), glyphs,
         images, dir.c_str());
  if (missing != 0) {
    printf("%zu glyphs without metrics\n", missing);
    return 1;
  }
  printf("every glyph has metrics\n");
  return 0;
}
