/*
 * Checks when the custom style filter hides a label: by style key and sub key, by the label's own
 * level range, and by the invert and coarse switches. ZoomView supplies the camera zoom,
 * StyledLabel is a label that serves as its own style record, and Hides runs one such label
 * through a filter. The first test takes a new filter for every case, while the second carries one
 * filter through additions, a switch of invert and clearing, so its steps depend on their order.
 */
#include "labels/manager/filters/custom_style_label_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/label_filter_view.h"

namespace custom_style_test {

class ZoomView : public veld::ILabelFilterView {
 public:
  bool GetBoolParam(int32_t) const override { return false; }
  bool HasCamera() const override { return true; }
  float GetCameraZoom() const override { return zoom; }
  bool GetCamera3DState(int32_t*) const override { return false; }
  bool HasOcclusionComponent() const override { return false; }
  bool QueryOcclusionInUse() override { return false; }
  int32_t QueryAnchorOcclusion(double, double, double, int32_t, float) override { return 0; }
  void RefreshOcclusionState() override {}
  bool HasCurrentStyle() const override { return false; }
  // Passes the level through, so the expected ranges can be read directly as zoom levels.
  int32_t GetDataLevel(int32_t, int32_t level) const override { return level; }
  bool GetStyleEntryVisibility(uint64_t, int32_t, int32_t, bool*) const override { return false; }
  // The fraction is cut, not rounded: at 14.7 a label for levels 14 to 14 matches and one for 15
  // to 18 does not.
  float zoom = 14.7f;
};

class StyledLabel : public veld::BaseLabelItem, public veld::LabelStyleRecord {
 public:
  StyledLabel(int32_t labelKind, int32_t key, int32_t sub, uint16_t minLevel = 0, uint16_t maxLevel = 0xFFFF)
      : m_key(key), m_sub(sub), m_min(minLevel), m_max(maxLevel) {
    // Assigned in the body because an initialiser list cannot name a member of the base class.
    kind = labelKind;
  }
  const veld::LabelStyleRecord& StyleRecord() const override { return *this; }
  bool HasStyleRecord() const override { return styled; }
  void GetKeys(veld::LabelKeyRecord* keys) const override {
    keys->mainKey = m_key;
    keys->subKey = m_sub;
  }
  // Style values 1 and 2 are the lowest and highest level of the label; the defaults 0 and 0xFFFF
  // admit every 16-bit level.
  uint16_t GetStyleValue1() const override { return m_min; }
  uint16_t GetStyleValue2() const override { return m_max; }
  bool styled = true;

 private:
  int32_t m_key, m_sub;
  uint16_t m_min, m_max;
};

}  // namespace custom_style_test

