/*
 * Checks how a line label item takes its style from a style service and when its glyph layout must
 * be recomputed. The fixture tests push one item through the styler against in-memory style sets,
 * so each update starts from the state the one before it left, and the order of calls within a
 * test matters. The layout tests need no style service: they set the font size by hand and call
 * the layout checks directly.
 */
#include "labels/line/line_label_style.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_placement.h"

namespace {

veld::LineLabelLevelStyle TextStyle(float size, float spacing) {
  veld::LineLabelLevelStyle style;
  style.fontSize = size;
  style.spacingPercent = spacing;
  style.borderWidth = 2.0f;
  style.fillColor = 0xff112233u;
  style.fontStyle = 1;
  return style;
}

// An in-memory style set keyed by level and mode. The constructor fills the inherited table type
// and the two range values, which the styler's results are compared with.
class FakeStyleSet : public veld::LineLabelStyleSet {
 public:
  FakeStyleSet(int32_t table, uint16_t v1, uint16_t v2) {
    type = table;
    value1 = v1;
    value2 = v2;
  }
  // Gives null for a level and mode with no entry. Otherwise the pointer leads into the map and
  // stays valid until that entry is erased.
  const veld::LineLabelLevelStyle* LevelStyle(int32_t level, int32_t mode) const override {
    auto found = styles.find({level, mode});
    return found == styles.end() ? nullptr : &found->second;
  }
  std::map<std::pair<int32_t, int32_t>, veld::LineLabelLevelStyle> styles;
};

class FakeStyles : public veld::LineLabelStyleService {
 public:
  // Ignores the first two arguments and counts each call, so a test can tell a new look-up from a
  // reused set. Any table other than the text one gets the 3D set.
  veld::LineLabelStyleSetRef LookUp(int32_t, int32_t, int32_t table) override {
    ++lookUps;
    return table == veld::kLineLabelStyleTableText ? veld::LineLabelStyleSetRef(text.Get())
                                                   : veld::LineLabelStyleSetRef(threeD.Get());
  }
  bool Is3DRoadMode() const override { return threeDMode; }

  vitrel::SmartPtr<FakeStyleSet> text;
  vitrel::SmartPtr<FakeStyleSet> threeD;
  bool threeDMode = false;
  int32_t lookUps = 0;
};

class LineLabelStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styles_ = vitrel::MakeSmart<FakeStyles>();
    styles_->text = vitrel::MakeSmart<FakeStyleSet>(veld::kLineLabelStyleTableText, 1, 20);
    // Entries exist under mode 0 only, so a request for another mode finds nothing. Level 16 is
    // overwritten after the loop to give level 15 a different neighbour to interpolate towards.
    for (int32_t level = 1; level <= 20; ++level) styles_->text->styles[{level, 0}] = TextStyle(12.0f, 100.0f);
    styles_->text->styles[{16, 0}] = TextStyle(16.0f, 200.0f);
    styles_->threeD = vitrel::MakeSmart<FakeStyleSet>(veld::kLineLabelStyleTable3DRoad, 1, 20);
    styles_->threeD->styles[{15, 0}] = TextStyle(20.0f, 50.0f);
    item_ = veld::CreateLineLabelFromText("Main Street", 0x20001);
    item_->Style().styleValue1 = 3;
    item_->Style().styleValue2 = 20;
  }

  // Passing false for service hands the styler a null service.
  bool Update(int32_t kind, int32_t level, float zoom = 0.0f, bool force = false, bool service = true) {
    veld::LabelStyleContext update;
    update.styleKind = kind;
    update.level = level;
    update.force = force ? 1 : 0;
    return veld::LineLabelStyler::UpdateStyle(*item_, update, service ? styles_.Get() : nullptr, zoom);
  }

  vitrel::SmartPtr<FakeStyles> styles_;
  vitrel::SmartPtr<veld::LineLabelItem> item_;
};

TEST_F(LineLabelStyleTest, MinimumLevelThreeIsStyledFromLevelOne) {
  ASSERT_TRUE(Update(1, 1));
  EXPECT_TRUE(item_->HasStyle());
  EXPECT_EQ(12, item_->GetFontSize());
  EXPECT_EQ(0xff112233u, item_->Style().fillColor);
  // The item came in with 3; a successful update leaves it with the set's own value, 1. That is
  // why the next step has to assign 4 afresh.
  EXPECT_EQ(1, item_->GetStyleValue1());
  EXPECT_EQ(20, item_->GetStyleValue2());
  EXPECT_EQ(veld::kLineNeedsLayout, item_->layout_state);
  EXPECT_EQ(-1, item_->lastLevel);

  item_->Style().styleValue1 = 4;
  EXPECT_FALSE(Update(1, 1));
  EXPECT_FALSE(item_->HasStyle());
  // A level without a style also ends without styles.
  item_->Style().styleValue1 = 1;
  item_->Style().styleValue2 = 21;
  EXPECT_FALSE(Update(1, 21, 0.0f, true));
  EXPECT_FALSE(item_->HasStyle());
}

