#include "glyph/layout/text_truncator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_priv.h"

namespace glyph {
namespace {

using layout_test::TestEngine;

// At size 24 a letter advances 10 with left bearing 1.
constexpr float kTruncSize = 24.0f;
constexpr float kTruncLetter = 10.0f;
constexpr float kTruncBearing = 1.0f;

std::u16string Units(const TextLayoutSpan& span) {
  std::u16string out;
  for (const TextLayoutGlyph& g : span.glyphs) out += static_cast<char16_t>(g.character.firstUnit());
  return out;
}

// The glyph indices ordered from left to right.
std::vector<size_t> VisualOrder(const TextLayoutSpan& span) {
  std::vector<size_t> order(span.glyphs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return span.glyphs[a].x < span.glyphs[b].x; });
  return order;
}

class TruncatorTest : public ::testing::Test {
 protected:
  TestEngine test_{false};
  Font font_ = test_.MakeFont(kTruncSize);

  TextLayoutSpan Layout(const std::u16string& text, const TextLayoutParam& param) {
    TextLayoutSpan span;
    TextLayout::layoutText(test_.context, reinterpret_cast<const uint16_t*>(text.data()), text.size(), font_, param,
                           span);
    return span;
  }
  // One line of `text`, unbroken.
  TextLayoutSpan Line(const std::u16string& text) { return Layout(text, TextLayoutParam()); }
};

// Each mode against a line of ten letters (right edges 10, 20, ..., 100)
// and a 30-wide ellipsis, with maxWidth 75: what stays, where the ellipsis
// goes, the width returned and where the ellipsis was reported.
TEST_F(TruncatorTest, TailHeadAndMiddleCutTheLineToFit) {
  const TextLayoutSpan ellipsis = Line(u"...");
  struct Case {
    int32_t mode;
    std::u16string kept;
    float width;
    size_t ellipsisStart;
  } cases[] = {
      {kTruncateTail, u"abcd...", 70.0f, 4},
      {kTruncateHead, u"...ghij", 70.0f, 0},
      // The middle range grows from [5, 6), at its end first, to [3, 9).
      {kTruncateMiddle, u"abc...j", 75.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TextLayoutSpan span = Line(u"abcdefghij");
    TextLayoutParam param;
    param.maxWidth = 75.0f;
    param.textTruncating = c.mode;
    size_t start = 99;
    const float width = DefaultTextTruncator::Get(false)->truncate(font_, param, span, ellipsis, 0.0f, 100.0f, &start);
    EXPECT_EQ(Units(span), c.kept);
    EXPECT_FLOAT_EQ(width, c.width);
    EXPECT_EQ(start, c.ellipsisStart);
    // The glyphs follow one another without gaps or overlaps.
    for (size_t i = 1; i < span.glyphs.size(); ++i) {
      EXPECT_FLOAT_EQ(span.glyphs[i].x - kTruncBearing, span.glyphs[i - 1].rightEdge()) << i;
    }
  }
}

TEST_F(TruncatorTest, EdgesOfTruncation) {
  const TextLayoutSpan ellipsis = Line(u"...");
  TextLayoutParam param;
  param.textTruncating = kTruncateHead;
  param.maxWidth = 20.0f;  // narrower than the ellipsis
  TextLayoutSpan span = Line(u"abcd");
  DefaultTextTruncator::Get(false)->truncate(font_, param, span, ellipsis, 0.0f, 40.0f, nullptr);
  EXPECT_EQ(Units(span), u"...");

  TextLayoutSpan empty;
  size_t start = 7;
  EXPECT_FLOAT_EQ(DefaultTextTruncator::Get(true)->truncate(font_, param, empty, ellipsis, 0.0f, 0.0f, &start), 0.0f);
  EXPECT_TRUE(empty.glyphs.empty());
  EXPECT_EQ(start, 0u);

  // A middle cut after one glyph puts the ellipsis after it, not over it.
  param.textTruncating = kTruncateMiddle;
  param.maxWidth = 35.0f;
  TextLayoutSpan two = Line(u"ab");
  DefaultTextTruncator::Get(false)->truncate(font_, param, two, ellipsis, 0.0f, 20.0f, &start);
  EXPECT_EQ(Units(two), u"a...");
  EXPECT_FLOAT_EQ(two.glyphs[1].x - kTruncBearing, two.glyphs[0].rightEdge());
  EXPECT_EQ(start, 1u);

  const DefaultTextTruncator truncator;
  const TextLayoutSpan words = Line(u"ab cd\u00E9");
  EXPECT_EQ(truncator.nextWordEnd(words.glyphs, 0), 2u);
  EXPECT_EQ(truncator.nextWordEnd(words.glyphs, 3), 5u);
  EXPECT_EQ(truncator.nextWordEnd(words.glyphs, 6), words.glyphs.size());
}

// lineClamp 1 with head truncation keeps every glyph on one line and cuts
// at the head.
TEST_F(TruncatorTest, SingleClampedLineTruncatesAtTheHead) {
  TextLayoutParam param;
  param.maxWidth = 75.0f;
  param.lineClamp = 1;
  param.textTruncating = kTruncateHead;
  const TextLayoutSpan span = Layout(u"abcdefghij", param);
  ASSERT_EQ(span.lines.size(), 1u);
  EXPECT_EQ(Units(span), u"...ghij");
  EXPECT_EQ(span.lines[0].count, span.glyphs.size());
  EXPECT_FLOAT_EQ(span.lines[0].w, 70.0f);
}

TEST_F(TruncatorTest, AlignmentMovesLinesInsideMaxWidth) {
  struct Case {
    int32_t align;
    bool keepLeft;
    float dx;
  } cases[] = {{0, false, 0.0f}, {1, false, 20.0f}, {2, false, 40.0f}, {1, true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    TextLayoutParam param;
    param.maxWidth = 100.0f;
    param.textAlign = c.align;
    param.keepLeftLayoutForSingleLine = c.keepLeft;
    const TextLayoutSpan span = Layout(u"abcdef", param);  // 60 wide
    ASSERT_EQ(span.lines.size(), 1u);
    EXPECT_FLOAT_EQ(span.lines[0].w, 60.0f);
    for (size_t i = 0; i < span.glyphs.size(); ++i) {
      EXPECT_FLOAT_EQ(span.glyphs[i].x, kTruncBearing + kTruncLetter * i + c.dx);
    }
    EXPECT_FLOAT_EQ(span.lines[0].x, span.glyphs[0].x);
  }

  // A line as wide as maxWidth stays; a negative maxWidth aligns nothing.
  TextLayoutSpan full = Line(u"abcdefghij");
  TextLayoutParam param;
  param.maxWidth = 100.0f;
  param.textAlign = 1;
  TextLayoutParamPriv priv;
  priv.param = &param;
  priv.span = &full;
  AlignSpan(priv);
  EXPECT_FLOAT_EQ(full.glyphs[0].x, kTruncBearing);
  param.maxWidth = -1.0f;
  full.lines[0].w = 50.0f;
  AlignSpan(priv);
  EXPECT_FLOAT_EQ(full.glyphs[0].x, kTruncBearing);
}

// Latin then Hebrew: the Latin glyphs stay, the Hebrew run is reversed so
// that its first letter is rightmost, and the closing parenthesis inside it
// becomes an opening one.
TEST_F(TruncatorTest, RightToLeftRunsAreReversedInPlace) {
  const std::u16string text = u"abc\u05D0)\u05D1";
  const TextLayoutSpan span = Line(text);
  ASSERT_EQ(span.glyphs.size(), 6u);
  for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(span.glyphs[i].x, kTruncBearing + kTruncLetter * i);
  EXPECT_EQ(span.glyphs[4].character.firstUnit(), u'(');
  EXPECT_EQ(span.glyphs[4].metrics.character.firstUnit(), u'(');
  EXPECT_EQ(VisualOrder(span), (std::vector<size_t>{0, 1, 2, 5, 4, 3}));
  // The run keeps its place: its glyphs abut, the first ends where the line
  // ends.
  EXPECT_FLOAT_EQ(span.glyphs[3].rightEdge(), 60.0f);
  EXPECT_FLOAT_EQ(span.glyphs[4].rightEdge(), span.glyphs[3].x - kTruncBearing);
  EXPECT_FLOAT_EQ(span.glyphs[5].x, 30.0f + kTruncBearing);
  // A text that starts with a Hebrew letter is a right-to-left paragraph:
  // "station 1" reads from the right, the number left of the word and the
  // trailing space (at the paragraph level) at the visual end, the left.
  const TextLayoutSpan station = Line(u"\u05EA\u05D7\u05E0\u05D4 1 ");
  EXPECT_EQ(VisualOrder(station), (std::vector<size_t>{6, 5, 4, 3, 2, 1, 0}));
  EXPECT_FLOAT_EQ(station.glyphs[0].rightEdge(), 60.0f);
  EXPECT_FLOAT_EQ(station.glyphs[4].x, 15.0f);
  // Text without right-to-left characters is left alone.
  const TextLayoutSpan latin = Line(u"ab)c");
  EXPECT_EQ(latin.glyphs[2].character.firstUnit(), u')');
  EXPECT_EQ(VisualOrder(latin), (std::vector<size_t>{0, 1, 2, 3}));
}

// A truncated Hebrew line puts the ellipsis at the visual end of the cut:
// the left for the tail, the right for the head, between the two kept parts
// for the middle; the kept letters read from the right in their order and
// every glyph abuts its neighbour.
TEST_F(TruncatorTest, TruncatedRightToLeftLinesPlaceTheEllipsis) {
  std::u16string text;
  for (char16_t c = 0x05D0; c < 0x05DA; ++c) text += c;  // ten letters, 100 wide
  const char16_t dot = u'.';
  auto letter = [](int i) { return static_cast<char16_t>(0x05D0 + i); };
  struct Case {
    int32_t mode;
    std::u16string visual;  // left to right
  } cases[] = {
      {kTruncateTail, {dot, dot, dot, letter(4), letter(3), letter(2), letter(1), letter(0)}},
      {kTruncateHead, {letter(9), letter(8), letter(7), letter(6), letter(5), dot, dot, dot}},
      {kTruncateMiddle, {letter(9), letter(8), dot, dot, dot, letter(2), letter(1), letter(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TextLayoutParam param;
    param.maxWidth = 85.0f;
    param.lineClamp = 1;
    param.textTruncating = c.mode;
    const TextLayoutSpan span = Layout(text, param);
    ASSERT_EQ(span.lines.size(), 1u);
    const std::vector<size_t> order = VisualOrder(span);
    std::u16string visual;
    for (size_t i : order) visual += static_cast<char16_t>(span.glyphs[i].character.firstUnit());
    EXPECT_EQ(visual, c.visual);
    const TextLayoutGlyph& leftmost = span.glyphs[order.front()];
    EXPECT_GE(leftmost.x - leftmost.metrics.l, -kTruncBearing - 1e-4);
    EXPECT_LE(leftmost.x - leftmost.metrics.l, 1e-4);
    for (size_t i = 1; i < order.size(); ++i) {
      const TextLayoutGlyph& g = span.glyphs[order[i]];
      EXPECT_NEAR(g.x - g.metrics.l, span.glyphs[order[i - 1]].rightEdge(), 1e-4) << i;
    }
  }
}

}  // namespace
}  // namespace glyph
