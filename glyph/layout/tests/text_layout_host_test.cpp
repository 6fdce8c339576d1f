// Text layout over the host font loader (FreeType over Debian's fonts) and
// ICU's break iterators, as the demo and the tools lay text out.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "devkit/font_loader/icu_break_iterators.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"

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

// The glyphs of a span from left to right.
std::vector<size_t> LeftToRight(const TextLayoutSpan& span) {
  std::vector<size_t> order(span.glyphs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&span](size_t a, size_t b) { return span.glyphs[a].x < span.glyphs[b].x; });
  return order;
}

// The host loader's glyph indices of a character in a font.
std::vector<uint32_t> GlyphIndices(platform::FreeTypeFontLoader* loader, const Font& font,
                                   const GlyphCharacter& character) {
  GlyphDataRequest request;
  request.units = character.units();
  request.count = static_cast<uint32_t>(character.count());
  request.shaped = character.isShaped() ? 1 : 0;
  request.font = font;
  return loader->glyphIndices(request);
}

TextLayoutSpan LayOut(const Context& context, const Font& font, const std::u16string& text) {
  TextLayoutSpan span;
  TextLayout::layoutText(context, reinterpret_cast<const uint16_t*>(text.data()), text.size(), font, TextLayoutParam(),
                         span);
  return span;
}

// A Hebrew street with a house number reads from the right, the number on
// the left with its digits in order.
TEST_P(HostLayout, HebrewStreetHasItsNumberOnTheLeft) {
  const std::u16string text = u"\u05E8\u05D7\u05D5\u05D1 \u05D4\u05E8\u05E6\u05DC 12";
  const TextLayoutSpan span = LayOut(host_.context, font_, text);
  ASSERT_EQ(span.glyphs.size(), text.size());
  const std::vector<size_t> order = LeftToRight(span);
  std::u16string visual;
  for (size_t i : order) visual += static_cast<char16_t>(span.glyphs[i].character.firstUnit());
  EXPECT_EQ(visual, u"12 \u05DC\u05E6\u05E8\u05D4 \u05D1\u05D5\u05D7\u05E8");
}

