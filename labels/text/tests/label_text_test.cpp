/*
 * Checks the label text classes against values worked out by hand: hashing, cutting into clusters,
 * font scaling, layout and hiding rules, copying, keys and glyph preloading. Cases that need no
 * glyph data build a bare LabelText, LabelClusters or TestTextLabel. The others use a fixture that
 * puts a fake font loader behind engine 1 and afterwards read back what the loader was asked for.
 * Each case builds its own objects, so the order of the cases does not matter.
 */
#include "labels/text/label_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/text/text_label_item.h"

namespace {

// The closing 0 matters because SetPlainText and TextHash get no length. It also makes the vector
// one longer than the text, so calls that do take a length pass the string's own size.
std::vector<uint16_t> Units(const std::u16string& s) {
  std::vector<uint16_t> u(s.begin(), s.end());
  u.push_back(0);
  return u;
}

// The abstract places a concrete label gives, with a switchable style.
class TestTextLabel : public veld::TextLabelItem {
 public:
  void SetFirstSmallValue(uint16_t) override {}
  uint16_t GetFirstSmallValue() const override { return 0; }
  void SetSecondSmallValue(uint16_t) override {}
  uint16_t GetSecondSmallValue() const override { return 0; }
  bool IsCurrentEntryBound() const override { return false; }
  void SetStyleKeys(uint32_t, uint32_t, maco::LabelStyleProvider*) override {}
  bool GetStyleKeys(uint32_t*, uint32_t*, int32_t*) const override { return false; }
  bool IsStyleReady() override { return styleReady; }
  bool StyleHidesCard() const override { return hidesCard; }
  bool HasStyle() const override { return false; }
  uint16_t GetBoundValueIf(bool, int32_t) const override { return 0; }
  uint16_t GetBoundEntryValue() const override { return 50; }
  void SetBoundEntryValue(uint16_t) override {}

  // These two switches feed IsStyleReady and StyleHidesCard, the only style answers that
  // ShouldLayout and IsHideable read.
  bool styleReady = true;
  bool hidesCard = false;
};

// Glyph engine 1 with the test font loader, for the cases that measure or
// preload.
class LabelTextWithEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), 1);
    glyph_test::InstallFake(engine->getDataLoader(), &loader);
  }
  // The engine's data loader was given the address of `loader`, so the engine goes first, while
  // that member is still alive.
  void TearDown() override { engine.reset(); }

  glyph_test::FakeFontLoader loader;
  std::unique_ptr<glyph::GlyphEngine> engine;
};

TEST(LabelTextTest, TextHashSeedsWith5139) {
  EXPECT_EQ(5139u, veld::TextHash(nullptr));
  const uint16_t empty[] = {0};
  EXPECT_EQ(5139u, veld::TextHash(empty));
  const uint16_t ab[] = {'a', 'b', 0};
  // Each step mixes the old hash, the unit and the old hash shifted left by 5. For 'a' (97) that
  // is 5139 ^ 97 ^ 164448 = 169490, which then seeds the step for 'b'.
  uint32_t h = 5139;
  h = h ^ 'a' ^ (h << 5);
  h = h ^ 'b' ^ (h << 5);
  EXPECT_EQ(h, veld::TextHash(ab));
}

