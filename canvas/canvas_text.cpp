/*
 * Reads CSS-like font texts into descriptors, turns characters into cached glyph bitmaps and
 * places those along a baseline. LayoutText decodes its text unit by unit and asks GetGlyph for
 * each one; GetGlyph answers from the map or has Rasterise call the font loader. One shared mutex
 * guards both the map and the loader pointer: hits take it shared, while making a glyph holds it
 * exclusively. Without a loader only glyphs already in the map can be answered.
 */
#include "canvas/canvas_text.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/text/glyph_bitmap.h"

namespace canvas_2d {
namespace {

// Bytes of multi-byte characters never count as space, whether char is signed (negative) or not
// (above 13), so a UTF-8 family name is not split.
bool IsSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

struct WeightWord {
  const char* word;
  int32_t code;
};
// Words with one meaning share a code, so "bold" and "700" lead to the same cached glyph. "400"
// and "normal" are absent because the parser skips them earlier.
constexpr WeightWord kWeights[] = {{"100", 64},    {"200", 128},     {"300", 256},   {"500", 1024},
                                   {"600", 2048},  {"bold", 4096},   {"700", 4096},  {"800", 16384},
                                   {"900", 32768}, {"bolder", 8192}, {"lighter", 32}};

// The CSS weight of a descriptor code, for the font loader.
uint32_t CssWeight(int32_t code) {
  // The relative words have no parent weight to work from and get fixed values: lighter (32) is
  // 300, bolder (8192) is 700. The normal code 512 takes the default branch.
  switch (code) {
    case 64:
      return 100;
    case 128:
      return 200;
    case 256:
    case 32:
      return 300;
    case 1024:
      return 500;
    case 2048:
      return 600;
    case 4096:
    case 8192:
      return 700;
    case 16384:
      return 800;
    case 32768:
      return 900;
    default:
      return 400;
  }
}

// The next UTF-16 code unit of `p` (up to `end`), advancing `p`; false at
// the end. Characters beyond U+FFFF and bytes that start no character are
// skipped.
bool NextUnit(const unsigned char** p, const unsigned char* end, uint16_t* unit) {
  while (*p < end && **p != 0) {
    const unsigned char c = **p;
    // The bound is tested before the byte is read, so a character cut off at `end` is never read
    // past it; its first byte is then skipped alone.
    const auto cont = [&](int i) { return *p + i < end && ((*p)[i] & 0xC0) == 0x80; };
    if (c < 0x80) {
      *unit = c;
      *p += 1;
      return true;
    }
    // Five bits and six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0 && cont(1)) {
      *unit = static_cast<uint16_t>(((c & 0x1F) << 6) | ((*p)[1] & 0x3F));
      *p += 2;
      return true;
    }
    // Four, six and six bits: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      *unit = static_cast<uint16_t>(((c & 0x0F) << 12) | (((*p)[1] & 0x3F) << 6) | ((*p)[2] & 0x3F));
      *p += 3;
      return true;
    }
    if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      *p += 4;  // beyond U+FFFF: no glyph here
      continue;
    }
    *p += 1;  // a byte that starts no character
  }
  return false;
}

}  // namespace

// Works on a fresh descriptor and assigns it at the end, so whatever the text leaves out returns
// to its default instead of keeping the former value.
void ParseFontString(FontDescriptor* font, const char* text) {
  if (font == nullptr || text == nullptr) return;
  FontDescriptor out;
  out.stroke = font->stroke;
  out.stroke_width = font->stroke_width;
  // At most five tokens.
  std::string tokens[kFontTokens];
  int count = 0;
  for (const char* p = text; *p != 0 && count < kFontTokens;) {
    while (*p != 0 && IsSpace(*p)) ++p;
    const char* start = p;
    while (*p != 0 && !IsSpace(*p)) ++p;
    // Trailing space leaves `p` at `start`, and no empty token is counted.
    if (p > start) tokens[count++].assign(start, static_cast<size_t>(p - start));
  }
  for (int i = 0; i < count; ++i) {
    const std::string& t = tokens[i];
    if (t == "normal" || t == "400") continue;
    if (t == "oblique") {
      out.style = kFontStyleOblique;
      continue;
    }
    if (t == "italic") {
      out.style = kFontStyleItalic;
      continue;
    }
    if (t == "small-caps") {
      out.variant = kFontVariantSmallCaps;
      continue;
    }
    bool weight = false;
    for (const WeightWord& w : kWeights) {
      if (t == w.word) {
        out.weight = w.code;
        weight = true;
      }
    }
    if (weight) continue;
    // The first "px" must end the token and have something before it: "16px" passes (2 + 2 == 4),
    // while "px" and "16px/20px" are ignored.
    const size_t px = t.find("px");
    if (px != std::string::npos && px > 0 && px + 2 == t.size()) {
      const float size = strtof(t.c_str(), nullptr);
      if (isfinite(size)) out.size = size;
      // The token after the size is taken as the family unread, even if it is a keyword: "16px
      // bold" names a family "bold". Advancing `i` keeps the loop from parsing it again.
      if (i + 1 < count) out.family = tokens[++i];
    }
  }
  *font = out;
}

