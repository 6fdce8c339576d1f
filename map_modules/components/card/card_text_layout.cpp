#include "map_modules/components/card/card_text_layout.h"

#include <math.h>

#include <algorithm>
#include <vector>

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
// What the UTF-16 conversion writes for a 5- or 6-byte sequence.
constexpr char16_t kReplacementUnit = u'\uFFFD';

bool In(const UnitRange& range, char16_t unit) { return unit >= range.first && unit <= range.last; }

// The ranges are in ascending order: the search stops at the first range
// past the unit.
template <size_t N>
bool InAny(const UnitRange (&ranges)[N], char16_t unit) {
  for (const UnitRange& range : ranges) {
    if (unit < range.first) return false;
    if (unit <= range.last) return true;
  }
  return false;
}

// What the scan asks of an ASCII unit, one table look-up each.
constexpr uint8_t kAsciiLetter = 1;
constexpr uint8_t kAsciiPunctuation = 2;
constexpr uint8_t kAsciiDigit = 4;
constexpr uint8_t kAsciiLineBreak = 8;
constexpr size_t kAsciiUnits = 0x80;

struct AsciiClasses {
  uint8_t of[kAsciiUnits];
};

constexpr AsciiClasses MakeAsciiClasses() {
  AsciiClasses table{};
  for (size_t unit = 0; unit < kAsciiUnits; ++unit) {
    const char16_t u = static_cast<char16_t>(unit);
    uint8_t classes = 0;
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) classes |= kAsciiLetter;
    if (u >= kPunctuation.first && u <= kPunctuation.last) classes |= kAsciiPunctuation;
    if (u >= kDigits.first && u <= kDigits.last) classes |= kAsciiDigit;
    if (u == u'\n' || u == u'\r') classes |= kAsciiLineBreak;
    table.of[unit] = classes;
  }
  return table;
}

constexpr AsciiClasses kAsciiClasses = MakeAsciiClasses();

// What the scan asks of the other units, by their high byte: whether all,
// some or none of the 256 units of that byte are letters, CJK or Thai. A
// unit whose byte holds only some is looked up in the ranges.
constexpr uint8_t kBlockAllLetters = 1;
constexpr uint8_t kBlockSomeLetters = 2;
constexpr uint8_t kBlockAllCjk = 4;
constexpr uint8_t kBlockSomeCjk = 8;
constexpr uint8_t kBlockSomeThai = 16;
constexpr size_t kBlocks = 0x100;
constexpr uint32_t kBlockUnits = 0x100;

struct BlockClasses {
  uint8_t of[kBlocks];
};

template <size_t N>
constexpr uint32_t UnitsInRanges(const UnitRange (&ranges)[N], uint32_t first, uint32_t last) {
  uint32_t count = 0;
  for (const UnitRange& range : ranges) {
    const uint32_t from = range.first > first ? range.first : first;
    const uint32_t to = range.last < last ? range.last : last;
    if (from <= to) count += to - from + 1;
  }
  return count;
}

constexpr uint8_t BlockClass(uint32_t inside, uint8_t all, uint8_t some) {
  return inside == kBlockUnits ? all : (inside > 0 ? some : 0);
}

constexpr BlockClasses MakeBlockClasses() {
  BlockClasses table{};
  const UnitRange thai[] = {kThai};
  for (size_t block = 0; block < kBlocks; ++block) {
    const uint32_t first = static_cast<uint32_t>(block) * kBlockUnits;
    const uint32_t last = first + kBlockUnits - 1;
    table.of[block] = static_cast<uint8_t>(
        BlockClass(UnitsInRanges(kLetterRanges, first, last), kBlockAllLetters, kBlockSomeLetters) |
        BlockClass(UnitsInRanges(kCjkRanges, first, last), kBlockAllCjk, kBlockSomeCjk) |
        (UnitsInRanges(thai, first, last) > 0 ? kBlockSomeThai : 0));
  }
  return table;
}

