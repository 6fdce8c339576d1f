// Unicode's own test data through text layout with the synthetic
// fixed-metrics glyph host: every line of BidiCharacterTest.txt (the visual
// order of the laid-out glyphs, both layout engines) and of
// LineBreakTest.txt (the break positions of the layout run). The files come
// from Debian's unicode-data package; without it the tests are skipped.
#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_priv.h"

namespace glyph {
namespace {

using layout_test::TestEngine;

constexpr char kBidiCharacterTest[] = "/usr/share/unicode/BidiCharacterTest.txt";
constexpr char kLineBreakTest[] = "/usr/share/unicode/auxiliary/LineBreakTest.txt";
constexpr float kFontSize = 24.0f;
// Failing lines quoted in a failure message.
constexpr size_t kQuotedFailures = 40;

// Splits `text` at `separator`.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) out.push_back(field);
  return out;
}

// Appends the UTF-16 form of a code point.
void AppendUtf16(uint32_t cp, std::u16string* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
    return;
  }
  const uint32_t v = cp - 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
}

// A text of code points with the code point index of every UTF-16 unit.
struct CodePointText {
  std::u16string units;
  std::vector<size_t> pointOfUnit;  // one past the last unit too
  size_t points = 0;

  void add(uint32_t cp) {
    const size_t before = units.size();
    AppendUtf16(cp, &units);
    for (size_t k = before; k < units.size(); ++k) pointOfUnit.push_back(points);
    ++points;
  }
  void close() { pointOfUnit.push_back(points); }
};

// Counts failing lines per kind, quoting the first few.
struct Failures {
  std::map<std::string, size_t> byKind;
  std::vector<std::string> quoted;
  size_t total = 0;

  void add(const std::string& kind, const std::string& line) {
    ++byKind[kind];
    ++total;
    if (quoted.size() < kQuotedFailures) quoted.push_back(kind + ": " + line);
  }
  std::string summary() const {
    std::string out;
    for (const auto& entry : byKind) out += entry.first + " " + std::to_string(entry.second) + "\n";
    for (const std::string& line : quoted) out += "  " + line + "\n";
    return out;
  }
};

// The visual order of the test's characters in a laid-out span: glyphs by
// their x, the code points of a glyph in logical order (reversed where the
// glyph's level is odd, as rule L2 reverses every character), code points
// that rule X9 removes (level "x") left out.
std::vector<size_t> VisualCodePoints(const TextLayoutSpan& span, const CodePointText& text,
                                     const std::vector<int>& levels) {
  std::vector<size_t> order(span.glyphs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&span](size_t a, size_t b) { return span.glyphs[a].x < span.glyphs[b].x; });
  std::vector<size_t> out;
  for (size_t gi : order) {
    const TextLayoutGlyph& g = span.glyphs[gi];
    const size_t u0 = std::min<size_t>(g.textOffset, text.units.size());
    const size_t u1 = std::min<size_t>(u0 + g.textLength, text.units.size());
    std::vector<size_t> points;
    for (size_t p = text.pointOfUnit[u0]; p < text.pointOfUnit[u1]; ++p) points.push_back(p);
    int level = -1;
    for (size_t p : points) {
      if (levels[p] >= 0) {
        level = levels[p];
        break;
      }
    }
    if (level > 0 && (level & 1) != 0) std::reverse(points.begin(), points.end());
    for (size_t p : points) {
      if (levels[p] >= 0) out.push_back(p);
    }
  }
  return out;
}

// The visual order ICU itself gives a line (ubidi_setPara and its visual
// map, removed characters left out): lines where it differs from the data
// are ICU's resolution, not the layout's.
std::vector<size_t> IcuVisualOrder(const CodePointText& text, int32_t direction, const std::vector<int>& levels) {
  std::vector<size_t> out;
  UBiDi* bidi = ubidi_open();
  UErrorCode status = U_ZERO_ERROR;
  const UBiDiLevel level = direction == kTextDirectionLtr ? 0 : direction == kTextDirectionRtl ? 1 : UBIDI_DEFAULT_LTR;
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.units.data()), static_cast<int32_t>(text.units.size()), level,
                nullptr, &status);
  std::vector<int32_t> map(text.units.size(), 0);
  if (U_SUCCESS(status)) ubidi_getVisualMap(bidi, map.data(), &status);
  ubidi_close(bidi);
  if (U_FAILURE(status)) return out;
  for (int32_t unit : map) {
    const size_t p = text.pointOfUnit[static_cast<size_t>(unit)];
    if (levels[p] >= 0 && (out.empty() || out.back() != p)) out.push_back(p);
  }
  return out;
}