// GlyphCache orders its keys by this. With the size left out, one character and style has a single
// map entry for all sizes.
int FontDescriptorCompare(const FontDescriptor& a, const FontDescriptor& b) {
  const int32_t fa[5] = {a.stroke ? 1 : 0, a.stroke_width, a.style, a.variant, a.weight};
  const int32_t fb[5] = {b.stroke ? 1 : 0, b.stroke_width, b.style, b.variant, b.weight};
  for (int i = 0; i < 5; ++i) {
    if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
  }
  return a.family.compare(b.family);
}

// --- glyph cache ---------------------------------------------------------------------

void GlyphCache::SetSource(glyph::FontLoader* source) {
  // Rasterise uses the loader under this same lock, so once this returns no glyph is still being
  // made with the former one. Cached glyphs stay until Clear.
  std::unique_lock<std::shared_mutex> lock(mutex_);
  source_ = source;
}

glyph::FontLoader* GlyphCache::Source() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return source_;
}

void GlyphCache::Clear() {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  glyphs_.clear();
}

size_t GlyphCache::Size() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return glyphs_.size();
}

vitrel::SmartPtr<CanvasGlyph> GlyphCache::GetGlyph(uint16_t code, const FontDescriptor& font) {
  // Written as a negation so that a NaN size is refused too.
  if (!(font.size >= kFontSizeEpsilon)) return nullptr;
  // 15.6 becomes 16 and 0.3 becomes 1; sizes are capped at 10000 before rounding.
  const float wanted = std::max(1.0f, floorf(std::min(font.size, 1.0e4f) + 0.5f));
  Key key{code, font};
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto it = glyphs_.find(key);
    // A glyph made at 16 serves a wanted 16 or 12; for 20 the difference is -4 and a larger one is
    // needed.
    if (it != glyphs_.end() && it->second->render_size - wanted > -kFontSizeEpsilon) return it->second;
  }
  std::unique_lock<std::shared_mutex> lock(mutex_);
  // Looked up again because another thread may have added or enlarged the glyph between the two
  // locks.
  auto it = glyphs_.find(key);
  if (it == glyphs_.end()) {
    vitrel::SmartPtr<CanvasGlyph> made = Rasterise(code, font, wanted, 0.0f);
    // A failure is not stored, so the next request asks the loader again.
    if (made) glyphs_.emplace(std::move(key), made);
    return made;
  }
  if (it->second->render_size - wanted > -kFontSizeEpsilon) return it->second;
  // The present size is the floor: only larger sizes are tried, and if they all fail the old glyph
  // stays and is returned.
  vitrel::SmartPtr<CanvasGlyph> larger = Rasterise(code, font, wanted, it->second->render_size);
  if (larger) it->second = larger;
  return it->second;
}