// Real names through the host's faces: Arabic letters take their joining
// forms (the glyphs differ from the isolated letters' exactly where a
// letter joins a neighbour), "Cafe" with a combining acute draws the accent
// with its e, Thai and Devanagari names have their clusters drawn whole,
// and no glyph is a missing-glyph box.
TEST_P(HostLayout, RealNamesAreShapedByTheirFaces) {
  platform::FreeTypeFontLoader loader(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(loader.ready());
  // "Shari' al-Malik Faisal": which letters join (logical order, spaces
  // left out): shin, alef | reh, ain alone | alef alone, lam, meem, lam,
  // kaf | feh, yeh, sad, lam.
  const std::u16string arabic = u"\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 \u0641\u064A\u0635\u0644";
  const std::vector<bool> joins = {true, true, false, false, false, true, true, true, true, true, true, true, true};
  const TextLayoutSpan span = LayOut(host_.context, font_, arabic);
  ASSERT_EQ(span.glyphs.size(), arabic.size());
  size_t letter = 0;
  for (size_t i = 0; i < span.glyphs.size(); ++i) {
    if (arabic[i] == u' ') continue;
    SCOPED_TRACE(i);
    const std::vector<uint32_t> shaped = GlyphIndices(&loader, font_, span.glyphs[i].character);
    const std::vector<uint32_t> isolated =
        GlyphIndices(&loader, font_, GlyphCharacter(static_cast<uint16_t>(arabic[i])));
    ASSERT_EQ(shaped.size(), 1u);
    ASSERT_EQ(isolated.size(), 1u);
    EXPECT_NE(shaped[0], 0u);
    EXPECT_EQ(shaped[0] != isolated[0], joins[letter]);
    ++letter;
  }
  // Right to left: the first letter is the rightmost glyph.
  EXPECT_EQ(LeftToRight(span).back(), 0u);

  // The accent is drawn with its letter: the glyph of "e" + U+0301 reaches
  // higher than "e" alone and is no box.
  const TextLayoutSpan cafe = LayOut(host_.context, font_, u"Cafe\u0301");
  ASSERT_EQ(cafe.glyphs.size(), 4u);
  // One glyph for the letter and its accent (as the font composes them).
  EXPECT_EQ(cafe.glyphs[3].textLength, 2u);
  const TextLayoutSpan e = LayOut(host_.context, font_, u"e");
  ASSERT_EQ(e.glyphs.size(), 1u);
  EXPECT_LT(cafe.glyphs[3].metrics.t, e.glyphs[0].metrics.t - 2.0f);
  EXPECT_GT(cafe.glyphs[3].metrics.h, e.glyphs[0].metrics.h + 2.0f);
  for (uint32_t index : GlyphIndices(&loader, font_, cafe.glyphs[3].character)) EXPECT_NE(index, 0u);

  struct Name {
    const char* name;
    std::u16string text;
    size_t clusters;  // glyphs, the spaces included
  } names[] = {
      {"Thanon Sukhumvit", u"\u0E16\u0E19\u0E19\u0E2A\u0E38\u0E02\u0E38\u0E21\u0E27\u0E34\u0E17", 8},
      {"Mahatma Gandhi Marg",
       u"\u092E\u0939\u093E\u0924\u094D\u092E\u093E \u0917\u093E\u0902\u0927\u0940 "
       u"\u092E\u093E\u0930\u094D\u0917",
       9},  // a consonant, virama and consonant are one cluster, drawn as their conjunct
  };
  for (const Name& name : names) {
    SCOPED_TRACE(name.name);
    const TextLayoutSpan laid = LayOut(host_.context, font_, name.text);
    EXPECT_EQ(laid.glyphs.size(), name.clusters);
    for (const TextLayoutGlyph& g : laid.glyphs) {
      if (g.character.firstUnit() == u' ') continue;
      const std::vector<uint32_t> indices = GlyphIndices(&loader, font_, g.character);
      EXPECT_FALSE(indices.empty());
      for (uint32_t index : indices) EXPECT_NE(index, 0u) << g.textOffset;
      EXPECT_GT(g.metrics.w, 0.0f);
      EXPECT_GT(g.advance, 0.0f);
    }
  }
}

// The pixels a host loader draws for a character, as a request of the
// engine asks for them; null without a bitmap.
vitrel::SmartPtr<GlyphBitmap> HostRaster(platform::FreeTypeFontLoader* loader, const Font& font,
                                         const GlyphCharacter& character) {
  GlyphDataRequest request;
  request.units = character.units();
  request.count = static_cast<uint32_t>(character.count());
  request.shaped = character.isShaped() ? 1 : 0;
  request.font = font;
  GlyphRasterData raster;
  if (!loader->loadGlyphRaster(request, raster)) return nullptr;
  return raster.bitmap;
}

// The HarfBuzz engine shapes whole runs on the face that draws them: lam
// and alef become the font's one lam-alef ligature (neither letter's
// isolated nor joined glyph), drawn by the desktop loader narrower than
// the joined lam and alef side by side; the alef's character draws nothing
// and takes no room. A Latin run keeps its own glyphs.
TEST(HostLayoutTest, LamAlefIsOneLigatureGlyphOfTheFace) {
  HostEngine host(true);
  const Font font(&host.context, 24.0f);
  platform::FreeTypeFontLoader loader(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(loader.ready());
  const std::u16string lamAlef = u"\u0644\u0627";
  const TextLayoutSpan span = LayOut(host.context, font, lamAlef);
  ASSERT_EQ(span.glyphs.size(), 2u);
  const TextLayoutGlyph& lam = span.glyphs[0];
  const TextLayoutGlyph& alef = span.glyphs[1];
  const std::vector<uint32_t> ligature = GlyphIndices(&loader, font, lam.character);
  ASSERT_EQ(ligature.size(), 1u);
  EXPECT_TRUE(GlyphIndices(&loader, font, alef.character).empty());
  EXPECT_FLOAT_EQ(alef.advance, 0.0f);
  EXPECT_GT(lam.advance, 0.0f);
  const uint16_t initialLamUnits[] = {0x0644, 0x200D};
  const uint16_t finalAlefUnits[] = {0x200D, 0x0627};
  const GlyphCharacter initialLam(initialLamUnits, 2);
  const GlyphCharacter finalAlef(finalAlefUnits, 2);
  const std::vector<GlyphCharacter> forms = {GlyphCharacter(static_cast<uint16_t>(0x0644)),
                                             GlyphCharacter(static_cast<uint16_t>(0x0627)), initialLam, finalAlef};
  for (const GlyphCharacter& form : forms) {
    const std::vector<uint32_t> indices = GlyphIndices(&loader, font, form);
    ASSERT_FALSE(indices.empty());
    EXPECT_NE(indices[0], 0u);
    for (uint32_t index : indices) EXPECT_NE(index, ligature[0]);
  }
  // Pixels: the ligature is drawn, narrower than the pair unligated.
  const vitrel::SmartPtr<GlyphBitmap> drawn = HostRaster(&loader, font, lam.character);
  const vitrel::SmartPtr<GlyphBitmap> lamPixels = HostRaster(&loader, font, initialLam);
  const vitrel::SmartPtr<GlyphBitmap> alefPixels = HostRaster(&loader, font, finalAlef);
  ASSERT_TRUE(drawn != nullptr && lamPixels != nullptr && alefPixels != nullptr);
  ASSERT_TRUE(drawn->hasData());
  uint32_t inked = 0;
  for (uint32_t i = 0; i < drawn->size(); ++i) inked += drawn->data()[i] > 128 ? 1 : 0;
  EXPECT_GT(inked, 20u);
  EXPECT_LT(drawn->width(), lamPixels->width() + alefPixels->width());

  // Latin keeps its characters: no record where the font draws the code
  // point's own glyph.
  const TextLayoutSpan latin = LayOut(host.context, font, u"Main Street");
  for (const TextLayoutGlyph& g : latin.glyphs) EXPECT_FALSE(g.character.isShaped()) << g.textOffset;
}

// A combining mark the face has no anchor for on its base (DejaVu places
// U+0303 on S by its GPOS, but has no anchor for U+1E68, S with dots below
// and above) is placed by HarfBuzz's fallback: the tilde stands above the
// dot, so the character reaches higher than U+1E68 alone, and its pixels
// show ink there (without it the tilde sat inside the letter, unseen).
TEST_P(HostLayout, AMarkWithoutAnAnchorStandsAboveItsBase) {
  platform::FreeTypeFontLoader loader(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(loader.ready());
  const TextLayoutSpan marked = LayOut(host_.context, font_, u"\u1E68\u0303");
  const TextLayoutSpan plain = LayOut(host_.context, font_, u"\u1E68");
  ASSERT_EQ(marked.glyphs.size(), 1u);
  ASSERT_EQ(plain.glyphs.size(), 1u);
  const GlyphMetrics& m = marked.glyphs[0].metrics;
  const GlyphMetrics& p = plain.glyphs[0].metrics;
  EXPECT_LT(m.t, p.t - 3.0f) << "the tilde's top above the dot's";
  EXPECT_GT(m.h, p.h + 3.0f);
  // Both glyphs of the cluster are drawn, the tilde's rows above the
  // letter's top inked.
  const vitrel::SmartPtr<GlyphBitmap> pixels = HostRaster(&loader, font_, marked.glyphs[0].character);
  ASSERT_TRUE(pixels != nullptr && pixels->hasData());
  const uint32_t rowsAbove = static_cast<uint32_t>(p.t - m.t);
  uint32_t inked = 0;
  for (uint32_t row = 0; row < rowsAbove && row < pixels->height(); ++row) {
    for (uint32_t col = 0; col < pixels->width(); ++col) inked += pixels->data()[row * pixels->width() + col] > 128;
  }
  EXPECT_GT(inked, 3u);
  // A base the face has an anchor for keeps the font's own place.
  const TextLayoutSpan s = LayOut(host_.context, font_, u"S\u0303");
  ASSERT_EQ(s.glyphs.size(), 1u);
  EXPECT_EQ(GlyphIndices(&loader, font_, s.glyphs[0].character).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, HostLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

// The HarfBuzz engine places each shaped cluster where the plain engine
// places the character (its pen plus the cluster's own left bearing, at
// the size laid out): the Thai cluster of wo waen and sara i in "Thanon
// Sukhumvit" is no longer drawn 7 px left of its pen, over the mo ma
// before it (the record's glyph places were taken at the glyph caches'
// measuring size instead of the layout's).
TEST(HostLayoutTest, ShapedClustersStandAtTheirPens) {
  const std::u16string thai = u"\u0E16\u0E19\u0E19\u0E2A\u0E38\u0E02\u0E38\u0E21\u0E27\u0E34\u0E17";
  HostEngine plainHost(false);
  HostEngine harfBuzzHost(true);
  for (const float size : {24.0f, 13.0f, 60.0f}) {
    SCOPED_TRACE(size);
    const Font plainFont(&plainHost.context, size);
    const Font harfBuzzFont(&harfBuzzHost.context, size);
    const TextLayoutSpan plain = LayOut(plainHost.context, plainFont, thai);
    const TextLayoutSpan shaped = LayOut(harfBuzzHost.context, harfBuzzFont, thai);
    ASSERT_EQ(plain.glyphs.size(), shaped.glyphs.size());
    float pen = 0.0f;
    for (size_t i = 0; i < shaped.glyphs.size(); ++i) {
      SCOPED_TRACE(i);
      const TextLayoutGlyph& g = shaped.glyphs[i];
      EXPECT_NEAR(g.x, plain.glyphs[i].x, 1.0f);
      EXPECT_NEAR(g.metrics.w, plain.glyphs[i].metrics.w, 1.5f);
      // No glyph starts left of the one before it ends by more than a
      // pixel and a half (the clusters do not overlap).
      if (i > 0) EXPECT_GE(g.x, pen - 1.5f);
      pen = g.x + g.metrics.w;
    }
  }
}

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
