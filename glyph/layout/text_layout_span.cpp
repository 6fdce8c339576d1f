/*
 * Joins, copies and logs laid-out spans, and asks the engine's glyph cache for the metrics and
 * rasters of single characters. Each look-up starts from a Context and reaches the cache through
 * its engine; without an engine or a cache it gives up early. Joining has to shift glyph
 * positions, text offsets and line starts together, because a line refers to its glyphs by index.
 * The mirroring offset computed at the end depends on its arguments alone and touches no span.
 */
#include "glyph/layout/text_layout_span.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_log.h"
#include "qtk/host_hooks.h"

namespace glyph {
namespace {

// Bytes of one formatted piece of a dump (longer pieces are cut).
constexpr size_t kDumpPieceBytes = 128;

void AppendPiece(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendPiece(std::string* text, const char* format, ...) {
  // vsnprintf writes at most 127 characters and a terminator here, so a long piece is cut and the
  // buffer still ends in a zero.
  char piece[kDumpPieceBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(piece, sizeof(piece), format, args);
  va_end(args);
  *text += piece;
}

std::string Utf8Of(const GlyphCharacter& character) {
  std::unique_ptr<char[]> utf8 = character.toUtf8();
  // A failed conversion becomes an empty string, so callers can pass the result to %s without a
  // null test.
  return utf8 != nullptr ? std::string(utf8.get()) : std::string();
}

GlyphCache* CacheOf(const Context& context) {
  return context.engine != nullptr ? context.engine->getGlyphCache() : nullptr;
}

}  // namespace

void TextLayoutSpan::clear() {
  glyphs.clear();
  w = 0.0f;
  h = 0.0f;
  lines.clear();
}

void TextLayoutSpan::append(TextLayoutSpan& other, float spacing) {
  // In this case `other` is changed too: it leaves with this span's old vectors. `spacing` is not
  // applied, as there is nothing above to keep a distance from.
  if (lines.empty() || glyphs.empty()) {
    w = other.w;
    h = other.h;
    glyphs.swap(other.glyphs);
    lines.swap(other.lines);
    return;
  }
  const size_t n = glyphs.size();
  const size_t firstLine = lines.size();
  // The joined text is numbered on from the end of the last glyph: an offset of 4 and a length of
  // 2 make the first added glyph start at 6.
  size_t offset = static_cast<size_t>(glyphs.back().textOffset) + glyphs.back().textLength;
  const float dy = h + spacing;
  glyphs.reserve(n + other.glyphs.size());
  for (const TextLayoutGlyph& g : other.glyphs) {
    // Glyphs past the cap are dropped, but their lines are still added below with counts cut to
    // what is there.
    if (glyphs.size() >= kMaxGlyphs) break;
    glyphs.push_back(g);
    TextLayoutGlyph& added = glyphs.back();
    // The running sum is a size_t and only the stored copy is clamped, so large offsets stay at
    // 65535 instead of wrapping to small ones.
    added.textOffset = static_cast<uint16_t>(std::min<size_t>(offset, UINT16_MAX));
    offset += added.textLength;
    added.y += dy;
  }
  for (size_t i = 0; i < other.lines.size(); ++i) {
    const TextLayoutLine& from = other.lines[i];
    TextLayoutLine line;
    line.index = static_cast<uint16_t>(firstLine + i);
    line.w = from.w;
    line.h = from.h;
    line.count = from.count;
    // Lines past the glyphs a span can hold keep none of them.
    line.start = static_cast<uint16_t>(std::min<size_t>(from.start + n, glyphs.size()));
    // With n = 65000 and 1000 glyphs to add, the span stops at 65535. A line of 600 glyphs that
    // started at 400 now starts at 65400 and keeps 135. The start must be clamped first, or this
    // subtraction could go below zero.
    line.count = static_cast<uint16_t>(std::min<size_t>(line.count, glyphs.size() - line.start));
    if (line.start < glyphs.size()) {
      line.x = glyphs[line.start].x;
      line.y = glyphs[line.start].y;
    }
    lines.push_back(line);
  }
  w = std::max(w, other.w);
  // A height of 20 joined with one of 30 at spacing 4 gives 54. This comes after the glyph loop,
  // whose shift was taken from the old height.
  h = h + spacing + other.h;
}

void TextLayoutSpan::dump(const char* title) const {
  if (title == nullptr) return;
  std::string text = "span info for ";
  text += title;
  AppendPiece(&text, ": [w:%.2f h:%.2f][lines:%d][glyphs:%d]\n", w, h, static_cast<int>(lines.size()),
              static_cast<int>(glyphs.size()));
  if (!lines.empty() && !glyphs.empty()) {
    for (const TextLayoutLine& line : lines) {
      AppendPiece(&text, "line[%2d]:[start:%2d end:%2d)[w:%.2f h:%.2f]\n", line.index, line.start,
                  line.start + line.count, line.w, line.h);
      // The second test keeps the index inside the glyph vector even when a line's count reaches
      // past its end.
      for (int i = 0; i < line.count && static_cast<size_t>(line.start) + i < glyphs.size(); ++i) {
        const TextLayoutGlyph& g = glyphs[static_cast<size_t>(line.start) + i];
        const GlyphMetrics& m = g.metrics;
        AppendPiece(&text,
                    "%s: [%2d][x:%.2f y:%.2f ad:%.2f fontcode:%u][w:%.2f h:%.2f l:%.2f t:%.2f ad:%.2f ld:%.2f]\n",
                    Utf8Of(g.character).c_str(), i, g.x, g.y, g.advance, g.fontCode, m.w, m.h, m.l, m.t, m.ad, m.ld);
      }
    }
  }
  GLYPH_LOGI(kGlyphLogTagLayout, "[this=%p]%s", static_cast<const void*>(this), text.c_str());
}

void TextLayoutSpan::prefetchRasters(const Context& context, uint32_t fontUid) const {
  if (CacheOf(context) == nullptr) return;
  // Every glyph is looked up in this one font; the glyphs' own fontCode is not consulted.
  const Font font(&context, fontUid);
  for (const TextLayoutGlyph& g : glyphs) getGlyphRaster(context, g.character, font);
}

bool TextLayoutSpan::getGlyphData(const Context& context, const GlyphCharacter& character, const Font& font,
                                  uint8_t drawingMode, GlyphData& data, uint8_t rasterType) {
  // The UTF-8 conversion and the font metrics serve the log alone, so they are skipped when no
  // logger is installed.
  const bool logging = qtk::HostHooks::GetLogger() != nullptr;
  const std::string utf8 = logging ? Utf8Of(character) : std::string();
  if (logging) {
    Font measured = font;
    const FontMetrics& fm = measured.getFontMetrics();
    GLYPH_LOGI(kGlyphLogTagLayout,
               "%s font:[name(%s),style(%u),size(%.2f),stroke(%.2f),uid(%u)] "
               "fontMetrics:[at(%f),dt(%f),ld(%f),ht(%f)],drawingMode(%d),rasterType(%d),engine(%p)",
               utf8.c_str(), font.getName().c_str(), font.getFaceWord().word, font.getSize(), font.getStroke(),
               font.getUid(), fm.at, fm.dt, fm.ld, fm.ht, drawingMode, rasterType, static_cast<void*>(context.engine));
  }
  GlyphCache* cache = CacheOf(context);
  // Returning true here leaves `data` exactly as the caller passed it, so a caller must initialise
  // it to recognise a missing answer.
  if (cache == nullptr) return true;
  vitrel::SmartPtr<GlyphMetricsPriv> metrics = cache->getGlyphMetrics(font, character, context.engine, true);
  if (metrics != nullptr) {
    data.metrics = metrics->metrics;
    if (logging) {
      const GlyphMetrics& m = data.metrics;
      GLYPH_LOGI(kGlyphLogTagLayout, "%s metrics:[w(%.2f),h(%.2f),l(%.2f),t(%.2f),ad(%.2f),ld(%.2f)] ", utf8.c_str(),
                 m.w, m.h, m.l, m.t, m.ad, m.ld);
    }
  }
  vitrel::SmartPtr<GlyphRasterPriv> raster =
      cache->getGlyphRaster(font, character, drawingMode, rasterType, context.engine, false);
  if (raster != nullptr && raster->hasBitmap()) {
    const GlyphBitmap& bp = *raster->raster.bitmap;
    // This pointer is borrowed from the bitmap; GlyphData neither frees the bytes nor holds a
    // reference to the bitmap.
    data.data = bp.data();
    data.width = bp.width();
    data.height = bp.height();
    data.size = bp.size();
    data.pixelMode = static_cast<uint8_t>(bp.pixelMode());
    if (logging) {
      GLYPH_LOGI(kGlyphLogTagLayout, "%s bp[data:%p w:%d h:%d size:%u mode:%d]", utf8.c_str(),
                 static_cast<const void*>(data.data), data.width, data.height, data.size, data.pixelMode);
    }
  }
  return true;
}

bool TextLayoutSpan::getGlyphMetrics(const Context& context, const GlyphCharacter& character, const Font& font,
                                     GlyphMetrics& metrics) {
  GlyphCache* cache = CacheOf(context);
  // False means that the context has no engine or no glyph cache. In every other case the result
  // is true, whatever the copy below found.
  if (cache == nullptr) return false;
  cache->copyGlyphMetrics(font, character, context.engine, metrics);
  return true;
}

vitrel::SmartPtr<GlyphRasterPriv> TextLayoutSpan::getGlyphRaster(const Context& context,
                                                                 const GlyphCharacter& character, const Font& font) {
  GlyphCache* cache = CacheOf(context);
  if (cache == nullptr) return vitrel::SmartPtr<GlyphRasterPriv>();
  return cache->getGlyphRaster(font, character, 0, kRasterTypeDistanceField, context.engine, false);
}

void TextLayoutSpan::assign(const TextLayoutSpan& other) {
  if (&other == this) return;
  glyphs = other.glyphs;
  lines = other.lines;
  w = other.w;
  h = other.h;
}

void GetLineAlignOffset(const TextLayoutLine& line, const float rect[4], int32_t mode, float a, float spanHeight,
                        float x, float y, float* dx, float* dy) {
  float ox = 0.0f;
  float oy = 0.0f;
  switch (mode) {
    case 3:
      ox = -2.0f * (x - a) - line.w;
      break;
    case 4:
      oy = -2.0f * (y - a) - spanHeight;
      break;
    case 5:
      // A rectangle from 10 to 50 gives -60, which carries it to -50..-10, its mirror image about
      // zero.
      ox = -(rect[0] + rect[2]);
      break;
    case 6:
      oy = -(rect[1] + rect[3]);
      break;
    default:
      break;
  }
  if (dx != nullptr) *dx = ox;
  if (dy != nullptr) *dy = oy;
}

}  // namespace glyph
