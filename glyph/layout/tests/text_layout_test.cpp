#include "glyph/layout/text_layout.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "glyph/layout/text_layout_cache.h"
#include "glyph/layout/text_layout_priv.h"
#include "glyph/text/break_iterators.h"
#include "glyph/text/char_classes.h"
#include "qtk/strings.h"

namespace glyph {
namespace {

using layout_test::TestEngine;
using layout_test::SyntheticFontLoader;

// At size 24 a letter advances 10 and a space 5 (layout_test_support.h).
constexpr float kSize = 24.0f;
constexpr float kLetter = 10.0f;
constexpr float kSpace = 5.0f;
constexpr float kLineHeight = 24.0f;

// ICU's line-break positions of a text of single-unit characters.
std::vector<int32_t> IcuLineBreaks(const std::string& text) {
  std::vector<UChar> units(text.begin(), text.end());
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_LINE, "en", units.data(), static_cast<int32_t>(units.size()), &status);
  std::vector<int32_t> out;
  if (U_FAILURE(status)) return out;
  for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) out.push_back(b);
  ubrk_close(it);
  return out;
}

std::string LineText(const TextLayoutSpan& span, const TextLayoutLine& line) {
  std::string out;
  for (int i = 0; i < line.count; ++i) out += static_cast<char>(span.glyphs[line.start + i].character.firstUnit());
  return out;
}

class TextLayoutEngines : public ::testing::TestWithParam<bool> {
 protected:
  TestEngine test_{GetParam()};
  Font font_ = test_.MakeFont(kSize);

  TextLayoutSpan Layout(const std::string& text, const TextLayoutParam& param) {
    TextLayoutSpan span;
    TextLayout::layoutText(test_.context, text.data(), text.size(), font_, param, span);
    return span;
  }
};

// "Hello world" wider than its line wraps at the space: with word breaks
// every line ends at one of ICU's line-break positions, the word moves as a
// whole and the second line starts at its own left edge.
TEST_P(TextLayoutEngines, WordBreaksWrapAtTheSpace) {
  const std::string text = "Hello world";
  TextLayoutParam param;
  param.maxWidth = 70.0f;  // "Hello " is 55 wide, the whole text 105
  param.textBreak = 1;
  param.breakPositions = IcuLineBreaks(text);
  ASSERT_EQ(param.breakPositions, (std::vector<int32_t>{0, 6, 11}));
  const TextLayoutSpan span = Layout(text, param);
  ASSERT_EQ(span.lines.size(), 2u);
  EXPECT_EQ(LineText(span, span.lines[0]), "Hello ");
  EXPECT_EQ(LineText(span, span.lines[1]), "world");
  for (const TextLayoutLine& line : span.lines) {
    const int32_t end = line.start + line.count;
    EXPECT_NE(std::find(param.breakPositions.begin(), param.breakPositions.end(), end), param.breakPositions.end())
        << end;
  }
  EXPECT_FLOAT_EQ(span.lines[0].w, 5 * kLetter + kSpace);
  EXPECT_FLOAT_EQ(span.lines[1].w, 5 * kLetter);
  // The second line starts over at the left, below the first.
  EXPECT_FLOAT_EQ(span.glyphs[6].x, 1.0f);  // the left bearing
  EXPECT_FLOAT_EQ(span.lines[1].x, span.glyphs[6].x);
  EXPECT_FLOAT_EQ(span.lines[0].h, kLineHeight);
  EXPECT_GE(span.glyphs[6].y, span.lines[0].h);
  EXPECT_FLOAT_EQ(span.w, span.lines[0].w);

  // Without word breaks the same width cuts the word.
  TextLayoutParam glyphs = param;
  glyphs.textBreak = 0;
  const TextLayoutSpan cut = Layout(text, glyphs);
  ASSERT_EQ(cut.lines.size(), 2u);
  EXPECT_EQ(LineText(cut, cut.lines[0]), "Hello w");
}

// lineClamp 2 on a text that needs three lines keeps two and ends the
// second with the three glyphs of "...", the last line fitting maxWidth.
TEST_P(TextLayoutEngines, LineClampEndsTheLastLineWithAnEllipsis) {
  TextLayoutParam param;
  param.maxWidth = 60.0f;
  param.lineClamp = 2;
  const TextLayoutSpan span = Layout("abcdefghijklmnopq", param);
  ASSERT_EQ(span.lines.size(), 2u);
  std::string text;
  for (const TextLayoutGlyph& g : span.glyphs) text += static_cast<char>(g.character.firstUnit());
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  EXPECT_EQ(text.substr(0, 6), "abcdef");
  const TextLayoutLine& last = span.lines[1];
  EXPECT_EQ(static_cast<size_t>(last.start) + last.count, span.glyphs.size());
  EXPECT_LT(last.w, param.maxWidth);
  EXPECT_FLOAT_EQ(last.w, span.glyphs.back().rightEdge());
  for (const TextLayoutGlyph& g : span.glyphs) EXPECT_EQ(g.fontCode, font_.getUid());
}

TEST_P(TextLayoutEngines, LinesOfNewlinesNegativeWidthAndWhiteSpace) {
  // maxWidth -1: one line of every glyph, the span as wide as its advances.
  TextLayoutParam free;
  TextLayoutSpan one = Layout("abcdefghij", free);
  ASSERT_EQ(one.lines.size(), 1u);
  EXPECT_EQ(one.lines[0].count, 10u);
  EXPECT_FLOAT_EQ(one.w, 10 * kLetter);
  EXPECT_FLOAT_EQ(one.lines[0].h, kLineHeight);

  // A newline starts the second line (the newline glyph is its first).
  TextLayoutParam wide;
  wide.maxWidth = 1000.0f;
  TextLayoutSpan two = Layout("a\nb", wide);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(two.lines[1].start, 1u);
  EXPECT_TRUE(two.glyphs[1].character.isNewline());
  EXPECT_FLOAT_EQ(two.glyphs[1].advance, 0.0f);

  // A line of white space only is recorded but takes no height.
  TextLayoutParam narrow;
  narrow.maxWidth = 12.0f;
  TextLayoutSpan spaced = Layout("a  b", narrow);
  ASSERT_EQ(spaced.lines.size(), 3u);
  EXPECT_EQ(LineText(spaced, spaced.lines[1]), "  ");
  EXPECT_FLOAT_EQ(spaced.glyphs[3].y, spaced.glyphs[0].y + spaced.lines[0].h);
  EXPECT_FLOAT_EQ(spaced.h, spaced.lines[0].h + spaced.lines[2].h);
}

