// Text layout of outside text: the first bytes choose the layout's
// parameters (width, line limit, breaking, truncation, alignment, paragraph
// direction, preset boundaries, break positions and segment ends, which
// need not make sense),
// the rest is the text, laid out as UTF-8 and as UTF-16 by the plain and the
// HarfBuzz engine, and as two rich-text segments. The glyph engines load
// from a synthetic font loader whose metrics vary with the character (some
// glyphs overhang to the left, some are taller than the font) that also
// shapes runs (glyphs dropped into a neighbour's ligature, doubled as
// marks, substituted, missing, in visual order, some runs refused) and
// takes joining letters in their run. Whatever the
// bytes, every line lies inside the glyph vector, every position is finite
// a span holds no more glyphs than the text has characters plus an
// ellipsis per segment, and every glyph of a one-text layout without a line
// limit (so without an ellipsis, whose glyphs name the units of "...")
// names source units inside the text (malformed bytes and lone surrogates
// included).
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_builder.h"
#include "glyph/text/break_iterators.h"

namespace {

constexpr size_t kTextLayoutFuzzMaxBytes = 4096;
constexpr size_t kTextLayoutFuzzHeader = 8;
constexpr uint8_t kNoWidth = 255;
constexpr size_t kEllipsisGlyphs = 3;

// Metrics that follow from the unit: advances of 1 to 17 pixels at size
// 48, every fifth glyph overhanging to the left, every seventh taller than
// the font, a leading on some.
class FuzzFontLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& m) override {
    const float s = request.font.getSize() / 48.0f;
    const uint32_t u = request.count > 0 ? request.units[0] : 0;
    m.ad = static_cast<float>(u % 17 + 1) * s;
    m.w = m.ad * 0.8f;
    m.h = static_cast<float>(u % 7 == 0 ? 70 : 30) * s;
    m.l = static_cast<float>(u % 5 == 0 ? -3 : 1) * s;
    m.t = static_cast<float>(u % 11) * s;
    m.ld = static_cast<float>(u % 3) * s;
    return u % 97 != 13;  // some loads fail
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  bool shapesInContext() const override { return true; }
  bool shapeRun(const glyph::ShapeRunRequest& r, std::vector<glyph::ShapedRunGlyph>& glyphs) override {
    for (uint32_t k = r.start; k < r.end; ++k) {
      const uint32_t i = r.rightToLeft ? r.end - 1 - (k - r.start) : k;
      const uint16_t u = r.units[i];
      if (u % 13 == 5) continue;  // taken into a neighbour's ligature
      glyph::ShapedRunGlyph g;
      g.cluster = i;
      g.glyph = u % 7 == 0 ? 0 : u;
      g.xAdvance = static_cast<int32_t>(u % 17 + 1) * 64;
      g.xOffset = u % 3 == 0 ? 64 : 0;
      g.yOffset = u % 5 == 0 ? -128 : 0;
      g.nominal = u % 4 != 0;
      glyphs.push_back(g);
      if (u % 11 == 3) glyphs.push_back(g);  // a mark in the same cluster
    }
    return r.count % 19 != 7;  // some runs are refused
  }
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& fm) override {
    fm.at = request.size * 0.75f;
    fm.dt = request.size * 0.25f;
    fm.ld = 1.0f;
    fm.ht = fm.at + fm.dt + fm.ld;
    return true;
  }
};

glyph::FontLoader* CreateFuzzLoader() { return std::make_unique<FuzzFontLoader>().release(); }

struct FuzzEngine {
  explicit FuzzEngine(bool harfBuzz) : engine(std::make_unique<glyph::Engine>(0)) {
    glyph::GlyphEngineParam param;
    param.harfBuzz = harfBuzz;
    engine->init(param);
    engine->setFontLoaderCreator(&CreateFuzzLoader, nullptr);
    engine->registerBreakIteratorFactory(std::make_unique<glyph::DefaultBreakIteractorFactory>().release(), false);
    context.engine = engine.get();
  }
  std::unique_ptr<glyph::Engine> engine;
  glyph::Context context;
};

FuzzEngine& Engines(bool harfBuzz) {
  static FuzzEngine plain(false);
  static FuzzEngine hb(true);
  return harfBuzz ? hb : plain;
}

std::vector<int32_t> ListFrom(uint8_t seed, size_t count) {
  std::vector<int32_t> out;
  int32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(value);
    value += static_cast<int32_t>((seed >> (i % 8)) & 3) - (i % 5 == 4 ? 2 : 0);
  }
  return out;
}

