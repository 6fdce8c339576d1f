#include "glyph/layout/text_layout_span.h"

#include <gtest/gtest.h>

#include <string>

#include "glyph/layout/tests/layout_test_support.h"
#include "glyph/layout/text_layout.h"

namespace glyph {
namespace {

using layout_test::LogRecorder;
using layout_test::TestEngine;

class TextLayoutSpanTest : public ::testing::Test {
 protected:
  TestEngine test_{false};
  Font font_ = test_.MakeFont(24.0f);

  TextLayoutSpan Line(const std::string& text) {
    TextLayoutSpan span;
    TextLayout::layoutText(test_.context, text.data(), text.size(), font_, TextLayoutParam(), span);
    return span;
  }
};

// assign copies glyphs, lines and size and leaves the source as it was;
// an earlier, longer content of the target does not survive.
TEST_F(TextLayoutSpanTest, AssignCopiesGlyphsLinesAndSize) {
  TextLayoutSpan target = Line("a much longer text");
  const TextLayoutSpan source = Line("ab");
  target.assign(source);
  ASSERT_EQ(target.glyphs.size(), 2u);
  ASSERT_EQ(target.lines.size(), source.lines.size());
  EXPECT_EQ(target.glyphs[1].character.getCode(), source.glyphs[1].character.getCode());
  EXPECT_FLOAT_EQ(target.glyphs[1].x, source.glyphs[1].x);
  EXPECT_EQ(target.lines[0].count, 2u);
  EXPECT_FLOAT_EQ(target.w, source.w);
  EXPECT_FLOAT_EQ(target.h, source.h);
  target.assign(target);  // itself: unchanged
  EXPECT_EQ(target.glyphs.size(), 2u);
}

TEST(LineAlignOffsetTest, ModesTable) {
  TextLayoutLine line;
  line.w = 30.0f;
  const float rect[4] = {2.0f, 4.0f, 10.0f, 20.0f};  // left, top, right, bottom
  const struct {
    int32_t mode;
    float dx, dy;
  } cases[] = {
      {3, -2.0f * (50.0f - 8.0f) - 30.0f, 0.0f},  // mirrored about x = a
      {4, 0.0f, -2.0f * (60.0f - 8.0f) - 12.0f},  // mirrored about y = a
      {5, -12.0f, 0.0f},
      {6, 0.0f, -24.0f},
      {0, 0.0f, 0.0f},
      {7, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    float dx = 99.0f, dy = 99.0f;
    GetLineAlignOffset(line, rect, c.mode, 8.0f, 12.0f, 50.0f, 60.0f, &dx, &dy);
    EXPECT_FLOAT_EQ(dx, c.dx);
    EXPECT_FLOAT_EQ(dy, c.dy);
  }
}

TEST_F(TextLayoutSpanTest, AppendingToAnEmptySpanExchangesTheContent) {
  TextLayoutSpan target;
  target.glyphs.resize(2);  // glyphs but no lines: counts as empty
  TextLayoutSpan other = Line("abc");
  const float w = other.w;
  const float h = other.h;
  target.append(other, 4.0f);
  EXPECT_EQ(target.glyphs.size(), 3u);
  EXPECT_EQ(target.lines.size(), 1u);
  EXPECT_FLOAT_EQ(target.w, w);
  EXPECT_FLOAT_EQ(target.h, h);
  EXPECT_EQ(other.glyphs.size(), 2u);
  EXPECT_TRUE(other.lines.empty());
}

// Two one-line spans 4 apart: the second's glyphs continue the text offsets
// and lie the first's height plus 4 lower; its line follows with the next
// index and its start moved past the first span's glyphs.
TEST_F(TextLayoutSpanTest, AppendJoinsTheOtherSpanBelow) {
  TextLayoutSpan first = Line("ab");
  TextLayoutSpan second = Line("cdef");
  second.glyphs[0].textOffset = 40;  // offsets of the other span do not matter
  const float y = second.glyphs[1].y;
  const float h1 = first.h;
  const float h2 = second.h;
  first.append(second, 4.0f);
  ASSERT_EQ(first.glyphs.size(), 6u);
  ASSERT_EQ(first.lines.size(), 2u);
  EXPECT_EQ(first.lines[0].index, 0u);
  EXPECT_EQ(first.lines[1].index, 1u);
  EXPECT_EQ(first.lines[1].start, 2u);
  EXPECT_EQ(first.lines[1].count, 4u);
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(first.glyphs[i].textOffset, i) << i;
  EXPECT_FLOAT_EQ(first.glyphs[3].y, y + h1 + 4.0f);
  EXPECT_FLOAT_EQ(first.lines[1].x, first.glyphs[2].x);
  EXPECT_FLOAT_EQ(first.lines[1].y, first.glyphs[2].y);
  EXPECT_FLOAT_EQ(first.h, h1 + 4.0f + h2);
  EXPECT_FLOAT_EQ(first.w, 40.0f);
}

TEST_F(TextLayoutSpanTest, DumpWritesTheSpanToTheLog) {
  TextLayoutSpan span = Line("ab");
  LogRecorder log;
  span.dump(nullptr);
  EXPECT_TRUE(log.lines.empty());
  span.dump("title");
  ASSERT_EQ(log.count("span info for title: [w:20.00 h:24.00][lines:1][glyphs:2]"), 1u);
  EXPECT_EQ(log.count("line[ 0]:[start: 0 end: 2)[w:20.00 h:24.00]"), 1u);
  EXPECT_EQ(log.count("b: [ 1][x:11.00 y:3.00 ad:10.00 fontcode:"), 1u);
  log.lines.clear();
  span.lines.clear();
  span.dump("bare");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].find("line["), std::string::npos);
}

// getGlyphData copies the metrics and the raster record; a raster that
// fails leaves the bitmap part as it was, and the answer is true.
TEST_F(TextLayoutSpanTest, GlyphDataCopiesMetricsAndRaster) {
  test_.loader->failing.insert(u'y');
  GlyphData data;
  EXPECT_TRUE(TextLayoutSpan::getGlyphData(test_.context, GlyphCharacter(u'x'), font_, 0, data, 0));
  EXPECT_FLOAT_EQ(data.metrics.ad, 10.0f);
  ASSERT_NE(data.data, nullptr);
  EXPECT_EQ(data.width, 7u);
  EXPECT_EQ(data.size, 49u);

  GlyphData failed;
  EXPECT_TRUE(TextLayoutSpan::getGlyphData(test_.context, GlyphCharacter(u'y'), font_, 0, failed, 0));
  EXPECT_FLOAT_EQ(failed.metrics.ad, 10.0f);
  EXPECT_EQ(failed.data, nullptr);

  GlyphMetrics metrics;
  EXPECT_TRUE(TextLayoutSpan::getGlyphMetrics(test_.context, GlyphCharacter(u'x'), font_, metrics));
  EXPECT_FALSE(TextLayoutSpan::getGlyphMetrics(Context(), GlyphCharacter(u'x'), font_, metrics));
  EXPECT_EQ(TextLayoutSpan::getGlyphRaster(Context(), GlyphCharacter(u'x'), font_), nullptr);

  // Prefetching fills the raster cache: the glyphs are not loaded again.
  TextLayoutSpan span = Line("pq");
  const int before = test_.loader->singleRasterLoads;
  span.prefetchRasters(test_.context, font_.getUid());
  const int loads = test_.loader->singleRasterLoads;
  EXPECT_EQ(loads, before + 2);
  span.prefetchRasters(test_.context, font_.getUid());
  EXPECT_EQ(test_.loader->singleRasterLoads, loads);
}

}  // namespace
}  // namespace glyph