// With word breaks a word that does not fit moves to the next line whole;
// a word longer than the line is cut between glyphs unless adjustMaxWidth
// lets the line grow to it, or fitLongestWord grows every line to it; a
// code listed in noBreakCodes never breaks off as the last glyph.
TEST_P(TextLayoutEngines, WordsLongWordsAndNoBreakCodes) {
  struct Case {
    const char* name;
    bool adjust;
    bool fitLongest;
    float maxWidth;
    std::vector<std::string> lines;
  } cases[] = {
      {"long word cut", false, false, 40.0f, {"ab ", "cdef", "gh"}},
      {"line grows to the word", true, false, 40.0f, {"ab ", "cdefgh"}},
      {"lines grow to the longest word", false, true, 30.0f, {"ab ", "cdefgh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutParam param;
    param.maxWidth = c.maxWidth;
    param.textBreak = 1;
    param.adjustMaxWidth = c.adjust;
    param.fitLongestWord = c.fitLongest;
    param.breakPositions = {0, 3, 9};
    const TextLayoutSpan span = Layout("ab cdefgh", param);
    std::vector<std::string> lines;
    for (const TextLayoutLine& line : span.lines) lines.push_back(LineText(span, line));
    EXPECT_EQ(lines, c.lines);
  }

  TextLayoutParam param;
  param.maxWidth = 25.0f;  // "ab." is 30 wide
  EXPECT_EQ(Layout("ab.", param).lines.size(), 2u);
  param.noBreakCodes = {'.'};
  EXPECT_EQ(Layout("ab.", param).lines.size(), 1u);
}

// segmentEnds without segment line limits force breaks in one layout.
TEST_P(TextLayoutEngines, SegmentEndsForceBreaks) {
  TextLayoutParam param;
  param.maxWidth = 1000.0f;
  param.segmentEnds = {3};
  const TextLayoutSpan span = Layout("abcdef", param);
  ASSERT_EQ(span.lines.size(), 2u);
  EXPECT_EQ(LineText(span, span.lines[0]), "abc");
  EXPECT_EQ(LineText(span, span.lines[1]), "def");
}

// measureFit: how much of the text fits maxWidth, and the fitting width.
TEST_P(TextLayoutEngines, MeasureFitCountsWhatFits) {
  const TextLayoutEngineOps& ops = TextLayoutEngineOpsFor(test_.engine.get());
  TextLayoutParam param;
  param.maxWidth = 35.0f;
  const std::string utf8 =
      "ab\xE4\xB8\xAD"
      "de";  // a, b, U+4E2D, d, e
  TextLayoutSpan span;
  TextLayoutParamPriv priv;
  priv.text = utf8.data();
  priv.length = utf8.size();
  priv.font = &font_;
  priv.param = &param;
  priv.span = &span;
  priv.engine = test_.engine.get();
  EXPECT_EQ(ops.measureFit(priv), 5u);  // three characters, five bytes
  EXPECT_FLOAT_EQ(span.w, 3 * kLetter);
  EXPECT_FLOAT_EQ(span.h, kLineHeight);

  const uint16_t units[] = {u'a', u'b', 0x4E2D, u'd', u'e'};
  TextLayoutSpan counted;
  TextLayoutParamPriv unitsPriv;
  unitsPriv.text = units;
  unitsPriv.length = 5;
  unitsPriv.encoding = kTextEncodingUtf16;
  unitsPriv.font = &font_;
  unitsPriv.param = &param;
  unitsPriv.span = &counted;
  unitsPriv.engine = test_.engine.get();
  EXPECT_EQ(ops.measureFit(unitsPriv), 3u);
}

// A multi-segment layout puts each segment below the one before; a last
// segment end equal to the character count keeps the last character.
TEST_P(TextLayoutEngines, SegmentsKeepTheirLastCharacter) {
  TextLayoutParam param;
  param.maxWidth = 1000.0f;
  param.lineSpacing = 4.0f;
  param.segmentEnds = {2, 5};
  param.segmentLineClamps = {1, 1};
  const TextLayoutSpan span = Layout("abcde", param);
  ASSERT_EQ(span.glyphs.size(), 5u);
  EXPECT_EQ(span.glyphs.back().character.firstUnit(), u'e');
  ASSERT_EQ(span.lines.size(), 2u);
  EXPECT_EQ(span.lines[1].start, 2u);
  EXPECT_EQ(span.lines[1].count, 3u);
  EXPECT_EQ(span.glyphs[4].textOffset, 4u);
  EXPECT_FLOAT_EQ(span.glyphs[2].y - span.glyphs[0].y, span.lines[0].h + param.lineSpacing);
  EXPECT_FLOAT_EQ(span.h, span.lines[0].h + param.lineSpacing + span.lines[1].h);
}

// Both engines place "A" alike: its x after the left bearing, its top the
// metric t below the line's top.
TEST_P(TextLayoutEngines, BothEnginesPlaceALetterAlike) {
  TextLayoutSpan span = Layout("A", TextLayoutParam());
  ASSERT_EQ(span.glyphs.size(), 1u);
  const TextLayoutGlyph& a = span.glyphs[0];
  EXPECT_FLOAT_EQ(a.x, a.metrics.l);
  EXPECT_FLOAT_EQ(a.y, a.metrics.t);
  EXPECT_FLOAT_EQ(a.advance, kLetter);
  EXPECT_EQ(a.textOffset, 0u);
  EXPECT_EQ(a.textLength, 1u);
}

// Text offsets count source units: bytes of UTF-8, units of UTF-16.
TEST_P(TextLayoutEngines, TextOffsetsCountSourceUnits) {
  const std::string utf8 =
      "a\xE4\xB8\xAD"
      "b";  // a, U+4E2D, b
  TextLayoutSpan bytes = Layout(utf8, TextLayoutParam());
  ASSERT_EQ(bytes.glyphs.size(), 3u);
  EXPECT_EQ(bytes.glyphs[1].textLength, 3u);
  EXPECT_EQ(bytes.glyphs[2].textOffset, 4u);

  const uint16_t utf16[] = {u'a', 0x4E2D, u'b'};
  TextLayoutSpan units;
  TextLayout::layoutText(test_.context, utf16, 3, font_, TextLayoutParam(), units);
  ASSERT_EQ(units.glyphs.size(), 3u);
  EXPECT_EQ(units.glyphs[1].textLength, 1u);
  EXPECT_EQ(units.glyphs[2].textOffset, 2u);
}

// Texts of simple units are split without an iterator; the characters are
// those the built-in iterator finds (a zero width joiner joins the one
// before it), as laying the text out over that iterator's boundaries shows.
TEST_P(TextLayoutEngines, SimpleTextsSplitAsTheBuiltInIterator) {
  const char* const texts[] = {
      "ab",
      "a\xE2\x80\x8D"
      "b",  // a, ZWJ, b
      "\xE2\x80\x8D\xE2\x80\x8D"
      "ab",  // two ZWJs first
      "ab\xE2\x80\x8D",
      "\xE4\xB8\xAD\xE2\x80\x8D\xE6\x96\x87 x",  // U+4E2D, ZWJ, U+6587, space, x
  };
  for (const char* text : texts) {
    const std::string utf8 = text;
    std::vector<char16_t> converted(utf8.size() + 1);
    const int n = qtk::Utf8ToUtf16(utf8.c_str(), converted.data(), static_cast<int>(converted.size()), 0xFFFD);
    ASSERT_GT(n, 0);
    ASSERT_EQ(findFirstComplexUnit(reinterpret_cast<const uint16_t*>(converted.data()), static_cast<size_t>(n)),
              static_cast<size_t>(n));
    DefaultBreakIterator it;
    it.setText(reinterpret_cast<const uint16_t*>(converted.data()), static_cast<size_t>(n));
    TextLayoutParam preset;
    for (int32_t b = it.first(); b >= 0; b = it.next()) preset.charBoundaries.push_back(b);

    const TextLayoutSpan split = Layout(utf8, TextLayoutParam());
    const TextLayoutSpan walked = Layout(utf8, preset);
    ASSERT_EQ(split.glyphs.size(), walked.glyphs.size()) << utf8;
    ASSERT_EQ(split.glyphs.size() + 1, preset.charBoundaries.size()) << utf8;
    for (size_t i = 0; i < split.glyphs.size(); ++i) {
      const TextLayoutGlyph& a = split.glyphs[i];
      const TextLayoutGlyph& b = walked.glyphs[i];
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(a.character.units()), a.character.count()),
                std::u16string(reinterpret_cast<const char16_t*>(b.character.units()), b.character.count()))
          << utf8 << " glyph " << i;
      EXPECT_EQ(a.textOffset, b.textOffset) << utf8 << " glyph " << i;
      EXPECT_EQ(a.textLength, b.textLength) << utf8 << " glyph " << i;
      EXPECT_EQ(a.x, b.x) << utf8 << " glyph " << i;
    }
  }
}

