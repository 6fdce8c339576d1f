// Truncation: when the text was cut by the line limit, or does not fit a
// single clamped line, the truncator removes glyphs of the span and puts the
// glyphs of an ellipsis in their place (at the tail, the head or in the
// middle, by the layout's textTruncating).
//
// Threads: the default truncators are made once per process and never
// change afterwards; any thread may use them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "glyph/engine/glyph_font.h"
#include "glyph/layout/text_layout_param.h"
#include "glyph/layout/text_layout_span.h"

namespace glyph {

// textTruncating values.
inline constexpr int32_t kTruncateTail = 0;
inline constexpr int32_t kTruncateHead = 1;
inline constexpr int32_t kTruncateMiddle = 2;

class TextTruncator {
 public:
  virtual ~TextTruncator() = default;
  // The first glyph index at or after `index` whose character is one unit
  // of 128 or more, or one white-space unit; characters of several units
  // never stop the walk. The glyph count when none stops it.
  virtual size_t nextWordEnd(const std::vector<TextLayoutGlyph>& glyphs, size_t index) const = 0;
  // Removes glyphs of `span` (the last line's y offset is `y`, the right
  // edge of its last glyph `lineWidth`) and inserts the glyphs of
  // `ellipsis`, so that the last line fits maxWidth. Returns the width of
  // the last line; `*ellipsisStart` (when not null) receives the index of
  // the first ellipsis glyph in the span, which is the end only for tail
  // truncation. An empty span is left alone (0, and the start 0).
  virtual float truncate(const Font& font, const TextLayoutParam& param, TextLayoutSpan& span,
                         const TextLayoutSpan& ellipsis, float y, float lineWidth, size_t* ellipsisStart) const = 0;
};

// The truncator of the layout engines' default (one per engine kind, made
// on first use).
class DefaultTextTruncator : public TextTruncator {
 public:
  size_t nextWordEnd(const std::vector<TextLayoutGlyph>& glyphs, size_t index) const override;
  float truncate(const Font& font, const TextLayoutParam& param, TextLayoutSpan& span, const TextLayoutSpan& ellipsis,
                 float y, float lineWidth, size_t* ellipsisStart) const override;

  // The default truncator of the HarfBuzz engine or of the plain engine.
  static const TextTruncator* Get(bool harfBuzz);
};

}  // namespace glyph