glyph::TextLayoutParam ParamFrom(const uint8_t* h) {
  glyph::TextLayoutParam p;
  p.maxWidth = h[0] == kNoWidth ? -1.0f : static_cast<float>(h[0]) * 1.5f;
  p.lineClamp = h[1] % 4;
  p.textDirection = (h[1] >> 2) % 3;
  p.textBreak = h[2] & 1;
  p.adjustMaxWidth = (h[2] & 2) != 0;
  p.fitLongestWord = (h[2] & 4) != 0;
  p.keepLeftLayoutForSingleLine = (h[2] & 8) != 0;
  p.textTruncating = (h[2] >> 4) % 3;
  p.maxWidthPadding = (h[2] & 0x40) != 0 ? 12.0f : 0.0f;
  p.textAlign = h[3] % 3;
  p.textAlignV = (h[3] >> 2) % 4;
  p.kerning = static_cast<float>((h[3] >> 4) - 8) * 0.5f;
  p.lineHeight = h[4] == 0 ? -1.0f : static_cast<float>(h[4]) / 4.0f;
  p.lineSpacing = static_cast<float>(h[4] % 5);
  if ((h[5] & 1) != 0) p.segmentEnds = ListFrom(h[5], (h[5] >> 1) % 5 + 1);
  if ((h[5] & 0x80) != 0) p.segmentLineClamps.assign(p.segmentEnds.size(), h[1] % 3);
  if ((h[6] & 1) != 0) p.charBoundaries = ListFrom(h[6], (h[6] >> 1) % 9 + 1);
  if ((h[7] & 1) != 0) p.breakPositions = ListFrom(h[7], (h[7] >> 1) % 9 + 1);
  if ((h[7] & 2) != 0) p.noBreakCodes = {' ', '.', static_cast<int32_t>(h[6])};
  return p;
}

// At most one ellipsis per segment of a multi-segment layout.
void Check(const glyph::TextLayoutSpan& span, size_t characters, const glyph::TextLayoutParam& param) {
  if (span.glyphs.size() > characters + kEllipsisGlyphs * (param.segmentEnds.size() + 1)) __builtin_trap();
  for (const glyph::TextLayoutLine& line : span.lines) {
    if (static_cast<size_t>(line.start) + line.count > span.glyphs.size()) __builtin_trap();
    if (!std::isfinite(line.w) || !std::isfinite(line.h)) __builtin_trap();
  }
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.advance)) __builtin_trap();
  }
  if (!std::isfinite(span.w) || !std::isfinite(span.h)) __builtin_trap();
}

// The glyphs of a one-text layout name source units inside the text.
void CheckSources(const glyph::TextLayoutSpan& span, size_t sourceUnits) {
  for (const glyph::TextLayoutGlyph& g : span.glyphs) {
    if (static_cast<size_t>(g.textOffset) + g.textLength > sourceUnits) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kTextLayoutFuzzHeader || size > kTextLayoutFuzzMaxBytes) return 0;
  const glyph::TextLayoutParam param = ParamFrom(data);
  const std::string text = fuzz::AsText(data + kTextLayoutFuzzHeader, size - kTextLayoutFuzzHeader);
  const std::u16string units = fuzz::AsUtf16(data + kTextLayoutFuzzHeader, size - kTextLayoutFuzzHeader);
  for (bool harfBuzz : {false, true}) {
    FuzzEngine& fe = Engines(harfBuzz);
    const glyph::Font font(&fe.context, static_cast<float>(data[4] % 60 + 4));
    glyph::TextLayoutSpan utf8;
    glyph::TextLayout::layoutText(fe.context, text.data(), text.size(), font, param, utf8);
    Check(utf8, text.size(), param);
    if (param.segmentLineClamps.empty() && param.lineClamp == 0) CheckSources(utf8, text.size());
    glyph::TextLayoutSpan utf16;
    glyph::TextLayout::layoutText(fe.context, reinterpret_cast<const uint16_t*>(units.data()), units.size(), font,
                                  param, utf16);
    Check(utf16, units.size(), param);
    if (param.lineClamp == 0) CheckSources(utf16, units.size());

    glyph::TextLayoutBuilderImp builder(fe.context);
    const size_t half = text.size() / 2;
    builder.addText(text.data(), half, font, reinterpret_cast<void*>(1));
    const glyph::Font other(&fe.context, static_cast<float>(data[3] % 40 + 4));
    builder.addText(text.data() + half, text.size() - half, other, reinterpret_cast<void*>(2));
    glyph::TextLayoutSpan rich;
    builder.layout(param, rich);
    Check(rich, text.size(), param);
  }
  return 0;
}