// UTF-8 text ends at its first zero byte, whether what comes before it is
// ASCII or not.
TEST_P(TextLayoutEngines, TextEndsAtAZeroByte) {
  const std::string ascii("ab\0cd", 5);
  EXPECT_EQ(Layout(ascii, TextLayoutParam()).glyphs.size(), 2u);
  const std::string accented("\xC3\xA9\0cd", 5);  // U+00E9
  const TextLayoutSpan span = Layout(accented, TextLayoutParam());
  ASSERT_EQ(span.glyphs.size(), 1u);
  EXPECT_EQ(span.glyphs[0].character.firstUnit(), 0xE9);
}

TEST_P(TextLayoutEngines, NothingToLayOut) {
  TextLayoutSpan span;
  TextLayout::layoutText(test_.context, static_cast<const char*>(nullptr), 3, font_, TextLayoutParam(), span);
  TextLayout::layoutText(test_.context, "abc", 0, font_, TextLayoutParam(), span);
  const Context none;
  TextLayout::layoutText(none, "abc", 3, font_, TextLayoutParam(), span);
  EXPECT_TRUE(span.glyphs.empty());
  EXPECT_TRUE(span.lines.empty());
}

// Every mandatory break starts a new line wherever it stands: at the
// text's start, after another newline, as CR LF (one character with ICU's
// character iterator and with the built-in one), and for line tabulation,
// form feed, next line and the line and paragraph separators. A line a
// newline ends takes its height even when it holds nothing printable.
TEST_P(TextLayoutEngines, MandatoryBreaksStartNewLines) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<uint16_t> starts;  // each line's first glyph
    size_t printedLines;           // lines that take height
  } cases[] = {
      {"line feed", u"a\nb", {0, 1}, 2},
      {"leading line feed", u"\nab", {0, 0}, 2},
      {"leading carriage return", u"\rab", {0, 0}, 2},
      {"two line feeds", u"a\n\nb", {0, 1, 2}, 3},
      {"carriage return line feed", u"ab\r\ncd", {0, 2}, 2},
      {"carriage return line feed after Hebrew", u"\u05E8\u05D7\u05D5\u05D1\r\n\u05D4\u05E8\u05E6\u05DC", {0, 4}, 2},
      {"line tabulation", u"a\u000Bb", {0, 1}, 2},
      {"form feed", u"a\u000Cb", {0, 1}, 2},
      {"next line", u"a\u0085b", {0, 1}, 2},
      {"line separator", u"a\u2028b", {0, 1}, 2},
      {"paragraph separator", u"a\u2029b", {0, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutParam param;
    param.maxWidth = 1000.0f;
    TextLayoutSpan span;
    TextLayout::layoutText(test_.context, reinterpret_cast<const uint16_t*>(c.text.data()), c.text.size(), font_, param,
                           span);
    std::vector<uint16_t> starts;
    for (const TextLayoutLine& line : span.lines) starts.push_back(line.start);
    EXPECT_EQ(starts, c.starts);
    EXPECT_FLOAT_EQ(span.h, kLineHeight * static_cast<float>(c.printedLines));
    // Every glyph is kept and lies on the line of its break.
    size_t glyphs = 0;
    for (const TextLayoutLine& line : span.lines) glyphs += line.count;
    EXPECT_EQ(glyphs, span.glyphs.size());
  }
}

// Malformed text is kept: each malformed UTF-8 sequence (a stray byte, a
// sequence cut short, over-long, surrogate and above-U+10FFFF forms, each
// maximal part of one) and each lone UTF-16 surrogate becomes U+FFFD, the
// text after it is laid out, and every glyph still names its source bytes.
TEST_P(TextLayoutEngines, MalformedTextBecomesReplacementCharacters) {
  struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string characters;
    std::vector<uint16_t> offsets;  // each glyph's first source byte
  } utf8[] = {
      {"stray byte", "Main\xFFSt", u"Main\uFFFDSt", {0, 1, 2, 3, 4, 5, 6}},
      {"over-long solidus",
       "a\xC0\xAF"
       "b",
       u"a\uFFFD\uFFFDb",
       {0, 1, 2, 3}},
      {"surrogate form",
       "a\xED\xA0\x80"
       "b",
       u"a\uFFFD\uFFFD\uFFFDb",
       {0, 1, 2, 3, 4}},
      {"above U+10FFFF", "\xF4\x90\x80\x80z", u"\uFFFD\uFFFD\uFFFD\uFFFDz", {0, 1, 2, 3, 4}},
      {"cut short", "x\xE2\x82y", u"x\uFFFDy", {0, 1, 3}},
      {"cut at the end", "ab\xF0\x9F\x98", u"ab\uFFFD", {0, 1, 2}},
      {"real replacement character",
       "a\xEF\xBF\xBD"
       "b",
       u"a\uFFFDb",
       {0, 1, 4}},
      {"two-byte letter after a bad byte", "\x80\xC3\xA9", u"\uFFFD\u00E9", {0, 1}},
  };
  for (const Utf8Case& c : utf8) {
    SCOPED_TRACE(c.name);
    const TextLayoutSpan span = Layout(c.bytes, TextLayoutParam());
    std::u16string characters;
    std::vector<uint16_t> offsets;
    for (const TextLayoutGlyph& g : span.glyphs) {
      characters.append(reinterpret_cast<const char16_t*>(g.character.units()), g.character.count());
      offsets.push_back(g.textOffset);
    }
    EXPECT_EQ(characters, c.characters);
    EXPECT_EQ(offsets, c.offsets);
    ASSERT_FALSE(span.glyphs.empty());
    EXPECT_EQ(span.glyphs.back().textOffset + span.glyphs.back().textLength, c.bytes.size());
  }
  struct Utf16Case {
    const char* name;
    std::u16string units;
    std::u16string characters;
  } utf16[] = {
      {"lone high surrogate",
       u"a\xD800"
       u"b",
       u"a\uFFFDb"},
      {"lone low surrogate", u"\xDC00", u"\uFFFD"},
      {"reversed pair",
       u"\xDE00\xD83D"
       u"c",
       u"\uFFFD\uFFFDc"},
      {"pair kept", u"a\U0001F600", u"a\U0001F600"},
  };
  for (const Utf16Case& c : utf16) {
    SCOPED_TRACE(c.name);
    TextLayoutSpan span;
    TextLayout::layoutText(test_.context, reinterpret_cast<const uint16_t*>(c.units.data()), c.units.size(), font_,
                           TextLayoutParam(), span);
    std::u16string characters;
    for (const TextLayoutGlyph& g : span.glyphs) {
      characters.append(reinterpret_cast<const char16_t*>(g.character.units()), g.character.count());
    }
    EXPECT_EQ(characters, c.characters);
  }
}

