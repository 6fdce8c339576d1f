#include "map_modules/components/card/card_text_layout.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "qtk/strings.h"

namespace veld {
namespace card {
namespace {

struct UnitRange {
  char16_t first;
  char16_t last;
};

constexpr UnitRange kLetterRanges[] = {
    {0x0080, 0x00FF}, {0x0100, 0x017F}, {0x0180, 0x02AF}, {0x0400, 0x04FF},
    {0x0500, 0x052F}, {0x1E00, 0x1EFF}, {0x2C60, 0x2C7F}, {0xA720, 0xA7FF},
};
constexpr UnitRange kCjkRanges[] = {
    {0x1100, 0x11FF}, {0x3040, 0x30FF}, {0x3130, 0x318F}, {0x31F0, 0x31FF},
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF},
};
constexpr UnitRange kPunctuation = {0x0021, 0x002F};
constexpr UnitRange kThai = {0x0E00, 0x0E7F};
constexpr UnitRange kDigits = {0x0030, 0x0039};
// Closing parentheses never start a line.
constexpr int32_t kClosingParenthesis = 0x0029;
constexpr int32_t kFullWidthClosingParenthesis = 0xFF09;
// Weights of the balancing: half the punctuation counts, and a run of
// digits counts seven tenths.
constexpr double kPunctuationWeight = 0.5;
constexpr double kDigitWeight = 0.7;

bool In(const UnitRange& range, char16_t unit) { return unit >= range.first && unit <= range.last; }

template <size_t N>
bool InAny(const UnitRange (&ranges)[N], char16_t unit) {
  for (const UnitRange& range : ranges) {
    if (In(range, unit)) return true;
  }
  return false;
}

bool IsLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || InAny(kLetterRanges, unit);
}

std::u16string ToUtf16(const std::string& text) {
  const int needed = qtk::Utf8ToUtf16(text.c_str(), nullptr, 0, u'\uFFFD');
  if (needed <= 1) return std::u16string();
  std::u16string out(static_cast<size_t>(needed), u'\0');
  const int written = qtk::Utf8ToUtf16(text.c_str(), &out[0], needed, u'\uFFFD');
  out.resize(static_cast<size_t>(std::max(written, 0)));
  return out;
}

// What one scan of the text counts.
struct TextCounts {
  int32_t punctuation = 0;
  int32_t letters = 0;
  int32_t cjk = 0;
  int32_t digits = 0;
  bool lineBreak = false;
  bool thai = false;
  // Consecutive letters; kept once two were seen.
  int32_t wordRun = 0;
  // The leading run of letters and spaces that starts with a letter.
  int32_t leading = 0;
};

TextCounts Count(const std::u16string& units) {
  TextCounts c;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool letter = IsLetter(unit);
    const bool punctuation = In(kPunctuation, unit);
    if (punctuation) ++c.punctuation;
    if (letter) ++c.letters;
    if (InAny(kCjkRanges, unit)) ++c.cjk;
    if (In(kDigits, unit)) ++c.digits;
    if (unit == u'\n' || unit == u'\r') c.lineBreak = true;
    if (In(kThai, unit)) c.thai = true;
    if (letter) {
      ++c.wordRun;
    } else if (!punctuation && c.wordRun < 2) {
      c.wordRun = 0;
    }
    const bool atLeading = static_cast<int32_t>(i) == c.leading;
    if (atLeading && letter && (i == 0 || c.leading > 0)) ++c.leading;
    if (atLeading && unit == u' ' && c.leading > 0) ++c.leading;
  }
  return c;
}

float CharsWidth(int32_t perLine, float fontSize, float kerning) {
  return static_cast<float>((perLine + 0.5) * static_cast<double>(fontSize) +
                            (perLine - 0.5) * static_cast<double>(kerning));
}

}  // namespace

