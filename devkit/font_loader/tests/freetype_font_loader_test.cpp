/*
 * Drives the FreeType font loader through a glyph engine, with a counting loader in between, so
 * the tests see both the metrics and bitmaps that come back and the sizes the loader was asked
 * for. In the fixture, Make has to run before any of the helpers, because they all reach through
 * the engine it builds. Where the engine's scaling or caching would get in the way, a test sends
 * its request straight to the FreeType loader. The tests without the fixture cover a loader with
 * no usable regular font, the ICU break iterators, and the registration that new engines pick up.
 */
#include "devkit/font_loader/freetype_font_loader.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/font_loader/icu_break_iterators.h"
#include "devkit/font_loader/tests/counting_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_bitmap.h"

namespace {

using font_loader_test::CountingFontLoader;
using glyph::Font;
using glyph::FontStyle;
using glyph::GlyphCharacter;

class FreeTypeFontLoaderTest : public ::testing::Test {
 protected:
  FreeTypeFontLoaderTest() : freetype_(platform::FontFiles::FromEnvironment()), counting_(&freetype_) {}
  // A fatal failure here keeps the test body from running, so missing fonts give this one message
  // instead of a row of wrong measurements.
  void SetUp() override { ASSERT_TRUE(freetype_.ready()) << "fonts missing: run scripts/setup.sh"; }
  // A new engine starts with empty caches, which the load counts in the tests rely on. The counter
  // is installed in place of the engine's own loader and passes through to freetype_.
  void Make(uint32_t section = 0) {
    glyph::GlyphEngine::Param param;
    param.GlyphCacheStrategy = glyph::GlyphCacheStrategy(4096, 8);
    // Has to be set before the engine is constructed, since the constructor is what receives the
    // parameters.
    param.GlyphCacheStrategy.rasterFontSizeSection = section;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, 0);
    font_loader_test::Install(engine_->getDataLoader(), &counting_);
  }
  glyph::Engine* engine() { return engine_->getDataLoader(); }
  // The weight sits in the low 16 bits of the style, below the 5: weight 400 gives 0x50190. A
  // weight of 65536 or more would spill into the upper part.
  Font FontOf(float size, uint32_t weight = 400) {
    return Font(engine_->getOwnContext(), FontStyle((5u << 16) | weight), size);
  }
  // Asks the engine's glyph cache, not the loader, so a repeated or scaled lookup can be answered
  // without the counter seeing it.
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> Metrics(const Font& font, const GlyphCharacter& character) {
    return engine()->getGlyphCache()->getGlyphMetrics(font, character, engine(), true);
  }
  vitrel::SmartPtr<glyph::GlyphRasterPriv> Raster(const Font& font, const GlyphCharacter& character) {
    return engine()->getGlyphCache()->getGlyphRaster(font, character, 0, glyph::kRasterTypeBitmap, engine(), false);
  }

  // The order of these members matters. counting_ is built on the address of freetype_, and
  // engine_ comes last so that it is destroyed first, while the loader installed in it still
  // exists.
  platform::FreeTypeFontLoader freetype_;
  CountingFontLoader counting_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
};