// Visual order by the bidirectional algorithm: a number after Hebrew
// stands left of it, Arabic-Indic digits keep their order, brackets around
// Latin inside a right-to-left paragraph keep the Latin, explicit
// embeddings and isolates count, and the caller's paragraph direction
// overrides the first strong character. A paragraph without a strong
// character runs in its language's direction (a Hebrew or Arabic name of
// digits and neutrals reads right to left), a strong character or the
// caller's direction still decides first.
TEST_P(TextLayoutEngines, BidiVisualOrder) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t direction;
    std::u16string visual;  // the glyphs' characters from left to right
    std::string language = std::string();
  } cases[] = {
      {"digits in a Hebrew name", u"12 34", kTextDirectionAuto, u"34 12", "he"},
      {"digits in an Arabic name", u"12-34 5", kTextDirectionAuto, u"5 12-34", "ar-EG"},
      {"digits in a Persian name", u"12 34", kTextDirectionAuto, u"34 12", "fa"},
      {"digits in an English name", u"12 34", kTextDirectionAuto, u"12 34", "en"},
      {"digits without a language", u"12 34", kTextDirectionAuto, u"12 34", ""},
      {"a malformed language tag", u"12 34", kTextDirectionAuto, u"12 34", "@@-he"},
      {"Latin first in a Hebrew label", u"ab 12", kTextDirectionAuto, u"ab 12", "he"},
      {"Hebrew first in an English label", u"\u05D0 12", kTextDirectionAuto, u"12 \u05D0", "en"},
      {"direction given over the language", u"12 34", kTextDirectionLtr, u"12 34", "he"},
      {"number after Hebrew", u"\u05E8\u05D7\u05D5\u05D1 12", kTextDirectionAuto, u"12 \u05D1\u05D5\u05D7\u05E8"},
      {"Arabic-Indic digits", u"\u0661\u0662", kTextDirectionAuto, u"\u0661\u0662"},
      {"Arabic-Indic digits after Arabic", u"\u0628 \u0661\u0662", kTextDirectionAuto, u"\u0661\u0662 \u0628"},
      {"Latin in brackets in Hebrew", u"\u05D0 (ab) \u05D1", kTextDirectionAuto, u"\u05D1 (ab) \u05D0"},
      {"Latin paragraph keeps Hebrew words whole", u"go \u05D0\u05D1 now", kTextDirectionAuto, u"go \u05D1\u05D0 now"},
      {"right-to-left override", u"\u202Eabc\u202C", kTextDirectionAuto, u"\u202Ccba\u202E"},
      {"isolate keeps its Latin", u"\u05D0 \u2066ab\u2069 \u05D1", kTextDirectionAuto, u"\u05D1 \u2069ab\u2066 \u05D0"},
      {"direction given: right to left", u"ab cd", kTextDirectionRtl, u"ab cd"},
      {"direction given: left to right", u"\u05D0 a", kTextDirectionLtr, u"\u05D0 a"},
      {"direction from the first strong character", u"\u05D0 a", kTextDirectionAuto, u"a \u05D0"},
      {"neutral at the start of a right-to-left paragraph", u"!ab", kTextDirectionRtl, u"ab!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutParam param;
    param.textDirection = c.direction;
    param.language = c.language;
    TextLayoutSpan span;
    TextLayout::layoutText(test_.context, reinterpret_cast<const uint16_t*>(c.text.data()), c.text.size(), font_, param,
                           span);
    std::vector<size_t> order(span.glyphs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&span](size_t a, size_t b) { return span.glyphs[a].x < span.glyphs[b].x; });
    std::u16string visual;
    for (size_t i : order) visual += static_cast<char16_t>(span.glyphs[i].character.firstUnit());
    EXPECT_EQ(visual, c.visual);
    // The glyphs abut from the line's left edge: the line keeps its width.
    float edge = 0.0f;
    for (size_t i : order) {
      EXPECT_NEAR(span.glyphs[i].x - span.glyphs[i].metrics.l, edge, 1e-3f) << i;
      edge = span.glyphs[i].rightEdge();
    }
  }
}

