// The line rules of card labels: how a label's text and style fill the
// glyph engine's layout parameters before each layout. The "orvo" layout
// balances short names over a few lines: it picks a number of characters
// per line from the text's length and kind (CJK, Latin words, digits) and
// turns it into a wrap width of that many characters of the font.
#pragma once

#include <stdint.h>

#include <string>

#include "glyph/layout/text_layout.h"

namespace veld {
namespace card {

// Characters per line of the orvo layout when the label sets none, and for
// texts written mostly in letters.
inline constexpr int32_t kOrvoDefaultPerLine = 8;
inline constexpr int32_t kOrvoLetterPerLine = 10;
// A per-line setting counts only in 1..7; others leave the balancing on.
inline constexpr int32_t kOrvoMaxPerLineSetting = 7;
// A leading run of letters and spaces of this length becomes a break
// position (a Latin name before a local one).
inline constexpr int32_t kOrvoLeadingBreakMin = 7;
inline constexpr int32_t kOrvoLeadingBreakMax = 14;
// An eight-character CJK name goes on two lines of four and a half
// characters.
inline constexpr size_t kOrvoCjkPairLength = 8;
inline constexpr double kOrvoCjkPairWidthChars = 4.5;
inline constexpr double kOrvoCjkPairKerningGaps = 3.5;
// Width given to texts that bring their own line breaks, and to labels
// that shrink their font to fit.
inline constexpr float kUnboundedWrapWidth = 9999.0f;
// Words may stretch a balanced line by this many font sizes.
inline constexpr float kOrvoWordPaddingFonts = 1.5f;
// Letter spacing of outlined stroked text grows by this share of the font
// size per stroke.
inline constexpr float kStrokeModeKerningFontShare = 2.0f / 48.0f;
// Rich text widens its letter spacing only for strokes more than this many
// points wide.
inline constexpr float kRichTextStrokeRatio = 2.0f;

// The glyph engine's centred alignment (TextLayoutParam::textAlign).
inline constexpr int32_t kEngineAlignCenter = 1;

// What the line rules read besides the text and the parameters.
struct LineRuleInput {
  float fontSize = 0.0f;
  bool orvo = false;
  // The label's characters per line ("text-layout-orvo-max").
  int32_t perLineSetting = 0;
  // The card's rules (all false without a card).
  bool hasCard = false;
  bool customCard = false;
  bool keepsEmptyTextSize = false;
};

// Fills maxWidth (orvo and per-line settings), textBreak, adjustMaxWidth
// and maxWidthPadding for words, the characters kept off line starts
// (noBreakCodes), the leading-name break position and
// keepLeftLayoutForHeadLine from the UTF-8 text; the other fields (font
// size, kerning, lineClamp, textAlign) are read as the caller set them.
void ApplyLineRules(const std::string& text, const LineRuleInput& input, glyph::TextLayoutParam& param);

// The letter spacing a label lays stroked text out with (stroke width and
// density in pixels).
float LabelStrokeKerning(float kerning, float strokeWidth, float density, bool strokeMode, float fontSize);
// The same for rich text.
float RichTextStrokeKerning(float kerning, float strokeWidth, float density);
// The font of a text view: its family (the engine's default when empty),
// weight and size in the glyph context.
// The glyph engine's style word: weight in the low 16 bits, width class
// 5 (normal), upright.
inline constexpr uint32_t kFontWidthNormal = 5u << 16;
glyph::Font MakeLabelFont(const glyph::Context* context, const std::string& family, int32_t weight, float size);

}  // namespace card
}  // namespace veld