// at and dt positive, ht = at + dt + ld; t is measured down from the ascent
// line, so a letter on the baseline ends at the ascent (t + h = at).
TEST_F(FreeTypeFontLoaderTest, MetricsFollowTheEngineSigns) {
  Make();
  Font font = FontOf(48.0f);
  const glyph::FontMetrics line = font.getFontMetrics();
  EXPECT_GT(line.at, 30.0f);
  EXPECT_GT(line.dt, 5.0f);
  EXPECT_GE(line.ld, 0.0f);
  EXPECT_FLOAT_EQ(line.ht, line.at + line.dt + line.ld);

  const glyph::GlyphMetrics a = Metrics(font, GlyphCharacter(uint16_t{'A'}))->metrics;
  EXPECT_GT(a.t, 0.0f);
  EXPECT_NEAR(a.t + a.h, line.at, 1.0f);
  EXPECT_GT(a.w, 20.0f);
  // The advance may be a little smaller than the drawn width, so only 80% is required: a 30 wide
  // letter needs an advance above 24.
  EXPECT_GT(a.ad, a.w * 0.8f);
  const glyph::GlyphMetrics g = Metrics(font, GlyphCharacter(uint16_t{'g'}))->metrics;
  EXPECT_GT(g.t + g.h, line.at + 5.0f);  // below the baseline
  vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = Raster(font, GlyphCharacter(uint16_t{'A'}));
  ASSERT_TRUE(raster->hasBitmap());
  EXPECT_EQ(raster->raster.bitmap->pixelMode(), glyph::kPixelModeCoverage);
  // The metrics are floats and the bitmap sizes 16-bit integers; both must describe the same box,
  // or the bitmap would be drawn stretched or cut.
  EXPECT_EQ(raster->raster.bitmap->width(), static_cast<uint16_t>(a.w));
  EXPECT_EQ(raster->raster.bitmap->height(), static_cast<uint16_t>(a.h));
}

// Both sizes are scaled down from a single size-48 record, by 0.25 for 12 and 0.5 for 24, which is
// why the values at 24 are exactly twice those at 12.
TEST_F(FreeTypeFontLoaderTest, SmallSizesCostOneLoadAtSize48) {
  Make();
  const GlyphCharacter b(uint16_t{'b'});
  const glyph::GlyphMetrics at12 = Metrics(FontOf(12.0f), b)->metrics;
  const glyph::GlyphMetrics at24 = Metrics(FontOf(24.0f), b)->metrics;
  // Comparing the whole list checks two things at once: neither 12 nor 24 was passed on to the
  // loader, and the second size caused no further load.
  EXPECT_EQ(counting_.metricsSizes, std::vector<float>{48.0f});
  EXPECT_FLOAT_EQ(at24.ad, at12.ad * 2.0f);
  EXPECT_FLOAT_EQ(at24.t, at12.t * 2.0f);

  // A line feed must take no room in a line. It is looked up after the size list has been checked,
  // so a load made for it cannot disturb that check.
  const glyph::GlyphMetrics feed = Metrics(FontOf(24.0f), GlyphCharacter(uint16_t{10}))->metrics;
  EXPECT_EQ(feed.ad, 0.0f);
  EXPECT_EQ(feed.w, 0.0f);
}

