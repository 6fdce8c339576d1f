// Text layout: a text in UTF-8 or UTF-16 and a font become a span of
// positioned glyphs (text_layout_span.h). The text is split into
// characters, each character's metrics come from the glyph engine of the
// context, the glyphs are put on a pen line (with HarfBuzz when the engine's
// harfBuzz setting is on, else by the plain engine), broken into lines by
// width, word boundaries, newlines and a line limit, cut with an ellipsis
// when they do not fit, aligned and put in visual order by the Unicode
// bidirectional algorithm.
//
// Units: the running position of line breaking, segmentEnds and
// breakPositions count characters (user-perceived characters as the
// character iterator splits the text); charBoundaries are UTF-16 unit
// offsets. For texts of single-unit characters these agree.
//
// Threads: layoutText is reentrant; its state lives on the caller's stack.
// The default truncators and HarfBuzz's font functions are made once per
// process under a once-guard. The glyph engine locks its own caches.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/engine/glyph_font.h"
#include "glyph/layout/text_layout_param.h"
#include "glyph/layout/text_layout_span.h"

namespace glyph {

class TextLayout {
 public:
  // Lays out `length` bytes of UTF-8. With as many segmentLineClamps as
  // segmentEnds (and at least one) the text is laid out segment by segment,
  // each segment below the one before; otherwise as one text. A null text,
  // an empty one or a context without an engine leaves the span empty.
  static void layoutText(const Context& context, const char* text, size_t length, const Font& font,
                         const TextLayoutParam& param, TextLayoutSpan& span);
  // Lays out as the first form does, into a span of its own or, when the
  // thread kept a layout of the same text, font, parameters and engine
  // state, a share of that one without a copy. A shared span is never
  // changed; null where the first form leaves the span empty.
  static std::shared_ptr<const TextLayoutSpan> layoutTextShared(const Context& context, const char* text, size_t length,
                                                                const Font& font, const TextLayoutParam& param);
  // Lays out `length` UTF-16 units, always as one text.
  static void layoutText(const Context& context, const uint16_t* text, size_t length, const Font& font,
                         const TextLayoutParam& param, TextLayoutSpan& span);
};

}  // namespace glyph