namespace {

namespace cs = custom_style_test;

bool Hides(veld::CustomStyleLabelFilter& filter, int32_t kind, int32_t key, int32_t sub, uint16_t minLevel = 0,
           uint16_t maxLevel = 0xFFFF) {
  vitrel::SmartPtr<cs::StyledLabel> label = vitrel::MakeSmart<cs::StyledLabel>(kind, key, sub, minLevel, maxLevel);
  return filter.Filter(label.Get());
}

TEST(CustomStyleLabelFilter, MatchesByKeysWithinTheLabelsOwnLevels) {
  cs::ZoomView view;  // level 14
  // The first two numbers of a parameter are the style key and sub key that the cases are matched
  // against.
  const std::vector<veld::CustomStyleParam> params = {{30001, 2, 0, 0}, {30002, 7, 0, 0}};
  struct Case {
    bool invert, coarse;
    int32_t kind, key, sub;
    uint16_t minLevel, maxLevel;
    bool hidden;
  };
  // For line labels the keys do not matter: they hide exactly when invert and coarse differ. For
  // point labels invert turns the result round, so 30001 with 2 hides normally and shows when
  // inverted.
  const Case cases[] = {
      {false, false, veld::kLabelKindPoint, 30001, 2, 0, 0xFFFF, true},
      {false, false, veld::kLabelKindPoint, 30001, 3, 0, 0xFFFF, false},  // sub key differs
      {false, true, veld::kLabelKindPoint, 30001, 3, 0, 0xFFFF, true},    // coarse: style key alone
      {false, false, veld::kLabelKindPoint, 30002, 7, 15, 18, false},     // outside its own levels
      {false, false, veld::kLabelKindPoint, 30002, 7, 14, 14, true},
      {false, false, veld::kLabelKindLine, 30001, 2, 0, 0xFFFF, false},  // a line label is never hidden
      {false, true, veld::kLabelKindLine, 0, 0, 0, 0xFFFF, true},        // coarse matches line labels
      {true, false, veld::kLabelKindPoint, 40000, 1, 0, 0xFFFF, true},   // inverted: no match hides
      {true, false, veld::kLabelKindPoint, 30001, 2, 0, 0xFFFF, false},
      {true, false, veld::kLabelKindLine, 0, 0, 0, 0xFFFF, true},
      {true, true, veld::kLabelKindLine, 0, 0, 0, 0xFFFF, false},
      {true, false, veld::kLabelKindNaviLine, 30001, 2, 0, 0xFFFF, true},
  };
  for (const Case& c : cases) {
    // A new filter each time, because parameters add up from one call to the next.
    veld::CustomStyleLabelFilter filter;
    ASSERT_EQ(2, filter.AddParams(params, 2, c.invert, c.coarse, &view));
    EXPECT_EQ(c.hidden, Hides(filter, c.kind, c.key, c.sub, c.minLevel, c.maxLevel))
        << "invert " << c.invert << " coarse " << c.coarse << " kind " << c.kind << " key " << c.key;
  }
}

TEST(CustomStyleLabelFilter, AddAccumulatesASwitchOfInvertDropsAndCountsAreChecked) {
  cs::ZoomView view;
  veld::CustomStyleLabelFilter filter;
  EXPECT_EQ(veld::kLabelFilterTypeStyle, filter.GetType());
  EXPECT_EQ(veld::kCustomStyleFilterPriority, filter.GetPriority());
  const std::vector<veld::CustomStyleParam> params = {{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}};
  // Before the first add nothing is known: every label hides.
  EXPECT_TRUE(Hides(filter, veld::kLabelKindPoint, 9, 9));
  EXPECT_EQ(0, filter.AddParams(params, 0, false, false, &view));
  // A zero count and an empty vector both take nothing, whatever the other argument says.
  EXPECT_EQ(0, filter.AddParams({}, 2, false, false, &view));
  EXPECT_EQ(2, filter.AddParams(params, 2, false, false, &view));
  EXPECT_EQ(1, filter.AddParams(params, 1, false, false, &view));
  // 2 + 1 = 3: the parameter {1, 1} went in twice and is counted twice.
  EXPECT_EQ(3u, filter.GetParamCount());
  // A count beyond the vector takes what the vector holds.
  EXPECT_EQ(3, filter.AddParams(params, 50, true, false, &view));
  // Three and not six: the change of invert dropped the earlier three before the new ones were
  // taken.
  EXPECT_EQ(3u, filter.GetParamCount());
  EXPECT_TRUE(filter.IsInverted());
  // Answers how many were dropped, hence 0 the second time.
  EXPECT_EQ(3, filter.ClearParams());
  EXPECT_EQ(0, filter.ClearParams());
  // A label without a style record always hides.
  filter.AddParams(params, 1, false, false, &view);
  // Keys 9 and 9 match no parameter, so with a style record this label would show; the missing
  // record alone hides it.
  vitrel::SmartPtr<cs::StyledLabel> bare = vitrel::MakeSmart<cs::StyledLabel>(veld::kLabelKindPoint, 9, 9);
  bare->styled = false;
  EXPECT_TRUE(filter.Filter(bare.Get()));
  EXPECT_TRUE(filter.Filter(nullptr));
}

}  // namespace