// A metrics batch of two letters at size 24 with empty caches is one call
// to the font loader with two size-48 requests, answered as scaled records
// in input order; the same batch again reaches the loader no more.
TEST_F(FreeTypeFontLoaderTest, ATwoLetterBatchAt24IsOneCallOfTwoSize48Requests) {
  Make();
  const Font font = FontOf(24.0f);
  // Builds its items anew on each call, so a second batch matches the first only by font and
  // character, not by reusing the same item objects.
  auto batch = [&](std::vector<vitrel::SmartPtr<glyph::GlyphMetricsPriv>>* out) {
    std::vector<glyph::GlyphMetricsBatchItem> items(2);
    items[0].font = font;
    items[0].character = GlyphCharacter(uint16_t{'W'});
    items[1].font = font;
    items[1].character = GlyphCharacter(uint16_t{'i'});
    engine()->getGlyphCache()->getGlyphMetricsBatch(engine(), items, *out);
  };
  std::vector<vitrel::SmartPtr<glyph::GlyphMetricsPriv>> first;
  batch(&first);
  EXPECT_EQ(counting_.metricsBatches, (std::vector<std::vector<float>>{{48.0f, 48.0f}}));
  // Single loads are counted apart from batches; an empty list shows that the batch was not split
  // into one load per letter.
  EXPECT_TRUE(counting_.metricsSizes.empty());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]->metrics.character.getCode(), static_cast<uint32_t>('W'));
  EXPECT_EQ(first[1]->metrics.character.getCode(), static_cast<uint32_t>('i'));
  // The record carries the identity of the size-24 font that was asked for, although its numbers
  // were loaded at size 48.
  EXPECT_EQ(first[0]->metrics.fontUid, font.getUid());
  // Scaled from FreeType's size-48 answers.
  const GlyphCharacter w(uint16_t{'W'});
  glyph::GlyphDataRequest request;
  // This reference request goes to freetype_ directly, past the counter, so the batch counts
  // checked further down stay untouched. The expected factor is 24 / 48, hence the division by 2.
  engine()->fillRequest(FontOf(48.0f), w, &request);
  glyph::GlyphMetrics w48;
  ASSERT_TRUE(freetype_.loadGlyphMetrics(request, w48));
  EXPECT_FLOAT_EQ(first[0]->metrics.ad, w48.ad / 2.0f);
  EXPECT_FLOAT_EQ(first[0]->metrics.t, w48.t / 2.0f);
  EXPECT_GT(first[0]->metrics.ad, first[1]->metrics.ad);

  std::vector<vitrel::SmartPtr<glyph::GlyphMetricsPriv>> again;
  batch(&again);
  EXPECT_EQ(counting_.metricsBatches.size(), 1u);
  EXPECT_TRUE(counting_.metricsSizes.empty());
  ASSERT_EQ(again.size(), 2u);
  // Compares addresses, not values: the cache must hand back the same records. Since `first` still
  // holds them, their addresses cannot have been reused for new ones.
  EXPECT_EQ(again[0].Get(), first[0].Get());
  EXPECT_EQ(again[1].Get(), first[1].Get());
}

// With a section of 16 a raster size is rounded up to the next multiple of 16, so 20 is loaded as
// 32.
TEST_F(FreeTypeFontLoaderTest, SectionSixteenServesSize20AsSize32Scaled) {
  Make(16);
  const GlyphCharacter m(uint16_t{'M'});
  vitrel::SmartPtr<glyph::GlyphRasterPriv> at20 = Raster(FontOf(20.0f), m);
  EXPECT_EQ(counting_.rasterSizes, std::vector<float>{32.0f});
  // 32 is already a multiple of 16, so this lookup finds the raster loaded for size 20 and the
  // count stays at one.
  vitrel::SmartPtr<glyph::GlyphRasterPriv> at32 = Raster(FontOf(32.0f), m);
  EXPECT_EQ(counting_.rasterSizes.size(), 1u);
  ASSERT_TRUE(at20->hasBitmap());
  ASSERT_TRUE(at32->hasBitmap());
  // The factor is 20 / 32 = 0.625, rounded up so that no partly covered column is lost: a width of
  // 27 gives 16.875 and so 17.
  EXPECT_EQ(at20->raster.bitmap->width(), static_cast<uint16_t>(ceilf(at32->raster.bitmap->width() * 0.625f)));
  EXPECT_EQ(at20->raster.bitmap->height(), static_cast<uint16_t>(ceilf(at32->raster.bitmap->height() * 0.625f)));
}