vitrel::SmartPtr<CanvasGlyph> GlyphCache::Rasterise(uint16_t code, const FontDescriptor& font, float size,
                                                    float floor) {
  if (source_ == nullptr) return nullptr;
  // Steps of about a quarter of the range, at least 1: 40 with floor 0 tries 40, 30, 20, 10; 20
  // with floor 16 tries 20, 19, 18, 17.
  const float step = std::max(1.0f, floorf((size - floor) * 0.25f + 0.5f));
  uint32_t word = CssWeight(font.weight) | (5u << 16);
  // Italic and oblique set the same bit, so the loader gets the same style word for both.
  if (font.style == kFontStyleItalic || font.style == kFontStyleOblique) word |= 1u << 24;
  const glyph::FontStyle style(word);
  // The descriptor holds thousandths: 2500 becomes 2.5, then the font's limit applies.
  const float stroke =
      font.stroke ? std::min(static_cast<float>(font.stroke_width) / 1000.0f, glyph::Font::kMaxStroke) : 0.0f;
  for (float b = size; b - floor > kFontSizeEpsilon; b -= step) {
    ++source_calls_;
    glyph::GlyphDataRequest request;
    const uint16_t unit = code;
    request.units = &unit;
    request.count = 1;
    request.font = glyph::Font(nullptr, style, b, stroke);
    request.stroke = stroke;
    glyph::GlyphMetrics metrics;
    if (!source_->loadGlyphMetrics(request, metrics)) continue;
    glyph::FontMetricsRequest font_request;
    font_request.size = b;
    font_request.width = stroke;
    font_request.style = &style;
    glyph::FontMetrics font_metrics;
    if (!source_->loadFontMetrics(font_request, font_metrics)) continue;
    auto made = vitrel::MakeSmart<CanvasGlyph>();
    made->code = code;
    // The engine's fonts keep their sizes within their range: the bitmap is
    // of the size the font holds.
    made->render_size = request.font.getSize();
    made->left = metrics.l;
    made->top = font_metrics.at - metrics.t;
    made->advance = metrics.ad;
    request.metrics = &metrics;
    glyph::GlyphRasterData raster;
    // A glyph without raster data is still returned with its metrics, so a blank moves the pen
    // although its bitmap is empty.
    if (source_->loadGlyphRaster(request, raster) && raster.bitmap && raster.bitmap->hasData()) {
      const glyph::GlyphBitmap& bitmap = *raster.bitmap;
      const uint32_t w = bitmap.width(), h = bitmap.height();
      made->bitmap.assign(static_cast<size_t>(w) * h, 0);
      // Only the fourth byte of each pixel is kept. The size test keeps that read inside the
      // source data.
      if (bitmap.pixelMode() == glyph::kPixelModeRgba && bitmap.size() >= made->bitmap.size() * 4) {
        for (size_t i = 0; i < made->bitmap.size(); ++i) made->bitmap[i] = bitmap.data()[i * 4 + 3];
      } else {
        bitmap.convertPixels(made->bitmap.data(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                             static_cast<int32_t>(w), glyph::kPixelModeCoverage, 0, 0);
      }
      made->width = w;
      made->height = h;
    }
    return made;
  }
  return nullptr;
}

// --- layout ----------------------------------------------------------------------------

bool LayoutText(const char* text, size_t length, const FontDescriptor& font, GlyphCache* cache, float scale,
                CanvasTextLayout* layout) {
  if (layout == nullptr) return false;
  layout->entries.clear();
  layout->above = layout->below = layout->advance = 0.0f;
  if (text == nullptr || cache == nullptr) return false;
  FontDescriptor scaled = font;
  scaled.size = font.size * scale;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  uint16_t unit = 0;
  while (layout->entries.size() < kLayoutMaxUnits && NextUnit(&p, end, &unit)) {
    // Added before the lookup, so a character without a glyph still has its entry, with a null
    // glyph and no advance.
    layout->entries.emplace_back();
    CanvasTextLayout::Entry& e = layout->entries.back();
    vitrel::SmartPtr<CanvasGlyph> g = cache->GetGlyph(unit, scaled);
    if (!g || !(g->render_size > 0.0f)) continue;
    // Brings glyph pixels back to unscaled font units: size 10 at scale 2 uses a glyph made at 20,
    // so k is 0.5 and an advance of 12 counts as 6.
    const float k = font.size / g->render_size;
    e.x = layout->advance + g->left * k;
    e.y = -g->top * k;
    layout->above = std::max(layout->above, g->top * k);
    layout->below = std::max(layout->below, (static_cast<float>(g->height) - g->top) * k);
    layout->advance += k * g->advance;
    // Moved last, since the lines above still read `g`.
    e.glyph = std::move(g);
  }
  return true;
}

void AlignTextOrigin(int32_t align, int32_t baseline, const CanvasTextLayout& layout, float* x, float* y, float k) {
  if (align == 1 || align == 4) *x -= layout.advance * k;
  if (align == 3) *x -= layout.advance * k * 0.5f;
  if (baseline == 2 || baseline == 3) *y += layout.above;
  // Puts the middle of the extents on the given y: above 12 and below 4 move it down by 4, leaving
  // 8 on either side.
  if (baseline == 1) *y += (layout.above - layout.below) * 0.5f;
  if (baseline == 4) *y -= layout.below;
}

}  // namespace canvas_2d