void ApplyLineRules(const std::string& text, const LineRuleInput& input, glyph::TextLayoutParam& param) {
  const std::u16string units = ToUtf16(text);
  const int32_t n = static_cast<int32_t>(units.size());
  const TextCounts c = Count(units);
  const int32_t m = input.perLineSetting;
  const bool perLineUnset = m < 1 || m > kOrvoMaxPerLineSetting;

  param.noBreakCodes.clear();
  param.keepLeftLayoutForHeadLine = param.textAlign == kEngineAlignCenter;
  if (c.lineBreak && input.orvo) {
    param.maxWidth = kUnboundedWrapWidth;
  } else if (input.orvo) {
    int32_t perLine = m < 1 ? kOrvoDefaultPerLine : m;
    const bool letterText = 2 * c.letters >= n;
    if (letterText && perLineUnset && perLine < kOrvoLetterPerLine) perLine = kOrvoLetterPerLine;
    int32_t effective = letterText ? n : n - static_cast<int32_t>(c.punctuation * kPunctuationWeight);
    if (c.leading >= kOrvoLeadingBreakMin && c.leading <= kOrvoLeadingBreakMax) {
      param.breakPositions.push_back(c.leading);
    }
    if (c.digits >= 2) effective += static_cast<int32_t>((c.digits + 1) * kDigitWeight) - c.digits;
    if (param.lineClamp == 1) {
      param.maxWidth = CharsWidth(perLine, input.fontSize, param.kerning);
    } else if (n == static_cast<int32_t>(kOrvoCjkPairLength) && c.cjk == n) {
      param.maxWidth = static_cast<float>(static_cast<double>(input.fontSize) * kOrvoCjkPairWidthChars +
                                          static_cast<double>(param.kerning) * kOrvoCjkPairKerningGaps);
    } else {
      if (effective > perLine && effective <= 2 * perLine) {
        perLine = (effective + 1) / 2;
      } else if (effective > 2 * perLine && effective < 3 * perLine) {
        perLine = (effective + 2) / 3;
      }
      param.maxWidth = CharsWidth(perLine, input.fontSize, param.kerning);
    }
    if (n >= 1) param.noBreakCodes.push_back(units.back());
  } else {
    if (m > 0) param.maxWidth = CharsWidth(m, input.fontSize, param.kerning);
    if (input.hasCard && n >= 1 && input.keepsEmptyTextSize && (param.lineClamp == 0 || param.lineClamp > 2)) {
      param.noBreakCodes.push_back(units.back());
    }
  }
  if (c.wordRun >= 2 || c.thai) {
    param.textBreak = 1;
    if (input.orvo && perLineUnset) {
      param.adjustMaxWidth = true;
      param.maxWidthPadding = input.fontSize * kOrvoWordPaddingFonts;
    }
  }
  param.noBreakCodes.push_back(kClosingParenthesis);
  param.noBreakCodes.push_back(kFullWidthClosingParenthesis);
  if (input.customCard) param.noBreakCodes.clear();
}

float LabelStrokeKerning(float kerning, float strokeWidth, float density, bool strokeMode, float fontSize) {
  if (density <= 0.0f || strokeWidth / density <= 1.0f) return kerning;
  if (strokeMode) return kerning + fontSize * kStrokeModeKerningFontShare;
  return kerning >= 1.0f ? kerning : strokeWidth;
}

float RichTextStrokeKerning(float kerning, float strokeWidth, float density) {
  if (density <= 0.0f || kerning >= 1.0f || strokeWidth / density <= kRichTextStrokeRatio) return kerning;
  return strokeWidth;
}

glyph::Font MakeLabelFont(const glyph::Context* context, const std::string& family, int32_t weight, float size) {
  const glyph::FontStyle style(kFontWidthNormal | (static_cast<uint32_t>(weight) & 0xFFFFu));
  if (family.empty()) return glyph::Font(context, style, size);
  return glyph::Font(context, family, style, size);
}

}  // namespace card
}  // namespace veld