// Each character comes from the first face that has it.
TEST_F(FreeTypeFontLoaderTest, CharactersFallBackToTheFaceThatHasThem) {
  Make();
  struct Case {
    const char* name;
    // UTF-16 code units, not code points: the emoji is one character made of a surrogate pair, so
    // its case has two units.
    std::vector<uint16_t> units;
    glyph::PixelMode mode;
  } cases[] = {
      {"latin", {'a'}, glyph::kPixelModeCoverage},
      {"hebrew alef", {0x05D0}, glyph::kPixelModeCoverage},
      {"cjk", {0x4E2D}, glyph::kPixelModeCoverage},
      {"emoji", {0xD83D, 0xDE00}, glyph::kPixelModeRgba},
  };
  const Font font = FontOf(32.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GlyphCharacter character(c.units.data(), c.units.size());
    vitrel::SmartPtr<glyph::GlyphRasterPriv> raster = Raster(font, character);
    ASSERT_TRUE(raster->hasBitmap());
    const glyph::GlyphBitmap& bitmap = *raster->raster.bitmap;
    EXPECT_EQ(bitmap.pixelMode(), c.mode);
    int covered = 0;
    const int bpp = glyph::bytesPerPixel(bitmap.pixelMode());
    for (uint32_t i = 0; i < static_cast<uint32_t>(bitmap.width()) * bitmap.height(); ++i) {
      // Reads how strongly a pixel is covered: the alpha byte of a four-byte pixel, or the single
      // byte of a coverage pixel. For pixel 2 that is byte 11 or byte 2.
      covered += bitmap.data()[i * bpp + (bpp == 4 ? 3 : 0)] > 128 ? 1 : 0;
    }
    EXPECT_GT(covered, 10);
    // A missing glyph would be the regular face's narrow box; these are
    // real glyphs of their sizes.
    EXPECT_GT(bitmap.height(), 10);
  }
  // The CJK ideograph is a full-width character; the emoji strike is scaled
  // to about the size asked for.
  EXPECT_NEAR(Metrics(font, GlyphCharacter(uint16_t{0x4E2D}))->metrics.ad, 32.0f, 2.0f);
  const uint16_t grin[2] = {0xD83D, 0xDE00};
  const glyph::GlyphMetrics emoji = Metrics(font, GlyphCharacter(grin, 2))->metrics;
  // The expected width comes to about 39.9, so anything from roughly 32 to 48 passes.
  EXPECT_NEAR(emoji.w, 32.0f * 136.0f / 109.0f, 8.0f);
  // Straight R, G, B, A: the grinning face is yellow.
  vitrel::SmartPtr<glyph::GlyphRasterPriv> face = Raster(font, GlyphCharacter(grin, 2));
  const glyph::GlyphBitmap& pixels = *face->raster.bitmap;
  double sum[3] = {0, 0, 0};
  int opaque = 0;
  for (uint32_t i = 0; i < static_cast<uint32_t>(pixels.width()) * pixels.height(); ++i) {
    const uint8_t* p = pixels.data() + i * 4;
    // Skips soft edges and the empty surround, whose colours would pull the averages away from
    // that of the face.
    if (p[3] < 250) continue;
    ++opaque;
    for (int k = 0; k < 3; ++k) sum[k] += p[k];
  }
  // Fatal because the averages below divide by this count.
  ASSERT_GT(opaque, 100);
  // High red and green with low blue also pins the channel order: with red and blue swapped, the
  // first and last checks would fail.
  EXPECT_GT(sum[0] / opaque, 180.0);
  EXPECT_GT(sum[1] / opaque, 120.0);
  EXPECT_LT(sum[2] / opaque, 110.0);
  // Bold from weight 600.
  const float regular = Metrics(FontOf(48.0f, 599), GlyphCharacter(uint16_t{'W'}))->metrics.w;
  // 599 and 600 sit on either side of the limit. If both were bold, or neither, the widths would
  // be equal and the comparison would fail.
  const float bold = Metrics(FontOf(48.0f, 600), GlyphCharacter(uint16_t{'W'}))->metrics.w;
  EXPECT_GT(bold, regular);
}