// For a glyph host that shapes letters in their run, the plain engine
// hands each letter that joins a neighbour its direction run: its metrics
// and raster requests carry the run's text, the letter's place in it and
// the run's direction, and its own units keep their joining form. Letters
// that join nothing and Latin runs go as before; a host that does not
// shape in context gets no runs.
TEST(TextLayoutPlainTest, JoinedLettersCarryTheirRunToAHostThatShapesInContext) {
  // Shin, beh, kaf join; alef after a space joins only the letter before
  // it, and there is none.
  const std::u16string text = u"\u0634\u0628\u0643 \u0627 ab";
  for (bool inContext : {false, true}) {
    SCOPED_TRACE(inContext);
    TestEngine test(false);
    test.loader->inContext = inContext;
    const Font font = test.MakeFont(kSize);
    TextLayoutSpan span;
    TextLayout::layoutText(test.context, reinterpret_cast<const uint16_t*>(text.data()), text.size(), font,
                           TextLayoutParam(), span);
    ASSERT_EQ(span.glyphs.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(span.glyphs[i].character.isInContext(), inContext && i < 3) << i;
    for (const TextLayoutGlyph& g : span.glyphs) TextLayoutSpan::getGlyphRaster(test.context, g.character, font);
    if (!inContext) {
      EXPECT_TRUE(test.loader->contexts.empty());
      continue;
    }
    bool metricsSeen = false;
    bool rasterSeen = false;
    for (const SyntheticFontLoader::ContextSeen& seen : test.loader->contexts) {
      if (seen.start != 1) continue;  // beh
      EXPECT_EQ(seen.own, u"\u200D\u0628\u200D");
      EXPECT_EQ(seen.window, u"\u0634\u0628\u0643 \u0627 ");  // the right-to-left run
      EXPECT_EQ(seen.length, 1u);
      EXPECT_TRUE(seen.rightToLeft);
      (seen.raster ? rasterSeen : metricsSeen) = true;
    }
    EXPECT_TRUE(metricsSeen);
    EXPECT_TRUE(rasterSeen);
    // The glyphs keep their visual order: the first letter is the rightmost.
    EXPECT_GT(span.glyphs[0].x, span.glyphs[2].x);
  }
}

// Kept layouts: a second layout of the same text, font and parameters is a
// copy of the thread's kept one, and it must be exactly what laying the
// text out afresh gives.
void ExpectSameSpan(const TextLayoutSpan& a, const TextLayoutSpan& b, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
  for (size_t i = 0; i < a.glyphs.size(); ++i) {
    const TextLayoutGlyph& x = a.glyphs[i];
    const TextLayoutGlyph& y = b.glyphs[i];
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(x.character.units()), x.character.count()),
              std::u16string(reinterpret_cast<const char16_t*>(y.character.units()), y.character.count()))
        << i;
    EXPECT_EQ(x.x, y.x) << i;
    EXPECT_EQ(x.y, y.y) << i;
    EXPECT_EQ(x.advance, y.advance) << i;
    EXPECT_EQ(x.textOffset, y.textOffset) << i;
    EXPECT_EQ(x.textLength, y.textLength) << i;
    EXPECT_EQ(x.fontCode, y.fontCode) << i;
    EXPECT_EQ(x.metrics.ad, y.metrics.ad) << i;
  }
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (size_t i = 0; i < a.lines.size(); ++i) {
    EXPECT_EQ(a.lines[i].start, b.lines[i].start) << i;
    EXPECT_EQ(a.lines[i].count, b.lines[i].count) << i;
    EXPECT_EQ(a.lines[i].x, b.lines[i].x) << i;
    EXPECT_EQ(a.lines[i].y, b.lines[i].y) << i;
    EXPECT_EQ(a.lines[i].w, b.lines[i].w) << i;
  }
}

void ClearKeptLayouts() {
  TextLayoutCache* cache = TextLayoutCache::Acquire();
  ASSERT_NE(cache, nullptr);
  cache->clear();
  cache->release();
}

size_t KeptLayouts() {
  TextLayoutCache* cache = TextLayoutCache::Acquire();
  const size_t n = cache != nullptr ? cache->size() : 0;
  if (cache != nullptr) cache->release();
  return n;
}

struct KeptCase {
  const char* what;
  std::string text;
  float maxWidth;
  int32_t lineClamp;
  float kerning;
  TextLayoutParam param() const {
    TextLayoutParam p;
    p.maxWidth = maxWidth;
    p.lineClamp = lineClamp;
    p.kerning = kerning;
    return p;
  }
};