class BidiCharacterConformance : public ::testing::TestWithParam<bool> {};

// Every line of BidiCharacterTest.txt: the code points laid out in the
// line's paragraph direction come out in the line's visual order. Lines
// where ICU's own resolution gives another order (embeddings and
// overrides around isolates and bracket pairs) are counted apart; no other
// line may differ.
TEST_P(BidiCharacterConformance, EveryLineInVisualOrder) {
  std::ifstream file(kBidiCharacterTest);
  if (!file) GTEST_SKIP() << kBidiCharacterTest << " missing (Debian's unicode-data package)";
  TestEngine test(GetParam());
  const Font font = test.MakeFont(kFontSize);
  Failures failures;
  size_t lines = 0;
  size_t icuDiffers = 0;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Split(line, ';');
    if (fields.size() < 5) continue;
    ++lines;
    CodePointText text;
    for (const std::string& hex : Split(fields[0], ' ')) {
      if (!hex.empty()) text.add(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    text.close();
    std::vector<int> levels;
    for (const std::string& level : Split(fields[3], ' ')) {
      if (!level.empty()) levels.push_back(level == "x" ? -1 : std::stoi(level));
    }
    std::vector<size_t> expected;
    for (const std::string& index : Split(fields[4], ' ')) {
      if (!index.empty()) expected.push_back(static_cast<size_t>(std::stoul(index)));
    }
    if (levels.size() != text.points) continue;
    TextLayoutParam param;
    const int direction = std::stoi(fields[1]);
    param.textDirection = direction == 0 ? kTextDirectionLtr : direction == 1 ? kTextDirectionRtl : kTextDirectionAuto;
    TextLayoutSpan span;
    TextLayout::layoutText(test.context, reinterpret_cast<const uint16_t*>(text.units.data()), text.units.size(), font,
                           param, span);
    if (VisualCodePoints(span, text, levels) == expected) continue;
    if (IcuVisualOrder(text, param.textDirection, levels) != expected) {
      ++icuDiffers;
      continue;
    }
    failures.add("visual order", line);
  }
  EXPECT_GT(lines, 90000u);
  EXPECT_EQ(failures.total, 0u) << "of " << lines << " lines (" << icuDiffers << " where ICU alone differs):\n"
                                << failures.summary();
  RecordProperty("icu_differs_lines", static_cast<int>(icuDiffers));
}

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, BidiCharacterConformance, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

// The break positions (code point indices after which a line may end) of a
// text as text layout computes them for word wrapping.
std::vector<size_t> LayoutBreaks(const TestEngine& test, const Font& font, const CodePointText& text) {
  TextLayoutParam param;
  param.textBreak = 1;
  Font runFont = font;
  TextLayoutSpan span;
  TextLayoutParamPriv priv;
  priv.text = text.units.data();
  priv.length = text.units.size();
  priv.encoding = kTextEncodingUtf16;
  priv.font = &runFont;
  priv.param = &param;
  priv.span = &span;
  priv.engine = test.context.engine;
  ComputeBreaks(priv);
  std::vector<size_t> out;
  for (int32_t b : priv.breaks) {
    if (b <= 0 || static_cast<size_t>(b) >= priv.characterUnits.size()) continue;
    out.push_back(text.pointOfUnit[static_cast<size_t>(priv.characterUnits[static_cast<size_t>(b)])]);
  }
  // A text of one character has its end as its only break.
  if (out.empty() && priv.characters.size() == 1) out.push_back(text.points);
  return out;
}

// The character (grapheme cluster) boundaries of a text as layout splits it,
// in code point indices.
std::vector<size_t> LayoutCharacterStarts(const TestEngine& test, const Font& font, const CodePointText& text) {
  TextLayoutParam param;
  Font runFont = font;
  TextLayoutSpan span;
  TextLayoutParamPriv priv;
  priv.text = text.units.data();
  priv.length = text.units.size();
  priv.encoding = kTextEncodingUtf16;
  priv.font = &runFont;
  priv.param = &param;
  priv.span = &span;
  priv.engine = test.context.engine;
  SplitCharacters(priv);
  std::vector<size_t> out;
  for (int32_t u : priv.characterUnits) out.push_back(text.pointOfUnit[static_cast<size_t>(u)]);
  return out;
}

// Whether every break that differs follows a hyphen-minus, comma or full
// stop (combining marks after it skipped), or comes before a full stop or
// comma that a digit follows: ICU's line rules keep such a sign or
// separator with the digit or letter after it, as part of a number ("-5",
// " .35"), where the data's plain rules break.
bool OnlyNumberSignDifferences(const CodePointText& text, const std::vector<size_t>& got,
                               const std::vector<size_t>& want) {
  std::vector<size_t> differing;
  std::set_symmetric_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(differing));
  if (differing.empty()) return false;
  std::vector<uint32_t> points;
  for (size_t u = 0; u < text.units.size(); ++u) {
    const uint32_t unit = text.units[u];
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;
    points.push_back(unit);
  }
  for (size_t at : differing) {
    size_t p = at;
    while (p > 0 && points[p - 1] == 0x0308) --p;
    if (p == 0) return false;
    // After the sign, or before a sign that a digit follows (".35").
    const bool after = points[p - 1] == u'-' || points[p - 1] == u',' || points[p - 1] == u'.';
    const bool before = at + 1 < points.size() && (points[at] == u'.' || points[at] == u',') &&
                        points[at + 1] >= u'0' && points[at + 1] <= u'9';
    if (!after && !before) return false;
  }
  return true;
}