TEST(LabelTextTest, BreakListsAndIteratorsCutTheClusters) {
  // Each pair of neighbouring breaks bounds one cluster. In {0, 2, 2, 5} the pair 2, 2 does not
  // rise, so the walk stops after one cluster and 5 is never reached. In {0, 2, 9} the last break
  // is held to the text's 3 units, which leaves a cluster of 1. Rows without breaks count
  // user-visible characters: the thumb and its skin tone are two surrogate pairs, hence 4 units.
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<int32_t> breaks;
    bool withBreaks;
    std::vector<size_t> clusterUnits;
  } cases[] = {
      {"a non-increasing pair ends the walk", u"abcde", {0, 2, 2, 5}, true, {2}},
      {"ascending breaks", u"abcde", {0, 1, 3, 5}, true, {1, 2, 2}},
      {"a break past the text ends there", u"abc", {0, 2, 9}, true, {2, 1}},
      {"Latin letters: one per unit", u"Cafe", {}, false, {1, 1, 1, 1}},
      {"a surrogate pair is one character", u"a\U0001F600b", {}, false, {1, 2, 1}},
      {"an emoji with a skin tone is one character", u"\U0001F44D\U0001F3FBx", {}, false, {4, 1}},
  };
  for (const Case& c : cases) {
    veld::LabelClusters clusters;
    const std::vector<uint16_t> u = Units(c.text);
    // A null list, not an empty one, selects the cut by characters, which is why the row carries a
    // flag beside its breaks.
    clusters.SetText(u.data(), c.text.size(), c.withBreaks ? &c.breaks : nullptr);
    ASSERT_EQ(c.clusterUnits.size(), clusters.ClusterCount()) << c.what;
    for (size_t i = 0; i < c.clusterUnits.size(); ++i)
      EXPECT_EQ(c.clusterUnits[i], clusters.Cluster(i).count()) << c.what;
    EXPECT_EQ(0, clusters.Cluster(99).firstUnit()) << "an empty character out of range";
  }
}

TEST(LabelTextTest, SettingTextsKeepsTheEightBitLengthAndTheDirtyFlag) {
  veld::LabelText text;
  std::u16string longText(300, u'x');
  std::vector<uint16_t> u = Units(longText);
  text.SetPlainText(u.data());
  EXPECT_EQ(255, text.textLength);
  EXPECT_EQ(255u, text.GetClusters()->ClusterCount());
  EXPECT_EQ(0, text.explicitBreaks);
  EXPECT_EQ(1, text.dirty);

  // The cut does not split a surrogate pair.
  std::u16string pairAtCut(254, u'x');
  // The pair takes units 254 and 255, so a plain cut at 255 would keep its first half alone. The
  // length drops to 254 instead.
  pairAtCut += u"\U0001F600yy";
  u = Units(pairAtCut);
  text.SetPlainText(u.data());
  EXPECT_EQ(254, text.textLength);

  // Null changes nothing; a length of 0 clears only the length.
  const uint32_t hash = text.textHash;
  text.SetPlainText(nullptr);
  EXPECT_EQ(254, text.textLength);
  // Only textLength goes to 0 here. The hash and the 254 clusters stay as they were, so a length
  // of 0 does not mean that GetClusters is empty.
  text.SetTextWithBreaks(u.data(), 0, nullptr);
  EXPECT_EQ(0, text.textLength);
  EXPECT_EQ(hash, text.textHash);
  EXPECT_EQ(254u, text.GetClusters()->ClusterCount());

  text.Reset();
  EXPECT_EQ(nullptr, text.GetClusters());
  EXPECT_EQ(100, text.percentage);
  EXPECT_EQ(1, text.scaledSize);
}

TEST(LabelTextTest, ScaleFontSizeCapsAt255AndAnswersTheProduct) {
  TestTextLabel label;
  label.GetLabelText()->SetBaseFontSize(200);
  // Cleared by hand so that the flag seen below can only come from ScaleFontSize.
  label.GetLabelText()->dirty = 0;
  // 200 x 3 x 0.5 = 300: the answer keeps the full product while the stored size stops at 255.
  EXPECT_FLOAT_EQ(300.0f, label.ScaleFontSize(3.0f));
  EXPECT_EQ(255, label.GetFontSize());
  EXPECT_EQ(1, label.GetLabelText()->dirty);
  label.GetLabelText()->dirty = 0;
  EXPECT_FLOAT_EQ(300.0f, label.ScaleFontSize(3.0f));
  EXPECT_EQ(0, label.GetLabelText()->dirty) << "unchanged size";
  // Scaling starts from the base size of 200 again, not from the stored 255, so 200 x 1 x 0.5
  // gives 100.
  EXPECT_FLOAT_EQ(100.0f, label.ScaleFontSize(1.0f));
  EXPECT_EQ(100, label.GetFontSize());
  label.ScaleFontSize(-1.0f);
  EXPECT_EQ(0, label.GetFontSize());
}