const std::vector<KeptCase>& KeptCases() {
  static const std::vector<KeptCase> cases = {
      {"one line", "Harbour Road", -1.0f, 0, 0.0f},
      {"wrapped", "Hello wide world of names", 60.0f, 0, 0.0f},
      {"clamped with an ellipsis", "Hello wide world of names", 60.0f, 1, 0.0f},
      {"kerned", "Kerned", -1.0f, 0, 1.5f},
      {"right to left", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12", -1.0f, 0, 0.0f},
      {"Chinese", "\xe4\xb8\xad\xe5\xb1\xb1\xe8\xb7\xaf", -1.0f, 0, 0.0f},
      {"newline", "two\nlines", -1.0f, 0, 0.0f},
  };
  return cases;
}

TEST_P(TextLayoutEngines, KeptLayoutsEqualFreshOnes) {
  for (const KeptCase& c : KeptCases()) {
    const TextLayoutParam param = c.param();
    ClearKeptLayouts();
    const TextLayoutSpan fresh = Layout(c.text, param);
    EXPECT_EQ(KeptLayouts(), 1u) << c.what;
    const TextLayoutSpan kept = Layout(c.text, param);
    EXPECT_EQ(KeptLayouts(), 1u) << c.what;
    ExpectSameSpan(fresh, kept, c.what);
  }
  // UTF-16 text is kept apart from the same bytes as UTF-8.
  ClearKeptLayouts();
  const std::u16string units = u"Harbour";
  TextLayoutSpan fresh;
  TextLayout::layoutText(test_.context, reinterpret_cast<const uint16_t*>(units.data()), units.size(), font_,
                         TextLayoutParam(), fresh);
  TextLayoutSpan kept;
  TextLayout::layoutText(test_.context, reinterpret_cast<const uint16_t*>(units.data()), units.size(), font_,
                         TextLayoutParam(), kept);
  ExpectSameSpan(fresh, kept, "utf16");
  EXPECT_EQ(KeptLayouts(), 1u);
}

// Shared layouts: the first is laid out and kept, a later one of the same
// text is the kept span itself. Either way it is what a fresh layout
// gives, whichever of the two forms kept it, and a share outlives its
// entry.
TEST_P(TextLayoutEngines, SharedLayoutsEqualFreshOnesAndShareTheKeptSpan) {
  for (const KeptCase& c : KeptCases()) {
    const TextLayoutParam param = c.param();
    ClearKeptLayouts();
    const TextLayoutSpan fresh = Layout(c.text, param);
    ClearKeptLayouts();
    const std::shared_ptr<const TextLayoutSpan> first =
        TextLayout::layoutTextShared(test_.context, c.text.data(), c.text.size(), font_, param);
    ASSERT_NE(first, nullptr) << c.what;
    ExpectSameSpan(fresh, *first, std::string(c.what) + ", laid out shared");
    EXPECT_EQ(KeptLayouts(), 1u) << c.what;
    const std::shared_ptr<const TextLayoutSpan> again =
        TextLayout::layoutTextShared(test_.context, c.text.data(), c.text.size(), font_, param);
    EXPECT_EQ(again, first) << c.what;
    // The copying form answers from the shared entry, and the shared form
    // from an entry the copying form kept.
    ExpectSameSpan(fresh, Layout(c.text, param), std::string(c.what) + ", copied from a shared entry");
    ClearKeptLayouts();
    Layout(c.text, param);
    const std::shared_ptr<const TextLayoutSpan> fromCopy =
        TextLayout::layoutTextShared(test_.context, c.text.data(), c.text.size(), font_, param);
    ASSERT_NE(fromCopy, nullptr) << c.what;
    ExpectSameSpan(fresh, *fromCopy, std::string(c.what) + ", shared from a copied entry");
    EXPECT_EQ(KeptLayouts(), 1u) << c.what;
    ClearKeptLayouts();
    ExpectSameSpan(fresh, *first, std::string(c.what) + ", after the entries were dropped");
  }
  const char kText[] = "abc";
  EXPECT_EQ(TextLayout::layoutTextShared(test_.context, nullptr, 3, font_, TextLayoutParam()), nullptr);
  EXPECT_EQ(TextLayout::layoutTextShared(test_.context, kText, 0, font_, TextLayoutParam()), nullptr);
  // A layout run while the thread's cache is in use (from a font callback)
  // is neither answered from nor kept, and still laid out.
  ClearKeptLayouts();
  TextLayoutCache* busy = TextLayoutCache::Acquire();
  ASSERT_NE(busy, nullptr);
  const std::shared_ptr<const TextLayoutSpan> uncached =
      TextLayout::layoutTextShared(test_.context, kText, 3, font_, TextLayoutParam());
  busy->release();
  ASSERT_NE(uncached, nullptr);
  ExpectSameSpan(Layout(kText, TextLayoutParam()), *uncached, "laid out with the cache in use");
  EXPECT_EQ(KeptLayouts(), 1u);  // the copying layout's own entry only
}

// What a layout depends on is in its key: another size, kerning, width,
// alignment or language, or a change of the engine, is laid out afresh.
TEST_P(TextLayoutEngines, KeptLayoutsFollowFontParametersAndEngine) {
  ClearKeptLayouts();
  const std::string text = "Hello wide world";
  const TextLayoutParam plain;
  const TextLayoutSpan base = Layout(text, plain);
  TextLayoutParam kerned;
  kerned.kerning = 2.0f;
  EXPECT_GT(Layout(text, kerned).w, base.w);
  TextLayoutParam narrow;
  narrow.maxWidth = 60.0f;
  EXPECT_GT(Layout(text, narrow).lines.size(), base.lines.size());
  TextLayoutParam right;
  right.maxWidth = 200.0f;
  right.textAlign = 2;
  Layout(text, right);
  TextLayoutParam hebrew;
  hebrew.language = "he";
  Layout(text, hebrew);
  TextLayoutSpan larger;
  const Font big = test_.MakeFont(2.0f * kSize);
  TextLayout::layoutText(test_.context, text.data(), text.size(), big, plain, larger);
  EXPECT_FLOAT_EQ(larger.w, 2.0f * base.w);
  EXPECT_EQ(KeptLayouts(), 6u);
  // A span laid out onto is neither answered from nor kept.
  TextLayoutSpan onto = base;
  TextLayout::layoutText(test_.context, text.data(), text.size(), font_, plain, onto);
  EXPECT_EQ(onto.glyphs.size(), 2 * base.glyphs.size());
  EXPECT_EQ(KeptLayouts(), 6u);
  // Emptied glyph caches (a font loaded since, say) renew the engine's
  // generation: the text is laid out again and kept anew.
  const uint64_t generation = test_.engine->layoutGeneration();
  test_.engine->clearGlyphCaches();
  EXPECT_NE(test_.engine->layoutGeneration(), generation);
  const int loads = test_.loader->singleMetricsLoads + test_.loader->metricsBatchCalls;
  ExpectSameSpan(base, Layout(text, plain), "after clearGlyphCaches");
  EXPECT_GT(test_.loader->singleMetricsLoads + test_.loader->metricsBatchCalls, loads);
  EXPECT_EQ(KeptLayouts(), 7u);
  // Two engines never share a kept layout.
  TestEngine other(GetParam(), 7);
  EXPECT_NE(other.engine->layoutGeneration(), test_.engine->layoutGeneration());
}

// Every input of a layout tells its key apart, each changed alone, and
// the variable parts (text, font name, language, lists) never run into one
// another: moving bytes or entries from one part to the next gives another
// key.
TEST(TextLayoutCacheTest, KeysTellEveryInputApart) {
  TestEngine test(false);
  TextLayoutCache* cache = TextLayoutCache::Acquire();
  ASSERT_NE(cache, nullptr);
  cache->clear();
  struct Layout {
    std::string text = "ab";
    int32_t encoding = 0;
    Font font;
    TextLayoutParam param;
  };
  const Font plain(&test.context, "c", FontStyle(), kSize);
  const auto base = [&] {
    Layout l;
    l.font = plain;
    return l;
  };
  using Change = void (*)(Layout&, const Context&);
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"text", [](Layout& l, const Context&) { l.text = "ac"; }},
      {"text bytes into the name",
       [](Layout& l, const Context& c) {
         l.text = "a";
         l.font = Font(&c, "bc", FontStyle(), kSize);
       }},
      {"encoding", [](Layout& l, const Context&) { l.encoding = 1; }},
      {"size", [](Layout& l, const Context& c) { l.font = Font(&c, "c", FontStyle(), kSize + 1.0f); }},
      {"stroke", [](Layout& l, const Context& c) { l.font = Font(&c, "c", FontStyle(), kSize, 1.0f); }},
      {"style", [](Layout& l, const Context& c) { l.font = Font(&c, "c", FontStyle(700), kSize); }},
      {"kerning", [](Layout& l, const Context&) { l.param.kerning = 1.0f; }},
      {"line spacing", [](Layout& l, const Context&) { l.param.lineSpacing = 1.0f; }},
      {"line height", [](Layout& l, const Context&) { l.param.lineHeight = 30.0f; }},
      {"paragraph spacing", [](Layout& l, const Context&) { l.param.paragraphSpacing = 1.0f; }},
      {"line clamp", [](Layout& l, const Context&) { l.param.lineClamp = 2; }},
      {"max width", [](Layout& l, const Context&) { l.param.maxWidth = 50.0f; }},
      {"align", [](Layout& l, const Context&) { l.param.textAlign = 1; }},
      {"vertical align", [](Layout& l, const Context&) { l.param.textAlignV = 3; }},
      {"break", [](Layout& l, const Context&) { l.param.textBreak = 1; }},
      {"truncating", [](Layout& l, const Context&) { l.param.textTruncating = 2; }},
      {"direction", [](Layout& l, const Context&) { l.param.textDirection = kTextDirectionRtl; }},
      {"language", [](Layout& l, const Context&) { l.param.language = "he"; }},
      {"name bytes into the language",
       [](Layout& l, const Context& c) {
         l.font = Font(&c, "", FontStyle(), kSize);
         l.param.language = "c";
       }},
      {"adjust width", [](Layout& l, const Context&) { l.param.adjustMaxWidth = true; }},
      {"longest word", [](Layout& l, const Context&) { l.param.fitLongestWord = true; }},
      {"width padding", [](Layout& l, const Context&) { l.param.maxWidthPadding = 4.0f; }},
      {"single line left", [](Layout& l, const Context&) { l.param.keepLeftLayoutForSingleLine = true; }},
      {"head line left", [](Layout& l, const Context&) { l.param.keepLeftLayoutForHeadLine = true; }},
      {"no-break codes", [](Layout& l, const Context&) { l.param.noBreakCodes = {1}; }},
      {"segment ends", [](Layout& l, const Context&) { l.param.segmentEnds = {1}; }},
      {"character boundaries", [](Layout& l, const Context&) { l.param.charBoundaries = {1}; }},
      {"break positions", [](Layout& l, const Context&) { l.param.breakPositions = {1}; }},
      {"segment clamps", [](Layout& l, const Context&) { l.param.segmentLineClamps = {1}; }},
      {"entry moved to the next list",
       [](Layout& l, const Context&) {
         l.param.noBreakCodes = {1};
         l.param.segmentEnds = {2, 3};
       }},
  };
  TextLayoutSpan span;
  span.glyphs.resize(2);
  for (TextLayoutGlyph& g : span.glyphs) g.metrics.ad = 10.0f;
  const auto key = [&](const Layout& l) {
    const size_t unit = l.encoding == 1 ? 2 : 1;
    cache->makeKey(*test.engine, l.text.data(), l.text.size() / unit, unit, l.encoding, l.font, l.param);
  };
  Layout moved = base();
  moved.param.noBreakCodes = {1, 2};
  moved.param.segmentEnds = {3};
  key(moved);
  cache->store(span);
  for (const auto& c : cases) {
    Layout l = base();
    key(l);
    cache->store(span);
    c.change(l, test.context);
    key(l);
    EXPECT_EQ(cache->find(), nullptr) << c.what;
    // Kept under its own key, it is found again.
    cache->store(span);
    EXPECT_NE(cache->find(), nullptr) << c.what;
    key(base());
    EXPECT_NE(cache->find(), nullptr) << c.what;
    cache->clear();
    key(moved);
    cache->store(span);
  }
  cache->clear();
  cache->release();
}

