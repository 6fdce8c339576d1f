// Rich text: a text whose parts differ in font (a bold name and a plain
// description on one card line) is laid out as segments that flow through
// one line-breaking and alignment pass, so that they share lines. Every
// glyph remembers its segment's user data. TextLayoutBuilder is the front
// end the card code uses, bound to one glyph engine by id, for plain texts
// and for rich texts split back into one result per text.
//
// Threads: a builder and its spans belong to one thread at a time; the
// glyph engine locks its own caches.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/engine/glyph_font.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_span.h"

namespace glyph {

class TextLayoutBuilderImp {
 public:
  explicit TextLayoutBuilderImp(const Context& context);
  TextLayoutBuilderImp(const TextLayoutBuilderImp&) = delete;
  TextLayoutBuilderImp& operator=(const TextLayoutBuilderImp&) = delete;

  // Replaces the default font by a copy (without one the last segment's
  // font is the default).
  virtual void setFont(const Font& font);
  // Appends a segment (a private copy of the text); a null text or a length
  // of 0 adds nothing.
  virtual void addText(const uint16_t* text, size_t length, const Font& font, void* userData);
  virtual void addText(const char* text, size_t length, const Font& font, void* userData);
  // Lays every segment out into `span`: one pen line across the segments,
  // one line breaking, the builder's own vertical placement, alignment and
  // right-to-left reordering. Without segments an error is logged and the
  // span stays as it is.
  virtual void layout(const TextLayoutParam& param, TextLayoutSpan& span);
  // Deletes the default font and every segment.
  virtual void clear();
  virtual ~TextLayoutBuilderImp();

  size_t segmentCount() const { return segments_.size(); }

 private:
  struct Segment {
    size_t length = 0;
    Font font;
    void* userData = nullptr;
    int32_t isUtf16 = 0;
    // The text followed by a zero unit.
    std::vector<uint16_t> units;
    std::string bytes;
  };

  Context context_;
  std::unique_ptr<Font> defaultFont_;
  std::vector<std::unique_ptr<Segment>> segments_;
};

// One text of a rich-text call: its first glyph in the whole layout (-1 on
// entry), its glyph count (0 on entry) and its glyphs with their line
// pieces.
struct TextLayoutSegmentResult {
  int32_t firstGlyph = -1;
  int32_t glyphCount = 0;
  TextLayoutSpan span;
};

class TextLayoutBuilder {
 public:
  // Bound to the glyph engine registered under `engineId` (none when no
  // engine has that id: every layout leaves its span empty).
  explicit TextLayoutBuilder(int32_t engineId);
  virtual ~TextLayoutBuilder();

  // Lays out a NUL-terminated UTF-8 text.
  virtual void layoutText(const char* text, const TextLayoutParam& param, const Font& font, TextLayoutSpan& span);
  // Lays the texts out as one rich text (text i in font i, the default font
  // where a font is null) into `out`, then hands every result its text's
  // glyphs and line pieces. Glyphs of a text beyond the results go to none.
  virtual void layoutRichText(const std::vector<std::string>& texts, const TextLayoutParam& param,
                              const std::vector<const Font*>& fonts, const Font& defaultFont,
                              const std::vector<TextLayoutSegmentResult*>& results, TextLayoutSpan& out);

  const Context* context() const { return context_; }

 private:
  const Context* context_;
};

}  // namespace glyph
