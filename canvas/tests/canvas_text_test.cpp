// Canvas text: font texts, the glyph cache's sizes against a scripted font
// loader, text layout and alignment, and measuring through the context.
#include "canvas/canvas_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "glyph/engine/glyph_records.h"

namespace canvas_2d {
namespace {

// Answers every size in `works` (all when empty) with a 2 x 3 glyph whose
// advance and metrics are proportional to the size; records each size asked.
class ScriptedLoader : public glyph::FontLoader {
 public:
  // The size is recorded before the check against `works`, so refused sizes appear in `asked` too
  // and a test can read the whole sequence of tries. The cast drops the fraction, so `works` names
  // whole pixel sizes.
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override {
    const float size = request.font.getSize();
    asked.push_back(size);
    if (!works.empty() && works.count(static_cast<int>(size)) == 0) return false;
    metrics.w = 2;
    metrics.h = 3;
    metrics.l = 1;
    metrics.t = size * 0.2f;  // below the ascent line
    metrics.ad = size * 0.5f;
    return true;
  }
  // The six ink bytes cover the 2 x 3 pixels that loadGlyphMetrics reports; change both together.
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData& raster) override {
    raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
    const uint8_t ink[6] = {255, 255, 255, 255, 255, 255};
    return raster.bitmap->setData(ink, 6, 2, 3, glyph::kPixelModeCoverage);
  }
  // At size 20 the ascent is 16. A glyph whose `t` is 4 therefore has its top 12 above the
  // baseline, the figure the layout and measuring tests build on.
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override {
    metrics.at = request.size * 0.8f;
    metrics.dt = request.size * 0.2f;
    return true;
  }
  std::set<int> works;
  std::vector<float> asked;
};

// The cases also pin the defaults: a field no token names becomes style 1, variant 8, weight 512,
// size 10 or sans-serif. In "16 serif" the number lacks its px, so neither size nor family is
// taken.
TEST(CanvasFontTest, FontTextsSetTheFieldsTheirTokensName) {
  struct Case {
    const char* text;
    int32_t style, variant, weight;
    float size;
    const char* family;
  } cases[] = {
      {"italic small-caps bold 24px monospace", 2, 16, 4096, 24, "monospace"},
      {"bold 16px serif", 1, 8, 4096, 16, "serif"},
      {"italic 12px", 2, 8, 512, 12, "sans-serif"},
      {"16 serif", 1, 8, 512, 10, "sans-serif"},
      {"oblique 300 7.5px\tcursive", 4, 8, 256, 7.5f, "cursive"},
      {"lighter bolder 900 px serif", 1, 8, 32768, 10, "sans-serif"},
      // Five tokens at most: the family is the sixth and is not read.
      {"normal normal normal 400 20px serif", 1, 8, 512, 20, "sans-serif"},
      {"", 1, 8, 512, 10, "sans-serif"},
  };
  for (const Case& c : cases) {
    FontDescriptor font;
    // Parsing must leave `stroke` alone but replace the stale style 99, even when the text is
    // empty.
    font.stroke = true;
    font.style = 99;
    ParseFontString(&font, c.text);
    EXPECT_EQ(font.style, c.style) << c.text;
    EXPECT_EQ(font.variant, c.variant) << c.text;
    EXPECT_EQ(font.weight, c.weight) << c.text;
    EXPECT_FLOAT_EQ(font.size, c.size) << c.text;
    EXPECT_EQ(font.family, c.family) << c.text;
    EXPECT_TRUE(font.stroke) << c.text;
  }
  FontDescriptor untouched;
  untouched.size = 33;
  // A null text differs from an empty one: "" resets the size to 10, null keeps the 33.
  ParseFontString(&untouched, nullptr);
  EXPECT_FLOAT_EQ(untouched.size, 33);
}

TEST(CanvasGlyphCacheTest, TheLargestSizeServesSmallerOnesAndFailuresStepDown) {
  FontDescriptor font;
  struct Step {
    float size;
    std::vector<float> asked;  // sizes the source is asked for
    float render_size;         // 0: no glyph
  };
  // With only 16 working, a first request for 21 drops by 21 / 4 = 5 and lands on 16. Once 16 is
  // held, a later request for 21 tries 20, 19, 18 and 17 one by one, then settles for the held
  // glyph.
  struct Case {
    const char* what;
    std::set<int> works;
    std::vector<Step> steps;
  } cases[] = {
      {"a larger glyph serves, a larger request replaces it",
       {},
       {{20, {20}, 20}, {12.4f, {}, 20}, {20.004f, {}, 20}, {21, {21}, 21}}},
      {"a first request steps down by a quarter",
       {16},
       {{21, {21, 16}, 16}, {15.6f, {}, 16}, {21, {21, 20, 19, 18, 17}, 16}}},
      // The engine's fonts are 4 pixels at least: the last try, 1, asks for 4.
      {"every size failing", {99}, {{21, {21, 16, 11, 6, 4}, 0}}},
      {"sizes too small", {}, {{0.004f, {}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loader and cache are new for each case but shared by its steps, since later steps depend on
    // what earlier ones left in the cache.
    ScriptedLoader loader;
    loader.works = c.works;
    GlyphCache cache;
    for (const Step& s : c.steps) {
      loader.asked.clear();
      font.size = s.size;
      // Without a source nothing is made.
      if (&s == &c.steps.front()) EXPECT_FALSE(cache.GetGlyph('a', font));
      // Setting the same source again must keep the glyphs already made; otherwise the steps that
      // expect no requests would fail.
      cache.SetSource(&loader);
      vitrel::SmartPtr<CanvasGlyph> g = cache.GetGlyph('a', font);
      EXPECT_EQ(loader.asked, s.asked) << s.size;
      ASSERT_EQ(static_cast<bool>(g), s.render_size > 0) << s.size;
      if (g) EXPECT_FLOAT_EQ(g->render_size, s.render_size) << s.size;
    }
  }
}

TEST(CanvasLayoutTest, GlyphsArePlacedScaledAndTextsAreBounded) {
  ScriptedLoader loader;
  GlyphCache cache;
  cache.SetSource(&loader);
  FontDescriptor font;
  font.size = 20;
  CanvasTextLayout layout;
  // Made at 20, drawn at 10: half the advance, bearing and extents.
  ASSERT_TRUE(LayoutText("ab", 2, font, &cache, 1.0f, &layout));
  font.size = 10;
  ASSERT_TRUE(LayoutText("ab", 2, font, &cache, 1.0f, &layout));
  ASSERT_EQ(layout.entries.size(), 2u);
  // At size 20 a glyph advances 10, so at 10 it advances 5 and two make 10. The second glyph's x
  // is 5 plus its bearing of 1, halved.
  EXPECT_FLOAT_EQ(layout.advance, 10.0f);
  EXPECT_FLOAT_EQ(layout.entries[1].x, 5.0f + 0.5f);
  EXPECT_FLOAT_EQ(layout.entries[0].y, -6.0f);  // top = 16 - 4 at size 20
  EXPECT_FLOAT_EQ(layout.above, 6.0f);

  // The literals are split before "b" because b is a hex digit and would be read as part of the \x
  // escape.
  struct Case {
    const char* what;
    std::string text;
    size_t entries;
  } cases[] = {
      {"2,000 characters keep 1,023", std::string(2000, 'x'), kLayoutMaxUnits},
      {"a character beyond U+FFFF is skipped, not the end",
       "a\xF0\x9F\x98\x80"
       "b",
       2},
      {"a stray continuation byte is skipped",
       "a\x80"
       "b",
       2},
      {"two- and three-byte characters", "\xC3\xA9\xE4\xB8\xAD", 2},
      {"a cut sequence at the end", "a\xE4\xB8", 1},
      {"a zero byte ends the text", std::string("ab\0cd", 5), 2},
  };
  // The same layout is passed every time, so each call must replace the previous entries: 1,023
  // from the first case may not leak into the second's 2.
  for (const Case& c : cases) {
    ASSERT_TRUE(LayoutText(c.text.data(), c.text.size(), font, &cache, 1.0f, &layout)) << c.what;
    EXPECT_EQ(layout.entries.size(), c.entries) << c.what;
  }
  EXPECT_FALSE(LayoutText(nullptr, 0, font, &cache, 1.0f, &layout));
  EXPECT_FALSE(LayoutText("a", 1, font, nullptr, 1.0f, &layout));
}

TEST(CanvasLayoutTest, AlignmentMovesTheOriginByAdvanceAndExtents) {
  CanvasTextLayout layout;
  layout.advance = 40;
  layout.above = 12;
  layout.below = 4;
  struct Case {
    int32_t align, baseline;
    float x, y;
  } cases[] = {{0, 0, 100, 50}, {2, 5, 100, 50}, {1, 0, 80, 50},  {4, 0, 80, 50},
               {3, 2, 90, 62},  {0, 3, 100, 62}, {0, 1, 100, 54}, {0, 4, 100, 46}};
  // Align 1 and 4 move x left by 40 x 0.5 = 20, align 3 by half of that. The 0.5 does not touch
  // the extents: baselines 2 and 3 move y down by the full 12, and baseline 4 moves it up by 4.
  for (const Case& c : cases) {
    float x = 100, y = 50;
    AlignTextOrigin(c.align, c.baseline, layout, &x, &y, 0.5f);
    EXPECT_FLOAT_EQ(x, c.x) << c.align << "/" << c.baseline;
    EXPECT_FLOAT_EQ(y, c.y) << c.align << "/" << c.baseline;
  }
}

TEST(CanvasLayoutTest, MeasuringAnswersFromTheDevicesGlyphsAtTheUserScale) {
  auto device = vitrel::MakeSmart<CanvasDevice>("measure");
  Canvas2dContextImpl* ctx = device->GetContext(0);
  // The -1 values show whether a failed call wrote to its outputs.
  float width = -1, height = -1, ascent = -1, descent = -1;
  // No glyph source: nothing to measure with.
  EXPECT_FALSE(ctx->measureText("20px sans-serif", "ab", &width, &height));
  EXPECT_FLOAT_EQ(width, -1);
  ScriptedLoader loader;
  device->SetGlyphSource(&loader);
  ASSERT_TRUE(ctx->measureTextEx("20px sans-serif", "ab", &width, &ascent, &descent));
  // Two advances of 20 x 0.5 = 10 each.
  EXPECT_FLOAT_EQ(width, 20.0f);
  EXPECT_FLOAT_EQ(ascent, 12.0f);
  EXPECT_FLOAT_EQ(descent, 0.0f);  // the glyph lies wholly above the baseline
  ASSERT_TRUE(ctx->measureText("20px sans-serif", "ab", &width, &height));
  EXPECT_FLOAT_EQ(height, ascent + descent);
  // Either output may be null, but a null font or text makes the call fail.
  EXPECT_TRUE(ctx->measureText("20px sans-serif", "ab", nullptr, nullptr));
  EXPECT_FALSE(ctx->measureText(nullptr, "ab", &width, &height));
  EXPECT_FALSE(ctx->measureText("20px", nullptr, &width, &height));
  device->SetUserScale(2.0f);
  ASSERT_TRUE(ctx->measureText("20px sans-serif", "ab", &width, &height));
  EXPECT_FLOAT_EQ(width, 40.0f);
  // The loader is declared after the device and so is destroyed first; detaching it keeps the
  // device from holding a dangling pointer.
  device->SetGlyphSource(nullptr);
}

}  // namespace
}  // namespace canvas_2d