TEST(LabelTextTest, HidingAndLayoutFollowStateTypeAndStyle) {
  TestTextLabel label;
  EXPECT_TRUE(label.ShouldLayout());
  label.AddHideReason(4);
  label.styleReady = true;
  EXPECT_FALSE(label.ShouldLayout()) << "a hide reason wins";
  // A reason of 0 leaves the label without any hide reason, so the next check depends on the style
  // alone.
  label.AddHideReason(0);
  EXPECT_FALSE(label.IsHidden());
  label.hidesCard = true;
  EXPECT_FALSE(label.ShouldLayout());

  // The first row is the one hideable label. Each later row has a single ground against hiding:
  // state 1 or 2, one of the three exempt types, or the style.
  struct Case {
    uint32_t state;
    uint32_t type;
    bool hidesCard;
    bool hideable;
  } cases[] = {
      {255, veld::kDefaultLabelType, false, true},
      {1, veld::kDefaultLabelType, false, false},
      {2, veld::kDefaultLabelType, false, false},
      {0, 0x40001, false, false},
      {0, 0x40004, false, false},
      {0, 0x200004, false, false},
      {0, veld::kDefaultLabelType, true, false},
  };
  for (const Case& c : cases) {
    label.state = c.state;
    label.label_type = c.type;
    label.hidesCard = c.hidesCard;
    EXPECT_EQ(c.hideable, label.IsHideable(0)) << c.state << " " << c.type;
  }
}

TEST(LabelTextTest, CopiesTakeTextAndFieldsAndKeysFollowTheText) {
  TestTextLabel a;
  const std::vector<uint16_t> cafe = Units(u"Cafe");
  a.SetText(cafe.data(), nullptr);
  a.world_x = 100.7;
  a.world_y = 200.2;
  a.label_name = "Cafe";
  a.min_zoom = 12.0f;
  a.max_zoom = 19.0f;
  a.style_variant = 3;
  a.GetLabelText()->fontClass = veld::LabelText::kFontClassBold;
  // Asked for only after the position is set: the key is cached, and writing world_x or world_y
  // directly does not clear it.
  const uint64_t key = a.GetLabelKey();
  EXPECT_NE(0u, key);

  TestTextLabel b;
  b.CopyFrom(&a);
  EXPECT_TRUE(b.IsSameText(&a));
  EXPECT_EQ(key, b.GetLabelKey());
  EXPECT_STREQ("Cafe", b.GetName());
  EXPECT_EQ(19.0f, b.max_zoom);
  EXPECT_EQ(3, b.GetStyleVariant());
  EXPECT_FALSE(b.GetLabelText()->IsBold()) << "the copy resets the font class";
  ASSERT_NE(nullptr, b.GetClusters());
  EXPECT_EQ(4u, b.GetClusters()->ClusterCount());

  const std::vector<uint16_t> bar = Units(u"Bar");
  // With both arguments given a place, the second text is the one used; the first may be null.
  b.SetText(nullptr, bar.data());
  EXPECT_FALSE(b.IsSameText(&a));
  EXPECT_NE(key, b.GetLabelKey()) << "a new text gives a new key";
  TestTextLabel empty;
  EXPECT_EQ(nullptr, empty.GetName());
  EXPECT_EQ(nullptr, empty.GetText());
}