// An emoji sequence draws the picture the colour font makes of it whole:
// people joined by joiners are one family, two regional letters a flag, a
// base with its variation selector its own picture; a sequence the font has
// no picture for draws its base.
TEST_F(FreeTypeFontLoaderTest, EmojiSequencesDrawThePictureOfTheWholeSequence) {
  Make();
  // The request only points at the units, so it is valid just as long as this by-value copy; the
  // loader is called before the lambda returns.
  auto ids = [&](std::vector<uint16_t> units) {
    glyph::GlyphDataRequest request;
    request.units = units.data();
    request.count = static_cast<uint32_t>(units.size());
    request.emoji = 1;
    request.font = FontOf(32.0f);
    return freetype_.glyphIndices(request);
  };
  const std::vector<uint32_t> man = ids({0xD83D, 0xDC68});
  const std::vector<uint32_t> family = ids({0xD83D, 0xDC68, 0x200D, 0xD83D, 0xDC69, 0x200D, 0xD83D, 0xDC67});
  const std::vector<uint32_t> letterD = ids({0xD83C, 0xDDE9});
  const std::vector<uint32_t> flag = ids({0xD83C, 0xDDE9, 0xD83C, 0xDDEA});
  const std::vector<uint32_t> coffee = ids({0x2615, 0xFE0F});
  // A man joined to a tree: no picture of its own.
  const std::vector<uint32_t> unknown = ids({0xD83D, 0xDC68, 0x200D, 0xD83C, 0xDF33});
  // One glyph for each sequence, even for the family, whose eight units are three people of two
  // units each and two joiners.
  ASSERT_EQ(man.size(), 1u);
  ASSERT_EQ(family.size(), 1u);
  ASSERT_EQ(letterD.size(), 1u);
  ASSERT_EQ(flag.size(), 1u);
  ASSERT_EQ(coffee.size(), 1u);
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_NE(family[0], man[0]);
  // Index 0 is the font's missing glyph, so differing from the man alone would not prove that a
  // picture was found.
  EXPECT_NE(family[0], 0u);
  EXPECT_NE(flag[0], letterD[0]);
  EXPECT_NE(coffee[0], 0u);
  EXPECT_EQ(unknown[0], man[0]);
  // The family's picture is what is drawn: wider than the man alone.
  const uint16_t familyUnits[] = {0xD83D, 0xDC68, 0x200D, 0xD83D, 0xDC69, 0x200D, 0xD83D, 0xDC67};
  const uint16_t manUnits[] = {0xD83D, 0xDC68};
  vitrel::SmartPtr<glyph::GlyphRasterPriv> drawn = Raster(FontOf(32.0f), GlyphCharacter(familyUnits, 8));
  vitrel::SmartPtr<glyph::GlyphRasterPriv> alone = Raster(FontOf(32.0f), GlyphCharacter(manUnits, 2));
  ASSERT_TRUE(drawn->hasBitmap());
  ASSERT_TRUE(alone->hasBitmap());
  EXPECT_EQ(drawn->raster.bitmap->pixelMode(), glyph::kPixelModeRgba);
  const glyph::GlyphBitmap& a = *drawn->raster.bitmap;
  const glyph::GlyphBitmap& b = *alone->raster.bitmap;
  // Any difference in size or pixels passes. memcmp is reached only when both sizes match, so one
  // length serves for both bitmaps.
  EXPECT_FALSE(a.width() == b.width() && a.height() == b.height() &&
               memcmp(a.data(), b.data(), static_cast<size_t>(a.width()) * a.height() * 4) == 0);
}

// A null bitmap together with a true result is a valid answer: the glyph has an advance but
// nothing to draw. Callers must not take the null for a failed load.
TEST_F(FreeTypeFontLoaderTest, ASpaceLoadsWithoutBitmap) {
  Make();
  glyph::GlyphDataRequest request;
  const GlyphCharacter space(uint16_t{' '});
  engine()->fillRequest(FontOf(20.0f), space, &request);
  glyph::GlyphRasterData raster;
  EXPECT_TRUE(freetype_.loadGlyphRaster(request, raster));
  EXPECT_EQ(raster.bitmap, nullptr);
  glyph::GlyphMetrics metrics;
  EXPECT_TRUE(freetype_.loadGlyphMetrics(request, metrics));
  EXPECT_GT(metrics.ad, 3.0f);
}

