// The result of laying out one text: positioned glyphs in logical order, the
// lines they fall into and the size of the whole block. Text layout fills a
// span, truncation, alignment and right-to-left reordering rewrite its
// positions, the rich-text builder joins several into one, and labels and
// cards turn its glyphs into rasters.
//
// Threads: a span is a plain value owned by its caller and used by one
// thread at a time; the glyph look-ups of its static helpers go through the
// glyph engine, whose caches lock themselves.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/engine/text_layout_glyph.h"
#include "render/base/ref_counted.h"

namespace glyph {

class GlyphRasterPriv;

// One line of a span: glyphs [start, start + count).
struct TextLayoutLine {
  uint16_t index = 0;
  // Right edge of the line's last glyph relative to the line start, or the
  // width truncation returned.
  float w = 0.0f;
  float h = 0.0f;
  uint16_t start = 0;
  uint16_t count = 0;
  // Position of the line's first glyph (filled after layout).
  float x = 0.0f;
  float y = 0.0f;
};

// A glyph's metrics and its raster record, as getGlyphData copies them.
struct GlyphData {
  GlyphMetrics metrics;
  const uint8_t* data = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t size = 0;
  uint8_t pixelMode = 0;
};

class TextLayoutSpan {
 public:
  // A span holds at most this many glyphs (line starts and counts are 16
  // bits wide).
  static constexpr size_t kMaxGlyphs = 65535;

  TextLayoutSpan() = default;
  TextLayoutSpan(const TextLayoutSpan&) = default;
  TextLayoutSpan& operator=(const TextLayoutSpan&) = default;
  TextLayoutSpan(TextLayoutSpan&&) = default;
  TextLayoutSpan& operator=(TextLayoutSpan&&) = default;
  ~TextLayoutSpan() = default;

  // Empties the glyphs, sets w and h to 0 and empties the lines (keeping
  // their storage).
  void clear();

  // Copies the glyphs, lines, w and h of `other` (the glyphs keep their
  // user data pointers).
  void assign(const TextLayoutSpan& other);

  // Joins `other` below this span, `spacing` pixels apart. An empty target
  // (no lines or no glyphs) takes over the other span instead: sizes copied,
  // glyph and line vectors exchanged.
  void append(TextLayoutSpan& other, float spacing);

  // Writes the span to the log at information level under `title`; a null
  // title writes nothing.
  void dump(const char* title) const;

  // Builds the font of `fontUid` and asks the engine for the raster of every
  // glyph (drawing mode 0, distance field), so that its raster cache holds
  // them afterwards.
  void prefetchRasters(const Context& context, uint32_t fontUid) const;

  // Copies the character's metrics in `font` and then its raster record
  // (drawing mode and raster type as given) into `data`, each when the
  // engine has one; a part without an answer stays as it was. Always true.
  static bool getGlyphData(const Context& context, const GlyphCharacter& character, const Font& font,
                           uint8_t drawingMode, GlyphData& data, uint8_t rasterType);
  // Whether the engine had metrics for the character; copies them when it
  // had.
  static bool getGlyphMetrics(const Context& context, const GlyphCharacter& character, const Font& font,
                              GlyphMetrics& metrics);
  // The engine's raster of the character (drawing mode 0, distance field),
  // possibly null.
  static vitrel::SmartPtr<GlyphRasterPriv> getGlyphRaster(const Context& context, const GlyphCharacter& character,
                                                          const Font& font);

  std::vector<TextLayoutGlyph> glyphs;
  std::vector<TextLayoutLine> lines;
  float w = 0.0f;
  float h = 0.0f;
};

// The offset of one line of an aligned text: for mode 3 the line mirrored
// about x = a (dx = -2 (x - a) - line width), for mode 4 the block mirrored
// about y = a (dy = -2 (y - a) - span height), for mode 5 and 6 the line moved
// by minus the rectangle's left + right or top + bottom; (0, 0) for any other
// mode. `rect` is left, top, right, bottom; (x, y) the text origin.
void GetLineAlignOffset(const TextLayoutLine& line, const float rect[4], int32_t mode, float a, float spanHeight,
                        float x, float y, float* dx, float* dy);

}  // namespace glyph