// The cache stays within its bounds, drops the least recently used layout
// first, and keeps no layout too long or with a glyph no font answered.
TEST(TextLayoutCacheTest, BoundedLeastRecentlyUsedFirst) {
  TestEngine test(false);
  const Font font = test.MakeFont(kSize);
  TextLayoutCache* cache = TextLayoutCache::Acquire();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(TextLayoutCache::Acquire(), nullptr);  // in use
  cache->clear();
  TextLayoutSpan span;
  span.glyphs.resize(4);
  for (TextLayoutGlyph& g : span.glyphs) g.metrics.ad = 10.0f;
  const TextLayoutParam param;
  const auto keep = [&](const std::string& text) {
    cache->makeKey(*test.engine, text.data(), text.size(), 1, 0, font, param);
    cache->store(span);
  };
  const auto kept = [&](const std::string& text) {
    cache->makeKey(*test.engine, text.data(), text.size(), 1, 0, font, param);
    return cache->find() != nullptr;
  };
  keep("first");
  for (size_t i = 1; i < TextLayoutCache::kMaxEntries; ++i) keep("name " + std::to_string(i));
  EXPECT_EQ(cache->size(), TextLayoutCache::kMaxEntries);
  EXPECT_TRUE(kept("first"));  // now the most recently used
  keep("one more");
  EXPECT_EQ(cache->size(), TextLayoutCache::kMaxEntries);
  EXPECT_TRUE(kept("first"));
  EXPECT_FALSE(kept("name 1"));  // the least recently used went
  EXPECT_TRUE(kept("one more"));
  // Glyphs are bounded too: long layouts push out many short ones.
  span.glyphs.resize(TextLayoutCache::kMaxEntryGlyphs);
  for (TextLayoutGlyph& g : span.glyphs) g.metrics.ad = 10.0f;
  for (size_t i = 0; i < 2 * TextLayoutCache::kMaxGlyphs / TextLayoutCache::kMaxEntryGlyphs; ++i) {
    keep("long " + std::to_string(i));
  }
  EXPECT_LE(cache->glyphs(), TextLayoutCache::kMaxGlyphs);
  EXPECT_TRUE(kept("long 0") == false);
  // Too long, or a glyph without metrics: not kept.
  const size_t before = cache->size();
  span.glyphs.resize(TextLayoutCache::kMaxEntryGlyphs + 1);
  for (TextLayoutGlyph& g : span.glyphs) g.metrics.ad = 10.0f;
  keep("too long");
  span.glyphs.resize(3);
  span.glyphs[1].metrics = GlyphMetrics();
  keep("not loaded");
  EXPECT_EQ(cache->size(), before);
  EXPECT_FALSE(kept("too long"));
  EXPECT_FALSE(kept("not loaded"));
  cache->clear();
  EXPECT_EQ(cache->glyphs(), 0u);
  cache->release();
}

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, TextLayoutEngines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