// Only the regular path is set here, and it points nowhere; that alone must leave the loader not
// ready and make both kinds of metrics request return false.
TEST(FreeTypeFontLoaderFilesTest, AMissingRegularFaceFailsEveryLoad) {
  platform::FontFiles files;
  files.regular = "/nonexistent/font.ttf";
  platform::FreeTypeFontLoader loader(files);
  EXPECT_FALSE(loader.ready());
  const uint16_t unit = 'a';
  glyph::GlyphDataRequest request;
  // The request keeps a pointer to `unit`, which therefore has to stay in scope until the load has
  // returned.
  request.units = &unit;
  request.count = 1;
  request.font = Font(nullptr, 20.0f);
  glyph::GlyphMetrics metrics;
  EXPECT_FALSE(loader.loadGlyphMetrics(request, metrics));
  glyph::FontMetrics line;
  glyph::FontMetricsRequest lineRequest;
  lineRequest.size = 20.0f;
  EXPECT_FALSE(loader.loadFontMetrics(lineRequest, line));
}

// ---------------------------------------------------------------------------

std::vector<int32_t> Boundaries(glyph::BreakIterator* iterator, const std::vector<uint16_t>& text) {
  // The iterator is given a pointer to the caller's units, so `text` must live until the walk is
  // over; a temporary passed as the argument does.
  iterator->setText(text.data(), text.size());
  std::vector<int32_t> out = {iterator->first()};
  for (int32_t b = iterator->next(); b != -1; b = iterator->next()) out.push_back(b);
  // Stepping past the end must keep answering -1 rather than wrap round or start again.
  EXPECT_EQ(iterator->next(), -1);
  return out;
}

// Boundaries are offsets in UTF-16 units and include both the start and the end of the text.
TEST(IcuBreakIteratorTest, CharactersAreGraphemeClustersAndLinesBreakAtSpaces) {
  platform::IcuBreakIteractorFactory factory;
  std::unique_ptr<glyph::BreakIterator> characters = factory.createCharacterIterator();
  std::unique_ptr<glyph::BreakIterator> lines = factory.createLineBreakIterator();
  ASSERT_NE(characters, nullptr);
  ASSERT_NE(lines, nullptr);
  // Man, zero width joiner, woman: one character.
  EXPECT_EQ(Boundaries(characters.get(), {0xD83D, 0xDC68, 0x200D, 0xD83D, 0xDC69}), (std::vector<int32_t>{0, 5}));
  // The combining accent belongs to the letter before it, so the first cluster covers units 0 and
  // 1 and there is no boundary at 1.
  EXPECT_EQ(Boundaries(characters.get(), {'a', 0x0301, 'b'}), (std::vector<int32_t>{0, 2, 3}));
  const std::vector<uint16_t> hello = {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  // The break falls after the space, at 6 and not at 5, so the space stays at the end of the first
  // line.
  EXPECT_EQ(Boundaries(lines.get(), hello), (std::vector<int32_t>{0, 6, 11}));
  // Ideographs need no space between them: a line may break after each of the three.
  EXPECT_EQ(Boundaries(lines.get(), {0x4E2D, 0x6587, 0x5B57}), (std::vector<int32_t>{0, 1, 2, 3}));
}

// Registration has to come before the engine is constructed, and a second call must do no harm.
// The engine is then used without Make or any installed loader.
TEST(HostFontLoaderRegistrationTest, EnginesMadeAfterwardsUseFreeTypeAndIcu) {
  platform::RegisterHostFontLoader();
  platform::RegisterHostFontLoader();  // once
  glyph::GlyphEngine engine(glyph::GlyphEngine::Param(), 0);
  EXPECT_NE(dynamic_cast<platform::FreeTypeFontLoader*>(engine.getDataLoader()->getFontLoader()), nullptr);
  EXPECT_EQ(engine.getBreakIteratorFactory(), platform::IcuBreakIteractorFactory::Global());
  Font font(engine.getOwnContext(), 30.0f);
  EXPECT_GT(font.getFontMetrics().at, 0.0f);
}

}  // namespace