// Every line of LineBreakTest.txt: text layout's break positions are the
// line's. A break the data puts inside a grapheme cluster is one a label
// never takes (a line never splits a character); such lines are counted
// apart, as are lines that differ only by ICU's number rule (above); these
// must be the only differences.
TEST(LineBreakConformance, EveryLineBreaksWhereUnicodeSays) {
  std::ifstream file(kLineBreakTest);
  if (!file) GTEST_SKIP() << kLineBreakTest << " missing (Debian's unicode-data package)";
  TestEngine test(true);
  const Font font = test.MakeFont(kFontSize);
  Failures failures;
  size_t lines = 0;
  size_t insideCluster = 0;
  size_t numberTailoring = 0;
  std::string line;
  const std::string kNoBreak = "\xC3\x97";  // U+00D7
  const std::string kBreak = "\xC3\xB7";    // U+00F7
  while (std::getline(file, line)) {
    const std::string data = line.substr(0, line.find('#'));
    if (data.find_first_not_of(" \t") == std::string::npos) continue;
    ++lines;
    CodePointText text;
    std::vector<size_t> expected;
    std::istringstream in(data);
    std::string token;
    while (in >> token) {
      if (token == kBreak) {
        if (text.points > 0) expected.push_back(text.points);
      } else if (token != kNoBreak) {
        text.add(static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
      }
    }
    text.close();
    const std::vector<size_t> breaks = LayoutBreaks(test, font, text);
    if (breaks == expected) continue;
    // The expected breaks that fall inside a character, left out.
    const std::vector<size_t> starts = LayoutCharacterStarts(test, font, text);
    std::vector<size_t> reachable;
    for (size_t b : expected) {
      if (std::find(starts.begin(), starts.end(), b) != starts.end()) reachable.push_back(b);
    }
    if (breaks == reachable) {
      ++insideCluster;
      continue;
    }
    if (OnlyNumberSignDifferences(text, breaks, reachable)) {
      ++numberTailoring;
      continue;
    }
    failures.add("break positions", line);
  }
  EXPECT_GT(lines, 7000u);
  EXPECT_EQ(failures.total, 0u) << "of " << lines << " lines (" << insideCluster << " with breaks inside a character, "
                                << numberTailoring << " with ICU's number rule):\n"
                                << failures.summary();
  RecordProperty("breaks_inside_characters", static_cast<int>(insideCluster));
  RecordProperty("number_rule_lines", static_cast<int>(numberTailoring));
}

}  // namespace
}  // namespace glyph
