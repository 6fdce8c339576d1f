#include "labels/line/line_label_style.h"

#include <gtest/gtest.h>

#include "labels/line/line_label_placement.h"

namespace {

LineLabelStyleEntry TextEntry(float size, float spacing) {
  LineLabelStyleEntry entry;
  entry.subStyleKind = kLineLabelTextSubStyleKind;
  entry.hasText = true;
  entry.text.fontSize = size;
  entry.text.wordSpacingPercent = spacing;
  entry.text.borderWidth = 2.0f;
  entry.text.colours[0] = 0xff112233u;
  entry.text.fontStyle = 1;
  return entry;
}

class FakeStyles : public LineLabelStyleService {
 public:
  vitrel::SmartPtr<LineLabelStyleRecordSet> LookUp(int32_t serviceId, int32_t, int32_t, int32_t table) override {
    ++lookUps;
    EXPECT_EQ(kLineLabelStyleServiceId, serviceId);
    return table == kLineLabelStyleTableText ? text : threeD;
  }
  bool Is3DRoadMode() const override { return threeDMode; }

  vitrel::SmartPtr<LineLabelStyleRecordSet> text;
  vitrel::SmartPtr<LineLabelStyleRecordSet> threeD;
  bool threeDMode = false;
  int32_t lookUps = 0;
};

class LineLabelStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styles_.text = vitrel::MakeSmart<LineLabelStyleRecordSet>(kLineLabelStyleTableText, 5, 18);
    for (int32_t level = 1; level <= 20; ++level) styles_.text->PutEntry(level, 0, TextEntry(12.0f, 100.0f));
    styles_.text->PutEntry(16, 0, TextEntry(16.0f, 200.0f));
    styles_.threeD = vitrel::MakeSmart<LineLabelStyleRecordSet>(kLineLabelStyleTable3DRoad, 1, 2);
    LineLabelStyleEntry direct = TextEntry(20.0f, 50.0f);
    direct.subStyleKind = 0;
    styles_.threeD->PutEntry(15, 0, direct);
    state_.minLevel = 3.0f;
    state_.maxLevel = 20.0f;
    inputs_.borderWidthFactor = 1.5f;
  }

  LineLabelStyleUpdate Update(int32_t kind, int32_t level, float zoom = 0.0f) {
    LineLabelStyleUpdate update;
    update.service = &styles_;
    update.styleKind = kind;
    update.level = level;
    update.zoom = zoom;
    return update;
  }

  FakeStyles styles_;
  LineLabelStyleState state_;
  LineLabelLayoutInputs inputs_;
};

TEST_F(LineLabelStyleTest, MinimumLevelThreeIsStyledFromLevelOne) {
  ASSERT_TRUE(LineLabelStyler::UpdateStyle(state_, Update(1, 1), inputs_));
  EXPECT_TRUE(state_.HasStyles());
  EXPECT_FLOAT_EQ(12.0f, state_.fontSize);
  EXPECT_FLOAT_EQ(3.0f, state_.borderWidth);
  EXPECT_EQ(5, state_.styleValues[0]);
  EXPECT_EQ(18, state_.styleValues[1]);
  EXPECT_EQ(1, state_.needsLayout);
  EXPECT_EQ(-1, state_.lastLevel);

  state_.minLevel = 4.0f;
  EXPECT_FALSE(LineLabelStyler::UpdateStyle(state_, Update(1, 1), inputs_));
  EXPECT_FALSE(state_.HasStyles());
  // A level without an entry also ends without styles.
  state_.minLevel = 1.0f;
  state_.maxLevel = 21.0f;
  EXPECT_FALSE(LineLabelStyler::UpdateStyle(state_, Update(1, 21), inputs_));
  EXPECT_FALSE(state_.HasStyles());
}

TEST_F(LineLabelStyleTest, MountainNamesInterpolateSizeAndStretchTowardsTheNextLevel) {
  state_.mountain = true;
  ASSERT_TRUE(LineLabelStyler::UpdateStyle(state_, Update(1, 15, 15.5f), inputs_));
  EXPECT_EQ(2, state_.fontSizeDelta);
  EXPECT_FLOAT_EQ(14.0f, state_.fontSize);
  EXPECT_FLOAT_EQ(1.5f, state_.mountainStretch);
  // The record's own spacing becomes 1 percent; the stretch carries it.
  EXPECT_FLOAT_EQ(1.0f, state_.wordSpacingPercent);
}

TEST_F(LineLabelStyleTest, ThreeDRoadKindsAreStyledOnlyInThreeDRoadMode) {
  for (int32_t kind : {12, 13, 14, 15, 56}) {
    state_.records = styles_.text;
    EXPECT_FALSE(LineLabelStyler::UpdateStyle(state_, Update(kind, 15), inputs_)) << kind;
    EXPECT_FALSE(state_.HasStyles()) << kind;
  }
  styles_.threeDMode = true;
  ASSERT_TRUE(LineLabelStyler::UpdateStyle(state_, Update(12, 15), inputs_));
  EXPECT_FLOAT_EQ(20.0f, state_.fontSize);
  EXPECT_EQ(2, state_.styleValues[1]);
  // A table 1 record set handed out for table 10 is not applied.
  styles_.threeD = styles_.text;
  EXPECT_FALSE(LineLabelStyler::UpdateStyle(state_, Update(12, 15), inputs_));
  EXPECT_FALSE(state_.HasStyles());
}