TEST(LabelTextTest, BoldAndTextStyle) {
  veld::LabelText text;
  // The same call reads its value in two ways: 1 means bold when byNumber is false, while by
  // number 6 is bold and 5 is not.
  struct Case {
    int32_t value;
    bool byNumber;
    bool bold;
  } cases[] = {{1, false, true}, {2, false, false}, {6, true, true}, {5, true, false}};
  for (const Case& c : cases) {
    text.SetBold(c.value, c.byNumber);
    EXPECT_EQ(c.bold, text.IsBold()) << c.value;
  }
  veld::LabelText other;
  text.baseFontSize = 24;
  text.percentage = 80;
  text.words[1] = 7;
  // Starting from bold shows that the copy overwrites the target's font class instead of keeping
  // it.
  other.fontClass = veld::LabelText::kFontClassBold;
  text.CopyTextStyleTo(&other);
  EXPECT_EQ(24, other.baseFontSize);
  EXPECT_EQ(1, other.dirty);
  EXPECT_EQ(80, other.percentage);
  EXPECT_EQ(7u, other.words[1]);
  EXPECT_EQ(0, other.fontClass);
}

TEST_F(LabelTextWithEngineTest, ScaledSizeComesFromTheTextWidthCache) {
  veld::PoiLayoutCache widths(nullptr);
  // The expected size is width x font size / 32 in integers: 30 x 20 / 32 = 18.75 gives 18, and 19
  // x 20 / 32 = 11.875 gives 11.
  struct Case {
    const char16_t* text;
    uint16_t expected;
  } cases[] = {
      {u"\u4E2D\u6587", 30 * 20 / 32},  // a CJK ideograph: 32, less 2
      {u"Abc", 19 * 20 / 32},           // measured: 32 x 0.6, truncated
  };
  for (const Case& c : cases) {
    veld::LabelText text;
    const std::vector<uint16_t> u = Units(c.text);
    text.SetPlainText(u.data());
    text.SetFontSize(20);
    text.UpdateScaledSize(&widths);
    EXPECT_EQ(c.expected, text.scaledSize);
    EXPECT_EQ(20, text.sizeAtLastScaling);
    EXPECT_EQ(0, text.dirty);
  }
  EXPECT_EQ(1u, loader.metricsAskedCopy().size()) << "the ideograph is never measured";
}

TEST_F(LabelTextWithEngineTest, TotalWidthSumsTheMeasuredClusters) {
  veld::LabelClusters clusters;
  const std::vector<uint16_t> u = Units(u"abc");
  clusters.SetText(u.data(), 3, nullptr);
  EXPECT_EQ(3 * 16, clusters.TotalWidth());  // w = 32 / 2 each
  EXPECT_EQ(32.0f, clusters.GetFontSize());
}

TEST_F(LabelTextWithEngineTest, ThePreloadAsksEngineOneForDistanceFieldRastersAt48) {
  veld::GlyphPreloadBatch batch;
  // The font's own size is 20, so the 48 checked below cannot have come from it.
  glyph::Font font(engine->getOwnContext(), glyph::FontStyle(), 20.0f);
  batch.Add(font.getUid(), glyph::GlyphCharacter(static_cast<uint16_t>('a')));
  // A repeated character of the same font counts once, which leaves two entries from three calls.
  batch.Add(font.getUid(), glyph::GlyphCharacter(static_cast<uint16_t>('a')));
  batch.Add(font.getUid(), glyph::GlyphCharacter(static_cast<uint16_t>('b')));
  EXPECT_EQ(2u, batch.CharacterCount());
  EXPECT_EQ(2u, batch.Preload());
  const std::vector<glyph_test::Asked> asked = loader.rastersAskedCopy();
  ASSERT_EQ(2u, asked.size());
  for (const glyph_test::Asked& a : asked) {
    EXPECT_EQ(48.0f, a.size);
    EXPECT_TRUE(a.distanceField);
  }
}

// A plain TEST, not the fixture, so no engine is created here and Preload has to answer 0 instead
// of reaching for one.
TEST(LabelTextTest, ThePreloadWithoutEngineOneAsksNothing) {
  veld::GlyphPreloadBatch batch;
  batch.Add(1, glyph::GlyphCharacter(static_cast<uint16_t>('a')));
  EXPECT_EQ(0u, batch.Preload());
}

}  // namespace