constexpr BlockClasses kBlockClasses = MakeBlockClasses();

// What one scan of the text counts.
struct TextCounts {
  // The text's UTF-16 units and the last of them.
  int32_t units = 0;
  char16_t last = 0;
  int32_t punctuation = 0;
  int32_t letters = 0;
  int32_t cjk = 0;
  int32_t digits = 0;
  bool lineBreak = false;
  bool thai = false;
  // Two letters or more in a row were seen (punctuation between them
  // counts as in the word).
  bool word = false;
  // The leading run of letters and spaces that starts with a letter.
  int32_t leading = 0;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// What one ASCII unit adds to the packed counts of a run: letters,
// punctuation, digits and line breaks, 16 bits each. A run is cut after
// kPackedRunUnits units so that no field overflows.
constexpr int kPackedShiftPunctuation = 16;
constexpr int kPackedShiftDigits = 32;
constexpr int kPackedShiftLineBreaks = 48;
constexpr uint64_t kPackedField = 0xFFFF;
constexpr int32_t kPackedRunUnits = 0xFFFF;

struct AsciiIncrements {
  uint64_t of[kAsciiUnits];
};

constexpr AsciiIncrements MakeAsciiIncrements() {
  AsciiIncrements table{};
  for (size_t unit = 0; unit < kAsciiUnits; ++unit) {
    const uint8_t classes = kAsciiClasses.of[unit];
    uint64_t add = 0;
    if ((classes & kAsciiLetter) != 0) add |= 1;
    if ((classes & kAsciiPunctuation) != 0) add |= uint64_t{1} << kPackedShiftPunctuation;
    if ((classes & kAsciiDigit) != 0) add |= uint64_t{1} << kPackedShiftDigits;
    if ((classes & kAsciiLineBreak) != 0) add |= uint64_t{1} << kPackedShiftLineBreaks;
    table.of[unit] = add;
  }
  return table;
}

constexpr AsciiIncrements kAsciiIncrements = MakeAsciiIncrements();

// Counts the UTF-16 units of the NUL-terminated UTF-8 text as
// qtk::Utf8ToUtf16 converts it (U+FFFD for the units of 5- and 6-byte
// sequences): 1- to 3-byte sequences give one unit, 4-byte ones a
// surrogate pair, and a malformed sequence ends the text. One pass, no
// copy of the text. The counts are locals until the end: the byte pointer
// may alias anything, so counts kept in the result would be stored and
// loaded again at every byte. Runs of ASCII, most of most names, take a
// loop of their own with table look-ups and packed counts instead of
// branches (names mix scripts and digits, and mispredicted branches were
// most of the scan's time).
TextCounts Count(const char* text) {
  int32_t units = 0;
  char16_t last = 0;
  int32_t punctuation = 0;
  int32_t letters = 0;
  int32_t cjk = 0;
  int32_t digits = 0;
  bool lineBreak = false;
  bool thai = false;
  // The current run of letters (punctuation inside it does not end it), and
  // whether one of two or more was seen.
  int32_t wordRun = 0;
  bool word = false;
  int32_t leading = 0;
  // The leading run goes on while every unit is a letter, or a space after
  // the first unit.
  bool leadingOpen = true;

  auto addWide = [&](char16_t unit) {
    ++units;
    last = unit;
    const uint8_t classes = kBlockClasses.of[unit >> 8];
    const bool isLetter =
        (classes & kBlockAllLetters) != 0 || ((classes & kBlockSomeLetters) != 0 && InAny(kLetterRanges, unit));
    if ((classes & kBlockAllCjk) != 0 || ((classes & kBlockSomeCjk) != 0 && InAny(kCjkRanges, unit))) ++cjk;
    if ((classes & kBlockSomeThai) != 0 && In(kThai, unit)) thai = true;
    letters += isLetter ? 1 : 0;
    wordRun = isLetter ? wordRun + 1 : 0;
    word |= wordRun >= 2;
    const bool extends = leadingOpen & isLetter;
    leading += extends ? 1 : 0;
    leadingOpen = extends;
  };

  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (*p < kAsciiUnits) {
      uint64_t packed = 0;
      int32_t budget = kPackedRunUnits;
      int32_t i = units;
      unsigned char unit = *p;
      do {
        const uint8_t classes = kAsciiClasses.of[unit];
        const bool isLetter = (classes & kAsciiLetter) != 0;
        const bool isPunctuation = (classes & kAsciiPunctuation) != 0;
        packed += kAsciiIncrements.of[unit];
        wordRun = isLetter ? wordRun + 1 : (isPunctuation ? wordRun : 0);
        word |= wordRun >= 2;
        const bool extends = leadingOpen & (isLetter | ((i > 0) & (unit == ' ')));
        leading += extends ? 1 : 0;
        leadingOpen = extends;
        last = unit;
        ++i;
        unit = *++p;
      } while (unit != 0 && unit < kAsciiUnits && --budget > 0);
      units = i;
      letters += static_cast<int32_t>(packed & kPackedField);
      punctuation += static_cast<int32_t>((packed >> kPackedShiftPunctuation) & kPackedField);
      digits += static_cast<int32_t>((packed >> kPackedShiftDigits) & kPackedField);
      lineBreak |= ((packed >> kPackedShiftLineBreaks) & kPackedField) != 0;
      continue;
    }
    // A missing continuation byte ends the text; the terminator is none, so
    // no byte past it is read.
    const unsigned char lead = *p;
    if ((lead & 0xE0) == 0xC0) {
      if (!IsContinuation(p[1])) break;
      addWide(static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)));
      p += 2;
    } else if ((lead & 0xF0) == 0xE0) {
      if (!IsContinuation(p[1]) || !IsContinuation(p[2])) break;
      addWide(static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
      p += 3;
    } else if ((lead & 0xF8) == 0xF0) {
      if (!IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3])) break;
      addWide(static_cast<char16_t>(0xD7C0 + (((p[0] & 0x07) << 8) | ((p[1] & 0x3F) << 2) | ((p[2] >> 4) & 0x03))));
      addWide(static_cast<char16_t>(0xDC00 | ((p[2] & 0x0F) << 6) | (p[3] & 0x3F)));
      p += 4;
    } else {
      // Five- and six-byte sequences: their bytes need only be there.
      int trail;
      if ((lead & 0xFC) == 0xF8) {
        trail = 4;
      } else if ((lead & 0xFE) == 0xFC) {
        trail = 5;
      } else {
        break;
      }
      bool whole = true;
      for (int i = 1; i <= trail; ++i) {
        if (p[i] == 0) {
          whole = false;
          break;
        }
      }
      if (!whole) break;
      addWide(kReplacementUnit);
      p += trail + 1;
    }
  }

  TextCounts c;
  c.units = units;
  c.last = last;
  c.punctuation = punctuation;
  c.letters = letters;
  c.cjk = cjk;
  c.digits = digits;
  c.lineBreak = lineBreak;
  c.thai = thai;
  c.word = word;
  c.leading = leading;
  return c;
}

float CharsWidth(int32_t perLine, float fontSize, float kerning) {
  return static_cast<float>((perLine + 0.5) * static_cast<double>(fontSize) +
                            (perLine - 0.5) * static_cast<double>(kerning));
}

}  // namespace

void ApplyLineRules(const std::string& text, const LineRuleInput& input, glyph::TextLayoutParam& param) {
  const TextCounts c = Count(text.c_str());
  const int32_t n = c.units;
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
    if (n >= 1) param.noBreakCodes.push_back(c.last);
  } else {
    if (m > 0) param.maxWidth = CharsWidth(m, input.fontSize, param.kerning);
    if (input.hasCard && n >= 1 && input.keepsEmptyTextSize && (param.lineClamp == 0 || param.lineClamp > 2)) {
      param.noBreakCodes.push_back(c.last);
    }
  }
  if (c.word || c.thai) {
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
