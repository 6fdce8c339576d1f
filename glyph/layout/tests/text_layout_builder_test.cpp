#include "glyph/layout/text_layout_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"

namespace glyph {
namespace {

using layout_test::LogRecorder;
using layout_test::TestEngine;

void* Tag(size_t i) { return reinterpret_cast<void*>(i); }

class BuilderEngines : public ::testing::TestWithParam<bool> {
 protected:
  TestEngine test_{GetParam()};
};

// Two segments of two letters in fonts A and B: the second segment's glyphs
// start at the whole pixel the first one ends at, carry font B's uid and
// its user data, and continue the text offsets.
TEST_P(BuilderEngines, SegmentsShareOnePenLine) {
  const Font a = test_.MakeFont(25.0f);
  const Font b = test_.MakeFont(30.0f);
  TextLayoutBuilderImp builder(test_.context);
  builder.addText("ab", 2, a, Tag(1));
  builder.addText("cd", 2, b, Tag(2));
  builder.addText("", 0, b, Tag(3));
  builder.addText(static_cast<const char*>(nullptr), 4, b, Tag(3));
  EXPECT_EQ(builder.segmentCount(), 2u);
  TextLayoutSpan span;
  builder.layout(TextLayoutParam(), span);
  ASSERT_EQ(span.glyphs.size(), 4u);
  const TextLayoutGlyph& second = span.glyphs[1];
  const float pen = truncf(second.x + second.advance);
  EXPECT_NE(pen, second.x + second.advance);  // the cut matters here
  EXPECT_FLOAT_EQ(span.glyphs[2].x, pen + span.glyphs[2].metrics.l);
  EXPECT_EQ(span.glyphs[0].fontCode, a.getUid());
  EXPECT_EQ(span.glyphs[2].fontCode, b.getUid());
  EXPECT_EQ(span.glyphs[3].fontCode, b.getUid());
  EXPECT_EQ(span.glyphs[2].textOffset, 2u);
  EXPECT_EQ(span.glyphs[3].textOffset, 3u);
  EXPECT_EQ(span.glyphs[1].userData, Tag(1));
  EXPECT_EQ(span.glyphs[3].userData, Tag(2));
  ASSERT_EQ(span.lines.size(), 1u);
}

// lineHeight 20 and lineSpacing 4 over two lines: the block is 2 x 20 + 2 x
// 4 high (the spacing after the last line included).
TEST_P(BuilderEngines, LinesTakeLineHeightAndSpacing) {
  const Font font = test_.MakeFont(24.0f);
  TextLayoutBuilderImp builder(test_.context);
  builder.addText("abc", 3, font, Tag(0));
  builder.addText("def", 3, font, Tag(1));
  TextLayoutParam param;
  param.maxWidth = 35.0f;
  param.lineHeight = 20.0f;
  param.lineSpacing = 4.0f;
  TextLayoutSpan span;
  builder.layout(param, span);
  ASSERT_EQ(span.lines.size(), 2u);
  EXPECT_FLOAT_EQ(span.lines[0].h, 20.0f);
  EXPECT_FLOAT_EQ(span.h, 2 * 20.0f + 8.0f);
  EXPECT_FLOAT_EQ(span.glyphs[3].y - span.glyphs[0].y, 24.0f);
}

// textAlignV 3 puts a small font's glyphs at the bottom of a line whose
// height comes from a larger font; 2 centres them; others put them on top.
TEST_P(BuilderEngines, VerticalAlignmentInsideALine) {
  const Font big = test_.MakeFont(24.0f);    // ascent + descent 24, top 3
  const Font small = test_.MakeFont(12.0f);  // ascent + descent 12, top 1.5
  struct Case {
    int32_t alignV;
    float smallY;
  } cases[] = {{3, 13.5f}, {2, 7.5f}, {0, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignV);
    TextLayoutBuilderImp builder(test_.context);
    builder.addText("A", 1, big, nullptr);
    builder.addText("b", 1, small, nullptr);
    TextLayoutParam param;
    param.textAlignV = c.alignV;
    TextLayoutSpan span;
    builder.layout(param, span);
    ASSERT_EQ(span.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(span.glyphs[0].y, 3.0f);
    EXPECT_FLOAT_EQ(span.glyphs[1].y, c.smallY);
    EXPECT_FLOAT_EQ(span.h, 24.0f);
  }
}

// A glyph engine registered under an id, for the front end.
class RichTextEngines : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int32_t kId = 61;
  void SetUp() override {
    GlyphEngine::registerGlobalFontCreator(&layout_test::CreateSyntheticLoader, nullptr);
    GlyphEngine::Param param;
    param.harfBuzz = GetParam();
    engine_ = std::make_unique<GlyphEngine>(param, kId);
  }
  void TearDown() override { engine_.reset(); }

  // Lays the texts out in fonts of size 24 and returns the results.
  std::vector<TextLayoutSegmentResult> Rich(const std::vector<std::string>& texts, const TextLayoutParam& param,
                                            TextLayoutSpan& out) {
    const Font font(GlyphEngine::getContext(kId), 24.0f);
    std::vector<TextLayoutSegmentResult> results(texts.size());
    std::vector<TextLayoutSegmentResult*> pointers;
    std::vector<const Font*> fonts;
    for (TextLayoutSegmentResult& r : results) pointers.push_back(&r);
    for (size_t i = 0; i < texts.size(); ++i) fonts.push_back(i == 1 ? nullptr : &font);
    TextLayoutBuilder front(kId);
    front.layoutRichText(texts, param, fonts, font, pointers, out);
    return results;
  }

  std::unique_ptr<GlyphEngine> engine_;
};

TEST_P(RichTextEngines, ResultsOnOneLineShareTheBlock) {
  TextLayoutSpan out;
  const std::vector<TextLayoutSegmentResult> results = Rich({"ab", "cd", "ef"}, TextLayoutParam(), out);
  ASSERT_EQ(out.glyphs.size(), 6u);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    const TextLayoutSegmentResult& r = results[i];
    EXPECT_EQ(r.firstGlyph, static_cast<int32_t>(2 * i));
    EXPECT_EQ(r.glyphCount, 2);
    ASSERT_EQ(r.span.lines.size(), 1u);
    EXPECT_FLOAT_EQ(r.span.lines[0].w, out.w);
    EXPECT_FLOAT_EQ(r.span.lines[0].h, out.h);
    EXPECT_EQ(r.span.lines[0].count, 2u);
    EXPECT_FLOAT_EQ(r.span.lines[0].x, out.glyphs[2 * i].x);
    EXPECT_FLOAT_EQ(r.span.w, out.w);
  }
}

// A text that wraps gets one line piece per line, each measured from its
// own glyphs. (The second text starts at 21, the whole pixel after "ab"'s
// last pen position, so "abcde" ends at 51.)
TEST_P(RichTextEngines, AWrappedTextGetsALinePiecePerLine) {
  TextLayoutParam param;
  param.maxWidth = 51.0f;
  TextLayoutSpan out;
  const std::vector<TextLayoutSegmentResult> results = Rich({"ab", "cdefgh"}, param, out);
  ASSERT_EQ(out.lines.size(), 2u);
  const TextLayoutSegmentResult& r = results[1];
  EXPECT_EQ(r.firstGlyph, 2);
  EXPECT_EQ(r.glyphCount, 6);
  ASSERT_EQ(r.span.lines.size(), 2u);
  EXPECT_EQ(r.span.lines[0].start, 0u);
  EXPECT_EQ(r.span.lines[0].count, 3u);
  EXPECT_FLOAT_EQ(r.span.lines[0].w, 30.0f);
  EXPECT_FLOAT_EQ(r.span.lines[0].h, out.lines[0].h);
  EXPECT_EQ(r.span.lines[1].start, 3u);
  EXPECT_EQ(r.span.lines[1].count, 3u);
  EXPECT_FLOAT_EQ(r.span.lines[1].w, 30.0f);
  EXPECT_FLOAT_EQ(r.span.lines[1].x, out.glyphs[5].x);
  EXPECT_EQ(results[0].span.lines.size(), 1u);
}

// The ellipsis of a truncated rich text belongs to the text it ends, in the
// default font.
TEST_P(RichTextEngines, TheEllipsisBelongsToTheTextItEnds) {
  TextLayoutParam param;
  param.maxWidth = 65.0f;
  param.lineClamp = 1;
  TextLayoutSpan out;
  const std::vector<TextLayoutSegmentResult> results = Rich({"ab", "cdefgh"}, param, out);
  ASSERT_EQ(out.glyphs.size(), 6u);  // "abc..."
  EXPECT_EQ(results[0].glyphCount, 2);
  ASSERT_EQ(results[1].glyphCount, 4);
  EXPECT_EQ(results[1].span.glyphs[3].character.firstUnit(), u'.');
  EXPECT_EQ(out.glyphs[5].fontCode, out.glyphs[0].fontCode);
}

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, RichTextEngines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, BuilderEngines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

TEST(TextLayoutBuilderTest, EmptyBuilderLogsAnErrorAndLeavesTheSpan) {
  TestEngine test(false);
  TextLayoutBuilderImp builder(test.context);
  TextLayoutSpan span;
  span.w = 7.0f;
  LogRecorder log;
  builder.layout(TextLayoutParam(), span);
  EXPECT_EQ(log.count("input segments empty"), 1u);
  EXPECT_FLOAT_EQ(span.w, 7.0f);
  EXPECT_TRUE(span.glyphs.empty());
}

}  // namespace
}  // namespace glyph
