// Text layout over the host font loader (FreeType over Debian's fonts) and
// ICU's break iterators, as the demo and the tools lay text out.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "platform/font_loader/freetype_font_loader.h"
#include "platform/font_loader/icu_break_iterators.h"

namespace glyph {
namespace {

struct HostEngine {
  explicit HostEngine(bool harfBuzz) : engine(std::make_unique<Engine>(0)) {
    GlyphEngineParam param;
    param.harfBuzz = harfBuzz;
    engine->init(param);
    engine->setFontLoaderCreator(&platform::FreeTypeFontLoader::Create, &platform::FreeTypeFontLoader::Destroy);
    engine->registerBreakIteratorFactory(platform::IcuBreakIteractorFactory::Global(), true);
    context.engine = engine.get();
  }
  std::unique_ptr<Engine> engine;
  Context context;
};

std::vector<int32_t> IcuBreaksOf(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it =
      ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  std::vector<int32_t> out;
  if (U_FAILURE(status)) return out;
  for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) out.push_back(b);
  ubrk_close(it);
  return out;
}

class HostLayout : public ::testing::TestWithParam<bool> {
 protected:
  HostEngine host_{GetParam()};
  Font font_{&host_.context, 24.0f};
};

// "Hello world" in a line narrower than it wraps at the space through the
// host's line-break iterator: every line ends at an ICU break, and the
// second line is "world".
TEST_P(HostLayout, HelloWorldWrapsAtTheSpace) {
  const std::string text = "Hello world";
  TextLayoutSpan whole;
  TextLayout::layoutText(host_.context, text.data(), text.size(), font_, TextLayoutParam(), whole);
  ASSERT_EQ(whole.glyphs.size(), text.size());
  TextLayoutParam param;
  param.textBreak = 1;
  param.maxWidth = whole.glyphs[7].rightEdge();  // "Hello wo"
  TextLayoutSpan span;
  TextLayout::layoutText(host_.context, text.data(), text.size(), font_, param, span);
  ASSERT_EQ(span.lines.size(), 2u);
  const std::vector<int32_t> breaks = IcuBreaksOf(u"Hello world");
  for (const TextLayoutLine& line : span.lines) {
    const int32_t end = line.start + line.count;
    EXPECT_NE(std::find(breaks.begin(), breaks.end(), end), breaks.end()) << end;
  }
  EXPECT_EQ(span.lines[1].start, 6u);
  EXPECT_EQ(span.lines[1].count, 5u);
  EXPECT_LE(span.lines[0].w, param.maxWidth);
}

// Both engines place "A" alike: the HarfBuzz engine's baseline form (t -
// at below the ascent) gives the plain engine's y = t.
TEST_P(HostLayout, ALetterSitsAtItsTop) {
  TextLayoutSpan span;
  TextLayout::layoutText(host_.context, "A", 1, font_, TextLayoutParam(), span);
  ASSERT_EQ(span.glyphs.size(), 1u);
  const TextLayoutGlyph& a = span.glyphs[0];
  EXPECT_GT(a.metrics.w, 0.0f);
  EXPECT_GT(a.metrics.t, 0.0f);  // below the ascent line
  EXPECT_FLOAT_EQ(a.y, a.metrics.t);
  EXPECT_FLOAT_EQ(a.x, a.metrics.l);
}

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, HostLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

// A man, a joiner and a woman are one character to ICU: one glyph of three
// code points' text, whichever engine lays it out.
TEST(HostLayoutTest, AnEmojiSequenceIsOneGlyph) {
  const std::string text =
      "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
      "b";
  for (bool harfBuzz : {false, true}) {
    SCOPED_TRACE(harfBuzz);
    HostEngine host(harfBuzz);
    const Font font(&host.context, 24.0f);
    TextLayoutSpan span;
    TextLayout::layoutText(host.context, text.data(), text.size(), font, TextLayoutParam(), span);
    ASSERT_EQ(span.glyphs.size(), 3u);
    EXPECT_TRUE(span.glyphs[1].character.isEmoji());
    EXPECT_EQ(span.glyphs[1].textOffset, 1u);
    EXPECT_EQ(span.glyphs[1].textLength, 11u);
    EXPECT_EQ(span.glyphs[2].textOffset, 12u);
    EXPECT_GT(span.glyphs[1].advance, 0.0f);
  }
}

}  // namespace
}  // namespace glyph