TEST_F(LineLabelStyleTest, MountainNamesInterpolateSizeAndStretchTowardsTheNextLevel) {
  item_->SetMountain(true);
  ASSERT_TRUE(Update(1, 15, 15.5f));
  // Zoom 15.5 is halfway from level 15 (size 12, spacing 100) to level 16 (size 16, spacing 200):
  // 12 + 0.5 x 4 = 14, a delta of 2, and a stretch of 1 + 0.5 x 1 = 1.5.
  EXPECT_EQ(2, item_->fontSizeDelta);
  EXPECT_EQ(14, item_->GetFontSize());
  EXPECT_FLOAT_EQ(1.5f, item_->mountainStretch);
  // The record's own spacing becomes 1 percent; the stretch carries it.
  EXPECT_EQ(1, item_->GetLabelText()->percentage);
}

TEST_F(LineLabelStyleTest, ThreeDRoadKindsAreStyledOnlyInThreeDRoadMode) {
  for (int32_t kind : {12, 13, 14, 15, 56}) {
    // Styling the item as kind 1 first makes the later check meaningful: the refused kind must
    // remove a style that was there.
    ASSERT_TRUE(Update(1, 15));
    EXPECT_FALSE(Update(kind, 15)) << kind;
    EXPECT_FALSE(item_->HasStyle()) << kind;
  }
  styles_->threeDMode = true;
  ASSERT_TRUE(Update(12, 15));
  // 20 comes from the 3D set; the text set has 12 at this level.
  EXPECT_EQ(20, item_->GetFontSize());
  // A text table handed out for the 3D road table is not applied.
  styles_->threeD = styles_->text;
  // The text set does have a level 15 entry, so a missing style cannot explain the refusal.
  EXPECT_FALSE(Update(12, 15));
  EXPECT_FALSE(item_->HasStyle());
}

TEST_F(LineLabelStyleTest, StyleSetsAreLookedUpOnceUnlessForced) {
  ASSERT_TRUE(Update(1, 10));
  ASSERT_TRUE(Update(1, 11));
  // One set covers many levels, so going from level 10 to 11 needs no second look-up.
  EXPECT_EQ(1, styles_->lookUps);
  ASSERT_TRUE(Update(1, 11, 0.0f, true));
  EXPECT_EQ(2, styles_->lookUps);
  // Focused labels fall back to the normal mode's style.
  item_->Options().focus = true;
  EXPECT_TRUE(Update(1, 12));
  // Without a style service a forced look-up finds nothing.
  EXPECT_FALSE(Update(1, 12, 0.0f, true, false));
  EXPECT_FALSE(item_->HasStyle());
}

TEST(LineLabelLayoutCheckTest, GlyphsAreRecomputedOnlyForRealChanges) {
  vitrel::SmartPtr<veld::LineLabelItem> item = veld::CreateLineLabelFromText("abc", 0x20001);
  item->SetFontSize(16);
  item->fontSizeDelta = 2;
  ASSERT_TRUE(item->AllocateGlyphArrays(3));
  veld::LineLabelLayoutInputs inputs;
  inputs.level = 15;
  inputs.textScaleProduct = 1.0f;
  EXPECT_TRUE(veld::LineLabelStyler::NeedsRecompute(*item, inputs, true));
  struct Step {
    float product;
    float pitch;
    int32_t level;
    bool ext;
    bool recomputes;
  };
  // The rows run in order on one item. Product 1.005 is close enough to the initial 1.0, 1.02 is
  // not; a pitch change of 0.05 is ignored, 0.2 is not. The last row repeats the one before it, so
  // nothing is due.
  const Step steps[] = {
      {1.005f, 0.0f, 15, false, false}, {1.02f, 0.0f, 15, false, true}, {1.02f, 0.05f, 15, false, false},
      {1.02f, 0.2f, 15, false, true},   {1.02f, 0.2f, 16, false, true}, {1.02f, 0.2f, 16, true, true},
      {1.02f, 0.2f, 16, true, false},
  };
  for (const Step& s : steps) {
    inputs.textScaleProduct = s.product;
    inputs.pitchDegrees = s.pitch;
    inputs.level = s.level;
    inputs.textScaleExt = s.ext;
    EXPECT_EQ(s.recomputes, veld::LineLabelStyler::NeedsRecompute(*item, inputs, false))
        << s.product << " " << s.pitch << " " << s.level;
  }
}

TEST(LineLabelLayoutCheckTest, FirstCheckAllocatesAndSizesTheGlyphRecords) {
  vitrel::SmartPtr<veld::LineLabelItem> item = veld::CreateLineLabelFromText("abcd", 0x20001);
  item->SetFontSize(16);
  item->fontSizeDelta = 2;
  // Without a map camera there is no pixel ratio: the records are made but
  // the offsets cannot be, and the check stays due.
  vitrel::Camera plain;
  EXPECT_FALSE(veld::LineLabelStyler::CheckLayout(nullptr, &plain, *item));
  // Stops the test here on a wrong count, since the checks below index up to record 3.
  ASSERT_EQ(4, item->Glyphs().Count());
  EXPECT_EQ(-1, item->lastLevel);
  // Base size 16 plus the delta of 2.
  EXPECT_EQ(18, item->Glyphs().glyphRecords[0].fontSize);
  EXPECT_EQ('c', item->Glyphs().glyphRecords[2].character.firstUnit());
  EXPECT_FLOAT_EQ(18.0f, item->Glyphs().glyphRecords[3].advance);
}

}  // namespace
