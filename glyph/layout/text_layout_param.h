// The caller's parameters of one text layout (text_layout.h), in a header
// of their own so that the layout's helpers (its cache) can name them
// without the layout itself.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace glyph {

// Paragraph directions of TextLayoutParam::textDirection.
inline constexpr int32_t kTextDirectionAuto = 0;
inline constexpr int32_t kTextDirectionLtr = 1;
inline constexpr int32_t kTextDirectionRtl = 2;

// The caller's parameters of one layout.
struct TextLayoutParam {
  // Extra advance added to every glyph (pixels).
  float kerning = 0.0f;
  // Gap between lines, and between paragraphs of a multi-segment layout.
  float lineSpacing = 0.0f;
  // Height of a line; negative: the font's height (ht).
  float lineHeight = -1.0f;
  // Carried and logged; layout does not apply it.
  float paragraphSpacing = 0.0f;
  // Most lines; 0 or less: no limit. 1 with a truncation mode other than
  // tail keeps every glyph on one line.
  int32_t lineClamp = 0;
  // Width available to a line; negative disables wrapping and alignment.
  float maxWidth = -1.0f;
  // 0 none (left), 1 centre, 2 right.
  int32_t textAlign = 0;
  // Vertical placement inside a line in the rich-text builder: 2 centre,
  // 3 bottom, others top.
  int32_t textAlignV = 2;
  // 1: wrap at the line-break iterator's word boundaries; others: at any
  // glyph.
  int32_t textBreak = 0;
  // Where the ellipsis goes: 0 tail, 1 head, 2 middle.
  int32_t textTruncating = 0;
  // The paragraph direction: kTextDirectionAuto takes each paragraph's from
  // its first strong character (left to right without one);
  // kTextDirectionLtr and kTextDirectionRtl set it.
  int32_t textDirection = kTextDirectionAuto;
  // The text's language (a BCP 47 tag such as "he" or "ar-EG"; empty when
  // unknown): under kTextDirectionAuto a paragraph without a strong
  // character runs in the direction of the language's script, and the
  // runs are shaped with it.
  std::string language;
  // Let the line width grow to fit a whole word.
  bool adjustMaxWidth = false;
  // Before breaking, grow maxWidth to the widest run between two breaks.
  bool fitLongestWord = false;
  // Budget by which adjustMaxWidth may stretch lines.
  float maxWidthPadding = 0.0f;
  // Character codes that never cause a break when they end a segment.
  std::vector<int32_t> noBreakCodes;
  // A single line is not aligned; more lines align inside the span width.
  bool keepLeftLayoutForSingleLine = false;
  // Carried and logged; layout does not apply it.
  bool keepLeftLayoutForHeadLine = false;
  // Character counts at which segments end (multi-segment layout, forced
  // breaks).
  std::vector<int32_t> segmentEnds;
  // Preset character boundaries in UTF-16 units (instead of a character
  // iterator).
  std::vector<int32_t> charBoundaries;
  // Preset break positions as character indices (instead of a line-break
  // iterator).
  std::vector<int32_t> breakPositions;
  // lineClamp of each segment of a multi-segment layout.
  std::vector<int32_t> segmentLineClamps;
};

}  // namespace glyph