TEST_F(LineLabelStyleTest, RecordSetsAreLookedUpOnceUnlessForced) {
  ASSERT_TRUE(LineLabelStyler::UpdateStyle(state_, Update(1, 10), inputs_));
  ASSERT_TRUE(LineLabelStyler::UpdateStyle(state_, Update(1, 11), inputs_));
  EXPECT_EQ(1, styles_.lookUps);
  LineLabelStyleUpdate forced = Update(1, 11);
  forced.force = true;
  ASSERT_TRUE(LineLabelStyler::UpdateStyle(state_, forced, inputs_));
  EXPECT_EQ(2, styles_.lookUps);
  // Focused labels fall back to the normal mode's entry.
  state_.focus = true;
  EXPECT_TRUE(LineLabelStyler::UpdateStyle(state_, Update(1, 12), inputs_));
  LineLabelStyleUpdate none = Update(1, 12);
  none.service = nullptr;
  none.force = true;
  EXPECT_FALSE(LineLabelStyler::UpdateStyle(state_, none, inputs_));
}

TEST(LineLabelFontWeightTest, WeightRuleDecidesWhichStylesAreBold) {
  struct Case {
    int32_t style;
    bool rule;
    int32_t weight;
  };
  const Case cases[] = {{1, false, kLineLabelFontBold},  {6, false, kLineLabelFontNormal},
                        {6, true, kLineLabelFontBold},   {5, true, kLineLabelFontNormal},
                        {1, true, kLineLabelFontNormal}, {0, false, kLineLabelFontNormal}};
  for (const Case& c : cases) EXPECT_EQ(c.weight, LineLabelStyler::FontWeightOf(c.style, c.rule)) << c.style;
}

class CountingRefresher : public LineGlyphRefresher {
 public:
  bool RefreshGlyphRecords(int32_t fontSize, float, LineLabelLayout& layout) override {
    ++calls;
    lastSize = fontSize;
    for (LineGlyphInfo& g : layout.glyphs) g.width = g.height = static_cast<float>(fontSize);
    return true;
  }
  int32_t calls = 0;
  int32_t lastSize = 0;
};

TEST(LineLabelLayoutCheckTest, GlyphsAreRecomputedOnlyForRealChanges) {
  LineLabelStyleState state;
  state.fontSizeDelta = 2;
  LineLabelTraits traits;
  traits.fontSize = 16.0f;
  LineLabelLayout layout;
  layout.Allocate(3);
  CountingRefresher refresher;
  LineLabelLayoutInputs inputs;
  inputs.level = 15;
  inputs.textScaleProduct = 1.0f;
  ASSERT_TRUE(LineLabelStyler::CheckLayout(state, inputs, traits, layout, true, 1.0f, 0.0f, refresher));
  EXPECT_EQ(1, refresher.calls);
  EXPECT_EQ(18, refresher.lastSize);
  EXPECT_FLOAT_EQ(16.0f, layout.forwardOffsets[2].x);

  struct Step {
    float product;
    float pitch;
    int32_t level;
    bool ext;
    bool recomputes;
  };
  const Step steps[] = {
      {1.005f, 0.0f, 15, false, false}, {1.02f, 0.0f, 15, false, true},  {1.02f, 0.05f, 15, false, false},
      {1.02f, 0.2f, 15, false, true},   {1.02f, 0.2f, 16, false, true},  {1.02f, 0.2f, 16, true, true},
      {1.02f, 0.2f, 16, true, false},
  };
  for (const Step& s : steps) {
    inputs.textScaleProduct = s.product;
    inputs.pitchDegrees = s.pitch;
    inputs.level = s.level;
    inputs.textScaleExt = s.ext;
    const int32_t before = refresher.calls;
    ASSERT_TRUE(LineLabelStyler::CheckLayout(state, inputs, traits, layout, false, 1.0f, 0.0f, refresher));
    EXPECT_EQ(s.recomputes, refresher.calls > before) << s.product << " " << s.pitch << " " << s.level;
  }
  // Offsets that cannot be computed (no pixel ratio) fail the check and
  // leave it due.
  inputs.level = 17;
  EXPECT_FALSE(LineLabelStyler::CheckLayout(state, inputs, traits, layout, false, 0.0f, 0.0f, refresher));
  const int32_t before = refresher.calls;
  EXPECT_TRUE(LineLabelStyler::CheckLayout(state, inputs, traits, layout, false, 1.0f, 0.0f, refresher));
  EXPECT_EQ(before + 1, refresher.calls);
}

}  // namespace
