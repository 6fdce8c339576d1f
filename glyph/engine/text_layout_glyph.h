// One laid-out glyph of a text layout span. The record lives with the glyph
// engine, below text layout, so that a font can stamp its uid on the glyphs
// it laid out (Font::applyFontCode); the span and its lines are text
// layout's (glyph/layout/text_layout_span.h).
#pragma once

#include <stdint.h>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_metrics.h"

namespace glyph {

// One laid-out glyph.
struct TextLayoutGlyph {
  TextLayoutGlyph() = default;
  // A glyph of `character` with its metrics, everything else as above.
  TextLayoutGlyph(const GlyphCharacter& glyphCharacter, const GlyphMetrics& glyphMetrics)
      : character(glyphCharacter), metrics(glyphMetrics) {}

  // The user-perceived character the glyph draws.
  GlyphCharacter character;
  // The glyph's metrics as the engine returned them (pixels).
  GlyphMetrics metrics;
  // Ascent, descent, leading and height of the font that laid it out.
  FontMetrics fontMetrics;
  // Pen origin plus left bearing; after line breaking relative to the start
  // of the glyph's line.
  float x = 0.0f;
  // After line breaking includes the offset of the glyph's line from the
  // top of the block.
  float y = 0.0f;
  // Advance used by layout (kerning included).
  float advance = 0.0f;
  // First source unit of the glyph in the text (bytes for UTF-8 input,
  // 16-bit units for UTF-16 input) and the units it covers.
  uint16_t textOffset = 0;
  uint8_t textLength = 0;
  // Uid of the font the glyph is drawn with (0 until set).
  uint32_t fontCode = 0;
  // Crop of the glyph's quad on each side (top, left, bottom, right), in
  // layout units; layout leaves them 0.
  uint16_t insets[4] = {0, 0, 0, 0};
  // The rich-text segment's user data (null otherwise).
  void* userData = nullptr;

  // The right edge of the glyph: x - l + advance.
  float rightEdge() const { return x - metrics.l + advance; }
};

}  // namespace glyph
