/*
 * Checks two value types of the glyph engine: the font, whose face, size and stroke are packed
 * into a 32-bit uid, and the character, whose UTF-16 units give a 32-bit code. The font tests
 * share a fixture with an engine of its own for every test, because a uid names its face by an
 * index into that engine's face table. They take uids apart with shifts and rebuild fonts from
 * them; the look-up test adds a fake loader that records what it was asked for. The character
 * tests need no engine.
 */
#include "glyph/engine/glyph_font.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"
#include "glyph/engine/text_layout_glyph.h"
#include "glyph/text/unit_hash.h"

namespace {

using glyph::Font;
using glyph::FontStyle;

class FontKeyTest : public ::testing::Test {
 protected:
  FontKeyTest() : engine_(glyph_test::MakeEngine(64, 16)) {}
  const glyph::Context* context() { return engine_->getOwnContext(); }
  glyph::FontFaceTable* faces() { return engine_->getDataLoader()->getFaceTable(); }

  std::unique_ptr<glyph::GlyphEngine> engine_;
};

TEST_F(FontKeyTest, UidsPackFaceSizeAndStrokeInHalfUnits) {
  // Takes indexes 0 to 2, so that face3 gets index 3 and a face field left at 0 would be noticed.
  for (int i = 0; i < 3; ++i) faces()->getFaceIndex("face" + std::to_string(i), FontStyle());
  const Font font(context(), "face3", FontStyle(), 12.25f, 1.5f);
  EXPECT_EQ(faces()->getFaceIndex("face3", FontStyle()), 3u);
  // Face from bit 22, size from bit 12, stroke from bit 4, and the low bit set. 12.25 doubles to
  // 24.5 and is cut to 24; 1.5 doubles to 3.
  EXPECT_EQ(font.getUid(), (3u << 22) | (24u << 12) | (3u << 4) | 1u);

  // Rebuilt from its uid: half units, the same face and uid.
  const Font rebuilt(context(), font.getUid());
  EXPECT_EQ(rebuilt.getSize(), 12.0f);
  EXPECT_EQ(rebuilt.getStroke(), 1.5f);
  EXPECT_EQ(rebuilt.getName(), "face3");
  EXPECT_EQ(rebuilt.getFaceWord(), FontStyle());
  EXPECT_EQ(rebuilt.getUid(), font.getUid());
  // An unknown face gives no name and the default style.
  const Font unknown(context(), (900u << 22) | (40u << 12) | 1u);
  EXPECT_EQ(unknown.getName(), "");
  EXPECT_EQ(unknown.getFaceWord().word, FontStyle::kDefault);
  // 40 half units: the size is still read from the uid although its face is unknown.
  EXPECT_EQ(unknown.getSize(), 20.0f);

  // The same face in another style is another face.
  const Font bold(context(), "face3", FontStyle(700), 12.25f);
  EXPECT_NE(bold.getUid() >> 22, 3u);
}

TEST_F(FontKeyTest, SizesAndStrokesAreClampedToWhatTheUidHolds) {
  const Font defaults;
  EXPECT_EQ(defaults.getSize(), 4.0f);
  EXPECT_EQ(defaults.getFaceWord().word, 328080u);
  EXPECT_EQ(defaults.getUid(), 0u);

  // 500.5 (1001 half units) is kept, while 501 and more drop to 500, not to 500.5. NaN compares
  // false with every bound, so it has its own row: it must end at the minimum, as a negative size
  // does.
  struct Case {
    float given;
    float kept;
  } sizes[] = {{3.9f, 4.0f},
               {4.0f, 4.0f},
               {-2.0f, 4.0f},
               {500.5f, 500.5f},
               {501.0f, 500.0f},
               {1000.0f, 500.0f},
               {std::numeric_limits<float>::quiet_NaN(), 4.0f}};
  for (const Case& c : sizes) {
    const Font font(context(), c.given);
    EXPECT_EQ(font.getSize(), c.kept) << c.given;
    EXPECT_EQ((font.getUid() >> 12) & 1023u, static_cast<uint32_t>(c.kept * 2.0f)) << c.given;
  }
  Font font(context(), 12.0f);
  const uint32_t before = font.getUid();
  EXPECT_EQ(font.setSize(1000.0f), 500.0f);
  EXPECT_EQ((font.getUid() >> 12) & 1023u, 1000u);
  // A new size may replace its ten bits and no others, or the uid would name another face or
  // stroke.
  EXPECT_EQ(font.getUid() & ~(1023u << 12), before & ~(1023u << 12));

  struct StrokeCase {
    float given;
    float kept;
  } strokes[] = {{1.5f, 1.5f}, {127.5f, 127.5f}, {128.0f, 127.5f}, {300.0f, 127.5f}, {-1.0f, 0.0f}};
  // The font still has the size 500 set above, hence 1000 half units in each round. 127.5 doubles
  // to 255, the most that eight bits hold.
  for (const StrokeCase& c : strokes) {
    font.setStroke(c.given);
    EXPECT_EQ(font.getStroke(), c.kept) << c.given;
    EXPECT_EQ((font.getUid() >> 4) & 255u, static_cast<uint32_t>(c.kept * 2.0f)) << c.given;
    EXPECT_EQ((font.getUid() >> 12) & 1023u, 1000u) << "the size bits stay";
  }
}

// Faces beyond index 1023 do not fit a uid: such fonts take face 0.
TEST_F(FontKeyTest, FacesBeyondTheUidsTenBitsFallBackToFaceZero) {
  // Index 0 goes to a known name, by which the fallback is recognised after the rebuild below.
  faces()->getFaceIndex("first", FontStyle());
  for (int i = 1; i <= 1023; ++i) faces()->getFaceIndex("face" + std::to_string(i), FontStyle());
  ASSERT_EQ(faces()->faceCount(), 1024u);
  const Font last(context(), "face1023", FontStyle(), 20.0f);
  EXPECT_EQ(last.getUid() >> 22, 1023u);
  const Font beyond(context(), "face1024", FontStyle(), 20.0f);
  // The table itself goes on past 1023; the limit is the uid's.
  EXPECT_EQ(faces()->getFaceIndex("face1024", FontStyle()), 1024u);
  EXPECT_EQ(beyond.getUid() >> 22, 0u);
  EXPECT_EQ(Font(context(), beyond.getUid()).getName(), "first");
}

TEST_F(FontKeyTest, GlyphKeysAndMetricsKeys) {
  const Font unnamed(context(), 20.0f);
  const Font named(context(), "Sans", FontStyle(), 20.0f);
  // Without a name the key is the bare character code; with one, the name is hashed in.
  EXPECT_EQ(unnamed.hashWithCode('a'), static_cast<uint32_t>('a'));
  EXPECT_NE(named.hashWithCode('a'), named.hashWithCode('b'));
  EXPECT_NE(glyph::GlyphNameHash("Sans", 'a'), glyph::GlyphNameHash("Sanz", 'a'));
  // Every tail length of the name counts.
  for (const char* name : {"a", "ab", "abc", "abcd", "abcde"}) {
    EXPECT_NE(glyph::GlyphNameHash(name, 7), glyph::GlyphNameHash(std::string(name) + "x", 7)) << name;
  }

  // The metrics key hashes three 16-bit words: 20.5 as 41 half units, 1.5 as 3, and the face
  // index.
  const uint16_t halfUnits[3] = {41, 3, static_cast<uint16_t>(faces()->getFaceIndex("Sans", FontStyle()))};
  EXPECT_EQ(faces()->fontMetricsKey(FontStyle(), "Sans", 20.5f, 1.5f), glyph::HashUtf16Units(halfUnits, 3));
  EXPECT_NE(faces()->fontMetricsKey(FontStyle(), "Sans", 20.5f, 1.5f),
            faces()->fontMetricsKey(FontStyle(), "Sans", 20.5f, 0.0f));
}

// A font's glyph look-up goes through its own engine's caches (the scaled
// size-48 record for small sizes), and a font stamps its uid only on glyphs
// that have none.
TEST_F(FontKeyTest, FontsLookUpGlyphsAndStampTheirUid) {
  glyph_test::FakeFontLoader loader;
  glyph_test::InstallFake(engine_->getDataLoader(), &loader);
  const Font font(context(), 24.0f);
  glyph::GlyphMetrics metrics;
  ASSERT_TRUE(font.getGlyphMetrics(glyph::GlyphCharacter(uint16_t{'a'}), metrics));
  // Size 24 is answered from the size-48 record, so the advance is scaled by 24/48.
  EXPECT_FLOAT_EQ(metrics.ad, glyph_test::FakeFontLoader::MetricsOf(48.0f).ad / 2.0f);
  EXPECT_EQ(metrics.fontUid, font.getUid());
  EXPECT_EQ(metrics.character.getCode(), static_cast<uint32_t>('a'));
  ASSERT_EQ(loader.metricsAskedCopy().size(), 1u);
  EXPECT_EQ(loader.metricsAskedCopy()[0].size, 48.0f);
  // The same record as the cache's own look-up, without a second load.
  vitrel::SmartPtr<glyph::GlyphMetricsPriv> cached = engine_->getDataLoader()->getGlyphCache()->getGlyphMetrics(
      font, glyph::GlyphCharacter(uint16_t{'a'}), engine_->getDataLoader(), true);
  EXPECT_EQ(cached->metrics.ad, metrics.ad);
  EXPECT_EQ(loader.metricsAskedCopy().size(), 1u);

  // A font without an engine finds nothing and leaves the record alone.
  glyph::GlyphMetrics untouched;
  untouched.ad = 7.0f;
  EXPECT_FALSE(Font().getGlyphMetrics(glyph::GlyphCharacter(uint16_t{'a'}), untouched));
  EXPECT_EQ(untouched.ad, 7.0f);

  std::vector<glyph::TextLayoutGlyph> glyphs(3);
  // Stamped beforehand, so applyFontCode() must pass it by; the other two start at 0.
  glyphs[1].fontCode = 77;
  font.applyFontCode(glyphs);
  EXPECT_EQ(glyphs[0].fontCode, font.getUid());
  EXPECT_EQ(glyphs[1].fontCode, 77u);
  EXPECT_EQ(glyphs[2].fontCode, font.getUid());
  // The fake loader is a local and is destroyed before the fixture's engine, so the engine has to
  // let go of it here.
  engine_->getDataLoader()->setFontLoaderCreator(nullptr, nullptr);
}

// ---------------------------------------------------------------------------

using glyph::GlyphCharacter;

TEST(GlyphCharacterTest, CodesAndFlags) {
  const uint16_t grin[2] = {0xD83D, 0xDE00};
  const GlyphCharacter pair(grin, 2);
  // Two units are packed as they stand, the first in the upper half: the code is the surrogate
  // pair, not the code point 0x1F600.
  EXPECT_EQ(pair.getCode(), 0xD83DDE00u);
  EXPECT_TRUE(pair.isEmoji());
  EXPECT_FALSE(pair.isCjk());

  const GlyphCharacter letter("A", 1);
  EXPECT_EQ(letter.count(), 1u);
  EXPECT_EQ(letter.getCode(), 65u);
  EXPECT_FALSE(letter.isEmoji());

  const GlyphCharacter zhong("\xE4\xB8\xAD", 3);
  // Three UTF-8 bytes become one 16-bit unit, and count() counts units.
  EXPECT_EQ(zhong.count(), 1u);
  EXPECT_EQ(zhong.getCode(), 0x4E2Du);
  EXPECT_TRUE(zhong.isCjk());

  const GlyphCharacter alef(uint16_t{0x05D0});
  EXPECT_TRUE(alef.isRtl());

  const uint16_t keycap[3] = {'1', 0xFE0F, 0x20E3};
  const GlyphCharacter three(keycap, 3);
  // Three units do not fit into 32 bits, so the code is their hash.
  EXPECT_EQ(three.getCode(), glyph::HashUtf16Units(keycap, 3));
  EXPECT_TRUE(three.isEmoji());

  EXPECT_TRUE(GlyphCharacter(uint16_t{10}).isNewline());
  EXPECT_TRUE(GlyphCharacter(uint16_t{13}).isNewline());
  EXPECT_FALSE(GlyphCharacter(uint16_t{9}).isNewline());
  EXPECT_STREQ(zhong.toUtf8().get(), "\xE4\xB8\xAD");
}

TEST(GlyphCharacterTest, BuffersAreKeptAcrossAssignments) {
  const uint16_t keycap[3] = {'1', 0xFE0F, 0x20E3};
  GlyphCharacter character(keycap, 3);
  ASSERT_TRUE(character.hasBuffer());
  const uint16_t* buffer = character.units();
  // Going from three units to one must reuse the buffer: the address taken above stays the current
  // one.
  character.assign(keycap, 1);
  EXPECT_TRUE(character.hasBuffer());
  EXPECT_EQ(character.units(), buffer);
  EXPECT_EQ(character.count(), 1u);
  EXPECT_EQ(character.getCode(), static_cast<uint32_t>('1'));
  character.assign(nullptr, 2);  // nothing changes
  EXPECT_EQ(character.getCode(), static_cast<uint32_t>('1'));
  // Assigning from its own units is safe.
  GlyphCharacter self(keycap, 3);
  // Source and destination overlap, shifted by one unit; the last two units of the keycap must
  // survive the copy.
  self.assign(self.units() + 1, 2);
  EXPECT_EQ(self.getCode(), (0xFE0Fu << 16) | 0x20E3u);

  GlyphCharacter copy(character);
  // A copy has its own units, so a later change to one character cannot show in the other.
  EXPECT_NE(copy.units(), character.units());
  EXPECT_EQ(copy.getCode(), character.getCode());
  GlyphCharacter moved(std::move(copy));
  EXPECT_EQ(moved.getCode(), static_cast<uint32_t>('1'));
  EXPECT_EQ(copy.getCode(), 0u);  // NOLINT(bugprone-use-after-move): the source is the default character
  EXPECT_EQ(copy.count(), 1u);
  GlyphCharacter target(keycap, 3);
  target = std::move(moved);
  EXPECT_EQ(target.getCode(), static_cast<uint32_t>('1'));
  const GlyphCharacter& alias = target;
  target = alias;  // self-assignment keeps it
  EXPECT_EQ(target.getCode(), static_cast<uint32_t>('1'));
}

}  // namespace
