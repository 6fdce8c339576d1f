// The working state of one layout run and the steps of the two layout
// engines over it. Text layout, truncation and the rich-text builder share
// these; callers outside the layout use text_layout.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/layout/text_layout_param.h"
#include "glyph/layout/text_layout_span.h"

namespace glyph {

class Engine;
class TextTruncator;

// Encodings of the working state's text.
inline constexpr int32_t kTextEncodingUtf8 = 0;
inline constexpr int32_t kTextEncodingUtf16 = 1;

// The state of one layout run (text, ellipsis or builder segment).
struct TextLayoutParamPriv {
  // The text; null when only alignment runs over a finished span.
  const void* text = nullptr;
  // Length in source units (bytes for UTF-8, 16-bit units for UTF-16).
  size_t length = 0;
  int32_t encoding = kTextEncodingUtf8;
  // Some character is right to left.
  bool hasRtl = false;
  // The text was cut and an ellipsis inserted.
  bool truncated = false;
  // Some character is a newline (a single unit 10 or 13).
  bool hasNewline = false;
  Font* font = nullptr;
  const TextLayoutParam* param = nullptr;
  // Null: the layout engine's default truncator.
  const TextTruncator* truncator = nullptr;
  // The output; empty at the start.
  TextLayoutSpan* span = nullptr;
  // The text split into characters (once per run).
  std::vector<GlyphCharacter> characters;
  // Break positions as character indices, ascending, from 0 (once per run).
  std::vector<int32_t> breaks;
  Engine* engine = nullptr;

  // Our own bookkeeping of the run, beyond the records above.
  // The characters were split / the breaks computed.
  bool charactersSplit = false;
  bool breaksComputed = false;
  // The text as UTF-16 (the converted copy of UTF-8 input, else the input).
  std::vector<uint16_t> units;
  // UTF-16 offset of each character and one past the last.
  std::vector<int32_t> characterUnits;
  // The source byte of each unit and one past the last, kept only for
  // UTF-8 text with malformed sequences (else the units tell the bytes).
  std::vector<uint32_t> unitSources;
  // For each glyph of the span, the index of its character (the HarfBuzz
  // engine skips characters without metrics, and the builder joins the
  // characters of its segments).
  std::vector<int32_t> glyphCharacters;
  // Where truncation put the ellipsis: index of its first glyph and the
  // number of its glyphs (count 0 until truncated).
  size_t ellipsisStart = 0;
  size_t ellipsisCount = 0;
};

// The four steps a layout engine provides.
struct TextLayoutEngineOps {
  // Splits the characters and puts the glyphs of the text on one pen line
  // into the span.
  void (*shapeText)(TextLayoutParamPriv& priv);
  // Breaks the span's glyphs into lines, truncating when the text is cut.
  void (*lineBreakText)(TextLayoutParamPriv& priv);
  // Moves the lines' glyphs for the horizontal alignment.
  void (*alignText)(TextLayoutParamPriv& priv);
  // How much of the text fits maxWidth (source units for UTF-8, characters
  // for UTF-16); sets the span's w to the fitting width and h to the line
  // height.
  size_t (*measureFit)(TextLayoutParamPriv& priv);
};

// The HarfBuzz engine: shapes with HarfBuzz over an empty face whose font
// functions answer from the glyph engine; centres its lines between the
// font's ascent and descent.
class TextLayoutHBEngine {
 public:
  static void shapeText(TextLayoutParamPriv& priv);
  static void lineBreakText(TextLayoutParamPriv& priv);
  static void alignText(TextLayoutParamPriv& priv);
  static size_t measureFit(TextLayoutParamPriv& priv);
  static const TextLayoutEngineOps& ops();
};

// The plain engine: the characters' advances one after another, metrics in
// one batch; its own line height rule.
class TextLayoutPlainEngine {
 public:
  static void shapeText(TextLayoutParamPriv& priv);
  static void lineBreakText(TextLayoutParamPriv& priv);
  static void alignText(TextLayoutParamPriv& priv);
  static size_t measureFit(TextLayoutParamPriv& priv);
  static const TextLayoutEngineOps& ops();
};
// The steps for an engine: HarfBuzz when its harfBuzz setting is on.
const TextLayoutEngineOps& TextLayoutEngineOpsFor(const Engine* engine);
// Whether `ops` are the HarfBuzz engine's.
bool IsHarfBuzzOps(const TextLayoutEngineOps& ops);

// Shared steps.
// Splits the text into characters (once per run); sets hasRtl and
// hasNewline.
void SplitCharacters(TextLayoutParamPriv& priv);
// Gives every letter of a joining script (Arabic and others) its joining
// form: a zero width joiner before it when it joins the letter before, one
// after it when it joins the letter after (transparent marks skipped), so
// that the font's contextual form is drawn for its character. Part of
// SplitCharacters.
void ApplyJoiningForms(TextLayoutParamPriv& priv);
// Computes the break positions (once per run; word mode only).
void ComputeBreaks(TextLayoutParamPriv& priv);
// The source offset of every character of the run (bytes for UTF-8, units
// for UTF-16) and one past the last.
std::vector<size_t> CharacterSourceOffsets(const TextLayoutParamPriv& priv);
// The character index of each glyph (glyphCharacters, or the glyph index
// when the run keeps no map).
int32_t GlyphCharacterIndex(const TextLayoutParamPriv& priv, size_t glyph);
// The line height of the run: lineHeight, or the font's ht when negative.
float RunLineHeight(const TextLayoutParamPriv& priv);
// Lays out "..." with the run's font and kerning (default parameters
// otherwise) into `ellipsis` with the given engine steps.
void LayoutEllipsis(const TextLayoutEngineOps& ops, const TextLayoutParamPriv& priv, TextLayoutSpan& ellipsis);
// Line breaking of both engines; the HarfBuzz engine adds vertical centring,
// the plain engine its line height rule.
void LineBreakGlyphs(TextLayoutParamPriv& priv, bool harfBuzz);
// Every line's x and y become those of its first glyph.
void SetLinePositions(TextLayoutSpan& span);
// Puts every line's glyphs in visual order by the Unicode bidirectional
// algorithm (ICU's): the embedding levels of the span's characters are
// resolved over the whole span (the paragraph direction from the
// parameters' textDirection, else each paragraph's first strong
// character, else the direction of the parameters' language), each line's levels are reset at its end and before
// separators, and its glyphs move to their visual places, abutting from
// the line's left edge; characters at odd levels take their mirrored
// forms. Text that cannot have a right-to-left level is left alone.
void ReorderBidiRuns(TextLayoutParamPriv& priv);
// A run of one direction of a paragraph's units, in logical order.
struct BidiLevelRun {
  uint32_t start = 0;
  uint32_t end = 0;
  bool rightToLeft = false;
};
// Whether a BCP 47 language tag's script is written right to left.
bool LanguageIsRightToLeft(const std::string& language);
// The runs of the run's units (priv.units) by their resolved direction,
// the paragraph's direction as ReorderBidiRuns takes it; one left-to-right
// run for text that cannot have a right-to-left level.
std::vector<BidiLevelRun> LogicalBidiRuns(const TextLayoutParamPriv& priv);
// Horizontal alignment (the rule both engines share).
void AlignSpan(TextLayoutParamPriv& priv);

}  // namespace glyph