// HarfBuzz glyphs are matched to characters by cluster: when HarfBuzz
// composes "e" and a combining acute into one glyph, the mark keeps its own
// advance and the next letter keeps the advance of its glyph.
TEST(TextLayoutHarfBuzzTest, GlyphsMatchCharactersByCluster) {
  TestEngine test(true);
  test.loader->wide.insert(u'x');
  const Font font = test.MakeFont(kSize);
  const std::string text = "e\xCC\x81x";  // e, U+0301, x
  // Preset boundaries make the mark a character of its own (the character
  // iterator keeps it with its base).
  TextLayoutParam param;
  param.charBoundaries = {0, 1, 2, 3};
  TextLayoutSpan span;
  TextLayout::layoutText(test.context, text.data(), text.size(), font, param, span);
  ASSERT_EQ(span.glyphs.size(), 3u);
  EXPECT_EQ(span.glyphs[1].character.firstUnit(), 0x0301);
  EXPECT_FLOAT_EQ(span.glyphs[1].advance, kLetter);
  EXPECT_EQ(span.glyphs[2].character.firstUnit(), u'x');
  EXPECT_FLOAT_EQ(span.glyphs[2].advance, 2 * kLetter);
  EXPECT_EQ(span.glyphs[2].textOffset, 3u);
}

// The HarfBuzz engine centres a line between the font's ascent and
// descent: glyphs that fill them stay, smaller ones move to the middle.
TEST(TextLayoutHarfBuzzTest, LinesAreCentredBetweenAscentAndDescent) {
  TestEngine test(true);
  test.loader->full.insert(u'F');
  const Font font = test.MakeFont(kSize);
  TextLayoutParam param;
  param.maxWidth = 1000.0f;
  TextLayoutSpan span;
  TextLayout::layoutText(test.context, "FF\nab", 5, font, param, span);
  ASSERT_EQ(span.lines.size(), 2u);
  EXPECT_FLOAT_EQ(span.glyphs[0].y, 0.0f);  // top 0, bottom at the descent: not moved
  // "ab" (tops 3, bottoms 18 below the ascent of 18, descent 6): blank 3
  // above and 6 below, so moved down by 1.5; the newline glyph (no box) is
  // of that line too.
  EXPECT_FLOAT_EQ(span.glyphs[3].y, kLineHeight + 3.0f + 1.5f);
}

// The plain engine asks for the metrics of a text in one batch.
TEST(TextLayoutPlainTest, MetricsOfATextComeInOneBatch) {
  TestEngine test(false);
  const Font font = test.MakeFont(kSize);
  TextLayoutSpan span;
  TextLayout::layoutText(test.context, "wxyz", 4, font, TextLayoutParam(), span);
  EXPECT_EQ(test.loader->metricsBatchCalls, 1);
  EXPECT_EQ(test.loader->singleMetricsLoads, 0);
  EXPECT_EQ(test.loader->metricsBatchSizes.size(), 4u);
}

}  // namespace
}  // namespace glyph
